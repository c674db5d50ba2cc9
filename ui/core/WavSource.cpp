/*
 * Reads a WAVE sound through a byte source, an open file or a buffer in memory, that answers
 * bounded reads at an offset. Opening closes what was open, picks the source and has Parse check
 * the header and take the format; Parse ends in Rewind, which finds the data chunk and puts the
 * reading position at its start. Read then moves that position forward until the data is used up.
 * An open that fails leaves nothing open.
 */
#include "ui/core/WavSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/FileIo.h"
#include "platform/LittleEndian.h"
#include "ui/core/Resources.h"

class CWavSource::Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t Size() const = 0;
  // Exactly n bytes at the offset, or false.
  virtual bool ReadAt(uint64_t offset, uint8_t* out, size_t n) = 0;
};

namespace {

// Owns the descriptor from its construction on, so Open closes it by hand only on the path before
// this object exists.
class FileSource final : public CWavSource::Source {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, uint8_t* out, size_t n) override {
    // The room left is compared, since offset + n could wrap: with a size of 100, 8 bytes at
    // offset 96 exceed the 4 left and are refused.
    if (offset > size_ || n > size_ - offset) return false;
    while (n > 0) {
      // pread may give fewer bytes than asked, hence the loop. A result of 0 means the file is now
      // shorter than the size taken at opening; the read then fails, perhaps with part of the
      // output written.
      const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      out += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

class MemorySource final : public CWavSource::Source {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, uint8_t* out, size_t n) override {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    if (n > 0) std::memcpy(out, bytes_.data() + offset, n);
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

bool IsId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

const char* WavErrorText(WavError error) {
  switch (error) {
    case WavError::None: return "no error";
    case WavError::NotFound: return "no such sound file or resource";
    case WavError::Read: return "the sound cannot be read";
    case WavError::NotRiffWave: return "not a RIFF WAVE sound";
    case WavError::NoFormat: return "the sound has no format chunk";
    case WavError::ShortFormat: return "the sound's format chunk is too short";
    case WavError::BadExtra: return "the sound's extra format bytes run past its format chunk";
    case WavError::NoData: return "the sound has no data chunk";
    case WavError::NotOpen: return "no sound is open";
  }
  return "unknown error";
}

CWavSource::CWavSource() = default;
CWavSource::~CWavSource() = default;

WavError CWavSource::Open(const std::string& name, std::string_view resource_folder) {
  Close();
  // Whatever makes the open fail, the search goes on to the resource; once a file opens, its own
  // result is final.
  const int fd = name.empty() ? -1 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return WavError::Read;
    }
    source_ = std::make_unique<FileSource>(fd, static_cast<uint64_t>(st.st_size));
    const WavError error = Parse();
    if (error != WavError::None) Close();
    return error;
  }
  if (resource_folder.empty()) return WavError::NotFound;
  // The resource is named by the file's name without its folder.
  const std::string_view base = std::string_view(name).substr(name.rfind('/') + 1);
  // A type without the file passes to the next one, but a file that is empty or cannot be read
  // ends the search with an error.
  for (const char* type : {"WAVE", "WAV"}) {
    const std::string path = NamedResourceFile(resource_folder, type, base);
    if (path.empty()) continue;
    std::string bytes;
    const plat::ReadResult read = plat::read_whole_file(path, bytes);
    if (read == plat::ReadResult::Missing) continue;
    if (read != plat::ReadResult::Read || bytes.empty()) return WavError::Read;
    return OpenMemory(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  return WavError::NotFound;
}

WavError CWavSource::OpenMemory(std::vector<uint8_t> bytes) {
  Close();
  source_ = std::make_unique<MemorySource>(std::move(bytes));
  const WavError error = Parse();
  if (error != WavError::None) Close();
  return error;
}

WavError CWavSource::Parse() {
  uint8_t head[12];
  if (!source_->ReadAt(0, head, sizeof head) || !IsId(head, "RIFF") || !IsId(head + 8, "WAVE")) {
    return WavError::NotRiffWave;
  }
  riff_start_ = 12;
  // The size field counts from byte 8, so 36 gives an end at 44. The sum is made in 64 bits so
  // that it cannot wrap, and the source's real size caps it.
  riff_end_ = std::min<uint64_t>(8 + static_cast<uint64_t>(plat::get_u32(head + 4)), source_->Size());

  // The chunks inside the RIFF chunk, each padded to an even size.
  bool format_found = false;
  for (uint64_t at = riff_start_; at + 8 <= riff_end_;) {
    uint8_t chunk[8];
    if (!source_->ReadAt(at, chunk, sizeof chunk)) return WavError::Read;
    const uint64_t size = plat::get_u32(chunk + 4);
    const uint64_t body = at + 8;
    if (IsId(chunk, "fmt ")) {
      const uint64_t held = std::min(size, riff_end_ - body);
      uint8_t f[18] = {};
      if (held < 16 || !source_->ReadAt(body, f, 16)) return WavError::ShortFormat;
      format_ = {};
      format_.format_tag = plat::get_u16(f);
      format_.channels = plat::get_u16(f + 2);
      format_.samples_per_sec = plat::get_u32(f + 4);
      format_.avg_bytes_per_sec = plat::get_u32(f + 8);
      format_.block_align = plat::get_u16(f + 12);
      format_.bits_per_sample = plat::get_u16(f + 14);
      if (format_.format_tag != kWaveFormatPcm) {
        if (held < 18 || !source_->ReadAt(body + 16, f + 16, 2)) return WavError::ShortFormat;
        const uint16_t extra = plat::get_u16(f + 16);
        if (held < 18u + extra) return WavError::BadExtra;
        format_.extra.resize(extra);
        if (extra > 0 && !source_->ReadAt(body + 18, format_.extra.data(), extra)) return WavError::Read;
      }
      format_found = true;
      break;
    }
    // An odd size is followed by a pad byte: a body of 5 bytes moves on by 8 + 5 + 1 = 14.
    at = body + size + (size & 1);
  }
  if (!format_found) return WavError::NoFormat;
  // The data search starts again at the first chunk, so a data chunk ahead of the format is found
  // too.
  return Rewind() ? WavError::None : WavError::NoData;
}

bool CWavSource::Rewind() {
  if (!source_) return false;
  for (uint64_t at = riff_start_; at + 8 <= riff_end_;) {
    uint8_t chunk[8];
    if (!source_->ReadAt(at, chunk, sizeof chunk)) return false;
    const uint64_t size = plat::get_u32(chunk + 4);
    if (IsId(chunk, "data")) {
      data_start_ = at + 8;
      // The cap is the source's size, not riff_end_: data from byte 44 that claims 1000 bytes in a
      // source of 144 gives 100.
      data_size_ = static_cast<uint32_t>(std::min(size, source_->Size() - data_start_));
      position_ = 0;
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

// Returns 0 at the end of the data, with nothing open and on a failed read alike; a failure leaves
// the position where it was.
size_t CWavSource::Read(uint8_t* out, size_t n) {
  if (!source_ || out == nullptr) return 0;
  const size_t count = std::min<size_t>(n, data_size_ - position_);
  if (count == 0 || !source_->ReadAt(data_start_ + position_, out, count)) return 0;
  position_ += static_cast<uint32_t>(count);
  return count;
}

void CWavSource::Close() {
  source_.reset();
  format_ = {};
  riff_start_ = riff_end_ = data_start_ = 0;
  data_size_ = position_ = 0;
}
