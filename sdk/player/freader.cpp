/*
 * Lists the video and audio streams of a file or URL from FFmpeg's probe, and opens sources for
 * that and other callers. A path judged to be a file is read through the platform's file layer,
 * while a URL goes to FFmpeg's own protocols. freader_info fills its entries from the codec
 * parameters and closes the source. Only then, for a video stream without a usable size, does it
 * open the source again and decode until a picture shows the size.
 */
#include "sdk/player/freader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cerrno>

#include "platform/DebugLog.h"
#include "platform/FileLayer.h"
#include "sdk/player/vdec.h"

namespace sol {
namespace {

// The first picture's size.
class SizeSink final : public PictureSink {
 public:
  void picture(const AVFrame* frame, double) override {
    // Width 0 means no picture yet, so later pictures, even of another size, change nothing.
    if (width == 0) {
      width = frame->width;
      height = frame->height;
    }
  }
  int width = 0;
  int height = 0;
};

// Decodes the stream's packets from the start until one gives a picture.
void decode_size(const std::string& path, int stream, StreamEntry* entry) {
  AVFormatContext* input = nullptr;
  std::unique_ptr<plat::LayerAvio> io;
  if (freader_open_input(&input, path, nullptr, &io) != 0) return;
  VideoDecodeCore decoder;
  AVPacket* packet = av_packet_alloc();
  SizeSink size;
  if (packet != nullptr && avformat_find_stream_info(input, nullptr) >= 0 &&
      decoder.open(input->streams[stream]->codecpar)) {
    while (size.width == 0 && av_read_frame(input, packet) >= 0) {
      // The time is passed as 0.0 because the sink ignores it.
      if (packet->stream_index == stream) decoder.decode(packet->data, packet->size, 0.0, size);
      av_packet_unref(packet);
    }
    // A decoder may hold back its pictures until drained, as with a very short stream.
    if (size.width == 0) decoder.drain(size);
  }
  av_packet_free(&packet);
  // The demuxer goes first: it may still use the custom I/O context, which FFmpeg leaves to its
  // owner to free.
  avformat_close_input(&input);
  io.reset();
  // Both stay 0 when nothing could be decoded.
  entry->width = size.width;
  entry->height = size.height;
}

}  // namespace

bool freader_is_file_path(std::string_view path) {
  if (plat::is_share_path(path)) return true;
  const size_t scheme = path.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return true;
  return !std::all_of(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(scheme), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  });
}

int freader_open_input(AVFormatContext** input, const std::string& path, AVDictionary** options,
                       std::unique_ptr<plat::LayerAvio>* io) {
  if (freader_is_file_path(path)) {
    *io = plat::LayerAvio::open(path);
    // A context the caller allocated beforehand, with its settings, is kept.
    if (*input == nullptr) *input = avformat_alloc_context();
    if (!*io || *input == nullptr) {
      const int error = !*io ? AVERROR(ENOENT) : AVERROR(ENOMEM);
      avformat_free_context(*input);
      *input = nullptr;
      io->reset();
      return error;
    }
    (*input)->pb = (*io)->context();
    (*input)->flags |= AVFMT_FLAG_CUSTOM_IO;
  }
  const int rc = avformat_open_input(input, path.c_str(), nullptr, options);  // frees *input on failure
  // io must outlive the failed open, which frees the context but not custom I/O.
  if (rc != 0) io->reset();
  return rc;
}

AVRational freader_frame_period(const AVStream* stream) {
  const AVRational rate = stream->avg_frame_rate;
  // A rate of 25/1 gives a period of 1/25 s; an unknown rate falls back to the stream's time base.
  return rate.num > 0 && rate.den > 0 ? av_inv_q(rate) : stream->time_base;
}

int freader_info(const StreamOpenParams& params, StreamInfo* info) {
  // These refusals leave *info untouched; later failures leave it reset.
  if (info == nullptr || params.path.empty() || params.path.size() > kSourcePathMax) return -1;
  *info = StreamInfo{};
  AVFormatContext* input = nullptr;
  std::unique_ptr<plat::LayerAvio> io;
  if (freader_open_input(&input, params.path, nullptr, &io) != 0) return -1;
  if (avformat_find_stream_info(input, nullptr) < 0) {
    avformat_close_input(&input);
    return -1;
  }
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream* stream = input->streams[i];
    const AVCodecParameters* p = stream->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO && info->video_count < kMaxStreamsPerKind) {
      StreamEntry& e = info->video[info->video_count++];
      e.kind = kStreamVideo;
      // The index counts all the source's streams, so it can differ from the entry's place in its
      // array.
      e.index = static_cast<int32_t>(i);
      e.codec_id = p->codec_id;
      const AVRational period = freader_frame_period(stream);
      e.time_base_num = period.num;
      e.time_base_den = period.den;
      e.width = p->width;
      e.height = p->height;
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && info->audio_count < kMaxStreamsPerKind) {
      StreamEntry& e = info->audio[info->audio_count++];
      e.kind = kStreamAudio;
      e.index = static_cast<int32_t>(i);
      e.codec_id = p->codec_id;
      e.sample_rate = p->sample_rate;
      e.channels = p->ch_layout.nb_channels;
    }
  }
  avformat_close_input(&input);
  io.reset();
  for (int32_t v = 0; v < info->video_count; ++v) {
    StreamEntry& e = info->video[v];
    if (e.width <= 0 || e.height <= 0) decode_size(params.path, e.index, &e);
  }
  return 0;
}

}  // namespace sol
