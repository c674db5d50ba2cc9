// Helpers of the record file tests: a scratch folder, whole-file reads and
// little-endian fields.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sdk/record/aviWriter.h"
#include "sdk/util/LittleEndian.h"
#include "support/TempFolders.h"

namespace record_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Moves whole files in and out of byte vectors, takes little-endian fields from them and drives
// the AVI writer with ready-made parameters and chunks. A test can fill params, pass pattern bytes
// to put_chunk, read the finished file back and let layout_of find its movie list and index. Field
// reads past the end give marker values, so a cut file fails a comparison.
inline Bytes read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const fs::path& p, const Bytes& data) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                           static_cast<std::streamsize>(data.size()));
}

inline uint32_t u32(const Bytes& b, size_t at) { return at + 4 <= b.size() ? sol::get_u32(b.data() + at) : 0xDEADBEEF; }
inline uint16_t u16(const Bytes& b, size_t at) { return at + 2 <= b.size() ? sol::get_u16(b.data() + at) : 0xDEAD; }
inline std::string text(const Bytes& b, size_t at, size_t n = 4) {
  return at + n <= b.size() ? std::string(reinterpret_cast<const char*>(b.data() + at), n) : "";
}

inline Bytes pattern(size_t size, uint8_t seed) {
  Bytes out(size);
  // The step 13 is odd, so the bytes repeat only after 256: seed 1 gives 1, 14, 27 and so on, and
  // a shifted chunk shows.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + i * 13);
  return out;
}

// A private folder per test (without a trailing '/').
struct ScratchDir : testing::Test {
  testsupport::TempFolder folder;
  // Must stay below folder, because members are initialised in declaration order and this one
  // reads folder.path().
  fs::path dir = fs::path(folder.path()).parent_path();
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

// Writer parameters: `video` streams of 704x576 at `fps`, `audio` µ-law
// streams, `text` text streams and an own data block.
inline sol::AviWriterParams params(const std::string& file, int video, int audio, int text, const Bytes& own = {},
                                   double fps = 25.0) {
  sol::AviWriterParams p;
  std::strncpy(p.file_name, file.c_str(), sizeof p.file_name - 1);
  p.video_count = video;
  p.audio_count = audio;
  p.text_count = text;
  // All 16 descriptors are filled whatever the counts say.
  for (int i = 0; i < 16; ++i) {
    p.video[i] = sol::AviVideoDesc{704, 576, fps};
    p.audio[i] = sol::AviAudioDesc{1, 8000, 7, 64000, 1};
  }
  if (!own.empty()) std::memcpy(p.own_data, own.data(), std::min(own.size(), sizeof p.own_data));
  p.own_data_length = static_cast<int32_t>(own.size());
  return p;
}

inline int32_t put_chunk(sol::AviWriterContext* w, int32_t kind, int32_t stream, const Bytes& data, bool key = true) {
  return sol::aviWriter_writeChunk(w, data.data(), static_cast<int32_t>(data.size()),
                                   sol::AviChunkInfo{kind, stream, key ? 1 : 0});
}

// The movie list's position and the index of a finished file.
struct Layout {
  size_t movie = 0;
  size_t movie_size = 0;
  size_t index = 0;
  size_t entries = 0;
};

inline Layout layout_of(const Bytes& f) {
  Layout l;
  // The header list's size is at 16 and its content starts at 20. With a size of 300 the movie
  // list is at 320; a movie size of 1000 then puts the index at 320 + 8 + 1000 = 1328.
  l.movie = u32(f, 16) + 20;
  l.movie_size = u32(f, l.movie + 4);
  l.index = l.movie + 8 + l.movie_size;
  // An index entry takes 16 bytes, so an index size of 64 means 4 entries.
  l.entries = u32(f, l.index + 4) / 16;
  return l;
}

}  // namespace record_test
