// Record header access on fuzzed files. The first byte chooses the mode:
// bit 0 clear reads the rest as a record file (header, own data block, text
// walk); bit 0 set writes a record file with the writer, one chunk per byte
// of the rest (kind and length from the byte), and checks that the walk
// finds exactly the text chunks written. The walk must end in either mode.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/record/aviWriter.h"
#include "sdk/record/aviinfo.h"

namespace {

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Walks to the end; aborts when the walk neither ends nor fails within one
// call per index entry the file could hold.
int walk(const std::string& path, size_t file_size, std::vector<std::vector<uint8_t>>* texts) {
  sol::RecordTextWalk w;
  if (!w.open(path.c_str())) return -1;
  static std::vector<uint8_t> buffer(1 << 20);
  const size_t limit = file_size / 16 + 4;
  for (size_t i = 0; i < limit; ++i) {
    const int n = w.next(buffer.data(), static_cast<int>(buffer.size()));
    if (n == 0) return 0;
    if (n < 0) return -1;
    if (n < 8) std::abort();  // at least an id and a size
    if (texts) texts->emplace_back(buffer.begin(), buffer.begin() + n);
  }
  std::abort();
}

void read_record(const std::string& path, size_t size) {
  sol::RecordHeader header;
  if (sol::aviinfo_readheader(path.c_str(), &header) == 0) {
    sol::RecordInfo info;
    if (sol::decode_record_info(header, &info)) {
      uint8_t bytes[sol::kRecordInfoSize];
      sol::encode_record_info(info, bytes);
    }
    const uint8_t typed[8] = {'1', '2', '3', '4'};
    sol::record_password_matches(header, typed);
  }
  static uint8_t extra[4096];
  const int n = sol::aviinfo_readExtra(path.c_str(), extra, sizeof extra);
  if (n > static_cast<int>(sizeof extra) - 72) std::abort();
  walk(path, size, nullptr);
}

void write_and_walk(int fd, const uint8_t* data, size_t size) {
  const std::string path = fd_path(fd);
  sol::AviWriterParams params;
  std::snprintf(params.file_name, sizeof params.file_name, "%s", path.c_str());
  params.video_count = 2;
  params.audio_count = 1;
  params.text_count = 1;
  params.own_data_length = 64;
  sol::AviWriterContext* w = sol::aviWriter_open(params);
  if (w == nullptr) return;
  std::vector<std::vector<uint8_t>> written;
  std::vector<uint8_t> chunk;
  for (size_t i = 0; i < size; ++i) {
    const int32_t kind = 1 + data[i] % 3;
    chunk.assign(static_cast<size_t>(data[i]) * 7, static_cast<uint8_t>(i));
    const int32_t length = static_cast<int32_t>(chunk.size());
    if (sol::aviWriter_writeChunk(w, chunk.data(), length, sol::AviChunkInfo{kind, kind == sol::kAviChunkVideo ? data[i] & 1 : 0, 1}) != length) {
      std::abort();
    }
    if (kind == sol::kAviChunkText) written.push_back(chunk);
  }
  if (sol::aviWriter_free(w) != 0) std::abort();
  const off_t file_size = lseek(fd, 0, SEEK_END);
  if (file_size < 2048) return;  // too short to walk
  std::vector<std::vector<uint8_t>> found;
  const int end = walk(path, static_cast<size_t>(file_size), &found);
  if (end != 0 || found.size() != written.size()) std::abort();
  for (size_t i = 0; i < found.size(); ++i) {
    const std::vector<uint8_t>& c = found[i];
    if (c.size() != 8 + written[i].size() + (written[i].size() & 1) ||
        std::memcmp(c.data() + 8, written[i].data(), written[i].size()) != 0) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int fd = memfd_create("record", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (data[0] & 1) {
    write_and_walk(fd, data + 1, size - 1);
  } else if (size == 1 || write(fd, data + 1, size - 1) == static_cast<ssize_t>(size - 1)) {
    read_record(fd_path(fd), size - 1);
  }
  close(fd);
  return 0;
}
