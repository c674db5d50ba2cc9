/*
 * Reads a recorder log block by block and hands out its well-formed lines as entries, whether the
 * file is plain text or enciphered. Opening tells the two forms apart by deciphering the first
 * block and looking for the tag, and checks an enciphered log's byte sum before a handle exists.
 * Each later call resumes in the block and the partly gathered line held in the handle, under that
 * handle's lock. The exported functions at the end only forward to these.
 */
#include "sdk/record/RecorderLog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/DebugLog.h"
#include "platform/FileLayer.h"
#include "platform/HandleRegistry.h"
#include "platform/Immortal.h"
#include "sdk/frame/HandleKinds.h"
#include "sdk/frame/SdkSettings.h"
#include "sdk/util/Container.h"
#include "sdk/util/Des.h"
#include "sdk/util/LittleEndian.h"
#include "sdk/util/Util.h"

namespace sol {
namespace {

struct DvrLogHandle {
  std::mutex lock;  // one call at a time on a handle
  std::unique_ptr<plat::LayerFile> file;
  bool enciphered = false;
  DesKey key{};
  std::array<uint8_t, kCarIdSize> car_id{};
  uint64_t offset = 0;  // of the next block
  uint8_t block[kLogBlockSize] = {};
  size_t block_valid = 0;
  size_t block_position = 0;
  // Outlives a block, so a line may begin in one block and end in the next.
  char line[kLogLineSize] = {};
  size_t line_length = 0;
  bool ended = false;
};

plat::HandleRegistry<DvrLogHandle>& logs() {
  static plat::Immortal<plat::HandleRegistry<DvrLogHandle>> registry(kHandleLog);  // see Immortal.h
  return *registry;
}

// Deciphers the whole DES blocks of a block of the log.
void decipher_log_block(const DesKey& key, uint8_t* data, size_t n) {
  const size_t blocks = n / kDesBlockSize;
  if (blocks > 0) des_decrypt(key.data(), data, static_cast<int>(blocks));
}

// Checks the byte sum of an enciphered log: every byte of every deciphered
// block behind the header block.
bool log_sum_matches(DvrLogHandle& h, uint32_t expected) {
  uint8_t block[kLogBlockSize];
  // The sum wraps at 32 bits. A log of the header block alone passes only if the expected sum is
  // 0.
  uint32_t sum = 0;
  for (uint64_t at = kLogBlockSize;; at += kLogBlockSize) {
    const int64_t n = h.file->read_at(block, sizeof block, at);
    if (n == 0) break;
    if (n != static_cast<int64_t>(sizeof block)) return false;  // a read error or a cut block
    decipher_block(h.key.data(), block);
    sum += byte_sum32(block, sizeof block);
  }
  return sum == expected;
}

}  // namespace

bool parse_log_line(std::string_view line, DvrLogEntry* entry) {
  line = line.substr(0, line.find('\0'));
  const size_t n = line.size();
  if (n == 0 || line[0] != '<') return false;
  size_t i = 1;
  while (i < n && line[i] != '>') ++i;
  const std::string_view kind = line.substr(1, i - 1);
  if (kind.empty()) return false;
  // Anything up to "@" (at least the ">").
  size_t j = i;
  while (j < n && line[j] != '@') ++j;
  // Without a ">" the first scan has run to the end, so j equals i and the line is refused here.
  if (j == i || j >= n) return false;
  ++j;
  const size_t time_start = j;
  while (j < n && line[j] != ' ') ++j;
  const std::string time(line.substr(time_start, j - time_start));
  if (time.empty()) return false;
  while (j < n && std::isspace(static_cast<unsigned char>(line[j]))) ++j;
  const size_t message_start = j;
  while (j < n && line[j] != '\r' && line[j] != '\n') ++j;
  const std::string_view message = line.substr(message_start, j - message_start);
  // A kind that fills the field exactly is accepted and then has no zero behind it; a shorter one
  // is padded by the zeroed entry.
  if (message.empty() || kind.size() > sizeof entry->kind) return false;

  DvrLogEntry e{};
  // sscanf stops at the first part that does not match, so "2024/05/x" sets year and month and
  // leaves the rest 0.
  std::sscanf(time.c_str(), "%04d/%02d/%02d_%02d:%02d:%02d", &e.year, &e.month, &e.day, &e.hour, &e.minute,
              &e.second);
  std::memcpy(e.kind, kind.data(), kind.size());
  const size_t length = std::min(message.size(), sizeof e.message - 1);
  std::memcpy(e.message, message.data(), length);
  *entry = e;
  return true;
}

int32_t findLog_open(const char* path) {
  if (path == nullptr) return 0;
  std::shared_ptr<DvrLogHandle> h;
  try {
    h = std::make_shared<DvrLogHandle>();
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  h->file = plat::file_open(path, plat::OpenMode::kRead);
  if (!h->file) return 0;
  uint8_t first[kLogBlockSize];
  const int64_t n = h->file->read_at(first, sizeof first, 0);
  if (n < 0) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  // A file shorter than one block cannot hold the header and is read as plain text.
  if (n == static_cast<int64_t>(sizeof first)) {
    h->key = record_key();
    // Only this local copy is deciphered. A plain log keeps offset 0, and findLog_next reads its
    // first block again as it stands in the file.
    decipher_block(h->key.data(), first);
    if (container_tag_matches(first, kLogTag)) {
      std::memcpy(h->car_id.data(), first + 24, kCarIdSize);
      if (!log_sum_matches(*h, get_u32(first + 20))) {
        plat::debug_log("recorder log: the byte sum of %s does not match\n", path);
        PLAT_INTERNAL_ERROR();
        return 0;
      }
      h->enciphered = true;
      h->offset = kLogBlockSize;
    }
  }
  if (!h->enciphered) h->car_id.fill(0);
  const int32_t handle = logs().add(std::move(h));
  if (handle == 0) PLAT_INTERNAL_ERROR();
  return handle;
}

int32_t findLog_next(int32_t handle, DvrLogEntry* entry) {
  if (entry == nullptr) return -1;
  const std::shared_ptr<DvrLogHandle> log = logs().lookup(handle);
  if (!log) return -1;
  DvrLogHandle& h = *log;
  std::lock_guard<std::mutex> guard(h.lock);
  for (;;) {
    if (h.block_position >= h.block_valid) {
      if (h.ended) return NET_DVR_FIND_END;
      const int64_t n = h.file->read_at(h.block, sizeof h.block, h.offset);
      if (n <= 0) {
        if (n < 0) PLAT_INTERNAL_ERROR();
        // Keeps later calls from reading again after the end or an error. Text gathered without a
        // closing CR LF is not handed out.
        h.ended = true;
        return NET_DVR_FIND_END;
      }
      if (h.enciphered) decipher_log_block(h.key, h.block, static_cast<size_t>(n));
      h.offset += static_cast<uint64_t>(n);
      h.block_valid = static_cast<size_t>(n);
      h.block_position = 0;
    }
    const char c = static_cast<char>(h.block[h.block_position++]);
    // The CR is already stored when its LF arrives, hence the -1 in the line's length below. An LF
    // without a CR before it is kept as an ordinary character.
    if (c == '\n' && h.line_length > 0 && h.line[h.line_length - 1] == '\r') {
      const std::string_view line(h.line, h.line_length - 1);
      h.line_length = 0;
      if (parse_log_line(line, entry)) return NET_DVR_FIND_ITEM;
      continue;
    }
    // A line of 2047 characters plus its CR just fills the buffer; one more character lands here.
    if (h.line_length >= sizeof h.line) {
      plat::debug_log("recorder log: a line longer than %zu bytes is left out\n", sizeof h.line - 1);
      PLAT_INTERNAL_ERROR();
      h.line_length = 0;
    }
    h.line[h.line_length++] = c;
  }
}

void findLog_close(int32_t handle) {
  // A call still running on another thread holds its own shared pointer, so the handle's data
  // lives until that call returns.
  if (!logs().remove(handle)) PLAT_INTERNAL_ERROR();
}

int32_t getCarId(int32_t handle, char* destination, int32_t size) {
  const std::shared_ptr<DvrLogHandle> log = logs().lookup(handle);
  if (!log || destination == nullptr || size < static_cast<int32_t>(kCarIdSize)) return -1;
  // No lock is needed: car_id is written only in findLog_open, before the handle is registered.
  std::memcpy(destination, log->car_id.data(), kCarIdSize);
  return 0;
}

}  // namespace sol

// ---- Exports -------------------------------------------------------------------------

extern "C" {

int32_t NET_DVR_FindDVRLog(const char* path) { return sol::findLog_open(path); }

int32_t NET_DVR_FindNextLog(int32_t handle, DvrLogEntry* entry) { return sol::findLog_next(handle, entry); }

void NET_DVR_FindLogClose(int32_t handle) { sol::findLog_close(handle); }

int32_t NET_DVR_GetCarId(int32_t handle, char* buffer, int32_t size) { return sol::getCarId(handle, buffer, size); }

}  // extern "C"
