/*
 * Flattens the node list into the records that NetDvrList.ini holds and cuts texts to their field
 * widths.
 */
#include "client/devices/NetNode.h"

#include "platform/TextCode.h"

std::string NodeText(std::string_view text, size_t width) {
  // With width 0, width - 1 would wrap to the largest size_t.
  if (width == 0) return {};
  return std::string(plat::cut_to_bytes(plat::TextCode::Gbk, text, width - 1));
}

std::vector<NetDvrRecord> NetDvrRecords(const DavirNetNode* head) {
  std::vector<NetDvrRecord> records;
  for (const DavirNetNode* node = head; node != nullptr; node = node->next) {
    NetDvrRecord r{};
    SetRecordText(r.dvrId, node->dvrId);
    SetRecordText(r.busName, node->busName);
    SetRecordText(r.dvrName, node->dvrName);
    r.ipAddress = node->ipAddress;
    r.port = node->port;
    r.loggedIn = node->loggedIn != 0 ? 1 : 0;
    // A node keeps its old handle after the link is lost, so the flag decides.
    r.loginHandle = node->loggedIn != 0 ? node->loginHandle : 0;
    records.push_back(r);
  }
  return records;
}
