/*
 * Keeps the one list of recorders in a function-local static; each load assigns over it, so
 * references to its elements don't outlast a reload.
 */
#include "explorer/ExplorerNodes.h"

#include "platform/UserFolders.h"

namespace {

std::vector<NetDvrRecord>& Nodes() {
  static std::vector<NetDvrRecord> nodes;
  return nodes;
}

}  // namespace

std::string NetDvrListFile() { return plat::documents_folder() + "SDFile/SysConfig/NetDvrList.ini"; }

void LoadNetDvrList() { Nodes() = ReadNetDvrList(NetDvrListFile()); }

const std::vector<NetDvrRecord>& ExplorerNodes() { return Nodes(); }
