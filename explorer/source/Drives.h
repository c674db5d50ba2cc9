// The drives a folder-mode explorer offers as record sources, and the
// recorder-card drive among them.
//
// A drive is a mounted file system, named by its mount point with a
// trailing '/': the root file system "/" first, then every removable file
// system, which the desktop mounts under /media/ or /run/media/, in the
// order they were mounted (at most 24 in all). The recorder-card drive is
// the removable file system mounted last, else the last drive listed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kMaxDrives = 24;

// From the contents of a mount table (/proc/self/mounts: one file system a
// line, its mount point the second field, octal escapes such as \040 for a
// blank), in mount order.
std::vector<std::string> ListDrives(std::string_view mount_table);
// The running system's.
std::vector<std::string> ListDrives();

bool IsRemovableDrive(std::string_view drive);
// "" when the list is empty.
std::string RecorderCardDrive(const std::vector<std::string>& drives);
