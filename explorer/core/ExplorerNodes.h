// The explorer's list of recorders: the records of NetDvrList.ini in
// SDFile/SysConfig of the user's documents folder, which the client writes
// just before it shows the explorer. The list is read again each time the
// explorer's window is shown; a logged-in recorder's login handle is the
// client's, valid for the explorer's own calls into the device library.
// User-interface thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/core/NetDvrList.h"

std::string NetDvrListFile();
// Replaces the list with the file's records (none when the file is missing).
void LoadNetDvrList();
const std::vector<NetDvrRecord>& ExplorerNodes();
// The first recorder whose DVRID is the key (exact, case-sensitive); null
// when none is.
const NetDvrRecord* FindExplorerNode(std::string_view dvr_id);
// The source list's item of a logged-in recorder: "%s(%s)" of its DVRID and
// its dotted address, or the DVRID alone (the Marrowby edition); 8-bit.
std::string SourceItemOf(const NetDvrRecord& node, bool marrowby);
