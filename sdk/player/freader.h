// The demuxer source (kind 1): probing a record file or URL for the streams
// a player engine sets up.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <memory>
#include <string>
#include <string_view>

#include "platform/LayerAvio.h"
#include "sdk/player/streamSource.h"

struct AVStream;
struct AVFormatContext;
struct AVDictionary;

namespace sol {

// True for a path of the file layer (local, or a recorder's share path),
// false for a URL ("scheme://...", as RTSP), which FFmpeg's own protocols
// open.
bool freader_is_file_path(std::string_view path);

// avformat_open_input on a source: a file path is read through the file
// layer (`io` receives its AVIOContext, which must outlive the input), so a
// record file on a recorder's share plays like a local one; a URL goes to
// FFmpeg. `*input` may be a context allocated beforehand (with its
// interrupt callback) or null; on failure it is freed and null, as
// avformat_open_input leaves it. 0, or a negative FFmpeg error.
int freader_open_input(AVFormatContext** input, const std::string& path, AVDictionary** options,
                       std::unique_ptr<plat::LayerAvio>* io);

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
