// The pane registry: where the client's features leave, by type, the panes,
// dialogs and services that other features reach (the device list, the
// live view, the map pane, ...). A feature provides what it makes while the
// main frame creates it and withdraws it when the frame closes; the close
// empties the registry. User-interface thread only.
#pragma once

#include "ui/core/TypeRegistry.h"

class PaneRegistry : public TypeRegistry {};

PaneRegistry& Panes();
