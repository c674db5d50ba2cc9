/*
 * Turns a protected record into a plain one as it streams past, in input pieces of any size. Bytes
 * outside "00dc" data go through the output's buffer, while a chunk's data gathers in chunk_ until
 * whole, because its cipher blocks can be split between two feed calls. Scan state, size and
 * offset live in the object, so one object serves one file, from its first byte to finish.
 */
#include "sdk/record/RecordDecipher.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sdk/frame/SdkSettings.h"

namespace sol {

DesKey record_frame_key(const uint8_t* password, bool encipher_first) {
  DesKey key{};
  std::memcpy(key.data(), password, key.size());
  if (encipher_first) {
    const DesKey record = record_key();
    des_encrypt(record.data(), key.data(), 1);
  }
  return key;
}

// Must succeed before feed, which copies into chunk_ without checking the buffer's size.
bool RecordDecipher::allocate() {
  try {
    chunk_.resize(chunk_max_);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool RecordDecipher::write_chunk(BufferedOutput& out, bool whole) {
  ++chunks_;
  if (whole && got_ >= kKeyFrameCipherOffset + 8 * kKeyFrameCipherBlocks && (chunk_[4] & 0x1F) == 7) {
    des_decrypt(key_.data(), chunk_.data() + kKeyFrameCipherOffset, kKeyFrameCipherBlocks);
  }
  // write flushes the buffered id and size bytes first, so they land ahead of the data.
  return out.write(chunk_.data(), got_);
}

RecordDecipher::Step RecordDecipher::feed(uint8_t* data, size_t n, BufferedOutput& out) {
  // The copy is a plain record: protection nibble cleared.
  if (offset_ <= kProtectionByteOffset && kProtectionByteOffset < offset_ + n) {
    // With 50-byte pieces the second call has offset_ 50 and changes data[29].
    data[kProtectionByteOffset - offset_] &= 0x0F;
  }
  offset_ += n;
  for (size_t i = 0; i < n;) {
    if (state_ == 8) {
      const size_t take = std::min<size_t>(size_ - got_, n - i);
      std::memcpy(chunk_.data() + got_, data + i, take);
      got_ += static_cast<uint32_t>(take);
      i += take;
      if (got_ == size_) {
        if (!write_chunk(out, true)) return Step::kWriteFailed;
        state_ = 0;
      }
      continue;
    }
    const uint8_t c = data[i++];
    if (!out.put(c)) return Step::kWriteFailed;
    switch (state_) {
      case 0: state_ = c == '0' ? 1 : 0; break;
      case 1: state_ = c == '0' ? 2 : 0; break;
      case 2: state_ = c == '0' ? 2 : c == 'd' ? 3 : 0; break;
      case 3:
        state_ = c == 'c' ? 4 : 0;
        size_ = 0;
        break;
      default:  // 4 to 7: the size, lowest byte first
        // Size bytes 18 01 00 00 (hex) give 0x118, a chunk of 280 bytes.
        size_ |= uint32_t{c} << (8 * (state_ - 4));
        if (state_ < 7) {
          ++state_;
          break;
        }
        if (size_ > chunk_max_) {
          out.flush();
          return Step::kChunkTooLarge;
        }
        got_ = 0;
        state_ = size_ == 0 ? 0 : 8;
        break;
    }
  }
  return Step::kOk;
}

bool RecordDecipher::finish(BufferedOutput& out) {
  // A chunk cut short by the file's end is copied as it is.
  if (state_ == 8 && got_ > 0 && !write_chunk(out, false)) return false;
  state_ = 0;
  return out.flush();
}

}  // namespace sol
