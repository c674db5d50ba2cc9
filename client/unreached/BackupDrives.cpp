/*
 * Lists mounted file systems with their space, and stores chosen mount points as one line of text
 * in an ini file. BackupDrivesText escapes each point and joins them with spaces;
 * ParseBackupDrives splits at blanks first and decodes afterwards, so a point containing a space
 * survives the round trip. Both stop at kBackupDrivesMax. SpaceRowText formats one file system's
 * free and total space for display.
 */
#include "client/unreached/BackupDrives.h"

#include <mntent.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "client/shell/AppValues.h"
#include "platform/IniFile.h"

namespace {

constexpr uint64_t kMb = uint64_t{1} << 20;

// The parameter must be unsigned: as a signed char, UTF-8 bytes from 0x80 up would be negative and
// pass as <= ' '.
bool Escaped(unsigned char c) { return c <= ' ' || c == 0x7F || c == '\\' || c == '"' || c == '\''; }

std::string Escape(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!Escaped(c)) {
      out += ch;
      continue;
    }
    // Room for a backslash, three digits and the terminator; a space becomes \040.
    char octal[5];
    std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(c));
    out += octal;
  }
  return out;
}

bool Octal(char c) { return c >= '0' && c <= '7'; }

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // \040 gives 0 << 6 | 4 << 3 | 0 = 32, a space; a backslash without three octal digits after
    // it is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size() && Octal(text[i + 1]) && Octal(text[i + 2]) && Octal(text[i + 3])) {
      out += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<MountedFileSystem>> ListMountedFileSystems(const std::string& table) {
  FILE* file = ::setmntent(table.c_str(), "r");
  if (file == nullptr) return std::nullopt;
  std::vector<MountedFileSystem> found;
  mntent entry{};
  std::array<char, 4096> buffer{};
  while (::getmntent_r(file, &entry, buffer.data(), static_cast<int>(buffer.size())) != nullptr) {
    // Copied because mnt_dir points into the buffer, which the next getmntent_r call overwrites.
    const std::string point = entry.mnt_dir;
    // A later mount on the same point covers the earlier one, so the earlier entry goes, even when
    // the new one is skipped below.
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&](const MountedFileSystem& f) { return f.mount_point == point; }),
                found.end());
    struct statvfs space {};
    // Zero blocks is what file systems without storage report, such as proc.
    if (::statvfs(point.c_str(), &space) != 0 || space.f_blocks == 0) continue;
    // f_bavail counts the blocks open to unprivileged processes, in units of f_frsize.
    found.push_back(MountedFileSystem{point, uint64_t{space.f_bavail} * space.f_frsize,
                                      uint64_t{space.f_blocks} * space.f_frsize});
  }
  ::endmntent(file);
  return found;
}

std::vector<std::string> ParseBackupDrives(std::string_view text) {
  std::vector<std::string> points;
  size_t i = 0;
  while (i < text.size() && points.size() < kBackupDrivesMax) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    points.push_back(Unescape(text.substr(i, end - i)));
    i = end;
  }
  return points;
}

std::string BackupDrivesText(const std::vector<std::string>& mount_points) {
  std::string text;
  for (size_t i = 0; i < mount_points.size() && i < kBackupDrivesMax; ++i) {
    if (i > 0) text += ' ';
    text += Escape(mount_points[i]);
  }
  return text;
}

std::string BackupSetupPath() { return SysConfigFile("BackupSetup.ini"); }

std::vector<std::string> ReadBackupDrives() {
  return ParseBackupDrives(CIniFile(BackupSetupPath()).GetString("Drive", "BackupDrive", ""));
}

bool WriteBackupDrives(const std::vector<std::string>& mount_points) {
  return CIniFile(BackupSetupPath()).WriteString("Drive", "BackupDrive", BackupDrivesText(mount_points));
}

std::string SpaceRowText(std::string_view mount_point, uint64_t free_bytes, uint64_t total_bytes,
                         std::string_view free_label, std::string_view total_label) {
  const uint64_t free_mb = free_bytes / kMb;
  const uint64_t total_mb = total_bytes / kMb;
  char free_text[32];
  char total_text[32];
  // Free space, already cut to whole megabytes, picks the branch: 1536 MB free shows "1.50GB" and
  // puts the total in GB too; 512 MB free shows "512MB", while a total of 2048 MB still shows
  // "2.00GB".
  if (free_mb >= 1024) {
    std::snprintf(free_text, sizeof free_text, "%.2fGB", static_cast<double>(free_mb) / 1024.0);
    std::snprintf(total_text, sizeof total_text, "%.2fGB", static_cast<double>(total_mb) / 1024.0);
  } else {
    std::snprintf(free_text, sizeof free_text, "%lluMB", static_cast<unsigned long long>(free_mb));
    if (total_mb < 1024) std::snprintf(total_text, sizeof total_text, "%lluMB", static_cast<unsigned long long>(total_mb));
    else std::snprintf(total_text, sizeof total_text, "%.2fGB", static_cast<double>(total_mb) / 1024.0);
  }
  std::string row = "   ";
  row += mount_point;
  row += ": ";
  row += free_label;
  row += ':';
  row += free_text;
  row += free_mb >= 1024 ? "   " : "     ";
  row += total_label;
  row += ':';
  row += total_text;
  row += ' ';
  return row;
}
