// What the storage page shows and keeps, without windows: the machine's
// mounted file systems with their space, and BackupSetup.ini in
// SDFile/SysConfig:
//
//   [Drive] BackupDrive = the chosen file systems' mount points, in the
//   order of the page's list, at most 28, separated by single spaces; the
//   first is the current backup drive. Empty when none is chosen. In each
//   mount point a byte below '!' , DEL, '\', '"' and '\'' is written as '\'
//   and three octal digits (as the system's mount table writes them), so
//   that a mount point never holds a separator or breaks the INI line.
//
// Nothing else in the client reads the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kBackupDrivesMax = 28;

struct MountedFileSystem {
  std::string mount_point;
  uint64_t free_bytes = 0;   // available to the user
  uint64_t total_bytes = 0;
};

// The mounted file systems of the mount table, in its order, each mount
// point once (where one is mounted over another, the last counts), leaving
// out those that report no size (proc, sysfs and the like) or cannot be
// asked; nullopt when the table cannot be read.
std::optional<std::vector<MountedFileSystem>> ListMountedFileSystems(
    const std::string& table = "/proc/self/mounts");

// [Drive] BackupDrive: mount points from its text (at most 28), and back.
std::vector<std::string> ParseBackupDrives(std::string_view text);
std::string BackupDrivesText(const std::vector<std::string>& mount_points);

std::string BackupSetupPath();
std::vector<std::string> ReadBackupDrives();
bool WriteBackupDrives(const std::vector<std::string>& mount_points);

// A row of the space list: the mount point, then the free and the total
// space after the two labels (all texts in one encoding), in MB while below 1024 MB, else in GB
// with two decimals:
//   "   /data: Free:512MB     Total:900MB "
//   "   /data: Free:512MB     Total:1.50GB "
//   "   /data: Free:2.00GB   Total:4.00GB "
std::string SpaceRowText(std::string_view mount_point, uint64_t free_bytes, uint64_t total_bytes,
                         std::string_view free_label, std::string_view total_label);
