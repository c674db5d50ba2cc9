// The sources of a player engine by kind: the probe that describes a
// source's streams and the opening of a source to read (the kinds
// themselves: freader.h, netStream.h; what they share: streamSource.h).
//
// Kind 1 is a record file (or URL) read with FFmpeg's demuxer: its probe is
// freader_info (freader.h). Kind 0 is a recorder's own live stream, whose
// description is fixed by the engine that plays it.
#pragma once

#include <memory>

#include "sdk/player/streamSource.h"

namespace sol {

// Describes the streams of a source into *info (cleared first): the kind's
// probe result (0, or -1 when the source cannot be opened or probed); -1
// for an unknown kind. A network stream describes nothing (0).
int stream_info(const StreamOpenParams& params, StreamInfo* info);

// Opens a source of the kind of the parameters: a network stream (kind 0)
// over the parameters' packet source. Null for another kind (a demuxer source is
// read by the file reader, avReader.h) or when it cannot be made.
std::unique_ptr<StreamSource> stream_open(const StreamOpenParams& params);

}  // namespace sol
