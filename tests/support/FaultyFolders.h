// Real faults on folders: a small tmpfs mounted over a folder (a disk that
// fills up), and a folder made read-only by a read-only bind mount of
// itself (root ignores permission bits, a read-only mount it does not).
// Both need root in the test's namespace, as the tests run; ok() tells
// whether the mount took (failure() why not). The mount goes when the
// object does.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace testsupport {

class FolderMount {
 public:
  FolderMount(const FolderMount&) = delete;
  FolderMount& operator=(const FolderMount&) = delete;
  ~FolderMount() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool ok() const { return mounted_; }
  const std::string& failure() const { return failure_; }
  const std::string& folder() const { return folder_; }

 protected:
  explicit FolderMount(std::string folder) : folder_(std::move(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
  }
  bool Mount(const char* source, const char* type, unsigned long flags, const char* data) {
    if (::mount(source, folder_.c_str(), type, flags, data) != 0) {
      failure_ = "mount " + folder_ + ": " + std::strerror(errno);
      return false;
    }
    mounted_ = true;
    return true;
  }

  std::string folder_;
  std::string failure_;
  bool mounted_ = false;
};

// A tmpfs of `bytes` (rounded up to whole pages) over the folder; what the
// folder held is hidden until the object goes.
class SmallTmpfs : public FolderMount {
 public:
  SmallTmpfs(std::string folder, size_t bytes) : FolderMount(std::move(folder)) {
    const std::string size = "size=" + std::to_string(bytes);
    Mount("tmpfs", "tmpfs", MS_NOSUID | MS_NODEV, size.c_str());
  }
};

// The folder, with what it holds, read-only.
class ReadOnlyFolder : public FolderMount {
 public:
  explicit ReadOnlyFolder(std::string folder) : FolderMount(std::move(folder)) {
    if (!Mount(folder_.c_str(), nullptr, MS_BIND, nullptr)) return;
    if (::mount(nullptr, folder_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      failure_ = "remount read-only " + folder_ + ": " + std::strerror(errno);
      ::umount2(folder_.c_str(), MNT_DETACH);
      mounted_ = false;
    }
  }
};

}  // namespace testsupport
