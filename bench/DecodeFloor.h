// What the video benchmarks compare the library with, measured in the same
// process and run: the floors of the work the library cannot avoid, and
// targets that take a copy of each picture as a real window's target does.
//
// A floor is a plain loop over the same compressed frames the library gets:
// FFmpeg's H.264 decoder with one decoding thread (like the engine's
// decoders), one decoder per stream, the streams taken in turn on this one
// thread. Two floors:
//   - decode only;
//   - decode, then the library's own conversion and scaling of each picture
//     to the target's size (sol::PictureScaler, as the video output does)
//     into a buffer of that size.
// The result is this thread's CPU time per picture (ms).
//
// Beside the floors, a paced loop for live views: one thread per stream,
// each decoding (and scaling) one frame every 40 ms as a live view's
// decoder does, the streams spread over the interval. It does the floor's
// work, but in real time, so that its caches are cold at every frame: what
// it costs above the floor is the price of decoding as frames come, not of
// anything the library does.
#pragma once

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "sdk/media/vo.h"
#include "solbrin/VideoTarget.h"
#include "testbed/RecordFixture.h"

namespace bench {

inline double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One decoder of the floor loop.
class FloorDecoder {
 public:
  FloorDecoder() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    context_ = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (context_ == nullptr) std::exit(1);
    context_->thread_count = 1;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (packet_ == nullptr || frame_ == nullptr || avcodec_open2(context_, codec, nullptr) < 0) {
      std::fprintf(stderr, "FFmpeg's H.264 decoder does not open\n");
      std::exit(1);
    }
  }
  ~FloorDecoder() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&context_);
  }
  FloorDecoder(const FloorDecoder&) = delete;
  FloorDecoder& operator=(const FloorDecoder&) = delete;

  // Decodes one compressed frame; the picture it gives (if any) in picture().
  bool decode(const uint8_t* data, size_t size) {
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = static_cast<int>(size);
    if (avcodec_send_packet(context_, packet_) < 0) return false;
    av_frame_unref(frame_);
    return avcodec_receive_frame(context_, frame_) == 0;
  }
  sol::YuvPicture picture() const {
    sol::YuvPicture p;
    for (int i = 0; i < 3; ++i) {
      p.plane[i] = frame_->data[i];
      p.linesize[i] = frame_->linesize[i];
    }
    p.width = frame_->width;
    p.height = frame_->height;
    return p;
  }

 private:
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
};

// BGRA rows of a target's size, with the row alignment the library's
// canvases have.
struct BgraBuffer {
  BgraBuffer(int32_t w, int32_t h)
      : width(w), height(h),
        stride((w + sol::PictureScaler::kRowAlign - 1) / sol::PictureScaler::kRowAlign * sol::PictureScaler::kRowAlign * 4),
        pixels(static_cast<size_t>(stride) * static_cast<size_t>(h)) {}
  int32_t width, height, stride;
  std::vector<uint8_t> pixels;
};

// The floor: CPU ms per picture of decoding `streams` streams of the units
// (each its own decoder, frame by frame in turn), and with scale_width > 0
// converting and scaling each picture to that size.
inline double floor_ms_per_picture(const std::vector<fixture::VideoFrame>& units, int streams, int32_t scale_width,
                                   int32_t scale_height) {
  std::vector<std::unique_ptr<FloorDecoder>> decoders;
  for (int s = 0; s < streams; ++s) decoders.push_back(std::make_unique<FloorDecoder>());
  sol::PictureScaler scaler;
  BgraBuffer out(scale_width > 0 ? scale_width : 1, scale_height > 0 ? scale_height : 1);
  size_t pictures = 0;
  const double before = thread_cpu_seconds();
  for (const fixture::VideoFrame& unit : units) {
    for (auto& d : decoders) {
      if (!d->decode(unit.data.data(), unit.data.size())) continue;
      ++pictures;
      if (scale_width > 0 && !scaler.scale(d->picture(), out.pixels.data(), out.stride, out.width, out.height)) {
        std::fprintf(stderr, "the scaler refused a picture\n");
        std::exit(1);
      }
    }
  }
  const double spent = thread_cpu_seconds() - before;
  if (pictures == 0) {
    std::fprintf(stderr, "the floor loop decoded no picture\n");
    std::exit(1);
  }
  return spent * 1000.0 / static_cast<double>(pictures);
}

// The paced loop: CPU ms per picture of `streams` threads that each decode
// (and, with scale_width > 0, scale) `frames` frames of the units, one
// every 40 ms.
inline double paced_ms_per_picture(const std::vector<fixture::VideoFrame>& units, int streams, int32_t scale_width,
                                   int32_t scale_height, int frames) {
  std::vector<double> spent(static_cast<size_t>(streams));
  std::vector<size_t> pictures(static_cast<size_t>(streams));
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
  for (int s = 0; s < streams; ++s) {
    threads.emplace_back([&, s] {
      FloorDecoder decoder;
      sol::PictureScaler scaler;
      BgraBuffer out(scale_width > 0 ? scale_width : 1, scale_height > 0 ? scale_height : 1);
      auto due = start + std::chrono::microseconds(40000 * s / streams);
      size_t n = 0;
      const double before = thread_cpu_seconds();
      for (int f = 0; f < frames; ++f) {
        std::this_thread::sleep_until(due);
        due += std::chrono::milliseconds(40);
        const fixture::VideoFrame& unit = units[static_cast<size_t>(f) % units.size()];
        if (!decoder.decode(unit.data.data(), unit.data.size())) continue;
        ++n;
        if (scale_width > 0) scaler.scale(decoder.picture(), out.pixels.data(), out.stride, out.width, out.height);
      }
      spent[static_cast<size_t>(s)] = thread_cpu_seconds() - before;
      pictures[static_cast<size_t>(s)] = n;
    });
  }
  for (std::thread& t : threads) t.join();
  double total = 0;
  size_t n = 0;
  for (int s = 0; s < streams; ++s) {
    total += spent[static_cast<size_t>(s)];
    n += pictures[static_cast<size_t>(s)];
  }
  if (n == 0) {
    std::fprintf(stderr, "the paced loop decoded no picture\n");
    std::exit(1);
  }
  return total * 1000.0 / static_cast<double>(n);
}

// What a window's target does with each picture on the library's thread:
// copy it (here into memory of its own, row by row).
class PictureCopy {
 public:
  void take(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    const size_t row = static_cast<size_t>(width) * 4;
    copy_.resize(row * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(copy_.data() + row * static_cast<size_t>(y), pixels + static_cast<ptrdiff_t>(y) * stride, row);
    }
  }

 private:
  std::vector<uint8_t> copy_;
};

}  // namespace bench
