// Helpers of the device tree's maintenance commands (DeviceListCore's
// restart, configuration export and import, explore-in-the-file-manager
// and the automatic copy), window-free.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The proposed name of an exported configuration:
// "%04d%02d%02d-%02d%02d%02d_%s" of the local time and the recorder's
// display name (8-bit). A '/' in the name becomes '_', so the name stays
// one file of the Config folder.
std::string ConfigFileName(const std::tm& local, std::string_view display_name);

// The recorder's file server as the desktop opens it: "smb://a.b.c.d/";
// empty without an address (a recorder reached by device id).
std::string RecorderShareUrl(uint32_t ip);

// Whether an operator of the level may open the recording explorer or a
// recorder's share (levels 2 and 3 may not).
inline bool MayExplore(int level) { return level != 2 && level != 3; }
