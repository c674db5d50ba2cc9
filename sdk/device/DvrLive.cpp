#include "sdk/device/DvrLive.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/DebugLog.h"
#include "platform/HandleRegistry.h"
#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrExchange.h"
#include "sdk/frame/HandleKinds.h"
#include "sdk/frame/SdkState.h"
#include "sdk/player/player.h"
#include "sdk/util/LittleEndian.h"
#include "sdk/util/TimeScale.h"

namespace sol {
namespace {

// Every open live view. Made once and never destroyed, like the login
// registry, so that no record outlives it at the end of the process.
plat::HandleRegistry<RealPlayRecord>& live_views() {
  static auto* registry = new plat::HandleRegistry<RealPlayRecord>(kHandleLiveView);
  return *registry;
}

// Live-view records that own a packet queue (counted from the queue's
// making to the record's end), for the queues' share of the pool.
std::atomic<size_t> g_stream_views{0};

bool channel_valid(const DvrRecord& r, int32_t channel) {
  return channel >= 0 && static_cast<size_t>(channel) < kMaxLiveChannels && channel < r.channel_count;
}

// The live view open on a channel of the record, else null.
std::shared_ptr<RealPlayRecord> open_view(DvrRecord& r, int32_t channel) {
  int32_t handle = 0;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    if (!channel_valid(r, channel)) return nullptr;
    handle = r.live_channels[static_cast<size_t>(channel)];
  }
  return handle != 0 ? live_views().lookup(handle) : nullptr;
}

void clear_slot(DvrRecord& r, const RealPlayRecord& live) {
  std::lock_guard<std::mutex> guard(r.lock);
  int32_t& slot = r.live_channels[static_cast<size_t>(live.channel)];
  if (slot == live.handle) slot = 0;
}

// Ends a live view whose handle was just removed from the registry (by the
// one caller that removed it), with the owner's live_lock held when there
// is an owner. Own stream: the stop command without waiting, the slot
// cleared before the engine goes (so that the receive thread stops
// delivering), the engine, the queue with its buffers.
void end_view(RealPlayRecord& live, DvrRecord* owner) {
  if (owner != nullptr && live.link_mode == kLinkOwnStream && !owner->closed.load()) {
    uint8_t stop[kAvTransferSize];
    encode_av_transfer(kTransferStop, static_cast<uint8_t>(live.channel), stop);
    dvr_send_cmd(*owner, stop, sizeof stop);
  }
  if (owner != nullptr) clear_slot(*owner, live);
  std::unique_ptr<PlayerEngine> engine;
  {
    std::unique_lock<std::mutex> held(live.engine_lock);
    live.engine_closing = true;
    live.engine_idle.wait(held, [&] { return live.engine_users == 0; });
    engine = std::move(live.engine);
  }
  engine.reset();  // stops and frees every stage
  if (live.packets) live.packets->close();  // every buffer back to the pool
  live.active.store(false);
}

// Closes the live view of a handle; with an owner, under its live_lock.
void close_view(int32_t handle) {
  auto live = live_views().lookup(handle);
  if (!live) return;
  auto owner = live->owner_record.lock();
  if (!owner) {
    if (live_views().remove(handle)) end_view(*live, nullptr);
    return;
  }
  std::lock_guard<std::mutex> guard(owner->live_lock);
  if (live_views().remove(handle)) end_view(*live, owner.get());
}

// The engine of the open live view of a login's 0-based channel.
std::shared_ptr<RealPlayRecord> view_of_channel(int32_t login, int32_t channel) {
  auto r = dvr_lookup(login);
  return r ? open_view(*r, channel) : nullptr;
}

}  // namespace

// ---- Wire formats ---------------------------------------------------------------------

// The network stream reads the stream packets of the command protocol.
static_assert(kStreamDataType == kCmdStreamData && kStreamLengthBase == kCommandHeaderSize);

void encode_av_transfer(uint8_t action, uint8_t channel, uint8_t* out) {
  encode_command_header(kCmdAvTransfer, 1, out);
  out[6] = action;
  out[7] = channel;
}

bool av_transfer_accepted(const uint8_t* answer, size_t size, uint8_t action, uint8_t channel) {
  if (answer == nullptr || size < kAvTransferSize || answer[0] != 'u' || answer[1] != 'b') return false;
  return answer[7] == channel && answer[6] == (action == kTransferStart ? 0 : kTransferStop);
}

void encode_stream_ack(uint32_t frame, uint8_t index, uint8_t key, uint8_t* out) {
  encode_command_header(kCmdStreamAck, kStreamAckSize - kCommandHeaderSize, out);
  put_u32(out + 6, frame);
  out[10] = index;
  out[11] = key;
}

void encode_stream_acks_header(int32_t count, uint8_t* out) {
  encode_command_header(kCmdStreamAcks, static_cast<uint16_t>(kStreamReceiptSize * count + 2), out);
  put_u16(out + 6, static_cast<uint16_t>(count));
}

// ---- Records ----------------------------------------------------------------------------

RealPlayRecord::RealPlayRecord() = default;
RealPlayRecord::~RealPlayRecord() {
  if (packets) g_stream_views.fetch_sub(1);
}

EngineUse::EngineUse(RealPlayRecord& live) : live_(live) {
  std::lock_guard<std::mutex> guard(live_.engine_lock);
  if (live_.engine_closing || !live_.engine) return;
  ++live_.engine_users;
  engine_ = live_.engine.get();
}

EngineUse::~EngineUse() {
  if (engine_ == nullptr) return;
  std::lock_guard<std::mutex> guard(live_.engine_lock);
  if (--live_.engine_users == 0) live_.engine_idle.notify_all();
}

std::shared_ptr<RealPlayRecord> live_lookup(int32_t handle) { return live_views().lookup(handle); }

size_t live_queue_limit(size_t pool_size, size_t views) {
  const size_t budget = pool_size > 2 * kLivePoolReserve ? pool_size - kLivePoolReserve : pool_size / 2;
  return std::clamp<size_t>(budget / std::max<size_t>(views, 1), 1, kLiveQueueLimit);
}

size_t live_view_bound(size_t pool_size, size_t views, size_t frame_packets) {
  return std::max(live_queue_limit(pool_size, views), std::min(frame_packets, kStreamFramePacketsMax) + 1);
}

size_t live_stream_views() { return g_stream_views.load(); }

size_t live_count() { return live_views().size(); }

std::string live_rtsp_url(uint32_t ip, int32_t channel) {
  const auto* octet = reinterpret_cast<const uint8_t*>(&ip);  // network order: the first octet first
  char url[64];
  std::snprintf(url, sizeof url, "rtsp://%d.%d.%d.%d:%d/ch%02d", octet[0], octet[1], octet[2], octet[3], kRtspPort,
                channel);
  return url;
}

// ---- Device-layer operations ---------------------------------------------------------------

int dvr_start_stop_av_transfer(int32_t handle, int32_t channel, uint8_t action, bool wait) {
  uint8_t packet[kAvTransferSize];
  encode_av_transfer(action, static_cast<uint8_t>(channel), packet);
  if (!wait) return dvr_send_cmd(handle, packet, sizeof packet) > 0 ? 0 : -1;
  auto r = dvr_get(handle);
  if (!r) return -1;
  // Stops go without waiting, so the answer of a stop sent just before may
  // still come: answers for another channel, and the other action's, are
  // passed over.
  const uint8_t other = action == kTransferStart ? kTransferStop : 0;
  uint8_t answer[kAvTransferSize];
  int n;
  {
    DvrExchange x(*r);
    if (x.send(packet, sizeof packet) < 1) return -1;
    const auto deadline = std::chrono::steady_clock::now() + scaled(int64_t{r->answer_timeout} + 1);
    do {
      n = x.wait_until(kCmdAvTransfer | kAnswerFlag, answer, sizeof answer, deadline);
    } while (n >= 0 && (answer[7] != channel || answer[6] == other));
  }
  if (n < 0) return -1;
  if (!av_transfer_accepted(answer, static_cast<size_t>(n), action, static_cast<uint8_t>(channel))) {
    plat::debug_log("live view: the recorder refused the %s of channel %d\n",
                    action == kTransferStart ? "start" : "stop", channel);
    return -1;
  }
  return 0;
}

QueueNode* dvr_take_stream_packet(RealPlayRecord& live, int64_t polls, std::stop_token stop) {
  if (!live.packets) return nullptr;
  QueueNode* node = live.packets->take(polls, stop);
  if (node == nullptr && !stop.stop_requested() && !live.packets->closed()) set_last_error(NET_DVR_ERR_TIMEOUT);
  return node;
}

int dvr_read_stream_packet(int32_t handle, int32_t channel, uint8_t* buffer, size_t capacity, int64_t polls,
                           std::stop_token stop) {
  if (handle == 0) {
    set_last_error(NET_DVR_ERR_TIMEOUT);
    return -1;
  }
  auto r = dvr_get(handle);
  if (!r) return -1;
  auto live = open_view(*r, channel);
  if (!live) return -1;
  QueueNode* node = dvr_take_stream_packet(*live, polls, stop);
  if (node == nullptr) return -1;
  const PacketBuffer& b = PacketPool::buffer(node);
  int n = -1;
  if (buffer != nullptr && b.length <= capacity) {
    std::memcpy(buffer, b.data, b.length);
    n = static_cast<int>(b.length);
  }
  r->pool->give(node);
  return n;
}

void dvr_send_stream_ack(int32_t handle, uint32_t frame, uint8_t index, uint8_t key) {
  uint8_t packet[kStreamAckSize];
  encode_stream_ack(frame, index, key, packet);
  dvr_send_quiet(handle, packet, sizeof packet);
}

namespace {

// Lends the buffers of the view's queue as they are, without a copy, and
// counts them on the view while they are lent (live_route_packet bounds
// the queue by what is left of the view's share). Holds the view weakly:
// the view owns the engine that owns this source.
class LivePacketSource final : public StreamPacketSource {
 public:
  LivePacketSource(int32_t login, std::weak_ptr<RealPlayRecord> live, std::shared_ptr<PacketPool> pool)
      : login_(login), live_(std::move(live)), pool_(std::move(pool)) {}

  bool take_packet(int64_t polls, std::stop_token stop, LentPacket* packet) override {
    auto live = live_.lock();
    QueueNode* node = live ? dvr_take_stream_packet(*live, polls, stop) : nullptr;
    if (node == nullptr) return false;
    live->lent.fetch_add(1, std::memory_order_relaxed);
    const PacketBuffer& b = PacketPool::buffer(node);
    *packet = LentPacket{b.data, b.length, node};
    return true;
  }
  void give_back(const LentPacket& packet) override {
    pool_->give(static_cast<QueueNode*>(packet.token));
    if (auto live = live_.lock()) live->lent.fetch_sub(1, std::memory_order_relaxed);
  }
  // The share, but at least a frame of the most packets a frame can have,
  // so that no frame is too large to be completed.
  size_t lend_limit() const override {
    return std::max(live_queue_limit(pool_->size(), g_stream_views.load(std::memory_order_relaxed)),
                    kStreamFramePacketsMax);
  }
  void send_receipts(uint8_t* buffer, int32_t count) override { dvr_send_stream_acks(login_, buffer, count); }

 private:
  const int32_t login_;
  const std::weak_ptr<RealPlayRecord> live_;
  const std::shared_ptr<PacketPool> pool_;
};

}  // namespace

std::shared_ptr<StreamPacketSource> live_packet_source(int32_t login, const std::shared_ptr<RealPlayRecord>& live,
                                                       std::shared_ptr<PacketPool> pool) {
  return std::make_shared<LivePacketSource>(login, live, std::move(pool));
}

void dvr_send_stream_acks(int32_t handle, uint8_t* buffer, int32_t count) {
  if (buffer == nullptr || count < 1 || count > kStreamAcksMax) return;
  encode_stream_acks_header(count, buffer);
  dvr_send_quiet(handle, buffer, kStreamAcksHeaderSize + kStreamReceiptSize * static_cast<size_t>(count));
}

bool live_route_packet(DvrRecord& record, uint8_t channel, QueueNode* node) {
  if (channel >= kMaxLiveChannels) return false;
  int32_t handle;
  {
    std::lock_guard<std::mutex> guard(record.lock);
    handle = record.live_channels[channel];
  }
  if (handle == 0) return false;
  auto live = live_views().lookup(handle);
  if (!live || !live->active.load() || !live->packets) return false;
  // The view's share covers its queue and the buffers its engine holds,
  // stretched to fit the frame this packet belongs to.
  const PacketBuffer& b = PacketPool::buffer(node);
  const PacketView packet(b.data, b.length);
  const uint8_t count = packet.u8(kStreamCountOffset);
  const size_t limit = live_view_bound(record.pool->size(), g_stream_views.load(std::memory_order_relaxed), count);
  const size_t lent = live->lent.load(std::memory_order_relaxed);
  // The view's reader is woken by the last packet of a frame, which it
  // needs before it can give the frame on; it takes the frame's other
  // packets with it (or at the end of its wait, when the last is lost).
  const bool last_of_frame = packet.u8(kStreamIndexOffset) + 1 >= count;
  const int dropped = live->packets->put_bounded(node, lent < limit ? limit - lent : 1, last_of_frame);
  if (dropped > 0 && live->dropped.fetch_add(static_cast<uint64_t>(dropped)) == 0) {
    plat::debug_log("live view of channel %d falls behind: its oldest stream packets are dropped (%zu queued "
                    "at most, %zu views share the pool)\n",
                    channel, limit, live_stream_views());
  }
  return true;  // taken, or given back by a queue that closed meanwhile
}

void live_close_channels(DvrRecord& record) {
  std::lock_guard<std::mutex> guard(record.live_lock);
  std::array<int32_t, kMaxLiveChannels> handles;
  {
    std::lock_guard<std::mutex> fields(record.lock);
    handles = record.live_channels;
  }
  for (int32_t handle : handles) {
    if (handle == 0) continue;
    if (auto live = live_views().remove(handle)) end_view(*live, &record);
  }
}

void live_close_all() {
  for (auto& [handle, live] : live_views().snapshot()) close_view(handle);
}

}  // namespace sol

using namespace sol;

extern "C" {

int32_t NET_DVR_RealPlay(int32_t login, const ClientInfo* info, intptr_t, intptr_t, intptr_t) {
  if (info == nullptr) {
    set_last_error(NET_DVR_ERR_CHANNEL);
    return 0;
  }
  const int32_t channel = info->channel - 1;
  const int32_t mode = (info->linkMode & kLinkModeMask) == kLinkRtsp ? kLinkRtsp : kLinkOwnStream;
  auto r = dvr_get(login);
  if (!r) return 0;
  {
    std::lock_guard<std::mutex> guard(r->lock);
    if (!channel_valid(*r, channel)) {
      set_last_error(NET_DVR_ERR_CHANNEL);
      return 0;
    }
  }
  std::lock_guard<std::mutex> opening(r->live_lock);
  if (r->closed.load()) {
    set_last_error(NET_DVR_ERR_INVALID_LOGIN);
    return 0;
  }
  if (auto open = open_view(*r, channel)) return open->handle;

  std::shared_ptr<RealPlayRecord> live;
  try {
    live = std::make_shared<RealPlayRecord>();
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    set_last_error(NET_DVR_ERR_GENERAL);
    return 0;
  }
  live->channel = channel;
  live->owner = login;
  live->owner_record = r;
  live->link_mode = mode;
  if (mode == kLinkOwnStream) {
    live->packets = PacketQueue::create(r->pool);
    if (!live->packets) {
      set_last_error(NET_DVR_ERR_GENERAL);
      return 0;
    }
    g_stream_views.fetch_add(1);
  }
  live->handle = live_views().add(live);
  if (live->handle == 0) {
    PLAT_INTERNAL_ERROR();
    set_last_error(NET_DVR_ERR_GENERAL);
    return 0;
  }
  // The slot and the queue are ready before the start goes out, so that the
  // recorder's first packets (normally a key frame) are not lost.
  live->active.store(true);
  {
    std::lock_guard<std::mutex> guard(r->lock);
    r->live_channels[static_cast<size_t>(channel)] = live->handle;
  }
  if (mode == kLinkOwnStream && dvr_start_stop_av_transfer(login, channel, kTransferStart, true) != 0) {
    // Refused or unanswered: nothing was started, so no stop is sent.
    live_views().remove(live->handle);
    end_view(*live, nullptr);
    clear_slot(*r, *live);
    return 0;
  }

  std::unique_ptr<PlayerEngine> engine;
  const uint64_t errors_before = last_errors_set_here();
  if (mode == kLinkRtsp) {
    PlayerOpenParams p;
    p.window = info->window;
    p.recorder = login;
    p.source_kind = kSourceDemuxer;
    p.path = live_rtsp_url(r->ip, channel + 1);
    p.no_wait = 1;
    p.fixed_streams = 1;
    p.network_timeout_ms = kRtspTimeoutMs;
    engine = player_open(p);
  } else {
    LiveOpenParams p;
    p.window = info->window;
    p.packets = live_packet_source(login, live, r->pool);
    p.channel = channel;
    p.live_handle = live->handle;
    engine = player_openLive(p);
  }
  if (!engine) {
    // The last error is the engine's; where its opening set none, ours:
    // general failure.
    const int32_t error = last_errors_set_here() != errors_before ? last_error() : int32_t{NET_DVR_ERR_GENERAL};
    plat::debug_log("live view: the player of channel %d could not be built\n", channel);
    if (live_views().remove(live->handle)) end_view(*live, r.get());
    set_last_error(error);
    return 0;
  }
  {
    std::lock_guard<std::mutex> guard(live->engine_lock);
    live->engine = std::move(engine);
  }
  return live->handle;
}

void NET_DVR_StopRealPlay(int32_t handle) { close_view(handle); }

int32_t NET_DVR_RealPlay_ConnectAudio(int32_t handle) {
  auto live = live_lookup(handle);
  if (!live) return -1;
  EngineUse engine(*live);
  return engine ? arender_open(engine.get()) : -1;
}

int32_t NET_DVR_SetRealDataCallBack(int32_t handle, RealDataCallback callback, intptr_t user) {
  auto live = live_lookup(handle);
  if (!live || live->link_mode != kLinkOwnStream) return 0;
  EngineUse engine(*live);
  return engine && player_setDataCallback(engine.get(), callback, user) == 0 ? 1 : 0;
}

int32_t NET_DVR_SaveRealData_V30(int32_t handle, intptr_t, const char* path) {
  auto live = live_lookup(handle);
  if (!live || live->link_mode != kLinkOwnStream) return 0;
  EngineUse engine(*live);
  return engine && player_saveStart(engine.get(), path) == 0 ? 1 : 0;
}

int32_t NET_DVR_StopSaveRealData(int32_t handle) {
  auto live = live_lookup(handle);
  if (!live || live->link_mode != kLinkOwnStream) return 0;
  EngineUse engine(*live);
  if (!engine) return 0;
  if (player_saveStop(engine.get()) != 0) {
    set_last_error(NET_DVR_ERR_GENERAL);  // the save's file could not be written whole
    return 0;
  }
  return 1;
}

int32_t NET_DVR_CapturePicture(int32_t handle, const char* path) {
  auto live = live_lookup(handle);
  if (!live) return 0;
  EngineUse engine(*live);
  return engine && player_snapBmp(engine.get(), path) == 0 ? 1 : 0;
}

int32_t NET_DVR_CaptureJPEGPicture(int32_t login, int32_t channel, intptr_t, const char* path) {
  auto live = view_of_channel(login, channel);
  if (!live) return 0;
  EngineUse engine(*live);
  return engine && player_snapJpeg(engine.get(), path) == 0 ? 1 : 0;
}

int32_t NET_DVR_DrawMotionZone(int32_t login, int32_t channel, int32_t value1, int32_t value2) {
  auto live = view_of_channel(login, channel);
  if (!live) return 0;
  EngineUse engine(*live);
  return engine && player_drawMotionZone(engine.get(), value1, value2) == 0 ? 1 : 0;
}

int32_t NET_DVR_FillMotionZone(int32_t login, int32_t channel, int32_t value) {
  auto live = view_of_channel(login, channel);
  if (!live) return 0;
  EngineUse engine(*live);
  return engine && player_fillMotionZone(engine.get(), value) == 0 ? 1 : 0;
}

int32_t NET_DVR_FillMDZoneRect(int32_t login, int32_t channel, int32_t value1, int32_t value2, int32_t value3,
                               int32_t value4, int32_t value5) {
  auto live = view_of_channel(login, channel);
  if (!live) return 0;
  EngineUse engine(*live);
  const int32_t values[5] = {value1, value2, value3, value4, value5};
  return engine && player_fillZoneRect(engine.get(), values) == 0 ? 1 : 0;
}

int32_t NET_DVR_SetFlipWnd(uintptr_t window) {
  vo_setFlipWindow(window);
  return 1;
}

}  // extern "C"
