// The window tests' application and input (support/WxTestApp.h), with the
// client's own helper: a double click on a device tree item's text, handed
// to the tree's handler.
#pragma once

#include "client/devices/NetTreeCtrl.h"
#include "support/WxTestApp.h"

void DoubleClickText(CNetTreeCtrl* tree, TreeItemHandle item);
