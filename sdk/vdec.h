// Video decoding shared by the decoding stages of the player engines: the
// file reader's video thread (avReader) and the live decoder of a
// recorder's own stream.
//
// A VideoDecodeCore wraps one FFmpeg decoder (send/receive API, one
// decoding thread, so that each compressed frame gives its picture at once
// and a single step shows exactly one more picture). Every picture it gives
// carries the presentation time of the compressed frame it came from. It
// keeps the last picture by reference, under a lock, for snapshots: a
// snapshot takes its own reference and writes the file from it, so it never
// reads memory the decoder is writing.
//
// One thread decodes (decode, drain, flush); snapshots may be taken from
// any thread.
#pragma once

#include <cstdint>
#include <mutex>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;

namespace sol {

// Receives the pictures of a decoder, on the decoding thread. The frame is
// valid during the call only.
class PictureSink {
 public:
  virtual ~PictureSink() = default;
  virtual void picture(const AVFrame* frame, double pts) = 0;
};

enum class SnapshotFormat { kBmp, kJpeg };

class VideoDecodeCore {
 public:
  VideoDecodeCore() = default;
  ~VideoDecodeCore();
  VideoDecodeCore(const VideoDecodeCore&) = delete;
  VideoDecodeCore& operator=(const VideoDecodeCore&) = delete;

  // Opens the decoder of a demuxed stream (codec, size and extra data from
  // its parameters). False when there is no decoder for the codec or it
  // does not open.
  bool open(const AVCodecParameters* parameters);
  // Opens a decoder by codec alone (an AVCodecID), for streams without
  // parameters (live H.264).
  bool open_codec(int32_t codec_id);
  void close();
  bool is_open() const { return context_ != nullptr; }

  // Decodes one compressed frame whose presentation time is pts (seconds)
  // and hands each picture it gives to the sink. 0, or -1 when the decoder
  // refused the data (the pictures that came still reached the sink).
  int decode(const uint8_t* data, int32_t size, double pts, PictureSink& sink);
  // End of the stream: hands out every picture the decoder still holds,
  // then makes it ready for new data.
  void drain(PictureSink& sink);
  // Forgets the decoder's state (after a seek): the next picture comes
  // from the next key frame on.
  void flush();

  // The repeat count of the last picture (fields shown beyond its frame).
  int32_t last_repeat() const { return last_repeat_; }
  // Pictures given out since the decoder was opened.
  int64_t pictures() const { return pictures_; }

  // A new reference to the last picture in *out (unreferenced first); false
  // when there is none.
  bool last_picture(AVFrame* out) const;
  // Writes the last picture as a 24-bit BMP or a JPEG of quality 80. 0, or
  // -1 when there is no picture yet or the file cannot be written.
  int snapshot(const char* path, SnapshotFormat format) const;

 private:
  void receive(PictureSink& sink, double fallback_pts);

  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* work_ = nullptr;
  mutable std::mutex last_lock_;
  AVFrame* last_ = nullptr;  // written by the decoding thread under last_lock_
  int32_t last_repeat_ = 0;
  int64_t pictures_ = 0;
};

}  // namespace sol
