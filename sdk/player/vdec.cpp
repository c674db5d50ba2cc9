/*
 * Turns compressed video into pictures through FFmpeg and runs the live decoding thread around
 * that. A frame taken from packet_ready goes through the core's decode, whose receive loop calls
 * the sink's picture() on the same thread, before the frame returns to packet_free. The newest
 * picture is the state shared with snapshot callers, so last_ is replaced and referenced under
 * last_lock_. The live decoder is opened, given its notifies and then resumed, because the thread
 * reads the notify pointers without a lock.
 */
#include "sdk/player/vdec.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "platform/DebugLog.h"
#include "sdk/media/FrameBuffer.h"
#include "sdk/media/vo.h"

namespace sol {
namespace {

// Presentation times travel through the decoder in microseconds.
constexpr AVRational kMicroseconds{1, 1000000};
constexpr int64_t kQueueWaitMs = 100;  // longest wait for a queue whose producer signals
constexpr double kDefaultPeriod = 0.04;

char picture_type(const AVFrame* frame) {
  switch (frame->pict_type) {
    case AV_PICTURE_TYPE_I:
      return 'I';
    case AV_PICTURE_TYPE_B:
      return 'B';
    default:
      return 'P';
  }
}

}  // namespace

VideoDecodeCore::~VideoDecodeCore() { close(); }

// Closing first lets one core be reopened for another stream. Each failure leaves the context
// null, so is_open() answers false and decode() refuses data.
bool VideoDecodeCore::open(const AVCodecParameters* parameters) {
  close();
  if (parameters == nullptr) return false;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (codec == nullptr) return false;
  context_ = avcodec_alloc_context3(codec);
  if (context_ == nullptr || avcodec_parameters_to_context(context_, parameters) < 0) {
    close();
    return false;
  }
  context_->thread_count = 1;
  // Tells the decoder the unit of the packet times, matching the microseconds that decode() writes
  // and receive() divides out again.
  context_->pkt_timebase = kMicroseconds;
  packet_ = av_packet_alloc();
  work_ = av_frame_alloc();
  last_ = av_frame_alloc();
  if (packet_ == nullptr || work_ == nullptr || last_ == nullptr || avcodec_open2(context_, codec, nullptr) < 0) {
    close();
    return false;
  }
  return true;
}

// The parameters are a temporary carrier: open() copies them into the context, so they can be
// freed whether or not it succeeded.
bool VideoDecodeCore::open_codec(int32_t codec_id) {
  AVCodecParameters* parameters = avcodec_parameters_alloc();
  if (parameters == nullptr) return false;
  parameters->codec_type = AVMEDIA_TYPE_VIDEO;
  parameters->codec_id = static_cast<AVCodecID>(codec_id);
  const bool opened = open(parameters);
  avcodec_parameters_free(&parameters);
  return opened;
}

// The FFmpeg free calls take null and clear the pointer, so closing twice or after a half-finished
// open does no harm. The lock covers last_ because a snapshot on another thread may be taking a
// reference to it.
void VideoDecodeCore::close() {
  avcodec_free_context(&context_);
  av_packet_free(&packet_);
  av_frame_free(&work_);
  std::lock_guard<std::mutex> guard(last_lock_);
  av_frame_free(&last_);
  last_repeat_ = 0;
  pictures_ = 0;
}

bool VideoDecodeCore::decode(const uint8_t* data, int32_t size, double pts, PictureSink& sink) {
  // An empty packet would end the stream: it is not data.
  if (context_ == nullptr || data == nullptr || size <= 0) return false;
  packet_->data = const_cast<uint8_t*>(data);  // not referenced: the decoder copies it
  packet_->size = size;
  // Seconds become whole microseconds, so 0.04 is sent as 40000; rounding avoids losing a unit to
  // a product such as 39999.999.
  packet_->pts = std::llround(pts * 1e6);
  packet_->dts = AV_NOPTS_VALUE;
  int sent = avcodec_send_packet(context_, packet_);
  if (sent == AVERROR(EAGAIN)) {  // pictures wait: take them, then send again
    receive(sink, pts);
    sent = avcodec_send_packet(context_, packet_);
  }
  // The packet is reused, so it must not keep pointing into the caller's buffer, which goes back
  // to its queue after this call.
  packet_->data = nullptr;
  packet_->size = 0;
  receive(sink, pts);
  return sent >= 0;
}

void VideoDecodeCore::drain(PictureSink& sink) {
  if (context_ == nullptr) return;
  // A null packet starts draining, in which the decoder gives up what it still holds and takes no
  // further input until the flush below.
  if (avcodec_send_packet(context_, nullptr) == 0) receive(sink, 0.0);
  avcodec_flush_buffers(context_);  // ready for new data (after a seek)
}

void VideoDecodeCore::flush() {
  if (context_ != nullptr) avcodec_flush_buffers(context_);
}

// Loops until FFmpeg reports anything but success, be it a need for more input, the end of the
// stream or an error. A picture's own time comes first, then FFmpeg's estimate, then fallback_pts;
// a stamp of 40000 reaches the sink as 0.04.
void VideoDecodeCore::receive(PictureSink& sink, double fallback_pts) {
  while (avcodec_receive_frame(context_, work_) == 0) {
    int64_t stamp = work_->pts;
    if (stamp == AV_NOPTS_VALUE) stamp = work_->best_effort_timestamp;
    const double pts = stamp != AV_NOPTS_VALUE ? static_cast<double>(stamp) / 1e6 : fallback_pts;
    {
      std::lock_guard<std::mutex> guard(last_lock_);
      // Moving a reference overwrites the target without releasing it, so the old picture has to
      // be unreferenced first. A snapshot already holding its own reference keeps that picture's
      // memory alive.
      av_frame_unref(last_);
      av_frame_move_ref(last_, work_);
    }
    last_repeat_ = last_->repeat_pict;
    ++pictures_;
    // Only this thread changes last_, so it is read here without the lock.
    sink.picture(last_, pts);
  }
}

bool VideoDecodeCore::last_picture(AVFrame* out) const {
  if (out == nullptr) return false;
  av_frame_unref(out);
  std::lock_guard<std::mutex> guard(last_lock_);
  // last_ exists from open() on but has no buffer until the first picture arrives, hence the test
  // of buf[0].
  return last_ != nullptr && last_->buf[0] != nullptr && av_frame_ref(out, last_) == 0;
}

// The lock is held just while last_picture() takes a reference; conversion and file writing happen
// outside it, so a slow disk does not hold up decoding.
bool VideoDecodeCore::snapshot(const char* path, SnapshotFormat format) const {
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) return false;
  bool written = false;
  if (last_picture(frame)) {
    PictureSurface surface;
    if (vo_convertFrame(frame, surface) == 0) {
      written = format == SnapshotFormat::kBmp ? vo_snapBmp(surface.picture(), path)
                                               : vo_snapJpeg(surface.picture(), path);
    }
  }
  av_frame_free(&frame);
  return written;
}

// ---- The live decoder ----------------------------------------------------------------

VideoDecoder::~VideoDecoder() { thread_.stop(); }

std::unique_ptr<VideoDecoder> vdec_open(const VideoDecoderParams& params) {
  if (params.packet_free == nullptr || params.packet_ready == nullptr || params.picture_free == nullptr ||
      params.picture_ready == nullptr) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  std::unique_ptr<VideoDecoder> d(new (std::nothrow) VideoDecoder);
  if (!d) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  d->params_ = params;
  // Both parts must be positive, which also rules out a division by zero: 1 and 25 give 0.04,
  // while 0 and 25 fall back to the default.
  if (params.time_base_num > 0 && params.time_base_den > 0) {
    d->period_ = static_cast<double>(params.time_base_num) / params.time_base_den;
  } else {
    d->period_ = kDefaultPeriod;
  }
  // Opened here, before the thread runs, so that a snapshot never meets a
  // decoder being opened.
  if (!d->core_.open_codec(AV_CODEC_ID_H264)) plat::debug_log("live decoder: FFmpeg's H.264 decoder does not open\n");
  return d;
}

void vdec_setNotify(VideoDecoder* d, void (*picture)(void*), void* picture_context, void (*returned)(void*),
                    void* returned_context) {
  if (d == nullptr) return;
  d->picture_notify_ = picture;
  d->picture_notify_context_ = picture_context;
  d->packet_returned_ = returned;
  d->packet_returned_context_ = returned_context;
}

void vdec_resume(VideoDecoder* d) {
  if (d == nullptr || !d->thread_.start([d](std::stop_token stop) { d->run(stop); })) PLAT_INTERNAL_ERROR();
}

void vdec_stop(VideoDecoder* d) {
  if (d != nullptr) d->thread_.stop();
}

// Takes an untyped pointer so that it fits the notify signature void (*)(void*) and can be handed
// over directly as a callback.
void vdec_wake(void* d) {
  if (d != nullptr) static_cast<VideoDecoder*>(d)->wake_.signal();
}

void vdec_pictureReturned(void* d) {
  if (d != nullptr) static_cast<VideoDecoder*>(d)->picture_wake_.signal();
}

int vdec_snapshot(VideoDecoder* d, const char* path, SnapshotFormat format) {
  if (d == nullptr || path == nullptr || *path == '\0') return -1;
  return d->core_.snapshot(path, format) ? 0 : -1;
}

void VideoDecoder::run(std::stop_token stop) {
  // Kept in a member because picture(), reached through the sink interface, receives no token yet
  // may have to wait for a free buffer.
  stop_ = stop;
  while (!stop.stop_requested()) {
    FrameBuffer* frame = framebuffer_take_waiting(params_.packet_ready, wake_, kQueueWaitMs, stop);
    // No frame within the wait, or a stop: the loop condition decides which.
    if (frame == nullptr) continue;
    decode(frame);
    // The buffer goes back even when decoding failed, or the pool would run dry. It is queued
    // before the notify, so that the woken reader can find it.
    framebuffer_put(params_.packet_free, frame);
    if (packet_returned_ != nullptr) packet_returned_(packet_returned_context_);
  }
}

void VideoDecoder::decode(FrameBuffer* frame) {
  const uint32_t n = frame->frame_number;
  // Starting from 7, frame 9 sets the jump flag and frame 10 clears it again. A number that is not
  // higher than the last leaves both the flag and the stored number alone.
  if (n > last_frame_) {
    jump_ = n != last_frame_ + 1;
    if (jump_) plat::debug_log("live decoder: frame numbers jump from %u to %u\n", last_frame_, n);
    last_frame_ = n;
  }
  if (!core_.is_open()) return;
  // A time of 0.0 counts as none, and t_ then keeps the time of the last frame that had one.
  if (frame->pts != 0.0) t_ = frame->pts;
  // Lets picture() copy the receive time and number of the frame being decoded; cleared afterwards
  // because the buffer is about to be given back.
  input_ = frame;
  if (!core_.decode(frame->data, frame->used, t_, *this)) plat::debug_log("live decoder: frame %u could not be decoded\n", n);
  input_ = nullptr;
}

// A decoded picture: into a free picture buffer, on to the display.
void VideoDecoder::picture(const AVFrame* frame, double pts) {
  if (jump_ && frame->pict_type != AV_PICTURE_TYPE_I) {
    plat::debug_log("live decoder: after a jump, frame %u decodes as a %c picture (%d bytes)\n", last_frame_,
                    picture_type(frame), input_ != nullptr ? input_->used : 0);
  }
  framebuffer_put_picture(
      frame, params_.picture_free, params_.picture_ready, picture_wake_, kQueueWaitMs, stop_,
      [&](FrameBuffer& buffer) {
        // A real time resets the running clock, and 0.0 takes the clock's value instead. With a
        // period of 0.04, untimed pictures from the start get 0.0, 0.04, 0.08 and so on.
        double t = pts;
        if (t != 0.0) {
          video_clock_ = t;
        } else {
          t = video_clock_;
        }
        // Moves the clock to where the next picture is due. Each repeat adds half a period, so a
        // repeat count of 1 at 0.04 advances it by 0.06.
        video_clock_ += period_ + core_.last_repeat() * period_ * 0.5;
        buffer.pts = t;
        buffer.receive_time = input_ != nullptr ? input_->receive_time : 0.0;
        buffer.frame_number = input_ != nullptr ? input_->frame_number : 0;
        buffer.marked = 0;
      },
      picture_notify_, picture_notify_context_);
}

}  // namespace sol
