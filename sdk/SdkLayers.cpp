// The library's layers in the order NET_DVR_Init starts them. The table sits
// at the top of sdk/, above every folder whose layer it starts and stops;
// the frame below declares it (sdk/frame/SdkState.h) and runs it.
#include "platform/Immortal.h"
#include "sdk/device/DvrLayer.h"
#include "sdk/frame/SdkFileShare.h"
#include "sdk/frame/SdkState.h"
#include "sdk/media/sdlArender.h"
#include "sdk/media/vo.h"
#include "sdk/netTransfer/Net.h"
#include "sdk/netTransfer/Session.h"
#include "sdk/relay/RelayClient.h"
#include "sdk/util/Component.h"
#include "sdk/util/Util.h"

namespace sol {

const std::vector<LayerStep>& layer_steps() {
  // Never destroyed (Immortal.h): the stop at process exit walks it.
  static const plat::Immortal<std::vector<LayerStep>> steps(std::initializer_list<LayerStep>{
      {"own device id", [] { read_own_device_id(); return true; }, nullptr},
      // A pool that cannot be made leaves every mailbox put failing; the
      // library still starts.
      {"component message pool", [] { msgPool_init(); return true; }, [] { msgPool_term(); }},
      // The audio output (which starts without sound when no sound device
      // can be had), then the video output; both before the network.
      {"audio output", [] { return arender_init(); }, [] { arender_term(); }},
      {"video output", [] { return vo_init(); }, [] { vo_term(); }},
      {"socket library", [] { return net_startup(); }, [] { net_cleanup(); }},
      // The UDP socket on the SDK port, the broadcast socket and the receive
      // thread of the sessions.
      {"session transport", [] { return transport_init(sdk_port()) == 0; }, [] { transport_term(); }},
      // Nothing starts the relay-server client; its stop ends whatever a
      // test started, before the sessions go.
      {"relay-server client", [] { return true; }, [] { relay_client_stop(); }},
      // Share paths reach the recorders' file shares (the share threads of
      // the logins and the record tools use it).
      {"file share", [] { return file_share_start(); }, [] { file_share_stop(); }},
      // The online table, the packet pool and the device threads.
      {"device layer", [] { return dvr_init() == 0; }, [] { dvr_cleanup(); }},
  });
  return *steps;
}

}  // namespace sol
