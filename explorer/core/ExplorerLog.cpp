/*
 * Formats trace records and appends them to a file that threads and processes share. The path is a
 * static guarded by a mutex and handed out as a copy, so the mutex is not held during file access.
 * WriteLog opens, locks, appends and closes the file for each record.
 */
#include "explorer/core/ExplorerLog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// A function-local static is built on first use, so logging works even during the static
// initialisation of other units.
std::mutex& PathLock() {
  static std::mutex lock;
  return lock;
}

std::string& Path() {
  static std::string path;
  return path;
}

std::string Formatted(const char* format, va_list args) {
  va_list copy;
  // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
  // second pass.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  // One extra byte for the terminator, which the returned string leaves out: "abc" measures 3 and
  // needs 4.
  std::vector<char> text(static_cast<size_t>(n) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  return std::string(text.data(), static_cast<size_t>(n));
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes or be interrupted by a signal; the loop goes on from
    // what was written.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string LibraryFolder() {
  Dl_info info{};
  // The address of a function in this module leads to the file the module was loaded from.
  if (::dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || info.dli_fname == nullptr) return "./";
  std::string file = info.dli_fname;
  const size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return "./";
  file.erase(slash + 1);
  return file;
}

int SetLogFileName(const char* name) {
  std::string path = name != nullptr && name[0] != '\0' ? name : "log.log";
  if (path[0] != '/') path = LibraryFolder() + path;
  std::lock_guard<std::mutex> guard(PathLock());
  Path() = path;
  return 1;
}

std::string LogFilePath() {
  std::lock_guard<std::mutex> guard(PathLock());
  return Path();
}

std::string LogRecord(const std::tm& local, int milliseconds, const std::string& category,
                      const std::string& message) {
  char time[64];
  // tm_mon counts from 0, and the fields are padded with spaces: 5 March, 09:07:03 and 42 ms gives
  // "[ 3- 5  9: 7: 3_ 42]".
  std::snprintf(time, sizeof time, "[%2d-%2d %2d:%2d:%2d_%3d]", local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, milliseconds);
  std::string record = time;
  if (!category.empty()) record += "[" + category + "]";
  return record + message;
}

int WriteLog(const char* category, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string message = format != nullptr ? Formatted(format, args) : std::string();
  va_end(args);

  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);

  if (LogFilePath().empty()) SetLogFileName(nullptr);
  const int fd = ::open(LogFilePath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  // Every writer, in this process or another, appends under the lock, one
  // whole record at a time.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  WriteAll(fd, "\r\n" + LogRecord(local, ms, category != nullptr ? category : "", message));
  ::close(fd);  // ends the lock
  return 1;
}
