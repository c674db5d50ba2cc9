#include "sdk/relay/RelayClient.h"

#include "platform/DebugLog.h"
#include "sdk/frame/SdkState.h"
#include "solbrin/NetDvr.h"

namespace sol {
namespace {

int not_connected() {
  PLAT_INTERNAL_ERROR();
  set_last_error(NET_DVR_ERR_RELAY_NOT_CONNECTED);
  return -1;
}

}  // namespace

bool relay_connected() { return false; }

int connect_to_dvr_p2p(const uint8_t* device_id, P2pResult*) {
  if (device_id != nullptr) {
    plat::debug_log("relay client: no relay server to reach recorder %02x%02x%02x%02x%02x%02x\n", device_id[0],
                    device_id[1], device_id[2], device_id[3], device_id[4], device_id[5]);
  }
  return not_connected();
}

int relay_dvr_address(const uint8_t*, P2pResult*) { return not_connected(); }

int relay_send_command(uint32_t, uint32_t, const void*, size_t) { return not_connected(); }

}  // namespace sol

extern "C" int32_t NET_DVR_Add_Dvr_list(const uint8_t (*)[6], int32_t) {
  PLAT_INTERNAL_ERROR();  // no relay server is configured
  return -1;
}

extern "C" int32_t NET_DVR_Add_Server(const char*) { return 0; }
