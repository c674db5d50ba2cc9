// The explorer's list of recorders: the records of NetDvrList.ini in
// SDFile/SysConfig of the user's documents folder, which the client writes
// just before it shows the explorer. The list is read again each time the
// explorer's window is shown; a logged-in recorder's login handle is the
// client's, valid for the explorer's own calls into the device library.
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/NetDvrList.h"

std::string NetDvrListFile();
// Replaces the list with the file's records (none when the file is missing).
void LoadNetDvrList();
const std::vector<NetDvrRecord>& ExplorerNodes();
