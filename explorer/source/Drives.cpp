/*
 * Builds the drive list from mount table text: a line's second field is unescaped, given a
 * trailing '/' and kept when it lies under a removable root. The list begins with "/" and follows
 * mount order, so the recorder-card pick walks it from the back to meet the latest removable mount
 * first. A mount table that cannot be opened reads as empty text and leaves "/" alone.
 */
#include "explorer/source/Drives.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// A mount table field with its octal escapes (\040 blank, \011 tab, \012
// line feed, \134 backslash) undone.
std::string Unescaped(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // The first digit stops at 3 so that the value fits a byte: \040 gives 0 * 64 + 4 * 8 + 0 =
    // 32. A backslash without three such digits is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

bool IsRemovableDrive(std::string_view drive) {
  for (std::string_view root : {"/media/", "/run/media/"}) {
    // A name must follow the root: "/media/" fails, "/media/card/" passes.
    if (StartsWith(drive, root) && drive.size() > root.size()) return true;
  }
  return false;
}

std::vector<std::string> ListDrives(std::string_view mount_table) {
  std::vector<std::string> drives = {"/"};
  std::istringstream lines{std::string(mount_table)};
  std::string line;
  // "/" counts towards the cap, so at most 23 removable drives fit; once the list is full, later
  // lines are not read.
  while (std::getline(lines, line) && drives.size() < kMaxDrives) {
    std::istringstream fields(line);
    std::string device, mount_point;
    if (!(fields >> device >> mount_point)) continue;
    std::string drive = Unescaped(mount_point);
    if (drive.empty() || drive.back() != '/') drive += '/';
    if (!IsRemovableDrive(drive)) continue;
    // A file system mounted again over the same point counts once, at its
    // latest place.
    std::erase(drives, drive);
    drives.push_back(drive);
  }
  return drives;
}

std::vector<std::string> ListDrives() {
  std::ifstream in("/proc/self/mounts");
  return ListDrives(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

std::string RecorderCardDrive(const std::vector<std::string>& drives) {
  for (auto it = drives.rbegin(); it != drives.rend(); ++it) {
    if (IsRemovableDrive(*it)) return *it;
  }
  return drives.empty() ? std::string() : drives.back();
}
