// Whole reads and writes on file descriptors, retried on interruption; the
// whole-file read; the replacement of a file by a complete new one; the
// lock file shared between processes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Reads up to n bytes at offset; fewer only at the end of the file; -1 on a
// read error.
ssize_t read_at(int fd, void* data, size_t n, uint64_t offset);

// Reads up to n bytes from the current position; fewer only at the end of
// the file; -1 on a read error.
ssize_t read_some(int fd, void* data, size_t n);

// Writes all n bytes at the current position, or at offset; false on error.
bool write_all(int fd, const void* data, size_t n);
bool write_all_at(int fd, const void* data, size_t n, uint64_t offset);

// Reads the whole file at path into out (emptied first), retrying on
// interruption. Missing when the file does not exist (out stays empty),
// Failed on any other error and for anything but a regular file (a FIFO,
// a device or a folder is never opened for reading, so the read never
// waits for a writer).
enum class ReadResult { Read, Missing, Failed };
ReadResult read_whole_file(const std::string& path, std::string& out);

// What tells one state of a file from another: a rewrite in place changes
// the size or the modification time, a replacement the device or inode, a
// change of mode the status time. All zero for a file that cannot be seen.
struct FileSignature {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool exists = false;
  bool operator==(const FileSignature&) const = default;
};
FileSignature file_signature(const std::string& path);

// A file written under a temporary name beside its target and moved onto
// the target by commit(), so that readers see the old file or the complete
// new one. Without a mode the file is created 0666 less the umask; with one
// it is created private and given exactly that mode. Until commit() the
// target is left as it was; a file that is not committed, or whose writing,
// flushing or closing fails, is removed.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False for a null or empty target.
  bool open(const char* target, std::optional<mode_t> mode = std::nullopt);
  bool write(const void* data, size_t size);
  bool write_at(uint64_t offset, const void* data, size_t size);
  bool commit();
  void discard();
  bool is_open() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::string temporary_;
  std::string target_;
};

// An exclusive lock between processes (and between threads, since each
// holder opens its own descriptor): opens or creates the lock file with the
// mode and waits for flock; released when it goes out of scope.
class FileLock {
 public:
  FileLock(const std::string& path, mode_t mode);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // False when the lock file could not be opened.
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Writes the contents to a new file in the target's folder with the given
// mode, flushes it to disk and renames it over the target, so that readers
// see the old file or the complete new one. False (and no new file left
// behind) on any failure.
bool replace_file_contents(const std::string& target, std::string_view contents, mode_t mode);

}  // namespace plat
