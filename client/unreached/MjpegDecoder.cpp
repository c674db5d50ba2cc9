#include "client/unreached/MjpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

// ---- Splitter ----------------------------------------------------------------------

MjpegSplitter::MjpegSplitter()
    : slots_(kMjpegSlots, std::vector<uint8_t>(kMjpegSlotSize)), lengths_(kMjpegSlots, 0) {}

void MjpegSplitter::Put(uint8_t byte) { slots_[static_cast<size_t>(write_)][position_++] = byte; }

// The frame in the current slot is complete: its length is kept and the
// write index moves on, unless the next slot is the one being read (the
// ring is full: the current slot is written again).
void MjpegSplitter::CloseFrame() {
  std::lock_guard<std::mutex> guard(lock_);
  lengths_[static_cast<size_t>(write_)] = position_;
  const int next = (write_ + 1) % kMjpegSlots;
  if (next != read_) write_ = next;
  if (skipping_ == 0) {
    ready_ = true;
    ++signals_;
    wake_.notify_all();
  }
}

int MjpegSplitter::InputData(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = data[i];
    // A frame longer than a slot is dropped: wait for the next start. (A
    // byte may write two, so a slot with one byte left counts as full.)
    if (position_ + 2 > kMjpegSlotSize) {
      skipping_ = 1;
      marker_ = 0;
      position_ = 0;
    }
    if (marker_ == 0) {
      if (c == 0xFF) marker_ = 1;
      else Put(c);
      continue;
    }
    switch (c) {
      case 0xD9:  // end of image
        Put(0xFF);
        Put(0xD9);
        CloseFrame();
        skipping_ = 1;
        marker_ = 0;
        position_ = 0;
        break;
      case 0xD8:  // start of image; a frame without its end is closed first
        if (skipping_ == 0) CloseFrame();
        position_ = 0;
        Put(0xFF);
        Put(0xD8);
        skipping_ = 0;
        marker_ = 0;
        break;
      case 0xFF:
        Put(0xFF);
        break;
      default:
        Put(0xFF);
        Put(c);
        marker_ = 0;
        break;
    }
  }
  return skipping_;
}

bool MjpegSplitter::WaitForFrames() {
  std::unique_lock<std::mutex> guard(lock_);
  wake_.wait(guard, [&] { return ready_ || stop_; });
  if (stop_) {
    stop_ = false;
    return false;
  }
  ready_ = false;
  return true;
}

void MjpegSplitter::RequestStop() {
  std::lock_guard<std::mutex> guard(lock_);
  stop_ = true;
  wake_.notify_all();
}

bool MjpegSplitter::TakeFrame(std::vector<uint8_t>* frame) {
  std::lock_guard<std::mutex> guard(lock_);
  if (read_ == write_) return false;
  const auto& slot = slots_[static_cast<size_t>(read_)];
  frame->assign(slot.begin(), slot.begin() + static_cast<long>(lengths_[static_cast<size_t>(read_)]));
  read_ = (read_ + 1) % kMjpegSlots;
  return true;
}

std::vector<uint8_t> MjpegSplitter::SlotAtRead() const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto& slot = slots_[static_cast<size_t>(read_)];
  return {slot.begin(), slot.begin() + static_cast<long>(lengths_[static_cast<size_t>(read_)])};
}

uint64_t MjpegSplitter::Signals() const {
  std::lock_guard<std::mutex> guard(lock_);
  return signals_;
}

int MjpegSplitter::ReadIndex() const {
  std::lock_guard<std::mutex> guard(lock_);
  return read_;
}

int MjpegSplitter::WriteIndex() const {
  std::lock_guard<std::mutex> guard(lock_);
  return write_;
}

// ---- Decoder -----------------------------------------------------------------------

namespace {

struct Component {
  int h = 0, v = 0;
};

uint16_t Be16(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint16_t>((d[at] << 8) | d[at + 1]);
}

// libjpeg's errors end in a jump back to the decoding call; its warnings
// (a picture cut short, say) are not shown.
struct DecodeError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<DecodeError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// Decodes into `out` (rows of `stride` bytes, at most max_width x
// max_height pixels) as 4-byte blue, green, red, unused pixels, with the
// chroma of each pixel taken from its own sample (no smoothing) and the
// floating-point inverse DCT. Only plain data lives across the jump.
bool DecodeJpeg(const uint8_t* data, size_t size, uint8_t* out, size_t stride, int max_width, int max_height,
                char* message) {
  jpeg_decompress_struct info;
  DecodeError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  error.manager.emit_message = OnJpegMessage;
  error.message[0] = 0;
  if (setjmp(error.jump) != 0) {
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", error.message);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (static_cast<int>(info.image_width) > max_width || static_cast<int>(info.image_height) > max_height) {
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", "Invalid JPG file.");
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_BGRX;
  info.do_fancy_upsampling = FALSE;
  info.dct_method = JDCT_FLOAT;
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out + static_cast<size_t>(info.output_scanline) * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool JpegDecoder::Fail(const char* text) {
  error_ = text;
  return false;
}

// The marker scan: bytes other than 0xFF are passed over; the frame
// header, quantisation tables and the start of scan are checked, other
// segments passed over by their lengths. The scan ends at the start of
// scan.
bool JpegDecoder::Check(size_t from, int* width, int* height) {
  const std::vector<uint8_t>& d = input_;
  const size_t n = d.size();
  bool frame = false, scan = false;
  Component comps[3];
  int w = 0, h = 0;
  size_t pos = from;
  while (pos < n && !scan) {
    if (d[pos] != 0xFF) {
      ++pos;
      continue;
    }
    if (pos + 1 >= n) break;
    const uint8_t marker = d[pos + 1];
    pos += 2;
    if (marker == 0xFF) {  // a fill byte: the next one is the marker
      --pos;
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) continue;  // no length
    if (pos + 2 > n) break;
    const size_t length = Be16(d, pos);
    const size_t end = pos + length;
    if (length < 2 || end > n) break;
    switch (marker) {
      case 0xC0: {  // baseline frame
        if (length < 8) return Fail("Invalid JPG file.");
        if (d[pos + 2] != 8) return Fail("Only 8 bit precision supported");
        h = Be16(d, pos + 3);
        w = Be16(d, pos + 5);
        if (d[pos + 7] != 3) return Fail("Only truecolor JPGS supported");
        if (length < 8 + 9) return Fail("Invalid JPG file.");
        for (size_t i = 0; i < 3; ++i) {
          const size_t at = pos + 8 + i * 3;
          const uint8_t id = d[at];
          if (id > 2) return Fail("Only YCbCr format supported");
          comps[id].h = d[at + 1] >> 4;
          comps[id].v = d[at + 1] & 0x0F;
        }
        frame = true;
        break;
      }
      case 0xDB: {  // quantisation tables
        size_t at = pos + 2;
        while (at < end) {
          if ((d[at] >> 4) != 0) return Fail("16 bit quantization table not supported");
          at += 65;
        }
        break;
      }
      case 0xDA: {  // start of scan
        if (length < 3 || d[pos + 2] != 3) return Fail("Invalid SOS marker");
        for (size_t i = 0; i < 3 && pos + 3 + i * 2 < end; ++i) {
          if (d[pos + 3 + i * 2] > 3) return Fail("Only YCbCr format supported");
        }
        scan = true;
        break;
      }
      default:  // Huffman tables, restart interval, comments, others
        break;
    }
    pos = end;
  }
  if (!scan) return Fail("Invalid JPG file. No SOS marker found.");
  if (!frame) return Fail("Progressive JPEGs not supported");
  const Component &y = comps[0], &cb = comps[1], &cr = comps[2];
  if (y.h < cb.h || y.h < cr.h) return Fail("Horizontal sampling factor for Y should be >= sampling factor for Cb,Cr");
  if (y.v < cb.v || y.v < cr.v) return Fail("Vertical sampling factor for Y should be >= sampling factor for Cb,Cr");
  if (cb.h != 1 || cb.v != 1) return Fail("Cb sampling factors should be = 1");
  if (cr.h != 1 || cr.v != 1) return Fail("Cr sampling factors should be = 1");
  const int mcu_w = y.h * 8, mcu_h = y.v * 8;
  width_ = w;
  height_ = h;
  padded_width_ = (w + mcu_w - 1) / mcu_w * mcu_w;
  padded_height_ = (h + mcu_h - 1) / mcu_h * mcu_h;
  if (static_cast<int64_t>(padded_width_) * padded_height_ > kJpegMaxPixels) {
    return Fail("Not enough memory for storing the JPEG image");
  }
  picture_.assign(static_cast<size_t>(padded_width_) * static_cast<size_t>(padded_height_) * 4, 0);
  *width = w;
  *height = h;
  return true;
}

bool JpegDecoder::LoadMemory(const uint8_t* data, size_t size, int* width, int* height) {
  input_.assign(data, data + size);
  picture_.clear();
  return Check(0, width, height);
}

bool JpegDecoder::LoadFile(const std::string& path, int* width, int* height) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Fail("Cannot open the file");
  input_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  picture_.clear();
  const std::vector<uint8_t>& d = input_;
  if (d.size() < 2 || d[0] != 0xFF || d[1] != 0xD8) return Fail("Not a JPG file ?\n");
  if (d.size() < 20 || d[2] != 0xFF || d[3] != 0xE0 || std::memcmp(&d[6], "JFIF", 5) != 0) {
    return Fail("Invalid JPG file.");
  }
  if (d[11] != 1) return Fail("JFIF version not supported");
  if (d[18] != 0 || d[19] != 0) return Fail(" Cannot process JFIF thumbnailed files\n");
  return Check(20, width, height);
}

bool JpegDecoder::Decode() {
  if (input_.empty() || picture_.empty()) return Fail("Invalid JPG file.");
  char message[JMSG_LENGTH_MAX];
  if (!DecodeJpeg(input_.data(), input_.size(), picture_.data(), static_cast<size_t>(padded_width_) * 4,
                  padded_width_, padded_height_, message)) {
    error_ = message;
    return false;
  }
  return true;
}

bool JpegDecoder::GetImage(int width, int height, JpegImage* image) {
  if (picture_.empty() || width <= 0 || height <= 0 || width > padded_width_ || height > padded_height_) {
    return Fail("Invalid JPG file.");
  }
  image->width = width;
  image->height = height;
  if (width == padded_width_ && height == padded_height_) {
    image->pixels = std::move(picture_);
  } else {
    image->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int row = 0; row < height; ++row) {
      std::memcpy(&image->pixels[static_cast<size_t>(row) * static_cast<size_t>(width) * 4],
                  &picture_[static_cast<size_t>(row) * static_cast<size_t>(padded_width_) * 4],
                  static_cast<size_t>(width) * 4);
    }
  }
  picture_.clear();
  input_.clear();
  return true;
}
