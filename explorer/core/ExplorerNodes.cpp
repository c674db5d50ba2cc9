/*
 * Keeps the recorder records in one process-wide list, which LoadNetDvrList replaces as a whole
 * and the other functions read.
 */
#include "explorer/core/ExplorerNodes.h"

#include "platform/Ipv4Text.h"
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

// The pointer leads into the list itself, so it is valid only until the next LoadNetDvrList; look
// the recorder up again after that.
const NetDvrRecord* FindExplorerNode(std::string_view dvr_id) {
  for (const NetDvrRecord& node : Nodes()) {
    if (dvr_id == node.dvrId) return &node;
  }
  return nullptr;
}

std::string SourceItemOf(const NetDvrRecord& node, bool marrowby) {
  if (marrowby) return node.dvrId;
  return std::string(node.dvrId) + "(" + plat::ipv4_text(node.ipAddress) + ")";
}
