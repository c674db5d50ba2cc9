// Motion JPEG without windows: the splitter that cuts a byte stream of
// concatenated JPEG pictures at their start and end markers into a ring of
// eight frame slots, and the decoder of one picture (libjpeg-turbo behind
// the checks of which pictures are taken: baseline, 8-bit, three YCbCr
// components numbered 0 to 2, chroma not subsampled more than luma and
// sampled once per MCU). CJPegDec (JPegDec.h) runs them with its decode
// thread and paints the pictures into a window.
//
// Both take any bytes: a broken picture is refused with its error text, a
// frame too long for its slot is dropped.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline constexpr size_t kMjpegSlotSize = 405504;  // 0x63000
inline constexpr int kMjpegSlots = 8;

// The splitter's ring. InputData runs on the feeding thread; WaitForFrames
// and TakeFrame on the decode thread. The feeder writes only the slot at
// the write index and never moves that index onto the read index, and the
// decode thread reads only slots from the read index up to the write
// index, so the two never share a slot; the indices and lengths are kept
// under a lock, and the wake-up is a condition variable (the frame-ready
// event, reset by the waiter).
class MjpegSplitter {
 public:
  MjpegSplitter();

  // Feeds stream bytes; the skipping flag (1 while no frame is being
  // collected).
  int InputData(const uint8_t* data, size_t size);

  // Decode side: waits until a frame is ready or a stop is asked; false on a
  // stop (the stop is consumed, as an automatic-reset event's). The
  // ready flag is reset before it returns true.
  bool WaitForFrames();
  // Asks the waiter to stop.
  void RequestStop();
  // Copies the frame at the read index and moves the read index on; false
  // when the read index has reached the write index.
  bool TakeFrame(std::vector<uint8_t>* frame);
  // A copy of the slot at the read index (empty when its length is 0).
  std::vector<uint8_t> SlotAtRead() const;

  // For tests: the number of times the frame-ready event was signalled,
  // and the indices.
  uint64_t Signals() const;
  int ReadIndex() const;
  int WriteIndex() const;

 private:
  void Put(uint8_t byte);
  void CloseFrame();

  std::vector<std::vector<uint8_t>> slots_;
  std::vector<size_t> lengths_;
  // Feeder's state.
  size_t position_ = 0;
  int skipping_ = 1;
  int marker_ = 0;
  // Shared, under lock_.
  mutable std::mutex lock_;
  std::condition_variable wake_;
  int read_ = 0;
  int write_ = 0;
  bool ready_ = false;
  bool stop_ = false;
  uint64_t signals_ = 0;
};

// A decoded picture: 4 bytes a pixel (blue, green, red and one unused),
// rows from the top.
struct JpegImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// The largest picture taken (a picture buffer of more pixels is refused as
// memory the decoder will not take).
inline constexpr int64_t kJpegMaxPixels = 4096 * 4096;

// The decoder of one picture at a time; one per decode thread. Load and
// image calls return true on success and false with the error text set.
class JpegDecoder {
 public:
  // A picture in memory: copied, then its markers checked (from the start
  // of image on). Out: its width and height.
  bool LoadMemory(const uint8_t* data, size_t size, int* width, int* height);
  // A JFIF file: the start of image, the APP0 "JFIF" segment of version 1
  // without a thumbnail, then the same checks from byte 20.
  bool LoadFile(const std::string& path, int* width, int* height);
  // Decodes the loaded picture into the picture buffer of whole MCUs.
  bool Decode();
  // The picture cut to width x height from the top left of the buffer (the
  // buffer itself when that is its size); the loaded input is freed.
  bool GetImage(int width, int height, JpegImage* image);

  const std::string& Error() const { return error_; }
  // The buffer's size: the picture raised to whole MCUs.
  int PaddedWidth() const { return padded_width_; }
  int PaddedHeight() const { return padded_height_; }

 private:
  bool Fail(const char* text);
  bool Check(size_t from, int* width, int* height);

  std::vector<uint8_t> input_;
  std::vector<uint8_t> picture_;
  int width_ = 0, height_ = 0;
  int padded_width_ = 0, padded_height_ = 0;
  std::string error_;
};
