#include "sdk/record/RecordCheck.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/DebugLog.h"
#include "platform/HandleRegistry.h"
#include "platform/Immortal.h"
#include "sdk/frame/HandleKinds.h"
#include "sdk/frame/SdkSettings.h"
#include "sdk/record/RecordWorker.h"
#include "sdk/util/LittleEndian.h"
#include "solbrin/NetDvr.h"

namespace sol {
namespace {

int64_t scan_fail(int line, int64_t result) {
  plat::report_internal_error(__FILE__, line);
  return result;
}

}  // namespace

// ---- Scanner -------------------------------------------------------------------

std::unique_ptr<RecordScanner> record_scan_open(const char* path) {
  if (path == nullptr) return nullptr;
  auto s = std::make_unique<RecordScanner>();
  const plat::FileInfo info = plat::file_info(path);
  if (info.kind != plat::EntryKind::kFile) return nullptr;
  s->file = plat::file_open(path, plat::OpenMode::kRead);
  if (!s->file) return nullptr;
  s->file_size = info.size;
  if (s->file->read_at(s->buffer, kScanBlockSize, 0) != static_cast<int64_t>(kScanBlockSize)) return nullptr;
  if (!is_fourcc(s->buffer, "RIFF") || std::memcmp(s->buffer + 8, "AVI", 3) != 0) return nullptr;
  s->header_list_size = get_u32(s->buffer + 16);
  s->movie_position = uint64_t{s->header_list_size} + 20;
  const int64_t n = s->file->read_at(s->buffer, kScanBlockSize, s->movie_position);
  if (n < 8) return nullptr;
  s->movie_size = get_u32(s->buffer + 4);
  s->movie_end = s->movie_position + 8 + s->movie_size;
  // The first block, like every later one, stops at the movie list's end,
  // so that the index behind a short movie list is never taken for chunks.
  s->valid = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(n), s->movie_size + 8));
  s->bytes_read = s->valid;
  s->state = 1;
  s->position = 0;
  return s;
}

int64_t record_scan_next(RecordScanner* s, uint8_t* out, size_t capacity, int* kind) {
  if (kind != nullptr) *kind = kScanEnd;
  if (s == nullptr || out == nullptr || kind == nullptr) return -1;
  for (;;) {
    if (s->position >= s->valid) {
      // Next block of the movie list, no further than its end.
      s->saved_state = s->state;
      const uint64_t at = s->movie_position + s->bytes_read;
      const uint64_t left = s->movie_end > at ? s->movie_end - at : 0;
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kScanBlockSize, left));
      if (want == 0) return 0;
      const int64_t n = s->file->read_at(s->buffer, want, at);
      if (n < 0) return scan_fail(__LINE__, -2);
      if (n == 0) return 0;
      s->valid = static_cast<size_t>(n);
      s->bytes_read += static_cast<uint64_t>(n);
      s->position = 0;
      s->state = s->saved_state;
    }
    if (s->state == 9) {
      const size_t take = std::min<size_t>(s->size - s->copied, s->valid - s->position);
      std::memcpy(out + s->copied, s->buffer + s->position, take);
      s->copied += static_cast<uint32_t>(take);
      s->position += take;
      if (s->copied < s->size) continue;
      s->state = 1;
      *kind = s->kind;
      return s->size;
    }
    const uint8_t c = s->buffer[s->position++];
    switch (s->state) {
      case 1:
        if (c == '0') s->state = 2;
        break;
      case 2:
        s->second_zero = c == '0';
        s->state = 3;
        break;
      case 3:
        if (c == 'd') s->state = 4;
        else if (c == 't') s->state = 10;
        else if (c == '0' && s->second_zero) s->state = 3;
        else s->state = 1;
        break;
      case 4:
        if (c == 'c') {
          s->kind = kScanVideo;
          s->size = 0;
          s->state = 5;
        } else {
          s->state = 1;
        }
        break;
      case 10:
        if (c == 'x') {
          s->kind = kScanText;
          s->size = 0;
          s->state = 5;
        } else {
          s->state = 1;
        }
        break;
      case 5:
      case 6:
      case 7:
      case 8:
        s->size |= uint32_t{c} << (8 * (s->state - 5));
        if (s->state < 8) {
          ++s->state;
          break;
        }
        if (s->size > capacity) {
          s->state = 1;
          return scan_fail(__LINE__, -1);
        }
        s->copied = 0;
        s->state = 9;
        if (s->size == 0) {
          s->state = 1;
          *kind = s->kind;
          return 0;
        }
        break;
      default:
        s->state = 1;
        break;
    }
  }
}

void record_scan_free(std::unique_ptr<RecordScanner>& scanner) { scanner.reset(); }

uint32_t record_check_sum(const uint8_t* data, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= length; i += 4) sum += get_u32(data + i);
  return sum ^ check_mix_value();
}

}  // namespace sol

// ---- The check and its exports ---------------------------------------------------

using namespace sol;

namespace {

// What the worker uses; the worker keeps it alive, so a close from inside
// the callback never frees it under the worker.
struct CheckState {
  std::unique_ptr<RecordScanner> scanner;
  RecordCheckCallback callback = nullptr;
  int32_t handle = 0;
  uint32_t video_count = 0;
  uint32_t text_frames = 0;  // video chunks before the last text chunk
  uint64_t text_read = 0;    // bytes read at the last text chunk
  // Every reported range stays as it was reported until the handle is
  // closed; a deque never moves its elements.
  std::deque<CheckRange> ranges;
  // Reports go out under this lock; none goes out once a close has left
  // the worker to end by itself (the handle is gone for the caller).
  std::mutex report_lock;
  bool closed = false;  // under report_lock
};

struct RecordCheckHandle {
  std::shared_ptr<CheckState> state;
  WorkerThread thread;
};

plat::HandleRegistry<RecordCheckHandle>& checks() {
  static plat::Immortal<plat::HandleRegistry<RecordCheckHandle>> registry(kHandleCheck);  // see Immortal.h
  return *registry;
}

void report(CheckState& s, int32_t kind, intptr_t value) {
  if (s.callback == nullptr) return;
  std::lock_guard<std::mutex> guard(s.report_lock);
  if (!s.closed) s.callback(kind, s.handle, value);
}

void record_check_thread(const std::shared_ptr<CheckState>& state, std::stop_token stop) {
  CheckState& s = *state;
  RecordScanner& scan = *s.scanner;
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(kCheckBufferSize);
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    report(s, kCheckEnded, 0);
    return;
  }
  const uint32_t start_value = check_start_value();
  uint32_t running = start_value;
  int64_t highest = -1;
  bool mismatch = false;
  while (!stop.stop_requested()) {
    int kind = kScanEnd;
    const int64_t n = record_scan_next(&scan, buffer.data(), buffer.size(), &kind);
    if (n == -2) break;
    if (n == -1) {
      report(s, kCheckTooLarge, -1);
      break;
    }
    if (kind == kScanEnd) break;
    const size_t length = static_cast<size_t>(n);
    if (kind == kScanVideo) {
      running += record_check_sum(buffer.data(), length);
      ++s.video_count;
    } else {
      // A text chunk too short to hold the value reads 0 for what it lacks.
      uint8_t value[4] = {};
      if (length > kCheckValueOffset) {
        std::memcpy(value, buffer.data() + kCheckValueOffset, std::min<size_t>(4, length - kCheckValueOffset));
      }
      const uint32_t expected = get_u32(value);
      if (s.callback != nullptr && running != expected) {
        s.ranges.push_back(CheckRange{static_cast<uint32_t>(s.text_read + scan.movie_position),
                                      static_cast<uint32_t>(scan.bytes_read + scan.movie_position), s.text_frames,
                                      s.video_count});
        report(s, kCheckMismatch, reinterpret_cast<intptr_t>(&s.ranges.back()));
        mismatch = true;
      }
      running = start_value;
      s.text_frames = s.video_count;
      s.text_read = scan.bytes_read;
    }
    const uint64_t done = scan.movie_position + scan.bytes_read;
    const int64_t percent =
        scan.file_size == 0 ? 100 : static_cast<int64_t>(std::min<uint64_t>(done * 100 / scan.file_size, 100));
    if (percent > highest) {
      report(s, kCheckProgress, static_cast<intptr_t>(percent));
      highest = percent;
    }
  }
  report(s, kCheckEnded, mismatch ? 1 : 0);
}

}  // namespace

namespace sol {

int32_t record_check_open(const char* path, RecordCheckCallback callback) {
  std::shared_ptr<RecordCheckHandle> record;
  try {
    record = std::make_shared<RecordCheckHandle>();
    record->state = std::make_shared<CheckState>();
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  record->state->scanner = record_scan_open(path);
  if (!record->state->scanner) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  record->state->callback = callback;
  const int32_t handle = checks().add(record);
  if (handle == 0) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  record->state->handle = handle;
  // The handle is registered first, so that the worker's first report
  // already names it.
  if (!record->thread.start([state = record->state](std::stop_token stop) { record_check_thread(state, stop); },
                            "record check")) {
    checks().remove(handle);
    return 0;
  }
  return handle;
}

void record_check_close(int32_t handle) {
  const std::shared_ptr<RecordCheckHandle> record = checks().remove(handle);
  if (!record) {
    PLAT_INTERNAL_ERROR();
    return;
  }
  // A worker held in a read of a silent share is left to end by itself,
  // with what it holds, and reports nothing more.
  if (!record->thread.stop_or_leave()) {
    std::lock_guard<std::mutex> guard(record->state->report_lock);
    record->state->closed = true;
  }
}

}  // namespace sol

extern "C" {

int32_t NET_DVR_CheckAviFile(const char* path, RecordCheckCallback callback) {
  return sol::record_check_open(path, callback);
}

void NET_DVR_CloseCheckAviFile(int32_t handle) { sol::record_check_close(handle); }

}  // extern "C"
