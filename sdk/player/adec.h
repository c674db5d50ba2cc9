// Audio decoding into the samples the audio output plays: interleaved
// signed 16-bit samples at a fixed rate and channel count.
//
// An AudioDecodeCore wraps one FFmpeg decoder (send/receive API) and a
// libswresample converter from whatever the decoder gives to the output
// format chosen at open (so a change of stream, rate or layout never
// changes what the audio output was opened for). Samples are converted into
// a sample buffer of kSampleBufferSize bytes made at open and handed to a
// sink piece by piece.
#pragma once

#include <cstdint>

#include "sdk/media/sdlArender.h"

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace sol {

// Receives decoded samples; false stops the packet's decoding (the rest of
// it is dropped).
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual bool samples(const uint8_t* data, int32_t size) = 0;
};

class AudioDecodeCore {
 public:
  static constexpr int32_t kSampleBufferSize = 288000;

  // The output format for a stream: its rate, and its channel count when
  // that is 1 or 2, else 2 (also when the stream names none).
  static AudioFormat output_format_for(const AVCodecParameters* parameters);

  AudioDecodeCore() = default;
  ~AudioDecodeCore();
  AudioDecodeCore(const AudioDecodeCore&) = delete;
  AudioDecodeCore& operator=(const AudioDecodeCore&) = delete;

  // Opens the stream's decoder, converting to `output`. False when there is
  // no decoder for the codec, it does not open or the output is unusable.
  bool open(const AVCodecParameters* parameters, const AudioFormat& output);
  void close();
  bool is_open() const { return context_ != nullptr; }
  const AudioFormat& output() const { return output_; }

  // Decodes one packet. False on a decoding error (the rest of the packet
  // is dropped) or when the sink stopped it.
  bool decode(const AVPacket* packet, SampleSink& sink);
  // End of the stream: the samples the decoder and converter still hold go
  // to the sink; the decoder is then ready for new data.
  void drain(SampleSink& sink);
  // Forgets what the decoder and the converter hold (after a seek).
  void flush();

 private:
  bool receive(SampleSink& sink);
  bool convert(const AVFrame* frame, SampleSink& sink);
  bool ensure_converter(const AVFrame* frame);

  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwrContext* converter_ = nullptr;
  // What the converter was made for.
  int32_t in_format_ = -1;
  int32_t in_rate_ = 0;
  int32_t in_channels_ = 0;
  uint64_t in_mask_ = 0;
  AudioFormat output_;
  uint8_t* samples_ = nullptr;  // kSampleBufferSize bytes, 16-byte aligned (av_malloc)
};

}  // namespace sol
