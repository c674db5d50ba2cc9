#include "sdk/player/freader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/DebugLog.h"
#include "sdk/player/vdec.h"

namespace sol {
namespace {

// The first picture's size.
class SizeSink final : public PictureSink {
 public:
  void picture(const AVFrame* frame, double) override {
    if (width == 0) {
      width = frame->width;
      height = frame->height;
    }
  }
  int width = 0;
  int height = 0;
};

// Decodes the stream's packets from the start until one gives a picture.
void decode_size(const char* path, int stream, StreamEntry* entry) {
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path, nullptr, nullptr) != 0) return;
  VideoDecodeCore decoder;
  AVPacket* packet = av_packet_alloc();
  SizeSink size;
  if (packet != nullptr && avformat_find_stream_info(input, nullptr) >= 0 &&
      decoder.open(input->streams[stream]->codecpar)) {
    while (size.width == 0 && av_read_frame(input, packet) >= 0) {
      if (packet->stream_index == stream) decoder.decode(packet->data, packet->size, 0.0, size);
      av_packet_unref(packet);
    }
    if (size.width == 0) decoder.drain(size);
  }
  av_packet_free(&packet);
  avformat_close_input(&input);
  entry->width = size.width;
  entry->height = size.height;
}

}  // namespace

AVRational freader_frame_period(const AVStream* stream) {
  const AVRational rate = stream->avg_frame_rate;
  return rate.num > 0 && rate.den > 0 ? av_inv_q(rate) : stream->time_base;
}

int freader_info(const StreamOpenParams& params, StreamInfo* info) {
  if (info == nullptr || params.path.empty() || params.path.size() > kSourcePathMax) return -1;
  *info = StreamInfo{};
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, params.path.c_str(), nullptr, nullptr) != 0) return -1;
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
  for (int32_t v = 0; v < info->video_count; ++v) {
    StreamEntry& e = info->video[v];
    if (e.width <= 0 || e.height <= 0) decode_size(params.path.c_str(), e.index, &e);
  }
  return 0;
}

}  // namespace sol
