// The record tools on fuzzed input. The first byte chooses: 0 scans the
// rest as a record file chunk by chunk, as the integrity check does; 1
// reads it as a recorder log (plain, or enciphered when it deciphers to the
// log tag); 2 reads it as a record file name. Scans and reads must end,
// within one call per chunk or line the input could hold.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/record/RecordCheck.h"
#include "sdk/record/RecordSearch.h"
#include "sdk/record/RecorderLog.h"
#include "solbrin/NetDvr.h"

namespace {

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void scan(const std::string& path, size_t size) {
  std::unique_ptr<sol::RecordScanner> s = sol::record_scan_open(path.c_str());
  if (!s) return;
  static std::vector<uint8_t> buffer(sol::kCheckBufferSize);
  const size_t limit = size / 8 + 4;  // a chunk takes at least its id and size
  for (size_t i = 0; i < limit; ++i) {
    int kind = 0;
    const int64_t n = sol::record_scan_next(s.get(), buffer.data(), buffer.size(), &kind);
    if (n < 0) return;
    if (kind == sol::kScanEnd) return;
    if (kind != sol::kScanVideo && kind != sol::kScanText) std::abort();
    if (static_cast<size_t>(n) > buffer.size()) std::abort();
    sol::record_check_sum(buffer.data(), static_cast<size_t>(n));
  }
  std::abort();
}

void read_log(const std::string& path, size_t size) {
  const int32_t h = sol::findLog_open(path.c_str());
  if (h == 0) return;
  DvrLogEntry e{};
  char id[16];
  if (sol::getCarId(h, id, sizeof id) != 0) std::abort();
  for (size_t i = 0; i < size + 2; ++i) {
    const int32_t r = sol::findLog_next(h, &e);
    if (r == NET_DVR_FIND_END) {
      sol::findLog_close(h);
      return;
    }
    if (r != NET_DVR_FIND_ITEM || e.message[sizeof e.message - 1] != '\0') std::abort();
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode == 2) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    if (name.find('\0') != std::string::npos) return 0;
    sol::RecInfo info;
    if (sol::getRecInfo_by_filename(name, &info, 2, 1714550400) == 0 &&
        (info.bus_number.size() > 32 || info.end_seconds < info.start_seconds ||
         info.end_seconds - info.start_seconds > 3600)) {
      std::abort();
    }
    return 0;
  }
  const int fd = memfd_create("record", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size == 0 || write(fd, data, size) == static_cast<ssize_t>(size)) {
    if (mode == 0) scan(fd_path(fd), size);
    else read_log(fd_path(fd), size);
  }
  close(fd);
  return 0;
}
