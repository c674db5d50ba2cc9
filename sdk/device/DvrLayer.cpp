#include "sdk/device/DvrLayer.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <new>

#include "platform/DebugLog.h"
#include "platform/Immortal.h"
#include "sdk/device/DvrEvents.h"
#include "sdk/device/DvrLive.h"
#include "sdk/device/DvrPlayback.h"
#include "sdk/device/DvrRecord.h"
#include "sdk/device/DvrShare.h"
#include "sdk/frame/SdkState.h"
#include "sdk/util/Thread.h"

namespace sol {
namespace {

// How long the layer's stop waits for share threads and left workers that
// are inside a share call (a few of the share backend's time-outs; not
// scaled: the server's).
constexpr std::chrono::milliseconds kShareThreadsEndWait{30000};

// What the running layer holds besides the records' share.
struct DeviceLayer {
  std::unique_ptr<CallbackDispatcher> callbacks;
  std::unique_ptr<Thread> main_thread;
  std::unique_ptr<Thread> listen_thread;
};

std::mutex g_layer_lock;  // guards g_layer
plat::Immortal<std::unique_ptr<DeviceLayer>> g_layer_slot;  // see Immortal.h
std::unique_ptr<DeviceLayer>& g_layer = *g_layer_slot;

}  // namespace

int dvr_init() {
  std::unique_lock<std::mutex> guard(g_layer_lock);
  if (g_layer) return 0;
  std::unique_ptr<DeviceLayer> layer(new (std::nothrow) DeviceLayer);
  if (!layer) {
    PLAT_INTERNAL_ERROR();
    set_last_error(NET_DVR_ERR_GENERAL);
    return -1;
  }
  if (dvr_records_open() != 0) return -1;
  layer->callbacks = CallbackDispatcher::start();
  if (!layer->callbacks) {
    dvr_records_close();
    set_last_error(NET_DVR_ERR_THREAD_START);
    return -1;
  }
  dvr_set_callback_queue(layer->callbacks->queue());
  g_layer = std::move(layer);
  guard.unlock();
  // The threads find the layer running. A start that fails undoes it all.
  DeviceLayer* running = g_layer.get();  // only dvr_cleanup takes it away, and not meanwhile
  running->main_thread = dvr_start_main_thread(dvr_global_events());
  running->listen_thread = dvr_start_listen_thread();
  if (!running->main_thread || !running->listen_thread) {
    set_last_error(NET_DVR_ERR_THREAD_START);
    dvr_cleanup();
    return -1;
  }
  session_setRawCallback(dvr_on_raw_packet);
  relay_set_device_hooks(dvr_relay_hooks());
  return 0;
}

void dvr_cleanup() {
  std::unique_ptr<DeviceLayer> layer;
  {
    std::lock_guard<std::mutex> guard(g_layer_lock);
    layer = std::move(g_layer);
  }
  if (!layer) return;
  // No record can be registered or listed, and no event posted, from here
  // on. The pool and the mailbox go with their last holders.
  std::unique_ptr<DvrRecordsState> records = dvr_records_close();
  dvr_set_callback_queue(nullptr);
  // The threads that make records and events first, then every live view
  // and playback, then every network record, then the callback dispatcher
  // (which waits for a callback that is running).
  session_setRawCallback(nullptr);
  relay_set_device_hooks(nullptr);
  thread_stop(layer->listen_thread);
  thread_stop(layer->main_thread);
  live_close_all();
  playback_close_all();
  dvr_free_network_records();
  if (records) records->table.clear();
  if (layer->callbacks) layer->callbacks->stop();
  // Share threads that logouts left inside a share call end with that call
  // (bounded by the share's time-out), and so do the record tools' workers
  // that their stops left there; none must outlive the library.
  if (!dvr_wait_share_threads(kShareThreadsEndWait)) PLAT_INTERNAL_ERROR();
  if (!wait_left_threads(kShareThreadsEndWait)) PLAT_INTERNAL_ERROR();
}

}  // namespace sol
