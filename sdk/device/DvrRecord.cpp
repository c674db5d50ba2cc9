/*
 * Makes network and folder records, finds them again and ends them. openNetDevice builds a network
 * record in a fixed order (session, queues and mailboxes, threads, handle), and freeNetDevice
 * takes it apart, also when the building stops halfway. A record can be reached through the handle
 * registry, which holds both modes, and through the online table, which add_online_dvr fills for
 * the searches by id and session. The table, the pool and the global mailbox live behind
 * g_records; while it is null, no network record can be made, so dvr_records_open has to run
 * first. Folder records need only the registry.
 */
#include "sdk/device/DvrRecord.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/DebugLog.h"
#include "platform/HandleRegistry.h"
#include "platform/Immortal.h"
#include "sdk/frame/HandleKinds.h"
#include "sdk/frame/SdkState.h"

namespace sol {
namespace {

// The length comes from the DeviceId type, so the pointer must lead to at least that many bytes.
bool is_zero_id(const uint8_t* id) {
  return std::all_of(id, id + DeviceId{}.size(), [](uint8_t b) { return b == 0; });
}

std::mutex g_records_lock;  // guards g_records and its table; taken before any record's lock
plat::Immortal<std::unique_ptr<DvrRecordsState>> g_records_slot;  // see Immortal.h
std::unique_ptr<DvrRecordsState>& g_records = *g_records_slot;

// Every live login handle. Made once and never destroyed, so that no
// record outlives it at the end of the process.
plat::HandleRegistry<DvrRecord>& logins() {
  static auto* registry = new plat::HandleRegistry<DvrRecord>(kHandleLogin);
  return *registry;
}

// Turns a failed allocation into null with last error 1, so that no exception leaves through the
// extern "C" login below.
std::shared_ptr<DvrRecord> new_record() {
  try {
    return std::make_shared<DvrRecord>();
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    set_last_error(NET_DVR_ERR_GENERAL);
    return nullptr;
  }
}

}  // namespace

// The first number counts 1-ms polls, the second is in ms. With 100 ms off for each empty read, a
// direct link is lost after 100 of them in a row (10000 / 100), a peer's after 300 and a relayed
// one after 600.
KindTimes kind_times(int32_t kind) {
  switch (kind) {
    case kKindPeer:
      return {5000, 30000};
    case kKindRelayed:
      return {8000, 60000};
    default:
      return {3000, 10000};
  }
}

DvrRecord::~DvrRecord() {
  // Does nothing when the record was already closed; it matters for a record dropped while it was
  // still being built.
  freeNetDevice(this);
  // A plain memset just before the memory is released could be optimised away; explicit_bzero is
  // not.
  explicit_bzero(password.data(), password.size());
}

std::string DvrRecord::name_text() const {
  std::lock_guard<std::mutex> guard(lock);
  // A name that fills all 16 bytes has no terminator, so the length is bounded by the array.
  return std::string(name.data(), strnlen(name.data(), name.size()));
}

// ---- The records' share of the device layer ------------------------------------

int dvr_records_open() {
  std::lock_guard<std::mutex> guard(g_records_lock);
  if (g_records) return 0;
  std::unique_ptr<DvrRecordsState> state;
  try {
    // Everything is built in a local state and published only when complete; an early return drops
    // the parts made so far.
    state = std::make_unique<DvrRecordsState>();
    // Room for the full table up front: the push_back in add_online_dvr then never allocates while
    // the lock is held.
    state->table.reserve(kOnlineTableSize);
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    set_last_error(NET_DVR_ERR_GENERAL);
    return -1;
  }
  state->pool = PacketPool::create();
  if (!state->pool) {
    set_last_error(NET_DVR_ERR_GENERAL);
    return -1;
  }
  state->events = EventBox::create();
  if (!state->events) {
    set_last_error(NET_DVR_ERR_GENERAL);
    return -1;
  }
  g_records = std::move(state);
  return 0;
}

std::unique_ptr<DvrRecordsState> dvr_records_close() {
  std::lock_guard<std::mutex> guard(g_records_lock);
  // The move leaves g_records null, which is the closed state. The caller drops the table outside
  // the lock, as a record's destructor may have to stop threads.
  return std::move(g_records);
}

void dvr_free_network_records() {
  // Walks a snapshot because freeNetDevice removes handles from the same registry. Called after
  // dvr_records_close, it meets every registered network record, since none can be added any more.
  for (auto& [handle, record] : logins().snapshot()) {
    if (record->mode == kModeNetwork) freeNetDevice(record.get());
  }
}

std::shared_ptr<PacketPool> packet_pool() {
  std::lock_guard<std::mutex> guard(g_records_lock);
  return g_records ? g_records->pool : nullptr;
}

std::shared_ptr<EventBox> dvr_global_events() {
  std::lock_guard<std::mutex> guard(g_records_lock);
  return g_records ? g_records->events : nullptr;
}

// ---- Records ----------------------------------------------------------------------

std::shared_ptr<DvrRecord> openNetDevice(const DvrOpenArgs& args) {
  auto pool = packet_pool();
  auto r = pool && args.kind >= kKindDirect && args.kind <= kKindRelayed ? new_record() : nullptr;
  if (!r) {
    PLAT_INTERNAL_ERROR();
    set_last_error(NET_DVR_ERR_GENERAL);
    // A given session belongs to this call from the start, so it is closed even when no record was
    // made to hold it.
    if (args.session != kNoSession) session_close(args.session);
    return nullptr;
  }
  r->mode = kModeNetwork;
  r->accepted = args.accepted;
  r->ip = args.ip;
  r->port = args.port;
  r->kind = args.kind;
  r->dvr_session_on_server = args.dvr_session_on_server;
  r->own_server_session = args.own_server_session;
  const KindTimes times = kind_times(args.kind);
  r->answer_timeout = times.answer_timeout;
  r->liveness_start = times.liveness_start;
  r->relayed = args.kind == kKindRelayed;
  // A relayed record keeps kNoSession, and the later session steps skip it for that reason.
  if (!r->relayed) {
    r->session = args.session != kNoSession ? args.session : session_connect(NetAddress{args.ip, args.port});
    if (r->session == kNoSession) {
      // Nothing answered in time.
      set_last_error(NET_DVR_ERR_TIMEOUT);
      return nullptr;
    }
  }
  r->pool = pool;
  r->answers = PacketQueue::create(pool);
  r->relayed_packets = PacketQueue::create(pool);
  r->status_box = EventBox::create();
  r->keepalive_box = EventBox::create();
  if (!r->answers || !r->relayed_packets || !r->status_box || !r->keepalive_box) {
    set_last_error(NET_DVR_ERR_GENERAL);
    freeNetDevice(r.get());
    return nullptr;
  }
  // The threads run before the handle exists: until the store below, they read it as 0.
  if (!dvr_start_threads(*r)) {
    set_last_error(NET_DVR_ERR_THREAD_START);
    freeNetDevice(r.get());
    return nullptr;
  }
  // Stream packets go from the transport's receive thread straight to
  // their live view; freeNetDevice takes the taker away before the record
  // can go.
  if (r->session != kNoSession) session_setDataTaker(r->session, SessionDataTaker{&dvr_take_stream_datagram, r.get()});
  int32_t handle = 0;
  {
    // Check and registration are one step under the lock. If the layer closes first, handle stays
    // 0 and the record is ended here; if it closes later, dvr_free_network_records finds the
    // record in the registry.
    std::lock_guard<std::mutex> guard(g_records_lock);
    if (g_records) handle = logins().add(r);
  }
  if (handle == 0) {
    PLAT_INTERNAL_ERROR();  // the layer stopped meanwhile, or no handle is left
    set_last_error(NET_DVR_ERR_GENERAL);
    freeNetDevice(r.get());
    return nullptr;
  }
  r->handle.store(handle);
  return r;
}

void freeNetDevice(DvrRecord* record) {
  // The first caller does the work. A later one returns at once, possibly while the first is still
  // stopping threads.
  if (record == nullptr || record->closed.exchange(true)) return;
  // Drops the registry's reference, so the caller must hold its own for the rest of this function.
  if (const int32_t handle = record->handle.load()) logins().remove(handle);
  if (record->session != kNoSession) session_setDataTaker(record->session, SessionDataTaker{});
  // Wake whoever waits on the record first, then stop its threads.
  if (record->answers) record->answers->close();
  if (record->relayed_packets) record->relayed_packets->close();
  thread_stop(record->keepalive_thread);
  thread_stop(record->exception_thread);
  thread_stop(record->recv_thread);
  // The share thread holds nothing of the record: when a share call keeps
  // it, it ends by itself after the grace time (DvrShare.h).
  std::unique_ptr<Thread> share;
  {
    // Only the move needs the lock; the wait below can last the grace time and must not block
    // other users of the record's fields.
    std::lock_guard<std::mutex> guard(record->lock);
    share = std::move(record->share_thread);
  }
  thread_stop_or_leave(share);
  // Comes last, once the threads that use the session have been stopped.
  if (record->session != kNoSession) session_close(record->session);
}

std::shared_ptr<DvrRecord> add_online_dvr(const DvrOpenArgs& args) {
  auto r = openNetDevice(args);
  if (!r) return nullptr;
  std::lock_guard<std::mutex> guard(g_records_lock);
  // The lock was free since openNetDevice returned, so the layer may have closed or the record
  // been ended meanwhile; neither is listed.
  if (g_records && !r->closed.load()) {
    if (g_records->table.size() < kOnlineTableSize) {
      g_records->table.push_back(r);
    } else {
      PLAT_INTERNAL_ERROR();  // works, but is not listed
    }
  }
  return r;
}

void delete_online_dvr(const std::shared_ptr<DvrRecord>& record) {
  if (!record) return;
  {
    std::lock_guard<std::mutex> guard(g_records_lock);
    if (g_records) std::erase(g_records->table, record);
  }
  // Outside the lock, because it waits for threads. The caller's pointer keeps the record alive
  // after the erase.
  freeNetDevice(record.get());
}

std::shared_ptr<DvrRecord> find_dvr_by_id(const uint8_t* device_id) {
  if (device_id == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(g_records_lock);
  if (!g_records) return nullptr;
  if (is_zero_id(device_id)) return nullptr;
  for (const auto& r : g_records->table) {
    // The receive thread writes the id under this lock. The order is the table's lock first, then
    // the record's.
    std::lock_guard<std::mutex> fields(r->lock);
    if (std::memcmp(r->device_id.data(), device_id, r->device_id.size()) == 0) return r;
  }
  return nullptr;
}

std::shared_ptr<DvrRecord> find_dvr_by_session(SessionHandle session) {
  // Relayed records hold kNoSession too; without this check the first of them would match.
  if (session == kNoSession) return nullptr;
  std::lock_guard<std::mutex> guard(g_records_lock);
  if (!g_records) return nullptr;
  for (const auto& r : g_records->table) {
    if (r->session == session) return r;
  }
  return nullptr;
}

// With two relayed records on own session 7 and recorder sessions 20 and 21, (7, 21) finds the
// second, while (7, 99) falls back to the first.
std::shared_ptr<DvrRecord> find_dvr_by_server_session(uint32_t destination, uint32_t source) {
  std::lock_guard<std::mutex> guard(g_records_lock);
  if (!g_records) return nullptr;
  std::shared_ptr<DvrRecord> first;
  for (const auto& r : g_records->table) {
    if (!r->relayed || r->own_server_session != destination) continue;
    if (r->dvr_session_on_server == source) return r;
    if (!first) first = r;
  }
  return first;
}

std::vector<std::shared_ptr<DvrRecord>> online_dvrs() {
  std::lock_guard<std::mutex> guard(g_records_lock);
  // A copy, so that callers can walk it without the lock; a record in it may be closed by the time
  // they reach it.
  return g_records ? g_records->table : std::vector<std::shared_ptr<DvrRecord>>{};
}

std::shared_ptr<DvrRecord> dvr_lookup(int32_t handle) { return logins().lookup(handle); }

std::shared_ptr<DvrRecord> dvr_get(int32_t handle) {
  auto r = logins().lookup(handle);
  if (!r) set_last_error(NET_DVR_ERR_INVALID_LOGIN);
  return r;
}

std::shared_ptr<DvrRecord> dvr_take(int32_t handle) { return logins().remove(handle); }

size_t dvr_handle_count() { return logins().size(); }

}  // namespace sol

using namespace sol;

extern "C" {

int32_t NET_DVR_Login_Path(const char* path) {
  // A longer path is refused: cut, it would name another folder.
  if (path == nullptr || strnlen(path, kRootPathMax + 1) > kRootPathMax) {
    set_last_error(NET_DVR_ERR_GENERAL);
    return 0;
  }
  auto r = new_record();
  if (!r) return 0;
  r->mode = kModeFolder;
  r->root_path.assign(path);
  const int32_t handle = logins().add(r);
  if (handle == 0) {
    PLAT_INTERNAL_ERROR();
    set_last_error(NET_DVR_ERR_GENERAL);
    return 0;
  }
  r->handle.store(handle);
  return handle;
}

}  // extern "C"
