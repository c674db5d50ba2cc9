// Video decoding shared by the decoding stages of the player engines: the
// file reader's video thread (avReader) and the live decoder of a
// recorder's own stream (VideoDecoder, below).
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
#include <memory>
#include <mutex>

#include "pondrel/pondrel.h"
#include "sdk/media/clock.h"
#include "sdk/util/Thread.h"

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
  // and hands each picture it gives to the sink. False when the decoder
  // refused the data (the pictures that came still reached the sink).
  bool decode(const uint8_t* data, int32_t size, double pts, PictureSink& sink);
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
  // Writes the last picture as a 24-bit BMP or a JPEG of quality 80. False
  // when there is no picture yet or the file cannot be written.
  bool snapshot(const char* path, SnapshotFormat format) const;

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

// ---- The live decoder ----------------------------------------------------------------

// The middle stage of a network-stream engine: one thread that takes the
// compressed H.264 frames the stream reader puts on packetReady, decodes
// each at once (one decoding thread, no frame threading, so a frame's
// picture leaves with the frame, for latency), converts the picture into a
// free picture buffer and hands it to the display:
//
//   stream reader --packetReady--> decoder --pictureReady--> display
//   decoder --packetFree--> stream reader, display --pictureFree--> decoder
//
// It waits for a frame on one Wakeup (vdec_wake, the stream reader's frame
// notify) and for a free picture buffer on another (vdec_pictureReturned,
// the display's return notify), so that a picture given back while the
// decoder waits for the next frame does not wake it for nothing. It shows every frame that arrives: no pause, no fast mode, no
// deciphering. A decoder that cannot be opened passes frames back unused
// (the engine runs without pictures). Snapshots are written on the
// caller's thread from the picture decoded last (VideoDecodeCore keeps it
// by reference), so they never wait for a gap in the stream.
struct VideoDecoderParams {
  Queue* packet_free = nullptr;
  Queue* packet_ready = nullptr;
  Queue* picture_free = nullptr;
  Queue* picture_ready = nullptr;
  AvClock* clock = nullptr;  // handed in; the decoder does not read it
  // The frame period for frames without a time (1/25 when not given).
  int32_t time_base_num = 0;
  int32_t time_base_den = 0;
};

struct FrameBuffer;

class VideoDecoder final : public PictureSink {
 public:
  ~VideoDecoder() override;
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  void picture(const AVFrame* frame, double pts) override;
  // The thread's routine.
  void run(std::stop_token stop);

 private:
  friend std::unique_ptr<VideoDecoder> vdec_open(const VideoDecoderParams& params);
  friend void vdec_resume(VideoDecoder* decoder);
  friend void vdec_stop(VideoDecoder* decoder);
  friend void vdec_wake(void* decoder);
// The display gave a picture buffer back (its return notify).
void vdec_pictureReturned(void* decoder);
  friend void vdec_pictureReturned(void* decoder);
  friend void vdec_setNotify(VideoDecoder* decoder, void (*picture)(void*), void* picture_context,
                             void (*returned)(void*), void* returned_context);
  friend int vdec_snapshot(VideoDecoder* decoder, const char* path, SnapshotFormat format);

  VideoDecoder() = default;
  void decode(FrameBuffer* frame);

  VideoDecoderParams params_;
  void (*picture_notify_)(void*) = nullptr;  // set before the thread starts
  void* picture_notify_context_ = nullptr;
  void (*packet_returned_)(void*) = nullptr;
  void* packet_returned_context_ = nullptr;
  VideoDecodeCore core_;
  Wakeup wake_;          // a frame is ready
  Wakeup picture_wake_;  // a picture buffer came back
  Thread thread_{"live decoder"};
  std::stop_token stop_;

  // Decoder thread only.
  FrameBuffer* input_ = nullptr;  // the frame being decoded
  uint32_t last_frame_ = 0;
  bool jump_ = false;
  double t_ = 0.0;           // time of the last frame that had one
  double video_clock_ = 0.0; // running presentation time
  double period_ = 0.04;
};

// Makes the decoder and opens FFmpeg's H.264 decoder; the thread is not
// started. Null when the queues are missing or memory cannot be had.
std::unique_ptr<VideoDecoder> vdec_open(const VideoDecoderParams& params);
// Who is told of each picture put on pictureReady (the display's wake) and
// of each frame given back to packetFree (the stream reader's). Set before
// vdec_resume.
void vdec_setNotify(VideoDecoder* decoder, void (*picture)(void* context), void* picture_context,
                    void (*returned)(void* context), void* returned_context);
void vdec_resume(VideoDecoder* decoder);
// Stops the thread (the frame in hand goes back to packetFree). Null is
// ignored.
void vdec_stop(VideoDecoder* decoder);
void vdec_wake(void* decoder);
// The display gave a picture buffer back (its return notify).
void vdec_pictureReturned(void* decoder);
// Writes the picture decoded last: 0, or -1 (no picture yet, a failed write).
int vdec_snapshot(VideoDecoder* decoder, const char* path, SnapshotFormat format);

}  // namespace sol
