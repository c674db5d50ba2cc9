// A reader of RIFF WAVE sounds (CWavSource), from a file or from a WAVE
// resource of the program: the format, the data chunk's size and its bytes.
// Window-free; the client's alarm sound player plays what it reads.
//
// Resources are files of the program's data folder (Resources.h): when no
// file of the name exists, the WAVE resource named by the name's last part
// N is the file "WAVE/N", then "WAV/N", in that folder (so a sound file the
// operator puts in place of a built-in one is taken first); it is read whole
// into memory and parsed from there.
//
// Malformed sounds are refused with an error that says what is wrong. A
// data chunk that claims more bytes than the file holds is taken as far as
// the file goes (a sound cut short plays what is there).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The wave format of the "fmt " chunk: the 16 bytes of every format, and the
// extra bytes of formats other than PCM (tag 1), whose extra size is 0.
struct WaveFormat {
  uint16_t format_tag = 0;
  uint16_t channels = 0;
  uint32_t samples_per_sec = 0;
  uint32_t avg_bytes_per_sec = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
  std::vector<uint8_t> extra;
};

inline constexpr uint16_t kWaveFormatPcm = 1;

enum class WavError {
  None,
  NotFound,       // neither a file nor a WAVE or WAV resource of that name
  Read,           // the file or resource cannot be read
  NotRiffWave,    // no "RIFF" header of form "WAVE"
  NoFormat,       // no "fmt " chunk
  ShortFormat,    // a "fmt " chunk of fewer than 16 bytes (18 for formats other than PCM)
  BadExtra,       // extra format bytes beyond the "fmt " chunk
  NoData,         // no "data" chunk
  NotOpen,
};

// What is wrong, in words (for the debug log).
const char* WavErrorText(WavError error);

class CWavSource {
 public:
  CWavSource();
  ~CWavSource();
  CWavSource(const CWavSource&) = delete;
  CWavSource& operator=(const CWavSource&) = delete;

  // Opens the sound for reading: the file of that name, else the resource
  // of the name's last part in the folder (with its trailing '/'; "" for none). The
  // reader then stands at the start of the data.
  WavError Open(const std::string& name, std::string_view resource_folder = {});
  // Opens a RIFF WAVE held in memory (the resource path).
  WavError OpenMemory(std::vector<uint8_t> bytes);

  // Back to the start of the data; false when nothing is open.
  bool Rewind();
  // Copies up to n bytes of the data that remain; the count copied.
  size_t Read(uint8_t* out, size_t n);
  // Bytes of sound data (0 while nothing is open).
  uint32_t DataSize() const { return data_size_; }
  const WaveFormat& Format() const { return format_; }
  bool IsOpen() const { return source_ != nullptr; }
  void Close();

  class Source;  // the bytes being read (file or memory)

 private:
  WavError Parse();

  std::unique_ptr<Source> source_;
  WaveFormat format_;
  uint64_t riff_start_ = 0;  // the first chunk after "RIFF", size, "WAVE"
  uint64_t riff_end_ = 0;
  uint64_t data_start_ = 0;
  uint32_t data_size_ = 0;
  uint32_t position_ = 0;  // bytes of the data read
};
