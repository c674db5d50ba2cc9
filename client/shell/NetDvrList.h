// NetDvrList.ini, the recorder list the recording explorer reads: one
// section "DVR%02d" per node (position from 1) with DVRBUSNAME, DVRNAME,
// DVRIPORDOMAIN, DVRID, DVRPORT, DVRISLOGIN and DVRLOGINHANDLE, then
// [NUMBER] sum. Sections of an earlier, longer list stay; readers go by sum.
#pragma once

#include <string>

struct _DAVIR_Net_Node;

// Writes the list from the head on; false when a write failed.
bool SaveNetDvrList(const std::string& path, const _DAVIR_Net_Node* head);
