/*
 * Reads, checks and rewrites the 64-byte record header near the start of a record file, checks
 * record passwords and walks a file's text chunks through its index. The header functions hold no
 * state: bytes become a RecordHeader, which is validated and then decoded into the packed record
 * that callers get. The text walk keeps an open file and a position between calls, so it must be
 * opened before it is advanced. The exported functions put it behind a handle and a lock, and turn
 * the inner results into the 1, 0 or -1 of the C interface.
 */
#include "sdk/record/aviinfo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

#include "platform/DebugLog.h"
#include "platform/FileLayer.h"
#include "platform/FtpClient.h"
#include "platform/HandleRegistry.h"
#include "platform/Immortal.h"
#include "sdk/frame/HandleKinds.h"
#include "sdk/frame/SdkSettings.h"
#include "sdk/frame/SdkState.h"
#include "sdk/util/LittleEndian.h"
#include "solbrin/NetDvr.h"

namespace sol {
namespace {

// Opens a file through the file layer; null for a null path.
std::unique_ptr<plat::LayerFile> open_file(const char* path, plat::OpenMode mode) {
  // A null path gives the same answer as a file that cannot be opened, so callers need only one
  // check. aviinfo_readExtra and RecordTextWalk::open rely on this for their path argument.
  return path ? plat::file_open(path, mode) : nullptr;
}

// The FTP branch of the header read (FTP mode only): the path is split at
// its backslashes into the server (after the two leading separators, up to
// the next backslash), the last folder (between the two last backslashes)
// and the file name (after the last one); the file's first bytes are read
// from that folder of the server's FTP root. The bytes read, or -1.
int64_t read_start_by_ftp(std::string_view path, uint8_t* start, size_t capacity) {
  // For \\srv\day\a.avi, server_end is 5 and last is 9, which gives server "srv", folder "day" and
  // name "a.avi".
  const size_t last = path.rfind('\\');
  const size_t server_end = path.size() > 2 ? path.find('\\', 2) : std::string_view::npos;
  if (last == std::string_view::npos || server_end == std::string_view::npos) {
    plat::debug_log("record header over FTP: %.*s is no server path\n", static_cast<int>(path.size()), path.data());
    return -1;
  }
  // For \\srv\a.avi the separator before the last one is part of the leading pair, ahead of
  // server_end, so the folder is passed as empty.
  const size_t before = last > 0 ? path.rfind('\\', last - 1) : std::string_view::npos;
  const std::string_view folder =
      before == std::string_view::npos || before < server_end ? std::string_view{} : path.substr(before + 1, last - before - 1);
  const int64_t n = plat::ftp_read_start(path.substr(2, server_end - 2), folder, path.substr(last + 1), start,
                                         capacity, ftp_settings());
  if (n < 0) plat::debug_log("record header over FTP: %.*s cannot be read\n", static_cast<int>(path.size()), path.data());
  return n;
}

// Reports the failure and hands back the result, so that a caller can report and return in one
// statement. The line is a parameter because __LINE__ has to be taken where the failure is found.
int fail(int line, int result = -1) {
  plat::report_internal_error(__FILE__, line);
  return result;
}

bool refuse(int line) {
  plat::report_internal_error(__FILE__, line);
  return false;
}

// Judges a time by its calendar fields. A time of 0 falls in 1970 and is refused, so a header
// whose start time was never filled in does not pass.
bool time_valid(uint32_t seconds) {
  const RecordDateTime t = record_time_fields(seconds);
  return t.year >= 2000 && t.year <= 2200 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
         t.hour >= 0 && t.hour <= 24 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// Writes 24 bytes, four for each field. encode_record_info depends on this size when it places the
// end time at 44 and the next byte at 68.
void put_date_time(uint8_t* p, const RecordDateTime& t) {
  const int32_t fields[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  for (int i = 0; i < 6; ++i) put_u32(p + 4 * i, static_cast<uint32_t>(fields[i]));
}

}  // namespace

// ---- Header ----------------------------------------------------------------

void encode_record_header(const RecordHeader& h, uint8_t* p) {
  // Fields are stored one by one at fixed offsets, so the file layout does not depend on the
  // padding or order of RecordHeader. decode_record_header must use the same offsets; a change to
  // one needs the same change in the other.
  p[0] = h.end_flag;
  p[1] = h.file_type;
  p[2] = h.channel_code;
  p[3] = h.standard;
  p[4] = h.stream_count;
  p[5] = h.frame_rate_divisor;
  p[6] = h.video_system;
  p[7] = h.protection;
  put_u32(p + 8, h.start_time);
  put_u32(p + 12, h.end_time);
  std::memcpy(p + 16, h.password.data(), kRecordPasswordSize);
  std::memcpy(p + 24, h.data.data(), kRecordDataSize);
  std::memcpy(p + 40, h.check_rect.data(), kRecordCheckRectSize);
}

RecordHeader decode_record_header(const uint8_t* p) {
  RecordHeader h;
  h.end_flag = p[0];
  h.file_type = p[1];
  h.channel_code = p[2];
  h.standard = p[3];
  h.stream_count = p[4];
  h.frame_rate_divisor = p[5];
  h.video_system = p[6];
  h.protection = p[7];
  h.start_time = get_u32(p + 8);
  h.end_time = get_u32(p + 12);
  std::memcpy(h.password.data(), p + 16, kRecordPasswordSize);
  std::memcpy(h.data.data(), p + 24, kRecordDataSize);
  std::memcpy(h.check_rect.data(), p + 40, kRecordCheckRectSize);
  return h;
}

RecordDateTime record_time_fields(uint32_t seconds) { return plat::utc_fields(seconds); }

// The video system is not judged here but in decode_record_info, so a header can pass this check
// and still be refused there.
bool record_header_valid(const RecordHeader& h) {
  if (h.standard > 1) return false;
  if (h.protection_kind() > 1) return false;
  if (!time_valid(h.start_time)) return false;
  // With an end flag of 0 the end time carries no meaning, so whatever it holds must not make the
  // header invalid.
  if (h.end_flag != 0 && !time_valid(h.end_time)) return false;
  return true;
}

int aviinfo_readheader(const char* path, RecordHeader* header) {
  // The path must be checked before the branch below: the FTP reader takes a string_view, which
  // cannot be built from a null pointer.
  if (header == nullptr || path == nullptr) return fail(__LINE__);
  uint8_t start[kRecordStartSize] = {};
  int64_t n;
  if (ftp_mode()) {
    n = read_start_by_ftp(path, start, sizeof start);
  } else {
    const auto file = open_file(path, plat::OpenMode::kRead);
    if (!file) return fail(__LINE__);
    n = file->read_at(start, sizeof start, 0);
  }
  // At least 72 + 64 = 136 bytes are needed. The signed comparison also catches the -1 of a failed
  // read on either branch.
  if (n < static_cast<int64_t>(kRecordHeaderOffset + kRecordHeaderSize)) return fail(__LINE__);
  *header = decode_record_header(start + kRecordHeaderOffset);
  if (!record_header_valid(*header)) return fail(__LINE__);
  return 0;
}

int aviinfo_writeheader(const char* path, const RecordHeader& header) {
  // The FTP service offers no rewrite in place of a part of a file.
  if (ftp_mode()) return fail(__LINE__);
  const auto file = open_file(path, plat::OpenMode::kUpdate);
  if (!file) return fail(__LINE__);
  uint8_t bytes[kRecordHeaderSize];
  encode_record_header(header, bytes);
  if (!file->write_at(bytes, sizeof bytes, kRecordHeaderOffset)) return fail(__LINE__);
  // The result of closing counts as well: the header is reported as written only when both the
  // write and the close succeed.
  if (!file->close()) return fail(__LINE__);
  return 0;
}

int aviinfo_readExtra(const char* path, uint8_t* destination, int capacity) {
  const auto file = open_file(path, plat::OpenMode::kRead);
  if (!file || destination == nullptr) return fail(__LINE__);
  uint8_t start[kRecordStartSize];
  const int64_t n = file->read_at(start, sizeof start, 0);
  if (n < 0) return fail(__LINE__);
  if (n < static_cast<int64_t>(sizeof start)) return fail(__LINE__, -2);
  // Computed in signed 64 bits so that a stored size below 40 becomes negative and is refused, not
  // a huge length. A stored size of 104 gives a block of 64 bytes.
  const int64_t length = int64_t{get_u32(start + 28)} - 40;
  // The block must leave 72 bytes of the capacity unused, so a 64-byte block needs a capacity of
  // at least 136, although it is copied to the start of the destination.
  if (length < 1 || length > int64_t{capacity} - 72) return fail(__LINE__);
  // Read from the file itself: a block may reach past the first 2048 bytes.
  if (file->read_at(destination, static_cast<size_t>(length), kRecordHeaderOffset) != length) {
    return fail(__LINE__);
  }
  return static_cast<int>(length);
}

// ---- Decoded header --------------------------------------------------------

bool decode_record_info(const RecordHeader& h, RecordInfo* info) {
  // The result is built in a local and assigned at the end, so a refused header leaves the
  // caller's record untouched.
  if (h.standard > 1 || h.video_system > 1 || h.protection_kind() > 1) return false;
  RecordInfo r;
  r.end_flag = h.end_flag;
  r.stream_count = static_cast<int8_t>(h.stream_count);
  r.file_type = h.file_type;
  // With a stream count the channel code already is a bit mask. Without one it is halved to a bit
  // number: code 6 gives bit 3, mask 0x08, and codes from 16 up give an empty mask because bit 8
  // does not fit the byte.
  if (r.stream_count != 0) {
    r.channel_mask = h.channel_code;
  } else {
    const int shift = h.channel_code / 2;
    r.channel_mask = shift < 8 ? static_cast<uint8_t>(1u << shift) : 0;
  }
  r.standard = h.standard;
  r.video_system = h.video_system;
  const int divisor = static_cast<int8_t>(h.frame_rate_divisor);
  // The divisor divides the full rate of the video system: system 1 with divisor 5 gives 5 frames
  // per second, system 0 with divisor 2 gives 14.985.
  const double base = h.video_system == 0 ? 29.97 : 25.0;
  r.frame_rate = static_cast<float>(base / (divisor == 0 ? 1 : divisor));
  r.protection = h.protection_kind();
  r.start = record_time_fields(h.start_time);
  r.end = record_time_fields(h.end_time);
  r.data = h.data;
  r.check_rect = h.check_rect;
  *info = r;
  return true;
}

// The offsets are those of a packed record, so the fields after offset 68 are not aligned. The
// last one starts at 87 and takes 24 bytes, which ends the record at 111.
void encode_record_info(const RecordInfo& r, uint8_t* p) {
  put_u32(p, static_cast<uint32_t>(r.stream_count));
  put_u32(p + 4, static_cast<uint32_t>(r.standard));
  put_u32(p + 8, static_cast<uint32_t>(r.video_system));
  uint32_t rate;
  // Copies the bit pattern of the float; a cast would store the rate rounded to a whole number.
  // 25.0 is stored as 0x41C80000.
  std::memcpy(&rate, &r.frame_rate, sizeof rate);
  put_u32(p + 12, rate);
  put_u32(p + 16, static_cast<uint32_t>(r.protection));
  put_date_time(p + 20, r.start);
  put_date_time(p + 44, r.end);
  p[68] = r.file_type;
  p[69] = r.channel_mask;
  std::memcpy(p + 70, r.data.data(), kRecordDataSize);
  p[86] = r.end_flag;
  std::memcpy(p + 87, r.check_rect.data(), kRecordCheckRectSize);
}

// ---- Password --------------------------------------------------------------

DesKey encipher_record_password(const uint8_t* typed) {
  DesKey block{};
  // Takes the full block whatever it contains and does not stop at a zero byte, so the caller must
  // supply a zero-padded buffer and not a short string.
  std::memcpy(block.data(), typed, block.size());
  const DesKey key = record_key();
  des_encrypt(key.data(), block.data(), 1);
  return block;
}

bool record_password_matches(const RecordHeader& header, const uint8_t* typed) {
  // A record without protection matches no password, not even an empty one.
  if (header.protection_kind() != 1 || typed == nullptr) return false;
  std::array<uint8_t, kRecordPasswordSize> plain = header.password;
  const DesKey key = record_key();
  des_decrypt(key.data(), plain.data(), 1);
  // Differences are collected over all 8 bytes before the answer is given, so the work done does
  // not depend on where the first mismatch lies.
  uint8_t difference = 0;
  for (size_t i = 0; i < plain.size(); ++i) difference |= static_cast<uint8_t>(plain[i] ^ typed[i]);
  return difference == 0;
}

// ---- Text walk -------------------------------------------------------------

RecordTextWalk::~RecordTextWalk() = default;

// The members are set only after every check has passed, so a failed open leaves the walk as it
// was.
bool RecordTextWalk::open(const char* path) {
  auto file = open_file(path, plat::OpenMode::kRead);
  if (!file) return refuse(__LINE__);
  uint8_t start[kRecordStartSize];
  if (file->read_at(start, sizeof start, 0) != static_cast<int64_t>(sizeof start)) return refuse(__LINE__);
  if (!is_fourcc(start, "RIFF") || std::memcmp(start + 8, "AVI", 3) != 0) return refuse(__LINE__);
  // The header list's size field is at 16 and its content starts at 20, so the movie list starts
  // at size + 20. With 64 own bytes and one video, audio and text stream the size is 426 and the
  // movie list is at 446. 64-bit sums keep large sizes from wrapping.
  const uint64_t movie = uint64_t{get_u32(start + 16)} + 20;
  uint8_t head[8];
  if (file->read_at(head, sizeof head, movie) != static_cast<int64_t>(sizeof head)) return refuse(__LINE__);
  const uint64_t index = movie + 8 + get_u32(head + 4);
  if (file->read_at(head, sizeof head, index) != static_cast<int64_t>(sizeof head)) return refuse(__LINE__);
  file_ = std::move(file);
  index_start_ = index;
  index_end_ = index + 8 + get_u32(head + 4);
  rewind();
  return true;
}

// Also drops the loaded window, so the next call reads the index from the file again.
void RecordTextWalk::rewind() {
  window_position_ = index_start_;
  cursor_ = 8;  // past "idx1" and its size
  window_valid_ = 0;
  loaded_ = false;
}

// Each pass of the loop loads a window, moves the window on, skips an entry of another kind, or
// finishes with a result. Position and cursor persist between calls, so the next call continues
// behind the last chunk delivered.
int RecordTextWalk::next(uint8_t* buffer, int capacity) {
  if (!file_ || buffer == nullptr || capacity < 0) return fail(__LINE__);
  for (;;) {
    if (!loaded_) {
      if (window_position_ >= index_end_) {
        rewind();
        return 0;
      }
      const size_t want = static_cast<size_t>(std::min<uint64_t>(kWindowSize, index_end_ - window_position_));
      const int64_t n = file_->read_at(window_, want, window_position_);
      // The window stays unloaded after a failed read, so the next call tries the same part of the
      // index again.
      if (n < 0) return fail(__LINE__);
      window_valid_ = static_cast<size_t>(n);
      loaded_ = true;
      // A window without one whole entry: the index ends here, also when
      // its size says more than the file holds.
      if (window_valid_ < cursor_ + 16) {
        rewind();
        return 0;
      }
    }
    // Entries may straddle a window's end, so the next window starts at the first unread byte. The
    // first window holds 8 header bytes and 127 entries, leaving 8 bytes; the second then starts
    // 2040 bytes into the index and reads the split entry whole. The subtraction cannot wrap, as
    // the cursor moves only over entries that lie fully in the window.
    if (window_valid_ - cursor_ < 16) {
      window_position_ += cursor_;
      cursor_ = 0;
      loaded_ = false;
      continue;
    }
    const uint8_t* entry = window_ + cursor_;
    // The third character of the chunk id tells the kind: only "tx" has a 't' there, whatever the
    // stream number before it.
    if (entry[2] != 't') {
      cursor_ += 16;
      continue;
    }
    const uint64_t total = uint64_t{get_u32(entry + 12)} + 8;
    // Checked before the cursor moves, so the caller can repeat the call with a larger buffer and
    // get this same chunk.
    if (total > static_cast<uint64_t>(capacity)) return fail(__LINE__);
    const uint64_t offset = get_u32(entry + 8);
    cursor_ += 16;
    // What the entry points at must be a text chunk that fits, judged by
    // the chunk's own header (a video chunk, the index or a size beyond the
    // buffer is no text); otherwise the walk reports the failure and moves on.
    uint8_t head[8];
    if (file_->read_at(head, sizeof head, offset) != static_cast<int64_t>(sizeof head)) return fail(__LINE__);
    const uint64_t own_total = uint64_t{get_u32(head + 4)} + 8;
    if (head[2] != 't' || own_total > static_cast<uint64_t>(capacity)) return fail(__LINE__);
    const size_t data = static_cast<size_t>(own_total - 8);
    if (file_->read_at(buffer + 8, data, offset + 8) != static_cast<int64_t>(data)) return fail(__LINE__);
    // The chunk header is copied last, so when the data cannot be read the first 8 bytes of the
    // buffer keep their old content.
    std::memcpy(buffer, head, sizeof head);
    return static_cast<int>(own_total);
  }
}

}  // namespace sol

// ---- Exports ---------------------------------------------------------------

using namespace sol;

namespace {

// Held by shared_ptr: a call that has looked the record up keeps it alive even when another thread
// closes the handle meanwhile.
struct RecordInfoRecord {
  std::mutex lock;  // one call at a time on a handle
  RecordTextWalk walk;
};

plat::HandleRegistry<RecordInfoRecord>& record_infos() {
  static plat::Immortal<plat::HandleRegistry<RecordInfoRecord>> registry(kHandleRecordInfo);  // see Immortal.h
  return *registry;
}

}  // namespace

extern "C" {

int32_t NET_DVR_RecordInfoHeader(const char* path, RecordHeaderInfo* info) {
  RecordHeader header;
  RecordInfo decoded;
  // The order matters: the file's header is read and validated first, then decoded, and the
  // caller's record is written only when both succeeded.
  if (info == nullptr || aviinfo_readheader(path, &header) != 0 || !decode_record_info(header, &decoded)) return 0;
  encode_record_info(decoded, reinterpret_cast<uint8_t*>(info));
  return 1;
}

int32_t NET_DVR_RecordCheckPassword(const char* path, const char* password) {
  RecordHeader header;
  if (password == nullptr || aviinfo_readheader(path, &header) != 0) return 0;
  // The password is a text: at most its first 8 bytes count, zeros after a
  // shorter one, and nothing is read past its terminator.
  std::array<uint8_t, kRecordPasswordSize> typed{};
  // Since only 8 bytes count, a longer password matches whenever its first 8 bytes do.
  std::memcpy(typed.data(), password, strnlen(password, typed.size()));
  const bool match = record_password_matches(header, typed.data());
  // An ordinary memset of a buffer that is not used again may be optimised away; explicit_bzero is
  // not.
  explicit_bzero(typed.data(), typed.size());
  return match ? 1 : 0;
}

// Replaces the 24 rectangle bytes and writes the whole header back, so the file must already hold
// a valid header. In FTP mode the read may succeed, but the write is refused and the answer is 0.
int32_t NET_DVR_RecordCheckRect(const char* path, const uint8_t* rect) {
  RecordHeader header;
  if (rect == nullptr || aviinfo_readheader(path, &header) != 0) return 0;
  std::memcpy(header.check_rect.data(), rect, kRecordCheckRectSize);
  return aviinfo_writeheader(path, header) == 0 ? 1 : 0;
}

int32_t NET_DVR_RecordInfoOpen(const char* path) {
  std::shared_ptr<RecordInfoRecord> record;
  try {
    // Allocation failure is turned into the answer 0, so that this exception does not leave a
    // function with C linkage.
    record = std::make_shared<RecordInfoRecord>();
  } catch (const std::bad_alloc&) {
    return fail(__LINE__, 0);
  }
  // The file is opened before the record is registered, so a handle given out refers to a walk
  // that is ready to use.
  if (!record->walk.open(path)) return 0;
  const int32_t handle = record_infos().add(std::move(record));
  if (handle == 0) PLAT_INTERNAL_ERROR();
  return handle;
}

int32_t NET_DVR_RecordInfoTxtData(int32_t handle, uint8_t* buffer, int32_t length) {
  const std::shared_ptr<RecordInfoRecord> record = record_infos().lookup(handle);
  if (!record) return -1;
  // The lock spans the whole step because the window, the cursor and the file are shared by all
  // calls on the handle.
  std::lock_guard<std::mutex> guard(record->lock);
  return record->walk.next(buffer, length);
}

void NET_DVR_RecordInfoClose(int32_t handle) {
  if (!record_infos().remove(handle)) PLAT_INTERNAL_ERROR();
}

}  // extern "C"
