// The choice dialogs live in the wx kit, which the explorer shares.
#pragma once

#include "ui/widgets/RecordChoiceDlgs.h"
