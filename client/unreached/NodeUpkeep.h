// Passes over the recorder nodes that the main frame's timers would run and
// nothing in the client calls yet: the ageing of the nodes and the refresh
// of the recorder tree's texts by the nodes' marks. Window-free: they work
// through the device list. User-interface thread.
#pragma once

#include <cstdint>

#include "client/devices/DeviceList.h"

// The ageing pass: a node reached by device id that was last seen more
// than 60000 ms ago goes offline; an announced node (kind 0) after
// 50000 ms goes offline and gets its lost mark. Either restarts the node's
// timer. `now_ms` is plat::monotonic_ms().
inline constexpr int64_t kDeviceIdNodeAgeMs = 60000;
inline constexpr int64_t kAnnouncedNodeAgeMs = 50000;
void AgeNodes(IDeviceList* list, int64_t now_ms);

// The tree-text pass: a node with its lost mark reads "<key>(<text of
// IDS_DisConnecting>)"; any other its usual text (as logged in, or as
// added); a node whose item was removed keeps none. Then the tree is
// redrawn, which also draws the online colours.
void RefreshNodeTexts(IDeviceList* list);
