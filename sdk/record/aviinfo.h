// Record header access: the record header at file offset 72, the own data
// block, the record password, the mark rectangles and the walk over a record
// file's text chunks (file layout in aviWriter.h).
//
// Record header, 64 bytes, little-endian:
//   0 u8 endFlag        0: no end time; else the end time is set (1: the
//                       record search takes the file's write time instead)
//   1 u8 fileType       2 u8 channelCode    3 u8 standard (0 or 1)
//   4 u8 streamCount    low three bits: video streams of a multi-stream record
//   5 u8 frameRateDivisor (signed)          6 u8 videoSystem (0: 29.97, 1: 25)
//   7 u8 protection     high nibble 0 plain, 1 protected; low nibble kept
//   8 u32 startTime     12 u32 endTime      seconds since 1970, UTC rules
//  16 8 bytes password  the record password enciphered with the record key
//  24 16 bytes data     (bus number text)
//  40 24 bytes checkRect (mark rectangles)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/FileLayer.h"
#include "platform/LocalTime.h"
#include "sdk/util/Des.h"

namespace sol {

inline constexpr uint64_t kRecordHeaderOffset = 72;
inline constexpr size_t kRecordHeaderSize = 64;
// Bytes read from a record file's start by the readers.
inline constexpr size_t kRecordStartSize = 2048;
inline constexpr size_t kRecordPasswordSize = 8;
inline constexpr size_t kRecordDataSize = 16;
inline constexpr size_t kRecordCheckRectSize = 24;

struct RecordHeader {
  uint8_t end_flag = 0;
  uint8_t file_type = 0;
  uint8_t channel_code = 0;
  uint8_t standard = 0;
  uint8_t stream_count = 0;
  uint8_t frame_rate_divisor = 0;
  uint8_t video_system = 0;
  uint8_t protection = 0;
  uint32_t start_time = 0;
  uint32_t end_time = 0;
  std::array<uint8_t, kRecordPasswordSize> password{};
  std::array<uint8_t, kRecordDataSize> data{};
  std::array<uint8_t, kRecordCheckRectSize> check_rect{};

  // The high nibble of `protection`: 1 for a record with a password and
  // enciphered key frames.
  int protection_kind() const { return protection >> 4; }
};

void encode_record_header(const RecordHeader& header, uint8_t* bytes);  // 64 bytes
RecordHeader decode_record_header(const uint8_t* bytes);

// A record time's calendar fields (year of four digits, month 1 to 12).
using RecordDateTime = plat::DateTimeFields;

// Seconds since 1970 broken down with UTC rules (the recorder's local time).
RecordDateTime record_time_fields(uint32_t seconds);

// The readers' rules: standard 0 or 1, protection kind 0 or 1, a start time
// from 2000 to 2200 and, when endFlag is not 0, an end time likewise.
bool record_header_valid(const RecordHeader& header);

// Reads the header of a file: 0 read and valid; -1 unreadable, shorter than
// 136 bytes or invalid (the header is filled whenever 136 bytes were read).
int aviinfo_readheader(const char* path, RecordHeader* header);

// Writes the header at offset 72 of an existing file without checking it:
// 0, or -1 when the file cannot be opened or the write fails.
int aviinfo_writeheader(const char* path, const RecordHeader& header);

// Copies the own data block (the main header size at offset 28 minus 40
// bytes from offset 72): its length; -1 when the file cannot be opened or
// read or the length is below 1 or above capacity - 72; -2 when the file
// holds fewer than 2048 bytes.
int aviinfo_readExtra(const char* path, uint8_t* destination, int capacity);

// The decoded header handed to callers (NET_DVR_RecordInfoHeader).
struct RecordInfo {
  int32_t stream_count = 0;  // header byte 4 as a signed byte
  int32_t standard = 0;
  int32_t video_system = 0;
  float frame_rate = 0;
  int32_t protection = 0;  // 1: password and enciphered key frames
  RecordDateTime start;
  RecordDateTime end;  // decoded even when endFlag is 0
  uint8_t file_type = 0;
  uint8_t channel_mask = 0;
  std::array<uint8_t, kRecordDataSize> data{};
  uint8_t end_flag = 0;
  std::array<uint8_t, kRecordCheckRectSize> check_rect{};
};

// Decodes a header; false for a standard or video system other than 0 and
// 1 or a protection kind above 1. A frame-rate divisor of 0 counts as 1.
bool decode_record_info(const RecordHeader& header, RecordInfo* info);

// The exported record's layout (RecordHeaderInfo, 111 bytes, no padding).
inline constexpr size_t kRecordInfoSize = 111;
void encode_record_info(const RecordInfo& info, uint8_t* bytes);

// The record password as the header stores it: the 8 bytes as typed (zero
// padded), enciphered as one DES block with the record key. The same value
// is the key of the enciphered key frames.
DesKey encipher_record_password(const uint8_t* typed);

// True when the header is of a protected record and its password deciphers
// to the 8 typed bytes.
bool record_password_matches(const RecordHeader& header, const uint8_t* typed);

// Walks the text chunks of a record file through its index, a window of
// 2048 bytes at a time. Not for two threads at once.
//
// Like every file access of this module, it goes through the file layer
// (platform/FileLayer.h), so a path may be local or on a recorder's share.
class RecordTextWalk {
 public:
  static constexpr size_t kWindowSize = 2048;

  RecordTextWalk() = default;
  ~RecordTextWalk();
  RecordTextWalk(const RecordTextWalk&) = delete;
  RecordTextWalk& operator=(const RecordTextWalk&) = delete;

  // Opens a finished record file: its first 2048 bytes must be there, begin
  // with "RIFF" and have "AVI" at offset 8, and the movie list and index
  // headers must be readable. The file stays open until the walk is freed.
  bool open(const char* path);

  // Copies the next text chunk (id, size field and data) and answers its
  // length. 0 at the end of the index (or where a cut-short index ends); the
  // next call starts again with the first text chunk. -1 when not open, for
  // an entry whose size + 8 exceeds the capacity (the walk stays on it), and
  // when what the entry points at cannot be read or is no text chunk whose
  // own size + 8 fits the capacity (the walk moves past it). The chunk's own
  // header decides what is copied.
  int next(uint8_t* buffer, int capacity);

  // Back to the first index entry.
  void rewind();

 private:
  std::unique_ptr<plat::LayerFile> file_;
  uint64_t index_start_ = 0;
  uint64_t index_end_ = 0;
  uint64_t window_position_ = 0;
  size_t window_valid_ = 0;
  size_t cursor_ = 0;
  bool loaded_ = false;
  uint8_t window_[kWindowSize] = {};
};

}  // namespace sol
