// Reads arbitrary bytes as a WAVE sound from memory and from a file: either
// refused with an error, or a format and data size whose every byte can be
// read, also again after a rewind, and the same both ways.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/core/WavSource.h"

namespace {

std::string TempFile() {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz-wave-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(name);
  }();
  return path;
}

// Every data byte, read in pieces; false when fewer than the data size.
bool ReadAll(CWavSource& sound, std::vector<uint8_t>& out) {
  out.clear();
  uint8_t piece[777];
  size_t got = 0;
  while ((got = sound.Read(piece, sizeof piece)) > 0) out.insert(out.end(), piece, piece + got);
  return out.size() == sound.DataSize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWavSource memory;
  const WavError error = memory.OpenMemory(std::vector<uint8_t>(data, data + size));
  if (WavErrorText(error)[0] == '\0') std::abort();
  if (error != WavError::None) {
    if (memory.IsOpen() || memory.DataSize() != 0) std::abort();
  } else {
    std::vector<uint8_t> first, again;
    if (!ReadAll(memory, first)) std::abort();
    if (!memory.Rewind() || !ReadAll(memory, again) || first != again) std::abort();
  }

  const std::string path = TempFile();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  CWavSource file;
  if (file.Open(path) != error) std::abort();
  if (error == WavError::None) {
    if (file.DataSize() != memory.DataSize() || file.Format().extra != memory.Format().extra) std::abort();
    std::vector<uint8_t> a, b;
    memory.Rewind();
    if (!ReadAll(file, a) || !ReadAll(memory, b) || a != b) std::abort();
  }
  return 0;
}
