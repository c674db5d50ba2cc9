// Stream sources: the description of the streams a player engine sets up
// (StreamInfo), and the probe that fills it for each kind of source.
//
// Kind 1 is a record file (or URL) read with FFmpeg's demuxer: its probe is
// freader_info (freader.h). Kind 0 is a recorder's own live stream, whose
// description is fixed by the engine that plays it.
#pragma once

#include <cstdint>
#include <string>

namespace sol {

// Source kinds.
inline constexpr int32_t kSourceNetStream = 0;
inline constexpr int32_t kSourceDemuxer = 1;

// Kinds of stream entries.
inline constexpr int32_t kStreamVideo = 0;
inline constexpr int32_t kStreamAudio = 1;

// Streams of each kind that are described; further ones are passed over.
inline constexpr int32_t kMaxStreamsPerKind = 16;

// Longest path or URL a source takes (characters, without the terminator).
inline constexpr size_t kSourcePathMax = 259;

struct StreamEntry {
  int32_t kind = kStreamVideo;
  int32_t index = 0;     // the stream's index in the source
  int32_t codec_id = 0;  // FFmpeg's AVCodecID
  // Video: the frame period as a fraction of a second, and the picture size.
  int32_t time_base_num = 0;
  int32_t time_base_den = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Audio.
  int32_t sample_rate = 0;
  int32_t channels = 0;
};

struct StreamInfo {
  int32_t audio_count = 0;
  int32_t video_count = 0;
  StreamEntry video[kMaxStreamsPerKind];
  StreamEntry audio[kMaxStreamsPerKind];
};

struct StreamOpenParams {
  int32_t kind = kSourceDemuxer;
  intptr_t recorder = 0;  // the login of a live stream
  int32_t channel = 0;    // 0-based
  std::string path;       // file or URL
};

// Describes the streams of a source into *info (cleared first): the kind's
// probe result (0, or -1 when the source cannot be opened or probed); -1
// for an unknown kind. A network stream describes nothing (0).
int stream_info(const StreamOpenParams& params, StreamInfo* info);

}  // namespace sol
