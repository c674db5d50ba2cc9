#include "client/shell/NetDvrList.h"

#include <cstdio>

#include "client/devices/DvrListFile.h"
#include "client/devices/NetNode.h"
#include "platform/IniFile.h"

bool SaveNetDvrList(const std::string& path, const _DAVIR_Net_Node* head) {
  const CIniFile file(path);
  bool ok = true;
  int count = 0;
  for (const _DAVIR_Net_Node* node = head; node != nullptr; node = node->next) {
    char section[16];
    std::snprintf(section, sizeof section, "DVR%02d", ++count);
    ok &= file.WriteString(section, "DVRBUSNAME", node->busName);
    ok &= file.WriteString(section, "DVRNAME", node->dvrName);
    ok &= file.WriteString(section, "DVRIPORDOMAIN", Ipv4Text(node->ipAddress));
    ok &= file.WriteString(section, "DVRID", node->dvrId);
    ok &= file.WriteInt(section, "DVRPORT", node->port);
    ok &= file.WriteInt(section, "DVRISLOGIN", node->loggedIn != 0 ? 1 : 0);
    ok &= file.WriteInt(section, "DVRLOGINHANDLE", node->loggedIn != 0 ? node->loginHandle : 0);
  }
  ok &= file.WriteInt("NUMBER", "sum", count);
  return ok;
}
