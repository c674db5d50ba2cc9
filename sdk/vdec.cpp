/*
 * Turns compressed frames into pictures with one FFmpeg decoder and keeps the newest picture for
 * snapshots. decode and drain feed the decoder, and both collect its output through receive, which
 * moves each picture from work_ to last_ and then calls the sink. last_lock_ guards the
 * replacement of last_, so another thread can take a reference while decoding goes on. The context
 * and packet have no lock, so open and close must not overlap a decode.
 */
#include "sdk/vdec.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "sdk/vo.h"

namespace sol {
namespace {

// Presentation times travel through the decoder in microseconds.
constexpr AVRational kMicroseconds{1, 1000000};

}  // namespace

VideoDecodeCore::~VideoDecodeCore() { close(); }

bool VideoDecodeCore::open(const AVCodecParameters* parameters) {
  // Reopening starts afresh, and each failure below leaves context_ null, so is_open is true only
  // after a complete open.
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

bool VideoDecodeCore::open_codec(int32_t codec_id) {
  AVCodecParameters* parameters = avcodec_parameters_alloc();
  if (parameters == nullptr) return false;
  parameters->codec_type = AVMEDIA_TYPE_VIDEO;
  parameters->codec_id = static_cast<AVCodecID>(codec_id);
  // open copies what it needs into the context, so the temporary parameters can be freed whether
  // it succeeds or not.
  const bool opened = open(parameters);
  avcodec_parameters_free(&parameters);
  return opened;
}

// The FFmpeg free calls accept null and reset the pointer, so this also cleans up a half-finished
// open and may run twice.
void VideoDecodeCore::close() {
  avcodec_free_context(&context_);
  av_packet_free(&packet_);
  av_frame_free(&work_);
  std::lock_guard<std::mutex> guard(last_lock_);
  av_frame_free(&last_);
  last_repeat_ = 0;
  pictures_ = 0;
}

int VideoDecodeCore::decode(const uint8_t* data, int32_t size, double pts, PictureSink& sink) {
  // An empty packet would end the stream: it is not data.
  if (context_ == nullptr || data == nullptr || size <= 0) return -1;
  packet_->data = const_cast<uint8_t*>(data);  // not referenced: the decoder copies it
  packet_->size = size;
  // 2.5 s travels as 2500000; receive divides it back to seconds.
  packet_->pts = std::llround(pts * 1e6);
  packet_->dts = AV_NOPTS_VALUE;
  int sent = avcodec_send_packet(context_, packet_);
  if (sent == AVERROR(EAGAIN)) {  // pictures wait: take them, then send again
    receive(sink, pts);
    sent = avcodec_send_packet(context_, packet_);
  }
  packet_->data = nullptr;
  packet_->size = 0;
  receive(sink, pts);
  return sent < 0 ? -1 : 0;
}

void VideoDecodeCore::drain(PictureSink& sink) {
  if (context_ == nullptr) return;
  // A null packet starts draining, after which the decoder takes no more packets until it is
  // flushed.
  if (avcodec_send_packet(context_, nullptr) == 0) receive(sink, 0.0);
  avcodec_flush_buffers(context_);  // ready for new data (after a seek)
}

void VideoDecodeCore::flush() {
  if (context_ != nullptr) avcodec_flush_buffers(context_);
}

void VideoDecodeCore::receive(PictureSink& sink, double fallback_pts) {
  // Ends alike when the decoder needs more input, reaches its end or fails; the caller is not told
  // which.
  while (avcodec_receive_frame(context_, work_) == 0) {
    int64_t stamp = work_->pts;
    if (stamp == AV_NOPTS_VALUE) stamp = work_->best_effort_timestamp;
    const double pts = stamp != AV_NOPTS_VALUE ? static_cast<double>(stamp) / 1e6 : fallback_pts;
    {
      std::lock_guard<std::mutex> guard(last_lock_);
      // av_frame_move_ref does not release what its target holds, so the old picture must be
      // unreferenced first or its buffers leak. The move leaves work_ empty for the next round.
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
  // open allocates last_ without buffers, so buf[0] stays null until the first picture arrives.
  return last_ != nullptr && last_->buf[0] != nullptr && av_frame_ref(out, last_) == 0;
}

int VideoDecodeCore::snapshot(const char* path, SnapshotFormat format) const {
  AVFrame* frame = av_frame_alloc();
  if (frame == nullptr) return -1;
  bool written = false;
  // The lock is held only while the reference is taken, so converting and writing the file do not
  // hold up the decoder.
  if (last_picture(frame)) {
    PictureSurface surface;
    if (vo_convertFrame(frame, surface) == 0) {
      written = format == SnapshotFormat::kBmp ? vo_snapBmp(surface.picture(), path)
                                               : vo_snapJpeg(surface.picture(), path);
    }
  }
  av_frame_free(&frame);
  return written ? 0 : -1;
}

}  // namespace sol
