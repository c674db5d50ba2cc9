// The client's features, in the order the main frame creates them (and
// closes them the other way round): the live panes of the video area, the
// recorders (device list, its panes, login dialog and events), the map
// pane, the remote configuration, the local settings, and the windows
// still to come.
#pragma once

#include "client/shell/ClientFeature.h"

ClientFeatures MakeClientFeatures();
