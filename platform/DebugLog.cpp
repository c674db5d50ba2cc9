/*
 * Formats printf-style messages into one process-wide stream, which is chosen from the environment
 * at the first call and kept from then on. A mutex keeps the messages of different threads apart,
 * and each message is flushed at once.
 */
#include "platform/DebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plat {
namespace {

struct Sink {
  std::mutex lock;
  FILE* file = nullptr;
  bool enabled = false;

  Sink() {
    const char* target = std::getenv("SOLBRIN_DEBUG_LOG");
    if (target == nullptr || *target == '\0') return;
    file = std::strcmp(target, "-") == 0 ? stderr : std::fopen(target, "ae");
    enabled = file != nullptr;
  }
};

Sink& sink() {
  static Sink* s = new Sink;  // lives for the whole process
  return *s;
}

}  // namespace

bool debug_log_enabled() { return sink().enabled; }

void debug_log(const char* format, ...) {
  Sink& s = sink();
  // enabled is set only in the constructor, so it can be read before taking the lock.
  if (!s.enabled) return;
  std::lock_guard<std::mutex> guard(s.lock);
  va_list args;
  va_start(args, format);
  std::vfprintf(s.file, format, args);
  va_end(args);
  std::fflush(s.file);
}

void report_internal_error(const char* file, int line) {
  const char* slash = std::strrchr(file, '/');
  debug_log("***** Error ***** File:[%s] *** Line: [%d]\n", slash ? slash + 1 : file, line);
}

}  // namespace plat
