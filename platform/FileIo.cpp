/*
 * Moves bytes between memory and POSIX descriptors in loops that carry on after short transfers
 * and signals, and builds the replacement of files on them. An OutputFile goes through open,
 * writes and then commit, which flushes, closes and renames; discard undoes what has not been
 * committed. A failed write discards at once, so the commit after it fails as well.
 */
#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace plat {

ssize_t read_at(int fd, void* data, size_t n, uint64_t offset) {
  auto* p = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < n) {
    // If 60 of 100 bytes arrive, the next pass asks for 40 at offset + 60. A return of 0 is the
    // end of the file and leaves the shorter count.
    const ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

ssize_t read_some(int fd, void* data, size_t n) {
  auto* p = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::read(fd, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

bool write_all(int fd, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    // A return of 0 counts as failure, since retrying without progress could loop forever.
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool write_all_at(int fd, const void* data, size_t n, uint64_t offset) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    offset += static_cast<uint64_t>(w);
  }
  return true;
}

FileSignature file_signature(const std::string& path) {
  struct stat st {};
  // Two files that cannot be seen compare equal, since every field keeps its default.
  if (::stat(path.c_str(), &st) != 0) return {};
  const auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return FileSignature{st.st_dev, st.st_ino, static_cast<uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim), true};
}

ReadResult read_whole_file(const std::string& path, std::string& out) {
  out.clear();
  // Only a regular file is read: opening a FIFO would wait for a writer,
  // and a device may never end. The open does not wait (O_NONBLOCK), and the
  // descriptor is checked again, since the name may change in between.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  if (!S_ISREG(st.st_mode)) return ReadResult::Failed;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::Failed;
  }
  char buffer[65536];
  ReadResult result = ReadResult::Read;
  for (;;) {
    // Reads to the end and not to st_size, so a file that grows meanwhile is still taken in. After
    // an error out keeps the bytes read so far, so its contents count only with Read.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = ReadResult::Failed;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return result;
}

bool OutputFile::open(const char* target, std::optional<mode_t> mode) {
  discard();
  if (target == nullptr || *target == '\0') return false;
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name =
        std::string(target) + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    // O_EXCL refuses a name that already exists, even as a symbolic link; only then is the next
    // counter value tried.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode ? 0600 : 0666);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = std::move(name);
      target_ = target;
      // The umask trims the mode given to open but not the one given to fchmod: 0644 under a umask
      // of 077 still ends as 0644.
      if (mode && ::fchmod(fd_, *mode) != 0) {
        discard();
        return false;
      }
      return true;
    }
    if (errno != EEXIST) break;
  }
  return false;
}

bool OutputFile::write(const void* data, size_t size) {
  if (fd_ < 0) return false;
  if (write_all(fd_, data, size)) return true;
  discard();
  return false;
}

bool OutputFile::write_at(uint64_t offset, const void* data, size_t size) {
  if (fd_ < 0) return false;
  if (write_all_at(fd_, data, size, offset)) return true;
  discard();
  return false;
}

bool OutputFile::commit() {
  if (fd_ < 0) return false;
  // The close runs even after a failed flush, so the descriptor is not leaked. The rename comes
  // last, so the target never receives contents whose flush failed.
  const bool flushed = ::fsync(fd_) == 0;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (flushed && closed && ::rename(temporary_.c_str(), target_.c_str()) == 0) {
    temporary_.clear();
    return true;
  }
  ::unlink(temporary_.c_str());
  temporary_.clear();
  return false;
}

void OutputFile::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

FileLock::FileLock(const std::string& path, mode_t mode)
    : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode)) {
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

// The lock file stays in place: if it were unlinked, a waiter could lock the old inode while a
// newcomer locked a new file of the same name.
FileLock::~FileLock() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

bool replace_file_contents(const std::string& target, std::string_view contents, mode_t mode) {
  OutputFile file;
  return file.open(target.c_str(), mode) && file.write(contents.data(), contents.size()) && file.commit();
}

}  // namespace plat
