// Deciphering a protected record file byte by byte on its way to a copy
// (the deciphering fetch, RecordFetch.h, and the deciphered copy,
// RecordCopy.h).
//
// The copy is the source with two changes: the header says "plain" (the
// high nibble of the `protection` byte at file offset 79 cleared; the
// enciphered password behind it stays), and every key frame of stream 0 has
// its 256 bytes from data offset 24 deciphered (32 DES-ECB blocks) with the
// frame key. A key frame is a "00dc" chunk of at least 280 bytes whose fifth
// data byte is an H.264 sequence parameter set (byte 4 & 0x1F == 7); a
// shorter chunk is left as it is. Chunks are found by their id alone: a
// machine scans every byte for "00dc" (more "0" allowed before the "d"),
// reads the four size bytes behind it (lowest first) and collects that many
// data bytes; every other byte is copied unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/FileLayer.h"
#include "sdk/util/Des.h"

namespace sol {

inline constexpr uint64_t kProtectionByteOffset = 79;
inline constexpr size_t kKeyFrameCipherOffset = 24;
inline constexpr int kKeyFrameCipherBlocks = 32;

// The key of a protected record's key frames from the 8 password bytes:
// with `encipher_first` the bytes are the password as typed and are
// enciphered with the record key first (the form the header stores), else
// they are that form already.
DesKey record_frame_key(const uint8_t* password, bool encipher_first);

// Bytes to a layer file through a buffer of `size` bytes.
class BufferedOutput {
 public:
  BufferedOutput(plat::LayerFile* file, size_t size) : file_(file), buffer_(size) {}
  bool put(uint8_t c) {
    buffer_[fill_++] = c;
    return fill_ < buffer_.size() || flush();
  }
  // Writes what is buffered, then the bytes.
  bool write(const uint8_t* data, size_t n) { return flush() && (n == 0 || file_->write(data, n)); }
  bool flush() {
    const bool ok = fill_ == 0 || file_->write(buffer_.data(), fill_);
    fill_ = 0;
    return ok;
  }

 private:
  plat::LayerFile* file_;
  std::vector<uint8_t> buffer_;
  size_t fill_ = 0;
};

class RecordDecipher {
 public:
  enum class Step { kOk, kWriteFailed, kChunkTooLarge };

  // `chunk_max`: the largest "00dc" chunk taken.
  RecordDecipher(const DesKey& key, size_t chunk_max) : key_(key), chunk_max_(chunk_max) {}
  // Makes the chunk buffer; false when there is no memory for it.
  bool allocate();

  // Passes the next bytes of the source (the first call's from the file's
  // start) to the output; the bytes may be changed in place. kChunkTooLarge
  // once a chunk's size is above chunk_max: the output then holds
  // everything up to its size field (after a flush).
  Step feed(uint8_t* data, size_t n, BufferedOutput& out);
  // At the source's end: a chunk cut short is written as it is, then the
  // output is flushed. False when a write failed.
  bool finish(BufferedOutput& out);

  uint64_t chunks_examined() const { return chunks_; }

 private:
  bool write_chunk(BufferedOutput& out, bool whole);

  DesKey key_;
  size_t chunk_max_;
  std::vector<uint8_t> chunk_;
  uint64_t offset_ = 0;  // source bytes fed so far
  // 0 to 3 the id "00dc", 4 to 7 the size bytes, 8 the chunk's data.
  int state_ = 0;
  uint32_t size_ = 0;
  uint32_t got_ = 0;
  uint64_t chunks_ = 0;
};

}  // namespace sol
