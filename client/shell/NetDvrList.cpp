/*
 * Walks the linked list once inside a single update of the file, writing one numbered section per
 * node and then the count, so a null head writes only a sum of 0.
 */
#include "client/shell/NetDvrList.h"

#include <cstdio>
#include <string>

#include "client/devices/DvrListFile.h"
#include "client/devices/NetNode.h"
#include "platform/ProfileIni.h"

bool SaveNetDvrList(const std::string& path, const _DAVIR_Net_Node* head) {
  bool ok = true;  // a key that cannot be written fails the save but not the others
  const bool saved = plat::ini::update(path, [&](plat::ini::Document& doc) {
    int count = 0;
    for (const _DAVIR_Net_Node* node = head; node != nullptr; node = node->next) {
      char section[16];
      // The count rises before it is used, so the first node is DVR01 and the hundredth DVR100;
      // the longest possible name, 13 characters, fits.
      std::snprintf(section, sizeof section, "DVR%02d", ++count);
      ok &= doc.write(section, "DVRBUSNAME", node->busName);
      ok &= doc.write(section, "DVRNAME", node->dvrName);
      ok &= doc.write(section, "DVRIPORDOMAIN", Ipv4Text(node->ipAddress));
      ok &= doc.write(section, "DVRID", node->dvrId);
      ok &= doc.write(section, "DVRPORT", std::to_string(node->port));
      ok &= doc.write(section, "DVRISLOGIN", node->loggedIn != 0 ? "1" : "0");
      ok &= doc.write(section, "DVRLOGINHANDLE", std::to_string(node->loggedIn != 0 ? node->loginHandle : 0));
    }
    ok &= doc.write("NUMBER", "sum", std::to_string(count));
    return true;
  });
  return saved && ok;
}
