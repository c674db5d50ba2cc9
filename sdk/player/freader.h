// The demuxer source (kind 1): probing a record file or URL for the streams
// a player engine sets up.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include "sdk/player/stream.h"

struct AVStream;

namespace sol {

// A video stream's frame period: the inverse of its average frame rate,
// else its time base.
AVRational freader_frame_period(const AVStream* stream);

// Opens the file with FFmpeg's demuxer and describes its video and audio
// streams in source order (at most kMaxStreamsPerKind of each; the record
// file's text stream and other kinds are passed over). A video entry gets
// the codec, the frame period and the picture size (decoded from the
// stream's first pictures when the probe did not give it); an audio entry
// the codec, rate and channel count. 0, or -1 when the source cannot be
// opened or probed.
int freader_info(const StreamOpenParams& params, StreamInfo* info);

}  // namespace sol
