/*
 * Helpers for recorder commands: they form a configuration file name and a share address, and log
 * out a session after marking its recorder in the tree.
 */
#include "client/devices/DeviceCommands.h"

#include <algorithm>
#include <cstdio>

#include "client/devices/DeviceList.h"
#include "client/devices/DvrListFile.h"
#include "ui/core/Language.h"

std::string ConfigFileName(const std::tm& local, std::string_view display_name) {
  char time[96];
  std::snprintf(time, sizeof time, "%04d%02d%02d-%02d%02d%02d_", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string name(display_name);
  // A slash would split the path, so "Yard/Gate" becomes "Yard_Gate".
  std::replace(name.begin(), name.end(), '/', '_');
  return time + name;
}

std::string RecorderShareUrl(uint32_t ip) {
  if (ip == 0) return {};
  return "smb://" + Ipv4Text(ip) + "/";
}

void LogOutRestartingRecorder(IDeviceList* list, int32_t login_handle) {
  const std::string disconnecting = LoadLangString("IDS_DisConnecting").Gbk();
  ForEachNode(list, [&](DavirNetNode& node) {
    if (node.loginHandle != login_handle || node.loggedIn == 0) return;
    // Cleared before the logout, so another call with this handle passes the node over.
    node.loggedIn = 0;
    list->SetNodeText(node, node.dvrId + "(" + disconnecting + ")");
    list->RedrawTree();
    list->LogoutDvr(node.dvrId, 1);
  });
}
