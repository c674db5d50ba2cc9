/*
 * Turns compressed audio packets into interleaved 16-bit samples at the format given to open, and
 * passes them to the caller's sink. A packet goes from decode to the FFmpeg decoder; receive then
 * takes out the finished frames one at a time, and convert runs each through the resampler into
 * the shared sample buffer. The converter is not made at open but by ensure_converter when the
 * first frame shows what the decoder really gives, and made again when that changes. The sink must
 * use or copy the bytes during its call, since the next conversion overwrites them.
 */
#include "sdk/player/adec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include "platform/DebugLog.h"

namespace sol {
namespace {

// Only the native order keeps a mask in the union; for the other orders 0 stands in, and the
// channel count is left to tell layouts apart.
uint64_t layout_mask(const AVChannelLayout& layout) {
  return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

}  // namespace

AudioFormat AudioDecodeCore::output_format_for(const AVCodecParameters* parameters) {
  if (parameters == nullptr) return {};
  const int channels = parameters->ch_layout.nb_channels;
  return {parameters->sample_rate, channels == 1 || channels == 2 ? channels : 2};
}

AudioDecodeCore::~AudioDecodeCore() { close(); }

bool AudioDecodeCore::open(const AVCodecParameters* parameters, const AudioFormat& output) {
  close();
  if (parameters == nullptr || output.sample_rate <= 0 || output.channels < 1 || output.channels > 2) return false;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (codec == nullptr) return false;
  context_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  samples_ = static_cast<uint8_t*>(av_malloc(kSampleBufferSize));
  // Any of the three allocations may have failed; close frees those that succeeded and accepts
  // null for the others.
  if (context_ == nullptr || frame_ == nullptr || samples_ == nullptr ||
      avcodec_parameters_to_context(context_, parameters) < 0) {
    close();
    return false;
  }
  context_->thread_count = 1;
  if (avcodec_open2(context_, codec, nullptr) < 0) {
    close();
    return false;
  }
  output_ = output;
  return true;
}

// Each free call also nulls its pointer, so closing twice, or before any open, does nothing. The
// output format stays readable afterwards.
void AudioDecodeCore::close() {
  avcodec_free_context(&context_);
  av_frame_free(&frame_);
  swr_free(&converter_);
  av_freep(&samples_);
  in_format_ = -1;
}

bool AudioDecodeCore::decode(const AVPacket* packet, SampleSink& sink) {
  if (context_ == nullptr || packet == nullptr || packet->size <= 0) return false;
  int sent = avcodec_send_packet(context_, packet);
  // The decoder takes no more input until its finished frames are read, so they are emptied into
  // the sink and the same packet is sent once more.
  if (sent == AVERROR(EAGAIN)) {
    if (!receive(sink)) return false;
    sent = avcodec_send_packet(context_, packet);
  }
  if (sent < 0) {
    plat::debug_log("audio decoder: a packet cannot be decoded\n");
    return false;
  }
  return receive(sink);
}

void AudioDecodeCore::drain(SampleSink& sink) {
  if (context_ == nullptr) return;
  // A null packet tells the decoder that the stream is over, which releases the frames it was
  // holding back. From then on it refuses packets until the flush at the end of this method.
  if (avcodec_send_packet(context_, nullptr) == 0) receive(sink);
  if (converter_ != nullptr) {
    const int frame_bytes = 2 * output_.channels;
    // In samples per channel: stereo takes 4 bytes each, so 288000 / 4 = 72000; mono gives 144000.
    const int capacity = kSampleBufferSize / frame_bytes;
    uint8_t* out[1] = {samples_};
    int got;
    while ((got = swr_convert(converter_, out, capacity, nullptr, 0)) > 0) {
      if (!sink.samples(samples_, got * frame_bytes)) break;
    }
  }
  flush();
}

void AudioDecodeCore::flush() {
  if (context_ != nullptr) avcodec_flush_buffers(context_);
  swr_free(&converter_);  // made afresh for the next frame
  in_format_ = -1;
}

bool AudioDecodeCore::receive(SampleSink& sink) {
  while (avcodec_receive_frame(context_, frame_) == 0) {
    const bool converted = convert(frame_, sink);
    // Released before the result is looked at, so a sink that stops leaves no frame data
    // referenced.
    av_frame_unref(frame_);
    if (!converted) return false;
  }
  return true;
}

bool AudioDecodeCore::ensure_converter(const AVFrame* frame) {
  AVChannelLayout in_layout;
  if (frame->ch_layout.nb_channels > 0) {
    if (av_channel_layout_copy(&in_layout, &frame->ch_layout) < 0) return false;
  } else {
    // A frame that names no channels gets the default layout for the decoder's count, or mono when
    // that is unknown too.
    av_channel_layout_default(&in_layout, context_->ch_layout.nb_channels > 0 ? context_->ch_layout.nb_channels : 1);
  }
  const bool same = converter_ != nullptr && in_format_ == frame->format && in_rate_ == frame->sample_rate &&
                    in_channels_ == in_layout.nb_channels && in_mask_ == layout_mask(in_layout);
  bool ok = true;
  if (!same) {
    swr_free(&converter_);
    AVChannelLayout out_layout;
    av_channel_layout_default(&out_layout, output_.channels);
    ok = swr_alloc_set_opts2(&converter_, &out_layout, AV_SAMPLE_FMT_S16, output_.sample_rate, &in_layout,
                             static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) >= 0 &&
         swr_init(converter_) >= 0;
    av_channel_layout_uninit(&out_layout);
    if (ok) {
      in_format_ = frame->format;
      in_rate_ = frame->sample_rate;
      in_channels_ = in_layout.nb_channels;
      in_mask_ = layout_mask(in_layout);
    } else {
      swr_free(&converter_);
      // With no converter left, the next frame tries to build one again.
      in_format_ = -1;
    }
  }
  av_channel_layout_uninit(&in_layout);
  return ok;
}

bool AudioDecodeCore::convert(const AVFrame* frame, SampleSink& sink) {
  // An empty frame is skipped as a success, so the rest of the packet still decodes.
  if (frame->sample_rate <= 0 || frame->nb_samples <= 0) return true;
  if (!ensure_converter(frame)) {
    PLAT_INTERNAL_ERROR();
    return false;
  }
  const int frame_bytes = 2 * output_.channels;
  const int capacity = kSampleBufferSize / frame_bytes;
  const uint8_t** in = const_cast<const uint8_t**>(frame->extended_data);
  int in_count = frame->nb_samples;
  // For example, a frame that becomes 100000 stereo samples per channel fills the buffer with
  // 72000, then the pass without input gives 28000, which is below capacity and ends the loop.
  for (;;) {
    uint8_t* out[1] = {samples_};
    const int got = swr_convert(converter_, out, capacity, in, in_count);
    if (got < 0) return false;
    if (got > 0 && !sink.samples(samples_, got * frame_bytes)) return false;
    if (got < capacity) return true;  // the converter holds nothing more that fits now
    in = nullptr;                     // a full buffer: take out what it still holds
    in_count = 0;
  }
}

}  // namespace sol
