// LAN discovery: the broadcast that asks recorders to announce themselves,
// and the announcements that come back.
#include "sdk/device/DvrEvents.h"
#include "sdk/device/DvrPackets.h"
#include "sdk/netTransfer/Session.h"

namespace sol {

int dvr_on_raw_packet(void*, const uint8_t* data, int length, const NetAddress* from) {
  DeviceFoundInfo info;
  if (data == nullptr || from == nullptr || length <= 0 ||
      !decode_announcement(data, static_cast<size_t>(length), *from, &info)) {
    return 0;
  }
  // One message per announcement; the library keeps no list of its own.
  dvr_post_callback(MSG_DEVICE_FOUND, 0, 0, &info, sizeof info);
  return 0;
}

}  // namespace sol

extern "C" int32_t NET_DVR_Refresh(void) {
  const sol::DiscoveryPacket packet = sol::encode_discovery();
  sol::session_broadcast(packet.data(), packet.size());
  return 1;
}
