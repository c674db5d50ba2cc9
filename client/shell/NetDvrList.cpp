#include "client/shell/NetDvrList.h"

#include <cstdio>

#include "client/devices/NetNode.h"
#include "platform/IniFile.h"

namespace {

std::string DottedAddress(uint32_t ip) {
  const auto* b = reinterpret_cast<const uint8_t*>(&ip);  // network byte order
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

}  // namespace

bool SaveNetDvrList(const std::string& path, const _DAVIR_Net_Node* head) {
  const CIniFile file(path);
  bool ok = true;
  int count = 0;
  for (const _DAVIR_Net_Node* node = head; node != nullptr; node = node->next) {
    char section[16];
    std::snprintf(section, sizeof section, "DVR%02d", ++count);
    ok &= file.WriteString(section, "DVRBUSNAME", node->display_name);
    ok &= file.WriteString(section, "DVRNAME", node->name);
    ok &= file.WriteString(section, "DVRIPORDOMAIN", DottedAddress(node->ip));
    ok &= file.WriteString(section, "DVRID", node->address_key);
    ok &= file.WriteInt(section, "DVRPORT", node->port);
    ok &= file.WriteInt(section, "DVRISLOGIN", node->logged_in != 0 ? 1 : 0);
    ok &= file.WriteInt(section, "DVRLOGINHANDLE", node->logged_in != 0 ? node->login_handle : 0);
  }
  ok &= file.WriteInt("NUMBER", "sum", count);
  return ok;
}
