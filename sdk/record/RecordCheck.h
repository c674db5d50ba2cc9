// Record integrity check: a recorder stores, in each text chunk of a record
// file, a check value over the video chunks written since the previous text
// chunk (u32 at payload offset 132). The check reads the movie list once in
// a worker thread, recomputes the values and reports every stretch whose
// value does not match, with progress, through the caller's callback
// (RecordCheckCallback in the public header).
//
// Check value of a stretch: the starting value (check_start_value(),
// sdk/frame/SdkSettings.h) plus, modulo 2^32, the value of each video chunk: the
// sum of its data as little-endian u32 words (trailing bytes not counted)
// exclusive-or the mixing constant (check_mix_value()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/FileLayer.h"
#include "solbrin/NetDvr.h"

namespace sol {

inline constexpr size_t kScanBlockSize = 2048;
inline constexpr size_t kCheckBufferSize = 0x80000;  // largest chunk the check takes
inline constexpr size_t kCheckValueOffset = 132;      // in a text chunk's data

enum ScanChunkKind : int { kScanEnd = 0, kScanVideo = 1, kScanText = 3 };

// Reads the movie list of one record file chunk by chunk, byte by byte
// through a state machine that recognises only the ids "0", any character,
// "dc" (video) and "0", any character, "tx" (text); audio chunks and every
// other byte are passed over.
struct RecordScanner {
  int state = 1;
  int saved_state = 1;
  size_t position = 0;       // in the buffer
  bool second_zero = false;  // the id's second character was "0"
  size_t valid = 0;          // bytes in the buffer
  uint8_t buffer[kScanBlockSize] = {};
  std::unique_ptr<plat::LayerFile> file;
  uint64_t bytes_read = 0;   // from the movie list's start
  uint32_t header_list_size = 0;
  uint64_t movie_position = 0;
  uint64_t movie_size = 0;
  uint64_t movie_end = 0;
  uint64_t file_size = 0;
  // The chunk being read.
  int kind = kScanEnd;
  uint32_t size = 0;
  uint32_t copied = 0;
};

// A scanner at the movie list's start, or null when the file cannot be
// opened, holds fewer than 2048 bytes, is not "RIFF"/"AVI" or its movie
// list's header cannot be read.
std::unique_ptr<RecordScanner> record_scan_open(const char* path);

// The next chunk: its data length, with the data in `buffer` and its kind
// in `*kind` (kScanVideo or kScanText; a chunk may be empty); 0 with kind
// kScanEnd at the movie list's end (or where a cut-short file ends); -1 for
// no scanner or a chunk larger than `capacity`; -2 when a read fails.
int64_t record_scan_next(RecordScanner* scanner, uint8_t* buffer, size_t capacity, int* kind);

void record_scan_free(std::unique_ptr<RecordScanner>& scanner);

// The value of one video chunk (see above).
uint32_t record_check_sum(const uint8_t* data, size_t length);

// The check's reports (also in the public header).
enum CheckReport : int32_t {
  kCheckEnded = 0,     // last report: 1 when a mismatch was reported, else 0
  kCheckTooLarge = 1,  // a chunk larger than kCheckBufferSize: -1
  kCheckMismatch = 2,  // a CheckRange
  kCheckProgress = 3,  // the percentage read, each time it grows
};

// NET_DVR_CheckAviFile: a check handle with its worker running, or 0 when
// the file cannot be scanned (see record_scan_open) or the worker cannot be
// started. Each mismatch is reported with a CheckRange of its own that stays
// valid, unchanged, until the handle is closed.
int32_t record_check_open(const char* path, RecordCheckCallback callback);
// NET_DVR_CloseCheckAviFile: stops the worker (it still reports kCheckEnded)
// and frees the handle.
void record_check_close(int32_t handle);

}  // namespace sol
