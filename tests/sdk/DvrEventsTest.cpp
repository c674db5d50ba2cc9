// The recorder threads against simulated recorders and viewers: liveness
// and the lost link, statuses and the exception callback, LAN discovery,
// the side that serves viewer peers, and sessions that peers open.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sdk/DvrFixture.h"
#include "sdk/frame/SdkState.h"
#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrPackets.h"
#include "sdk/device/DvrRecord.h"
#include "sdk/netTransfer/Session.h"
#include "sdk/util/LittleEndian.h"
#include "sdk/util/TimeScale.h"
#include "testbed/Patience.h"
#include "testbed/SessionPeer.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Id = std::array<uint8_t, 6>;
using soltest::endpoint;
using soltest::RecorderSim;

const soltest::Endpoint kLibrary = endpoint("127.0.0.1", soltest::kSdkPort);

// ---- What the exception callback received ------------------------------------------

struct Seen {
  uint32_t message = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  bool null_record = true;
  Bytes record;  // the record's bytes, by the message's record size
};

class Callbacks {
 public:
  static Callbacks& get() {
    static Callbacks c;
    return c;
  }

  static void callback(uint32_t message, int32_t value1, int32_t value2, void* data) {
    Seen seen{message, value1, value2, data == nullptr, {}};
    const size_t size = message == MSG_DVR_STATUS ? NET_DVR_STATUS_SIZE
                        : message == MSG_DEVICE_FOUND ? sizeof(DeviceFoundInfo)
                                                      : 0;
    if (data != nullptr) seen.record.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    Callbacks& c = get();
    std::function<void(const Seen&, void*)> hook;
    {
      std::lock_guard<std::mutex> guard(c.lock_);
      hook = c.hook_;
    }
    if (hook) hook(seen, data);
    {
      std::lock_guard<std::mutex> guard(c.lock_);
      c.seen_.push_back(std::move(seen));
    }
    c.changed_.notify_all();
  }

  void reset() {
    std::lock_guard<std::mutex> guard(lock_);
    seen_.clear();
    hook_ = nullptr;
  }
  // Runs on the dispatcher, inside the callback, before the call is noted.
  void set_hook(std::function<void(const Seen&, void*)> hook) {
    std::lock_guard<std::mutex> guard(lock_);
    hook_ = std::move(hook);
  }
  size_t count(uint32_t message) {
    std::lock_guard<std::mutex> guard(lock_);
    return std::count_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.message == message; });
  }
  // The n-th call (1-based) with the message, waiting up to the time-out
  // (time that counts, testbed/Patience.h).
  std::optional<Seen> wait_for(uint32_t message, size_t n, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock<std::mutex> held(lock_);
    std::optional<Seen> found;
    soltest::PatientWait(changed_, held, timeout, [&] {
      size_t k = 0;
      for (const Seen& s : seen_) {
        if (s.message == message && ++k == n) {
          found = s;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Seen> seen_;
  std::function<void(const Seen&, void*)> hook_;
};

DeviceFoundInfo found_of(const Seen& s) {
  DeviceFoundInfo info;
  EXPECT_EQ(s.record.size(), sizeof info);
  std::memcpy(&info, s.record.data(), std::min(sizeof info, s.record.size()));
  return info;
}

Id id_of(const uint8_t* bytes) {
  Id id;
  std::memcpy(id.data(), bytes, id.size());
  return id;
}

struct Events : DvrFixture {
  Callbacks& calls = Callbacks::get();

  void SetUp() override {
    DvrFixture::SetUp();
    calls.reset();
    ASSERT_EQ(NET_DVR_SetExceptionCallBack_V30(0, 0, &Callbacks::callback, nullptr), 1);
  }
  void TearDown() override {
    DvrFixture::TearDown();  // no callback runs after the cleanup
    calls.reset();
  }

  // A second simulated peer; viewers report kind 2 and their own id.
  static std::unique_ptr<RecorderSim> start_peer(const char* address, uint8_t kind, Id id,
                                                 uint16_t broadcast_port = 0) {
    RecorderSim::Options options;
    options.bind = endpoint(address, soltest::kSdkPort);
    options.info.peer_kind = kind;
    options.info.device_id = id;
    options.info.name = kind == 2 ? "VIEWER" : "SECOND";
    options.broadcast_port = broadcast_port;
    return RecorderSim::start(options);
  }

  // The record the library made for a session a peer opened (its handle on
  // the library's side is the session's remote handle).
  static std::shared_ptr<sol::DvrRecord> record_of(const soltest::SessionPeer::Session& s) {
    std::shared_ptr<sol::DvrRecord> r;
    eventually([&] { return (r = sol::find_dvr_by_session(s.remote)) != nullptr; }, 5s);
    return r;
  }

  // A second recorder (127.0.0.3) that answers nothing, with the session it
  // opened to the library and the record the library made for it (null
  // when any step failed).
  struct SilentPeer {
    std::unique_ptr<RecorderSim> sim;
    std::optional<soltest::SessionPeer::Session> session;
    std::shared_ptr<sol::DvrRecord> record;
  };
  static SilentPeer silent_peer() {
    SilentPeer p;
    p.sim = start_peer("127.0.0.3", 1, {7, 7, 7, 1, 2, 3});
    if (!p.sim) return p;
    soltest::RecorderSwitches silent;
    silent.silent = true;
    p.sim->set_switches(silent);
    p.session = p.sim->connect_to(kLibrary, 2s);
    if (p.session) p.record = record_of(*p.session);
    return p;
  }

  // Waits until a login's record knows its recorder's id from a status.
  static bool knows_id(int32_t handle, const Id& id) {
    return eventually([&] {
      auto r = sol::dvr_lookup(handle);
      if (!r) return false;
      std::lock_guard<std::mutex> guard(r->lock);
      return r->device_id == id;
    }, 5s);
  }
};

// ---- Liveness ------------------------------------------------------------------------------

TEST_F(Events, ALostLinkIsReportedOnceAndTheRecordKeepsRunning) {
  // The login runs at full time so that a busy machine cannot time it out.
  const int32_t h = login();
  ASSERT_GT(h, 0);
  // 10 s of silence in about 100 ms; a keepalive every 30 ms once the one
  // due 3 s after the login has gone.
  sol::ScopedTimeScale fast(0.01);
  soltest::RecorderSwitches silent;
  silent.silent = true;
  recorder->set_switches(silent);

  auto lost = calls.wait_for(MSG_DVR_LINK_LOST, 1);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->value1, h);
  EXPECT_EQ(lost->value2, h);
  EXPECT_TRUE(lost->null_record);
  auto r = sol::dvr_lookup(h);
  ASSERT_TRUE(r) << "the caller decides to log out";
  EXPECT_TRUE(r->lost);

  // Three more liveness periods of silence, then the recorder speaks again
  // and falls silent once more: still one report.
  std::this_thread::sleep_for(400ms);
  recorder->set_switches({});
  const size_t statuses = recorder->packets_sent();
  ASSERT_TRUE(eventually([&] { return recorder->packets_sent() > statuses + 2; })) << "keepalives go on";
  recorder->set_switches(silent);
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(calls.count(MSG_DVR_LINK_LOST), 1u);
  EXPECT_EQ(NET_DVR_Logout(h), 1);
}

// ---- Statuses ------------------------------------------------------------------------------

TEST_F(Events, StatusesWithTheirGpsSentenceReachTheCallback) {
  const std::string gprmc = "$GPRMC,092750.000,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
  recorder->set_status({0x00000105, 0x21, gprmc});
  const int32_t h = login();
  ASSERT_GT(h, 0);
  recorder->set_status_period(20ms);

  auto status = calls.wait_for(MSG_DVR_STATUS, 2);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->value1, h);
  EXPECT_EQ(status->value2, h);
  ASSERT_EQ(status->record.size(), 256u);
  const Bytes& s = status->record;
  EXPECT_EQ(sol::get_u32(&s[0]), 0x105u) << "alarm-input bits";
  EXPECT_EQ(s[4], 0x21) << "alarm state";
  EXPECT_EQ(s[5], 1) << "peer kind";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[8])), gprmc);
  EXPECT_EQ(id_of(&s[136]), test_info().device_id);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[142]), 6), "BUS-17");

  // The first status with an id reports the recorder once.
  auto found = calls.wait_for(MSG_DEVICE_FOUND, 1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->value1, 0);
  EXPECT_EQ(found->value2, 0);
  const DeviceFoundInfo info = found_of(*found);
  EXPECT_EQ(id_of(info.deviceId), test_info().device_id);
  EXPECT_EQ(info.ip, soltest::ipv4("127.0.0.2"));
  EXPECT_EQ(info.port, 9999);
  EXPECT_EQ(std::string(info.name, strnlen(info.name, 16)), "BUS-17");
  EXPECT_EQ(info.kind, 1);
  ASSERT_TRUE(calls.wait_for(MSG_DVR_STATUS, 6));
  EXPECT_EQ(calls.count(MSG_DEVICE_FOUND), 1u);
  NET_DVR_Logout(h);
}

TEST_F(Events, TheLengthFieldDecidesWhatAStatusGives) {
  // A peer's session, so that no status arrives but those sent here.
  SilentPeer peer_side = silent_peer();
  ASSERT_TRUE(peer_side.record);
  auto& peer = peer_side.sim;
  auto& session = peer_side.session;
  auto& r = peer_side.record;
  const int32_t h = r->handle;

  auto status_of_length = [&](uint16_t length, uint8_t fill) {
    soltest::RecorderInfo info = peer->info();
    info.name = "PEER-NAME";
    Bytes b = RecorderSim::status_packet(info);
    b.resize(6 + length, fill);
    sol::put_u16(&b[4], length);
    b[6] = fill;
    return b;
  };
  // 141: delivered, but neither id nor kind nor a report.
  ASSERT_TRUE(peer->send_packet(*session, status_of_length(141, 0xA1)));
  auto first = calls.wait_for(MSG_DVR_STATUS, 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->value1, h);
  EXPECT_EQ(first->record[0], 0xA1);
  {
    std::lock_guard<std::mutex> guard(r->lock);
    EXPECT_EQ(r->device_id, Id{});
    EXPECT_EQ(r->peer_kind, 0);
  }
  // 142: id and kind, and the report once; the name needs 158.
  ASSERT_TRUE(peer->send_packet(*session, status_of_length(142, 0xA2)));
  auto found = calls.wait_for(MSG_DEVICE_FOUND, 1);
  ASSERT_TRUE(found);
  EXPECT_EQ(id_of(found_of(*found).deviceId), (Id{7, 7, 7, 1, 2, 3}));
  EXPECT_EQ(found_of(*found).ip, soltest::ipv4("127.0.0.3"));
  EXPECT_EQ(std::string(found_of(*found).name), "") << "no name below 158";
  // A status still waiting for the dispatcher would be replaced by a newer one.
  auto second = calls.wait_for(MSG_DVR_STATUS, 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->record[0], 0xA2);
  // 251: the payload is dropped, the name is still taken.
  ASSERT_TRUE(peer->send_packet(*session, status_of_length(251, 0xA3)));
  ASSERT_TRUE(peer->send_packet(*session, status_of_length(250, 0xA4)));
  auto last = calls.wait_for(MSG_DVR_STATUS, 3);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->record[0], 0xA4) << "the status of 251 never reached the callback";
  EXPECT_EQ(calls.count(MSG_DVR_STATUS), 3u);
  EXPECT_EQ(r->name_text(), "PEER-NAME");
  EXPECT_EQ(calls.count(MSG_DEVICE_FOUND), 1u);
}

TEST_F(Events, ACallbackReadsACopyWhileTheReceiveThreadGoesOn) {
  SilentPeer peer_side = silent_peer();
  ASSERT_TRUE(peer_side.record);
  auto& peer = peer_side.sim;
  auto& session = peer_side.session;
  auto& r = peer_side.record;

  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false;
    bool release = false;
    bool let_go = false;  // the hook's own safety ended the hold, not the test
    bool unchanged = false;
  };
  auto shared = std::make_shared<Shared>();  // the hook may outlive the test's body
  // The callback holds on until the test lets it go; the safety only keeps
  // a dispatcher that never gets there from hanging the run.
  calls.set_hook([shared](const Seen& s, void* data) {
    if (s.message != MSG_DVR_STATUS || s.record[0] != 0x11) return;
    std::unique_lock<std::mutex> held(shared->lock);
    shared->inside = true;
    shared->changed.notify_all();
    shared->let_go = !soltest::PatientWait(shared->changed, held, 120s, [&] { return shared->release; });
    shared->unchanged = std::memcmp(data, s.record.data(), s.record.size()) == 0;
  });
  auto let_go = [shared] {
    {
      std::lock_guard<std::mutex> held(shared->lock);
      shared->release = true;
    }
    shared->changed.notify_all();
  };
  struct LetGoAtEnd {
    std::function<void()> let_go;
    ~LetGoAtEnd() { let_go(); }
  } let_go_at_end{let_go};  // also when an assertion ends the test early
  Bytes first = RecorderSim::status_packet(peer->info());
  first[6] = 0x11;
  ASSERT_TRUE(peer->send_packet(*session, first));
  {
    std::unique_lock<std::mutex> held(shared->lock);
    ASSERT_TRUE(soltest::PatientWait(shared->changed, held, 5s, [&] { return shared->inside; }));
  }
  // While the callback holds on, the next status lands in the record.
  Bytes second = first;
  second[6] = 0x22;
  second[20] = 0x33;
  ASSERT_TRUE(peer->send_packet(*session, second));
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(r->lock);
    return r->status[0] == 0x22;
  }, 5s)) << "the receive thread does not wait for the callback";
  let_go();
  auto next = calls.wait_for(MSG_DVR_STATUS, 2);
  ASSERT_TRUE(next);
  {
    std::lock_guard<std::mutex> held(shared->lock);
    EXPECT_FALSE(shared->let_go) << "the callback was held until the test let it go";
    EXPECT_TRUE(shared->unchanged) << "the record under the callback never changed";
  }
  EXPECT_EQ(next->record[0], 0x22);
}

// ---- Discovery -----------------------------------------------------------------------------

TEST_F(Events, RefreshBroadcastsTheDiscoveryCommandTwice) {
  soltest::SessionPeer::Options options;
  options.bind = endpoint("127.0.0.4", soltest::kSdkPort);
  options.broadcast_port = soltest::kSdkPort;
  auto listener = soltest::SessionPeer::start(options);
  ASSERT_TRUE(listener);
  EXPECT_EQ(NET_DVR_Refresh(), 1) << "also when nobody answers";
  const soltest::Endpoint from = endpoint("127.0.0.1", sol::transport_broadcast_port());
  const soltest::Endpoint to = endpoint("127.255.255.255", soltest::kSdkPort);
  auto first = listener->next(20s);
  auto second = listener->next(20s);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->bytes, (Bytes{'u', 'b', 's', 's', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 6, 0, 3, 0,
                                 'u', 'b', 0x0E, 0, 0, 0}));
  EXPECT_EQ(second->bytes, (Bytes{'u', 'b', 0x0E, 0, 0, 0}));
  for (const auto& d : {*first, *second}) {
    EXPECT_EQ(d.from, from);
    EXPECT_EQ(d.to, to);
  }
  EXPECT_FALSE(listener->next(50ms)) << "nothing else";
}

TEST_F(Events, AnnouncementsBecomeDeviceFoundMessages) {
  auto lan = start_peer("127.0.0.3", 1, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, soltest::kSdkPort);
  ASSERT_TRUE(lan);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(NET_DVR_Refresh(), 1);
  ASSERT_TRUE(lan->wait_for(soltest::kSimDiscovery, 2, 2s));
  auto second = calls.wait_for(MSG_DEVICE_FOUND, 2);
  ASSERT_TRUE(second) << "one message per announcement";
  const DeviceFoundInfo info = found_of(*second);
  EXPECT_EQ(id_of(info.deviceId), (Id{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}));
  EXPECT_EQ(info.ip, soltest::ipv4("127.0.0.3"));
  EXPECT_EQ(info.port, 9999);
  EXPECT_EQ(std::string(info.name), "SECOND");
  EXPECT_EQ(info.kind, 1);

  // Announcements sent by hand, in order: the one of 33 bytes gives nothing.
  struct Case {
    const char* name;
    Id id;
    std::string text;
    size_t size;
    Id reported;
  };
  const Case cases[] = {
      {"33 bytes", {1, 2, 3, 4, 5, 6}, "SHORT", 33, {}},
      {"an id that starts with zero", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, "ZERO", 34, {}},
      {"a zero inside the id ends it", {1, 2, 0, 4, 5, 6}, "SIXTEEN-LETTERS!", 34, {1, 2, 0, 0, 0, 0}},
      {"34 bytes", {9, 8, 7, 6, 5, 4}, "LAST", 34, {9, 8, 7, 6, 5, 4}},
  };
  calls.reset();
  for (const Case& c : cases) {
    soltest::RecorderInfo info;
    info.device_id = c.id;
    info.name = c.text;
    Bytes a = RecorderSim::announcement(info);
    a.resize(c.size);
    ASSERT_TRUE(lan->send_raw(kLibrary, a));
  }
  ASSERT_TRUE(calls.wait_for(MSG_DEVICE_FOUND, 3));
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(calls.count(MSG_DEVICE_FOUND), 3u);
  for (size_t i = 1; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const DeviceFoundInfo got = found_of(*calls.wait_for(MSG_DEVICE_FOUND, i));
    EXPECT_EQ(id_of(got.deviceId), cases[i].reported);
    EXPECT_EQ(std::string(got.name, strnlen(got.name, 16)), cases[i].text);
    EXPECT_EQ(got.kind, 1);
    Bytes bytes(reinterpret_cast<const uint8_t*>(&got), reinterpret_cast<const uint8_t*>(&got) + sizeof got);
    for (size_t at : {6, 7, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23}) EXPECT_EQ(bytes[at], 0) << at;
  }
}

TEST_F(Events, ACallbackMayLogIn) {
  // Shared with the hook, which may outlive the test's body.
  auto handle = std::make_shared<std::atomic<int32_t>>(0);
  calls.set_hook([handle](const Seen& s, void*) {
    if (s.message != MSG_DEVICE_FOUND || handle->load() != 0) return;
    const DeviceFoundInfo info = found_of(s);
    *handle = NET_DVR_Login(soltest::ipv4_text(info.ip).c_str(), info.port, "admin", "12345", nullptr, 0);
  });
  ASSERT_TRUE(recorder->send_raw(kLibrary, RecorderSim::announcement(test_info())));
  ASSERT_TRUE(calls.wait_for(MSG_DEVICE_FOUND, 1));
  EXPECT_GT(handle->load(), 0) << NET_DVR_GetLastError();
  EXPECT_EQ(recorder->logins().size(), 1u);
  NET_DVR_Logout(*handle);
}

// ---- Serving viewers ---------------------------------------------------------------------

struct Viewers : Events {
  const Id kViewerId{0xEE, 1, 2, 3, 4, 5};
  std::unique_ptr<RecorderSim> viewer;
  std::optional<soltest::SessionPeer::Session> session;
  int32_t recorder_handle = 0;

  void SetUp() override {
    Events::SetUp();
    recorder_handle = login();
    ASSERT_GT(recorder_handle, 0);
    ASSERT_TRUE(knows_id(recorder_handle, test_info().device_id));
    viewer = start_peer("127.0.0.3", 2, kViewerId);
    ASSERT_TRUE(viewer);
    viewer->set_status_period(100ms);  // a viewer keeps its session alive
    session = viewer->connect_to(kLibrary, 2s);
    ASSERT_TRUE(session);
  }
  void TearDown() override {
    Events::TearDown();
    viewer.reset();
  }

  // The next packet of a type the viewer received after `after` of them.
  std::optional<soltest::ReceivedPacket> next_of(uint16_t type, size_t after) {
    return viewer->wait_for(type, after + 1, 5s);
  }
};

TEST_F(Viewers, RegistrationsAndOnlineLists) {
  // A keepalive (the online lists) every 750 ms. The viewer's statuses
  // come every 100 ms of real time and the recorder's answer each
  // keepalive: the links' liveness (7.5 s and 2.5 s of empty reads) stays
  // well above what a busy machine may hold a thread up.
  sol::ScopedTimeScale fast(0.25);
  auto r = record_of(*session);
  ASSERT_TRUE(r);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(r->lock);
    return r->peer_kind == 2;
  }, 5s)) << "the viewer's status told its kind";

  const Id unknown{0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
  size_t answers = 0;
  ASSERT_TRUE(viewer->send_packet(*session, RecorderSim::registration({test_info().device_id, unknown, unknown})));
  auto answer = next_of(soltest::kSimAddressAnswer, answers++);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->bytes, (Bytes{'u', 'b', 0x07, 0xF0, 1, 0, 1}));

  auto has_list = [&](const std::vector<std::pair<Id, uint8_t>>& entries) {
    const size_t seen = viewer->count(soltest::kSimOnlineList);
    for (size_t k = seen; k < seen + 3; ++k) {
      auto list = next_of(soltest::kSimOnlineList, k);
      if (!list) return false;
      const Bytes& b = list->bytes;
      if (b.size() != 64 + 8 * entries.size() || sol::get_u16(&b[6]) != entries.size()) continue;
      bool same = sol::get_u16(&b[4]) == 58 + 8 * entries.size();
      for (size_t i = 0; i < entries.size(); ++i) {
        same = same && id_of(&b[64 + 8 * i]) == entries[i].first && b[70 + 8 * i] == entries[i].second &&
               b[71 + 8 * i] == 0;
      }
      if (same) return true;
    }
    return false;
  };
  EXPECT_TRUE(has_list({{test_info().device_id, 1}, {unknown, 0}})) << "a repeated id is registered once";

  // 129 ids: nothing registered, status 1.
  std::vector<Id> ids;
  for (int i = 0; i < 1200; ++i) ids.push_back({0xAB, 0, 0, 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)});
  ASSERT_TRUE(viewer->send_packet(*session, RecorderSim::registration({ids.begin(), ids.begin() + 129})));
  answer = next_of(soltest::kSimAddressAnswer, answers++);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->bytes.at(6), 1);
  // A length field too small for the count: refused as well.
  Bytes cut = RecorderSim::registration({ids.begin(), ids.begin() + 3});
  sol::put_u16(&cut[4], 19);
  ASSERT_TRUE(viewer->send_packet(*session, cut));
  answer = next_of(soltest::kSimAddressAnswer, answers++);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->bytes.at(6), 1);
  {
    std::lock_guard<std::mutex> guard(r->lock);
    EXPECT_EQ(r->registered_ids.size(), 2u);
  }

  // 250 ids go out as lists of 100, 100 and 50 every keepalive.
  for (size_t first = 0; first < 248; first += 124) {
    ASSERT_TRUE(viewer->send_packet(*session, RecorderSim::registration({ids.begin() + first, ids.begin() + first + 124})));
    answer = next_of(soltest::kSimAddressAnswer, answers++);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->bytes.at(6), 1);
  }
  const size_t before = viewer->count(soltest::kSimOnlineList);
  ASSERT_TRUE(viewer->wait_for(soltest::kSimOnlineList, before + 6, 20s));
  std::vector<uint16_t> counts;
  for (const auto& p : viewer->received()) {
    if (p.type == soltest::kSimOnlineList) counts.push_back(sol::get_u16(&p.bytes[6]));
  }
  const std::vector<uint16_t> round = {100, 100, 50};
  EXPECT_NE(std::search(counts.begin(), counts.end(), round.begin(), round.end()), counts.end());

  // The table of registered ids stops at 1024, answering 2.
  uint8_t status = 0;
  for (size_t first = 248; first + 128 <= ids.size() && status != 2; first += 128) {
    ASSERT_TRUE(viewer->send_packet(*session, RecorderSim::registration({ids.begin() + first, ids.begin() + first + 128})));
    answer = next_of(soltest::kSimAddressAnswer, answers++);
    ASSERT_TRUE(answer);
    status = answer->bytes.at(6);
  }
  EXPECT_EQ(status, 2);
  std::lock_guard<std::mutex> guard(r->lock);
  EXPECT_EQ(r->registered_ids.size(), 1024u);
}

TEST_F(Viewers, AddressQueriesAndRelayConnects) {
  auto recorder_record = sol::dvr_lookup(recorder_handle);
  ASSERT_TRUE(recorder_record);
  ASSERT_TRUE(viewer->send_packet(*session, RecorderSim::address_query(test_info().device_id)));
  auto found = next_of(soltest::kSimAddressAnswer, 0);
  ASSERT_TRUE(found);
  Bytes expected(20, 0);
  std::memcpy(expected.data(), "ub\x07\xF0\x0E\x00", 6);
  const uint32_t ip = soltest::ipv4("127.0.0.2");
  std::memcpy(&expected[8], &ip, 4);
  sol::put_u32(&expected[12], 9999);
  sol::put_u32(&expected[16], recorder_record->session);
  EXPECT_EQ(found->bytes, expected);

  for (const Id& nobody : {Id{1, 1, 1, 1, 1, 1}, Id{}}) {
    const size_t answered = viewer->count(soltest::kSimAddressAnswer);
    ASSERT_TRUE(viewer->send_packet(*session, RecorderSim::address_query(nobody)));
    auto missing = next_of(soltest::kSimAddressAnswer, answered);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->bytes, (Bytes{'u', 'b', 0x07, 0xF0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "an id of zeros finds nobody either";
  }

  // A relay connect for an unknown id goes nowhere; for the recorder's id
  // it is forwarded to the recorder.
  ASSERT_TRUE(viewer->send_packet(*session, RecorderSim::relay_connect(0xCAFE0001, {1, 1, 1, 1, 1, 1})));
  ASSERT_TRUE(viewer->send_packet(*session, RecorderSim::relay_connect(0xCAFE0002, test_info().device_id)));
  auto forward = recorder->wait_for(soltest::kSimRelayConnect, 1, 5s);
  ASSERT_TRUE(forward);
  Bytes want = {'u', 'b', 0x04, 0x70, 16, 0};
  const uint32_t viewer_ip = soltest::ipv4("127.0.0.3");
  want.insert(want.end(), reinterpret_cast<const uint8_t*>(&viewer_ip), reinterpret_cast<const uint8_t*>(&viewer_ip) + 4);
  want.insert(want.end(), {0x0F, 0x27, 0x02, 0x00, 0xFE, 0xCA});
  const Id recorder_id = test_info().device_id;
  want.insert(want.end(), recorder_id.begin(), recorder_id.end());
  EXPECT_EQ(forward->bytes, want);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(recorder->count(soltest::kSimRelayConnect), 1u);
}

TEST_F(Viewers, TransparentPacketsReachOnlySessionsThatPeersOpened) {
  auto other = start_peer("127.0.0.4", 2, {0xEE, 9, 9, 9, 9, 9});
  ASSERT_TRUE(other);
  auto other_session = other->connect_to(kLibrary, 2s);
  ASSERT_TRUE(other_session);
  ASSERT_TRUE(record_of(*other_session));
  const auto recorder_session = sol::dvr_lookup(recorder_handle)->session;
  const Bytes inner = soltest::command_packet(0x0007, {1, 2, 3, 4});

  sol::set_last_error(kUntouched);
  // Into the session of the library's own login: never.
  ASSERT_TRUE(viewer->send_packet(*session, RecorderSim::transparent(0x1234, recorder_session, inner)));
  // Malformed: an inner length beyond the datagram (also one that would
  // wrap in 32 bits), another type.
  Bytes too_long = RecorderSim::transparent(0x1234, other_session->remote, inner);
  sol::put_u32(&too_long[14], 0xFFFFFFF0u);
  ASSERT_TRUE(viewer->send_packet(*session, too_long));
  ASSERT_TRUE(eventually([&] { return NET_DVR_GetLastError() == NET_DVR_ERR_BAD_PACKET; }));
  Bytes other_type = RecorderSim::transparent(0x1234, other_session->remote, inner);
  other_type[4] = 0x02;
  ASSERT_TRUE(viewer->send_packet(*session, other_type));
  // Into another peer's session: forwarded whole and unchanged, also with
  // bytes after what the inner length covers.
  const Bytes good = RecorderSim::transparent(0x1234, other_session->remote, inner);
  ASSERT_TRUE(viewer->send_packet(*session, good));
  auto arrived = other->wait_for(soltest::kSimTransparent, 1, 5s);
  ASSERT_TRUE(arrived);
  EXPECT_EQ(arrived->bytes, good);
  Bytes longer = good;
  longer.insert(longer.end(), {0xA1, 0xA2, 0xA3, 0xA4, 0xA5});
  ASSERT_TRUE(viewer->send_packet(*session, longer));
  arrived = other->wait_for(soltest::kSimTransparent, 2, 5s);
  ASSERT_TRUE(arrived);
  EXPECT_EQ(arrived->bytes, longer);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(other->count(soltest::kSimTransparent), 2u);
  EXPECT_EQ(recorder->count(soltest::kSimTransparent), 0u);
}

// ---- Sessions that peers open -----------------------------------------------------------

TEST_F(Events, AFloodOfConnectRequestsDoesNotStopALogin) {
  std::vector<std::unique_ptr<soltest::SessionPeer>> hosts;
  uint32_t next = 0x7000;
  for (int host = 0; host < 14; ++host) {
    soltest::SessionPeer::Options options;
    options.bind = endpoint(("127.0.2." + std::to_string(host + 1)).c_str(), soltest::kSdkPort);
    hosts.push_back(soltest::SessionPeer::start(options));
    ASSERT_TRUE(hosts.back());
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(hosts.back()->send_connect(kLibrary, next++));
    // Paced, so that the kernel never drops a request (nor the answer to
    // the login below) for a full socket buffer: what is tested is what
    // the requests take, not the datagrams lost in a burst.
    std::this_thread::sleep_for(5ms);
  }
  const int32_t h = login();
  ASSERT_GT(h, 0) << NET_DVR_GetLastError();

  std::map<uint32_t, size_t> per_address;
  size_t peers = 0;
  for (const auto& r : sol::online_dvrs()) {
    if (!r->accepted) continue;
    ++per_address[r->ip];
    ++peers;
  }
  EXPECT_LE(peers, sol::kPeerSessionLimit);
  for (const auto& [ip, n] : per_address) EXPECT_LE(n, sol::kPeerSessionsPerAddress) << soltest::ipv4_text(ip);

  // Silent peers' records end with their liveness; the login stays.
  sol::ScopedTimeScale fast(0.01);  // a peer's 30 s of liveness in about 300 ms
  auto login_record = sol::dvr_lookup(h);
  EXPECT_TRUE(eventually([&] {
    return sol::online_dvrs() == std::vector{login_record} && sol::dvr_handle_count() == 1 &&
           sol::session_list() == std::vector<sol::SessionHandle>{login_record->session};
  }, 120s)) << "each record counts 300 reads down, however slowly a busy machine runs them";
  EXPECT_EQ(sol::dvr_lookup(h), login_record);
  NET_DVR_Logout(h);
}

}  // namespace
