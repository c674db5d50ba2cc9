/*
 * Runs two separate passes over the device list's nodes. AgeNodes compares each node's last-seen
 * time with the limit for its kind and writes the online and lost marks; RefreshNodeTexts turns
 * the lost mark into tree text, so a newly lost node reads as such only after the next text pass.
 */
#include "client/unreached/NodeUpkeep.h"

#include "client/devices/DvrListFile.h"
#include "client/shell/Edition.h"
#include "ui/core/Language.h"

namespace {

std::string Paren(std::string_view a, std::string_view b) {
  return std::string(a) + "(" + std::string(b) + ")";
}

// The text the device list gives the node's item: as logged in, or as
// added.
std::string UsualText(const DavirNetNode& node) {
  const bool marrowby = CurrentEdition() == Edition::Marrowby;
  if (node.loggedIn != 0) {
    if (marrowby) return node.busName;
    return Paren(node.busName, node.kind == kNodeByDeviceId ? node.dvrId : Ipv4Text(node.ipAddress));
  }
  if (marrowby) return node.dvrName;
  if (node.dvrName.empty()) return Paren(node.dvrId, Ipv4Text(node.ipAddress));
  return Paren(node.dvrName, node.dvrId);
}

}  // namespace

void AgeNodes(IDeviceList* list, int64_t now_ms) {
  ForEachNode(list, [&](DavirNetNode& node) {
    const int64_t age = now_ms - node.seenAtMs;
    // The limit itself is still in time: at 60000 ms the node stays online, at 60001 it goes
    // offline.
    if (node.kind == kNodeByDeviceId && age > kDeviceIdNodeAgeMs) {
      node.online = 0;
      node.seenAtMs = now_ms;
    } else if (node.kind == kNodeAnnounced && age > kAnnouncedNodeAgeMs) {
      node.online = 0;
      node.lostMark = 1;
      node.seenAtMs = now_ms;
    }
  });
}

void RefreshNodeTexts(IDeviceList* list) {
  if (list == nullptr) return;
  ForEachNode(list, [&](DavirNetNode& node) {
    // The lost mark wins over the login state.
    list->SetNodeText(node, node.lostMark != 0 ? Paren(node.dvrId, LoadLangString("IDS_DisConnecting").Gbk())
                                               : UsualText(node));
  });
  list->RedrawTree();
}
