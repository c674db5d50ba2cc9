/*
 * Dispatches on the source kind: probing accepts both kinds, opening only the network stream.
 */
#include "sdk/player/stream.h"

#include "platform/DebugLog.h"
#include "sdk/player/freader.h"
#include "sdk/player/netStream.h"

namespace sol {

int stream_info(const StreamOpenParams& params, StreamInfo* info) {
  if (info == nullptr) return -1;
  *info = StreamInfo{};
  switch (params.kind) {
    case kSourceNetStream:
      return 0;  // a live stream is described by its engine
    case kSourceDemuxer:
      return freader_info(params, info);
    default:
      PLAT_INTERNAL_ERROR();
      return -1;
  }
}

std::unique_ptr<StreamSource> stream_open(const StreamOpenParams& params) {
  if (params.kind != kSourceNetStream) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  return netStream_open(params);
}

}  // namespace sol
