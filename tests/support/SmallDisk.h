// A small disk for tests of write failures that really happen: a tmpfs of
// a few KiB mounted on a folder of its own inside the test process's
// private mount namespace (TestMain.cpp makes one), so that writes run out
// of space; or mounted read-only, so that writes are refused, also to root
// (who passes over a folder's permission bits). Unmounted and removed at
// the end.
//
//   testsupport::SmallDisk disk(64 * 1024);
//   ASSERT_TRUE(disk.mounted()) << disk.failure();
//   write into disk.path() / "x"; disk.fill() leaves no byte free
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class SmallDisk {
 public:
  explicit SmallDisk(size_t bytes, bool read_only = false) {
    std::string pattern = (std::filesystem::temp_directory_path() / "sol-disk-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      failure_ = std::string("cannot make a mount point: ") + std::strerror(errno);
      return;
    }
    path_ = pattern;
    const char* private_mounts = std::getenv("SOL_TEST_PRIVATE_MOUNTS");
    if (private_mounts == nullptr || std::strcmp(private_mounts, "1") != 0) {
      failure_ = "the test process has no private mount namespace (see TestMain.cpp); run it through scripts/netns-run.sh";
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      failure_ = "cannot mount a tmpfs on " + path_.string() + ": " + std::strerror(errno) +
                 " (the tests need root in their mount namespace: run them through scripts/netns-run.sh)";
      return;
    }
    mounted_ = true;
    if (read_only && !make_read_only()) failure_ = "cannot make " + path_.string() + " read-only";
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove(path_, ec);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_ && failure_.empty(); }
  const std::string& failure() const { return failure_; }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // From now on every write is refused (EROFS); what was written stays.
  bool make_read_only() {
    return mounted_ && ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

  // Fills the disk with a file of its own until a write fails: afterwards
  // no byte of data can be written. False when the disk never filled.
  bool fill() {
    const int fd = ::open((path_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'f');
    for (size_t n = block.size(); n > 0; n /= 2) {
      while (::write(fd, block.data(), n) == static_cast<ssize_t>(n)) {
      }
    }
    ::close(fd);
    return free_bytes() == 0;
  }

  uint64_t free_bytes() const {
    struct statvfs s {};
    if (::statvfs(path_.c_str(), &s) != 0) return 0;
    return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
  }

 private:
  std::filesystem::path path_;
  std::string failure_;
  bool mounted_ = false;
};

}  // namespace testsupport
