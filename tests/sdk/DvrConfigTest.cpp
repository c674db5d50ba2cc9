// Configuration records and device control against the simulated recorder:
// the requests byte by byte, records of every kind read and written through
// the recorder's configuration store, every control command with its
// effect, refusals, silence (time-outs), and a recorder that reboots, shuts
// down or restarts while a command waits for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <string>
#include <vector>

#include "sdk/DvrFixture.h"
#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrConfig.h"
#include "sdk/frame/SdkState.h"
#include "sdk/util/LittleEndian.h"
#include "sdk/util/TimeScale.h"
#include "support/MemoryVideoTarget.h"
#include "support/TempFolders.h"
#include "testbed/ConfigStore.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using soltest::CommandReply;
using soltest::ReplyMode;

constexpr CommandReply kRefuse{ReplyMode::kRefuse, {}};
constexpr CommandReply kSilent{ReplyMode::kSilent, {}};

Bytes bytes_of(const sol::ControlRequest& r) { return Bytes(r.bytes.begin(), r.bytes.begin() + long(r.size)); }

// A record of `size` bytes that no default has.
Bytes pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + 7 * i);
  return b;
}

class Config : public DvrFixture {
 protected:
  void SetUp() override {
    DvrFixture::SetUp();
    handle = login();
    ASSERT_GT(handle, 0);
  }

  // The last packet of a type the recorder received.
  Bytes last(uint16_t type) {
    const auto packets = recorder->received();
    for (auto it = packets.rbegin(); it != packets.rend(); ++it) {
      if (it->type == type) return it->bytes;
    }
    return {};
  }

  std::optional<Bytes> read(uint16_t code, uint8_t channel = 0, int32_t capacity = 2048) {
    Bytes buffer(2048, 0xEE);
    int32_t returned = -1;
    if (NET_DVR_GetDVRConfig(handle, code, channel, buffer.data(), capacity, &returned) != 1) return std::nullopt;
    buffer.resize(static_cast<size_t>(returned));
    return buffer;
  }

  int32_t write(uint16_t code, uint8_t channel, const Bytes& record) {
    return NET_DVR_SetDVRConfig(handle, code, channel, record.data(), int32_t(record.size()));
  }

  int32_t handle = 0;
};

// ---- Requests, byte by byte ---------------------------------------------------------------

TEST(ConfigRequests, EveryRequestIsByteExact) {
  const sol::ConfigGetRequest get = sol::build_config_get(0x8008, 3);
  EXPECT_EQ(Bytes(get.begin(), get.end()), (Bytes{'u', 'b', 8, 0, 3, 0, 0x08, 0x80, 3}));
  uint8_t set[32];
  const uint8_t data[] = {1, 2, 3, 4};
  ASSERT_EQ(sol::build_config_set(0x8019, 0, data, sizeof data, set), 13u);
  EXPECT_EQ(Bytes(set, set + 13), (Bytes{'u', 'b', 9, 0, 7, 0, 0x19, 0x80, 0, 1, 2, 3, 4}));

  struct Case {
    const char* name;
    sol::ControlRequest request;
    Bytes bytes;
    size_t answer_min, status_at;
  };
  const Case cases[] = {
      {"start recording", sol::control_start_record(2, 9), {'u', 'b', 7, 0, 4, 0, 1, 0, 2, 9}, 11, 10},
      {"stop recording", sol::control_stop_record(2), {'u', 'b', 7, 0, 3, 0, 2, 0, 2}, 10, 9},
      {"PTZ preset", sol::control_ptz_preset(8, 1, 5), {'u', 'b', 7, 0, 5, 0, 3, 0, 8, 0, 1, 0, 5}, 14, 13},
      {"PTZ command", sol::control_ptz_command(21, 1, 3), {'u', 'b', 7, 0, 5, 0, 3, 0, 21, 1, 3, 0}, 14, 13},
      {"get effect", sol::control_get_video_effect(1), {'u', 'b', 7, 0, 1, 0, 4, 0, 1}, 14, 13},
      {"set effect", sol::control_set_video_effect(1, {10, 20, 30, 40}), {'u', 'b', 7, 0, 7, 0, 5, 0, 1, 10, 20, 30, 40},
       14, 13},
      {"reboot", sol::control_plain(6), {'u', 'b', 7, 0, 2, 0, 6, 0}, 9, 8},
      {"shut down", sol::control_plain(7), {'u', 'b', 7, 0, 2, 0, 7, 0}, 9, 8},
      {"restore defaults", sol::control_plain(8), {'u', 'b', 7, 0, 2, 0, 8, 0}, 9, 8},
      {"restart application", sol::control_plain(9), {'u', 'b', 7, 0, 2, 0, 9, 0}, 9, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bytes_of(c.request), c.bytes);
    EXPECT_EQ(c.request.answer_min, c.answer_min);
    EXPECT_EQ(c.request.status_at, c.status_at);
  }

  // Answers: length, type, sub-code and field echoes, status.
  const sol::ControlRequest preset = sol::control_ptz_preset(8, 1, 5);
  Bytes answer = {'u', 'b', 7, 0x80, 8, 0, 3, 0, 8, 0, 1, 0, 5, 0};
  EXPECT_TRUE(sol::control_accepted(preset, answer.data(), int(answer.size())));
  EXPECT_FALSE(sol::control_accepted(preset, answer.data(), 13)) << "too short";
  Bytes other = answer;
  other[10] = 2;
  EXPECT_FALSE(sol::control_accepted(preset, other.data(), int(other.size()))) << "another channel";
  other = answer;
  other[6] = 4;
  EXPECT_FALSE(sol::control_accepted(preset, other.data(), int(other.size()))) << "another sub-code";
  other = answer;
  other[13] = 1;
  EXPECT_FALSE(sol::control_accepted(preset, other.data(), int(other.size()))) << "refused";

  // Configuration answers: a get's record runs from byte 10 for length
  // field - 4 bytes; both answers echo the code and carry the status at 9.
  struct AnswerCase {
    const char* name;
    Bytes answer;
    int record;  // config_get_answer_data
  };
  const AnswerCase gets[] = {
      {"a record of 3", {'u', 'b', 8, 0x80, 7, 0, 0x02, 0x80, 0, 0, 0xA1, 0xA2, 0xA3}, 3},
      {"bytes beyond the length field", {'u', 'b', 8, 0x80, 5, 0, 0x02, 0x80, 0, 0, 0xA1, 0xA2, 0xA3}, 1},
      {"shorter than its length field", {'u', 'b', 8, 0x80, 8, 0, 0x02, 0x80, 0, 0, 0xA1, 0xA2, 0xA3}, -1},
      {"no record", {'u', 'b', 8, 0x80, 4, 0, 0x02, 0x80, 0, 0, 0}, -1},
      {"another code", {'u', 'b', 8, 0x80, 7, 0, 0x04, 0x80, 0, 0, 0xA1, 0xA2, 0xA3}, -1},
      {"refused", {'u', 'b', 8, 0x80, 7, 0, 0x02, 0x80, 0, 1, 0xA1, 0xA2, 0xA3}, -1},
      {"a set's answer", {'u', 'b', 9, 0x80, 7, 0, 0x02, 0x80, 0, 0, 0xA1, 0xA2, 0xA3}, -1},
      {"10 bytes", {'u', 'b', 8, 0x80, 4, 0, 0x02, 0x80, 0, 0}, -1},
  };
  for (const AnswerCase& c : gets) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sol::config_get_answer_data(c.answer.data(), int(c.answer.size()), 0x8002), c.record);
  }
  const Bytes acknowledged = {'u', 'b', 9, 0x80, 4, 0, 0x03, 0x80, 0, 0};
  EXPECT_TRUE(sol::config_set_acknowledged(acknowledged.data(), 10, 0x8003));
  EXPECT_FALSE(sol::config_set_acknowledged(acknowledged.data(), 9, 0x8003)) << "too short";
  EXPECT_FALSE(sol::config_set_acknowledged(acknowledged.data(), 10, 0x8005)) << "another code";
  Bytes refused = acknowledged;
  refused[9] = 1;
  EXPECT_FALSE(sol::config_set_acknowledged(refused.data(), 10, 0x8003)) << "refused";

  // Add log: the text in 6-261 (cut to 256), the kind in 262-277 without a
  // terminator when it fills the field.
  const sol::AddLogRequest log = sol::build_add_log("0123456789ABCDEFGH", std::string(300, 't').c_str());
  EXPECT_EQ(Bytes(log.begin(), log.begin() + 6), (Bytes{'u', 'b', 0x15, 0, 0, 1}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(log.data() + 6), 256), std::string(256, 't'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(log.data() + 262), 16), "0123456789ABCDEF");
}

// ---- The simulated recorder's store ------------------------------------------------------

TEST(ConfigStore, RecordsKeepTheirSizesAndTheTextFormTakesAllOrNothing) {
  soltest::ConfigDefaults d;
  d.channels = 2;
  d.name = "BUS-17";
  d.address = "10.1.2.3";
  soltest::ConfigStore store(d);
  const size_t sizes[] = {149, 73, 24, 68, 80, 20, 116, 240, 80, 28};
  ASSERT_EQ(soltest::config_record_kinds().size(), std::size(sizes));
  for (size_t i = 0; i < std::size(sizes); ++i) {
    const soltest::ConfigRecordKind& k = soltest::config_record_kinds()[i];
    EXPECT_EQ(store.get(k.set_code)->size(), sizes[i]) << k.name;
    EXPECT_EQ(store.get(k.set_code, 1).has_value(), k.per_channel) << k.name;
  }
  EXPECT_FALSE(store.get(0x800E));
  EXPECT_EQ((*store.get(soltest::kCfgGetDeviceInfo))[1], 2) << "the channel count";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(store.get(soltest::kCfgGetSystem)->data())), "BUS-17");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(store.get(soltest::kCfgGetNetwork)->data() + 32)), "10.1.2.1");
  EXPECT_FALSE(store.set(soltest::kCfgSetSystem, 0, Bytes(72, 0))) << "a size of its own";
  EXPECT_FALSE(store.set(soltest::kCfgSetChannel, 2, Bytes(80, 0))) << "a channel it does not have";

  soltest::ConfigStore changed(d);
  ASSERT_TRUE(changed.set(soltest::kCfgSetChannel, 1, pattern(80, 9)));
  ASSERT_TRUE(changed.set(soltest::kCfgSetPassword, 0, pattern(80, 3)));
  const std::string text = changed.to_xml();
  EXPECT_NE(text.find("<record code=\"0x8015\" channel=\"0\">"), std::string::npos) << "written only: its set code";
  ASSERT_TRUE(store.from_xml(text));
  EXPECT_EQ(store, changed);
  // A line it cannot take spoils the whole text.
  soltest::ConfigStore fresh(d);
  std::string bad = text;
  bad.insert(bad.find("</qo_config>"), "<record code=\"0x8002\" channel=\"0\">00</record>\r\n");
  EXPECT_FALSE(fresh.from_xml(bad));
  EXPECT_EQ(fresh, soltest::ConfigStore(d));
  EXPECT_FALSE(fresh.from_xml("not a configuration"));
}

// ---- Configuration records ---------------------------------------------------------------

// Every record kind through the library: a read gives the store's bytes, a
// write replaces them, and a later read gives what was written.
TEST_F(Config, RecordsOfEveryKindAreReadAndWritten) {
  uint8_t seed = 1;
  for (const soltest::ConfigRecordKind& kind : soltest::config_record_kinds()) {
    SCOPED_TRACE(kind.name);
    const uint8_t channel = kind.per_channel ? 2 : 0;
    if (kind.get_code != 0) {
      const auto before = read(kind.get_code, channel);
      ASSERT_TRUE(before);
      EXPECT_EQ(*before, recorder->config_record(kind.get_code, channel));
      EXPECT_EQ(before->size(), kind.size);
      const Bytes request = last(soltest::kSimGetConfig);
      EXPECT_EQ(request, (Bytes{'u', 'b', 8, 0, 3, 0, uint8_t(kind.get_code), uint8_t(kind.get_code >> 8), channel}));
    }
    const Bytes changed = pattern(kind.size, seed++);
    ASSERT_EQ(write(kind.set_code, channel, changed), 1);
    const Bytes request = last(soltest::kSimSetConfig);
    ASSERT_EQ(request.size(), kind.size + 9);
    EXPECT_EQ(sol::get_u16(&request[4]), kind.size + 3);
    EXPECT_EQ(sol::get_u16(&request[6]), kind.set_code);
    EXPECT_EQ(request[8], channel);
    EXPECT_EQ(Bytes(request.begin() + 9, request.end()), changed);
    EXPECT_EQ(recorder->config_record(kind.set_code, channel), changed);
    if (kind.get_code != 0) {
      EXPECT_EQ(read(kind.get_code, channel), changed);
    }
    if (kind.per_channel) {
      EXPECT_NE(recorder->config_record(kind.set_code, 1), changed) << "only its channel";
    }
  }
  EXPECT_EQ(recorder->count(soltest::kSimSetConfig), soltest::config_record_kinds().size()) << "one try each";

  // Restoring the default configuration (not exported) brings the defaults back.
  EXPECT_EQ(sol::dvr_restore_config(handle), 1);
  EXPECT_EQ(recorder->config(), soltest::ConfigStore(recorder->config().defaults()));
}

TEST_F(Config, ReadsThatDoNotFitOrAreRefusedCopyNothing) {
  const size_t size = recorder->config_record(soltest::kCfgGetSystem)->size();
  Bytes buffer(256, 0xEE);
  int32_t returned = -7;
  sol::set_last_error(kUntouched);
  EXPECT_EQ(NET_DVR_GetDVRConfig(handle, soltest::kCfgGetSystem, 0, buffer.data(), int32_t(size) - 1, &returned), 0);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xEE; }));
  EXPECT_EQ(returned, -7);
  EXPECT_EQ(NET_DVR_GetDVRConfig(handle, soltest::kCfgGetSystem, 0, buffer.data(), int32_t(size), &returned), 1);
  EXPECT_EQ(returned, int32_t(size));

  // The recorder refuses codes that name no record it reads, channels it
  // does not have and writes of the wrong size; the last error stays.
  EXPECT_FALSE(read(0x800E));
  EXPECT_FALSE(read(soltest::kCfgSetSystem)) << "a set code";
  EXPECT_FALSE(read(soltest::kCfgSetPassword)) << "written only";
  EXPECT_FALSE(read(soltest::kCfgGetChannel, 8)) << "channel 9 of 8";
  EXPECT_FALSE(read(soltest::kCfgGetSystem, 1)) << "not a per-channel record";
  EXPECT_EQ(NET_DVR_GetLastError(), kUntouched);
  const size_t sets = recorder->count(soltest::kSimSetConfig);
  EXPECT_EQ(write(soltest::kCfgSetSystem, 0, Bytes(size - 1, 1)), 0);
  EXPECT_EQ(recorder->count(soltest::kSimSetConfig), sets + 3) << "a refused write is tried three times";
  EXPECT_EQ(NET_DVR_GetLastError(), kUntouched);

  // What never goes out: a record too long for a packet, a code or channel
  // the request cannot carry, no buffer.
  EXPECT_EQ(write(soltest::kCfgSetSystem, 0, Bytes(sol::kConfigDataMax + 1, 1)), 0);
  EXPECT_EQ(NET_DVR_SetDVRConfig(handle, 0x18003, 0, buffer.data(), 73), 0);
  EXPECT_EQ(NET_DVR_SetDVRConfig(handle, soltest::kCfgSetChannel, 256, buffer.data(), 80), 0);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_CHANNEL);
  EXPECT_EQ(NET_DVR_GetDVRConfig(handle, soltest::kCfgGetSystem, 0, nullptr, 100, &returned), 0);
  EXPECT_EQ(recorder->count(soltest::kSimSetConfig), sets + 3);

  // Answers too short to hold the record, or of another code.
  soltest::RecorderSwitches cut;
  cut.answer_size = 10;
  recorder->set_switches(cut);
  EXPECT_FALSE(read(soltest::kCfgGetSystem));
  recorder->set_switches({});
  NET_DVR_Logout(handle);
  EXPECT_FALSE(read(soltest::kCfgGetSystem));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN);
  EXPECT_EQ(write(soltest::kCfgSetSystem, 0, Bytes(size, 1)), 0);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN);
}

TEST_F(Config, SilenceTimesOutAndAWriteIsTriedThreeTimes) {
  // The time-outs shrink only while nothing answers: an answer is waited
  // for its whole time, however busy the machine.
  recorder->set_reply(soltest::kSimSetConfig, kSilent);
  const Bytes record = pattern(73, 5);
  {
    sol::ScopedTimeScale fast(0.01);
    EXPECT_EQ(write(soltest::kCfgSetSystem, 0, record), 0);
  }
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
  EXPECT_TRUE(recorder->wait_for(soltest::kSimSetConfig, 3, 10s)) << "the last try may still be on its way";
  EXPECT_EQ(recorder->count(soltest::kSimSetConfig), 3u);
  EXPECT_NE(recorder->config_record(soltest::kCfgGetSystem), record);

  // Silent for one code only: the others are answered.
  recorder->clear_replies();
  recorder->set_reply(soltest::kSimGetConfig, kSilent, soltest::kCfgGetAlarm);
  {
    sol::ScopedTimeScale fast(0.01);
    EXPECT_FALSE(read(soltest::kCfgGetAlarm));
  }
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
  EXPECT_TRUE(read(soltest::kCfgGetVehicle));

  // A write whose first answer is refused is acknowledged at the second try
  // once the recorder takes it.
  recorder->set_reply(soltest::kSimSetConfig, kRefuse);
  EXPECT_EQ(write(soltest::kCfgSetSystem, 0, record), 0);
  recorder->clear_replies();
  EXPECT_EQ(write(soltest::kCfgSetSystem, 0, record), 1);
  EXPECT_EQ(recorder->config_record(soltest::kCfgGetSystem), record);
}

// The vehicle moves: the G-sensor record's current readings change over
// time, read through the library, while its thresholds stay; a write of the
// record replaces the readings until the next step.
TEST_F(Config, TheGSensorReadingsMoveWhileTheThresholdsStay) {
  EXPECT_EQ(soltest::ConfigStore::gsensor_motion(0), (std::array<int32_t, 3>{0, 0, 1024}));
  for (uint64_t step = 0; step < 200; ++step) {
    EXPECT_GE(std::abs(soltest::ConfigStore::gsensor_motion(step + 1)[0] - soltest::ConfigStore::gsensor_motion(step)[0]),
              52)
        << "more than 0.05 g at step " << step;
  }
  const auto i32_at = [](const Bytes& b, size_t at) { return static_cast<int32_t>(sol::get_u32(&b[at])); };
  const Bytes first = *read(soltest::kCfgGetGSensor);
  EXPECT_EQ((std::array<int32_t, 3>{i32_at(first, 0), i32_at(first, 4), i32_at(first, 8)}),
            soltest::ConfigStore::gsensor_motion(0))
      << "the default readings";
  recorder->set_gsensor_period(5ms);
  std::vector<int32_t> xs;
  ASSERT_TRUE(eventually([&] {
    const Bytes now = *read(soltest::kCfgGetGSensor);
    EXPECT_EQ(Bytes(now.begin() + 12, now.end()), Bytes(first.begin() + 12, first.end())) << "thresholds kept";
    if (xs.empty() || xs.back() != i32_at(now, 0)) xs.push_back(i32_at(now, 0));
    return xs.size() >= 3;
  }));
  // A write replaces every byte; the readings then move on from it.
  recorder->set_gsensor_period(0ms);
  Bytes written = pattern(28, 3);
  ASSERT_EQ(write(soltest::kCfgSetGSensor, 0, written), 1);
  EXPECT_EQ(read(soltest::kCfgGetGSensor), written);
  recorder->set_gsensor_period(5ms);
  ASSERT_TRUE(eventually([&] { return i32_at(*read(soltest::kCfgGetGSensor), 0) != i32_at(written, 0); }));
  const Bytes moved = *read(soltest::kCfgGetGSensor);
  EXPECT_EQ(Bytes(moved.begin() + 12, moved.end()), Bytes(written.begin() + 12, written.end()));
}

// ---- Device control -------------------------------------------------------------------------

TEST_F(Config, RecordingStartsAndStopsOnAChannel) {
  EXPECT_EQ(NET_DVR_StartDVRRecord(handle, 3, 0x41), 1);
  EXPECT_EQ(last(soltest::kSimDeviceControl), (Bytes{'u', 'b', 7, 0, 4, 0, 1, 0, 2, 0x41}));
  EXPECT_EQ(recorder->recording(2), (soltest::RecordingState{true, 0x41}));
  EXPECT_EQ(NET_DVR_StopDVRRecord(handle, 3), 1);
  EXPECT_EQ(last(soltest::kSimDeviceControl), (Bytes{'u', 'b', 7, 0, 3, 0, 2, 0, 2}));
  EXPECT_FALSE(recorder->recording(2).recording);

  // Channels outside 1 to the channel count (8) send nothing.
  const size_t sent = recorder->count(soltest::kSimDeviceControl);
  for (int32_t channel : {0, 9, -1}) {
    EXPECT_EQ(NET_DVR_StartDVRRecord(handle, channel, 1), 0) << channel;
    EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_CHANNEL);
    EXPECT_EQ(NET_DVR_StopDVRRecord(handle, channel), 0) << channel;
  }
  EXPECT_EQ(recorder->count(soltest::kSimDeviceControl), sent);
  EXPECT_EQ(NET_DVR_StartDVRRecord(0x7FFF, 1, 1), 0);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN);
}

TEST_F(Config, PtzByCommandGoesToTheChannelsCamera) {
  EXPECT_EQ(NET_DVR_PTZPreset_Other(handle, 2, 8, 17), 1);
  EXPECT_EQ(last(soltest::kSimDeviceControl), (Bytes{'u', 'b', 7, 0, 5, 0, 3, 0, 8, 0, 1, 0, 17}));
  EXPECT_EQ(NET_DVR_PTZPreset_Other(handle, 9, 8, 17), 0);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_CHANNEL);
  EXPECT_EQ(NET_DVR_PTZCruise_Other(1, 2, 3, 4, 5, 6), 1);

  // On a live view's channel, with the stop flag.
  MemoryVideoTarget target(0x7A01, 64, 48);
  const ClientInfo info{4, 0, 0x7A01};
  const int32_t live = NET_DVR_RealPlay(handle, &info, 0, 0, 0);
  ASSERT_GT(live, 0);
  EXPECT_EQ(NET_DVR_PTZControl(live, 21, 1), 1);
  EXPECT_EQ(last(soltest::kSimDeviceControl), (Bytes{'u', 'b', 7, 0, 5, 0, 3, 0, 21, 1, 3, 0}));
  EXPECT_EQ(recorder->ptz_requests(),
            (std::vector<soltest::PtzRequest>{{8, 0, 1, 17}, {21, 1, 3, 0}}));
  NET_DVR_StopRealPlay(live);
  EXPECT_EQ(NET_DVR_PTZControl(live, 21, 0), 0) << "a closed view";
}

TEST_F(Config, VideoEffectValuesOfALiveViewsChannel) {
  MemoryVideoTarget target(0x7A02, 64, 48);
  const ClientInfo info{2, 0, 0x7A02};
  const int32_t live = NET_DVR_RealPlay(handle, &info, 0, 0, 0);
  ASSERT_GT(live, 0);
  int32_t v[4] = {-1, -1, -1, -1};
  EXPECT_EQ(NET_DVR_ClientGetVideoEffect(live, &v[0], &v[1], &v[2], &v[3]), 1);
  EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{50, 50, 50, 50}));
  EXPECT_EQ(last(soltest::kSimDeviceControl), (Bytes{'u', 'b', 7, 0, 1, 0, 4, 0, 1}));

  EXPECT_EQ(NET_DVR_ClientSetVideoEffect(live, 1, 35, 70, 100), 1);
  EXPECT_EQ(last(soltest::kSimDeviceControl), (Bytes{'u', 'b', 7, 0, 7, 0, 5, 0, 1, 1, 35, 70, 100}));
  EXPECT_EQ(recorder->video_effect(1), (std::array<uint8_t, 4>{1, 35, 70, 100}));
  EXPECT_EQ(NET_DVR_ClientGetVideoEffect(live, &v[0], nullptr, &v[2], &v[3]), 1);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[2], 70);

  // Values outside 1 to 100 send nothing.
  const size_t sent = recorder->count(soltest::kSimDeviceControl);
  EXPECT_EQ(NET_DVR_ClientSetVideoEffect(live, 0, 50, 50, 50), 0);
  EXPECT_EQ(NET_DVR_ClientSetVideoEffect(live, 50, 50, 50, 101), 0);
  EXPECT_EQ(recorder->count(soltest::kSimDeviceControl), sent);
  NET_DVR_StopRealPlay(live);
  EXPECT_EQ(NET_DVR_ClientGetVideoEffect(live, &v[0], &v[1], &v[2], &v[3]), 0);
}

// Every control command is refused or not answered by the recorder as told:
// 0, nothing done, and no answer in time is last error 5.
TEST_F(Config, RefusedAndUnansweredControlCommandsFail) {
  struct Case {
    const char* name;
    uint16_t sub_code;
    std::function<int32_t()> call;
  };
  const std::vector<Case> cases = {
      {"start recording", 1, [&] { return NET_DVR_StartDVRRecord(handle, 1, 1); }},
      {"stop recording", 2, [&] { return NET_DVR_StopDVRRecord(handle, 1); }},
      {"PTZ preset", 3, [&] { return NET_DVR_PTZPreset_Other(handle, 1, 8, 1); }},
      {"reboot", 6, [&] { return NET_DVR_RebootDVR(handle); }},
      {"shut down", 7, [&] { return NET_DVR_ShutDownDVR(handle); }},
      {"restore defaults", 8, [&] { return sol::dvr_restore_config(handle); }},
      {"restart application", 9, [&] { return NET_DVR_RestartApplication(handle); }},
  };
  sol::ScopedTimeScale fast(0.02);
  recorder->set_config_record(soltest::kCfgSetTime, 0, Bytes(24, 9));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // An answer is waited for as long as the library waits, far above
      // what a loaded machine adds; only the silent cases are shortened.
      sol::ScopedTimeScale answered(1.0);
      recorder->set_reply(soltest::kSimDeviceControl, kRefuse, c.sub_code);
      sol::set_last_error(kUntouched);
      EXPECT_EQ(c.call(), 0);
      EXPECT_EQ(NET_DVR_GetLastError(), kUntouched);
    }
    recorder->set_reply(soltest::kSimDeviceControl, kSilent, c.sub_code);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
  }
  EXPECT_FALSE(recorder->recording(0).recording);
  EXPECT_EQ(recorder->restarts(), 0u);
  EXPECT_EQ(recorder->config_record(soltest::kCfgGetTime), Bytes(24, 9));

  // Answers that do not echo the request, or are too short to hold the status.
  recorder->clear_replies();
  soltest::RecorderSwitches cut;
  cut.answer_size = 10;
  recorder->set_switches(cut);
  sol::ScopedTimeScale answered(1.0);
  sol::set_last_error(kUntouched);
  EXPECT_EQ(NET_DVR_StartDVRRecord(handle, 1, 1), 0);
  EXPECT_EQ(NET_DVR_GetLastError(), kUntouched);
}

// ---- System commands and log entries ------------------------------------------------------

TEST_F(Config, SystemCommandsAndLogEntries) {
  const std::string long_text(300, 'c');
  EXPECT_EQ(NET_DVR_SystemCommand(handle, "ls /qodvr"), 1);
  EXPECT_EQ(NET_DVR_SystemCommand(handle, long_text.c_str()), 1);
  EXPECT_EQ(recorder->system_commands(), (std::vector<std::string>{"ls /qodvr", std::string(256, 'c')}));
  EXPECT_EQ(last(soltest::kSimSystemCommand).size(), 262u);
  recorder->set_reply(soltest::kSimSystemCommand, kRefuse);
  EXPECT_EQ(NET_DVR_SystemCommand(handle, "reboot"), 0);

  // A log entry lands in the recorder's log on its disk.
  testsupport::TempFolder disk;
  recorder->set_share_folder(disk.path());
  EXPECT_EQ(NET_DVR_AddLog(handle, "OPERATE", "configuration changed"), 1);
  const Bytes request = last(soltest::kSimAddLog);
  ASSERT_EQ(request.size(), 278u);
  EXPECT_EQ(sol::get_u16(&request[4]), 256u);
  EXPECT_EQ(recorder->log_entries(), (std::vector<soltest::LogEntry>{{"OPERATE", "configuration changed"}}));
  std::ifstream in(disk / "dvr.log", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(log.size(), 33u);
  EXPECT_EQ(log.substr(0, 10), "<OPERATE>@");
  EXPECT_EQ(log.substr(log.size() - 24), " configuration changed\r\n");
  recorder->set_reply(soltest::kSimAddLog, kRefuse);
  EXPECT_EQ(NET_DVR_AddLog(handle, "OPERATE", "again"), 0);
  EXPECT_EQ(recorder->log_entries().size(), 1u);
  NET_DVR_Logout(handle);
  EXPECT_EQ(NET_DVR_SystemCommand(handle, "ls"), 0);
  EXPECT_EQ(NET_DVR_AddLog(handle, "OPERATE", "x"), 0);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN);
}

// ---- Going away ---------------------------------------------------------------------------

std::atomic<int32_t> g_link_lost{0};
void on_event(uint32_t message, int32_t value1, int32_t, void*) {
  if (message == MSG_DVR_LINK_LOST) g_link_lost = value1;
}

// A reboot answers, then the recorder goes away: the login loses its link
// and its commands time out; once the recorder is back a new login works.
// What must be answered is waited for at the real scale (as long as the
// library waits, far above what a loaded machine adds); what goes
// unanswered, and the link's liveness, shrink.
TEST_F(Config, ARebootDropsTheLinkAndTheRecorderComesBack) {
  sol::ScopedTimeScale fast(0.05);  // liveness 500 ms, answers 150 ms
  auto answered = [](const auto& call) {
    sol::ScopedTimeScale real(1.0);
    return call();
  };
  g_link_lost = 0;
  NET_DVR_SetExceptionCallBack_V30(0, 0, on_event, nullptr);
  NET_DVR_SetConnectTime(0, 4);
  const Bytes record = pattern(24, 3);
  ASSERT_EQ(answered([&] { return write(soltest::kCfgSetTime, 0, record); }), 1);

  EXPECT_EQ(answered([&] { return NET_DVR_RebootDVR(handle); }), 1);
  ASSERT_TRUE(eventually([&] { return recorder->down(); }));
  EXPECT_FALSE(read(soltest::kCfgGetTime));
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
  EXPECT_TRUE(eventually([&] { return g_link_lost.load() == handle; }));
  ASSERT_TRUE(eventually([&] { return !recorder->down(); }));
  EXPECT_FALSE(read(soltest::kCfgGetTime)) << "the old session is gone";

  int32_t again = answered([&] { return login(); });
  ASSERT_GT(again, 0);
  std::swap(handle, again);
  EXPECT_EQ(answered([&] { return read(soltest::kCfgGetTime); }), record) << "the configuration outlives the reboot";
  NET_DVR_Logout(again);

  // A shutdown keeps it away until it is powered on.
  EXPECT_EQ(answered([&] { return NET_DVR_ShutDownDVR(handle); }), 1);
  ASSERT_TRUE(eventually([&] { return recorder->down(); }));
  EXPECT_EQ(login(), -1);
  recorder->power_on();
  const int32_t third = answered([&] { return login(); });
  EXPECT_GT(third, 0);
  NET_DVR_Logout(third);
  EXPECT_EQ(recorder->restarts(), 2u);
  NET_DVR_SetExceptionCallBack_V30(0, 0, nullptr, nullptr);
}

// A restart while a command waits for its answer: the answer never comes.
// The answer is held until the restart has come, then let go: without the
// restart it would come while the command still waits.
TEST_F(Config, ARestartWhileACommandWaitsLosesItsAnswer) {
  sol::ScopedTimeScale fast(0.5);  // answers in 1.5 s
  recorder->set_reply(soltest::kSimGetConfig, {ReplyMode::kAnswer, 0ms, true});
  std::thread restart([&] {
    recorder->wait_for(soltest::kSimGetConfig, 1, 20s);
    recorder->restart(200ms);
    recorder->let_go_answers();
  });
  EXPECT_FALSE(read(soltest::kCfgGetSystem));
  restart.join();
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
  ASSERT_TRUE(eventually([&] { return !recorder->down(); }));
  recorder->clear_replies();
  sol::ScopedTimeScale answered(1.0);  // a login and a read that must be answered
  int32_t again = login();
  ASSERT_GT(again, 0);
  std::swap(handle, again);
  EXPECT_TRUE(read(soltest::kCfgGetSystem));
  NET_DVR_Logout(again);
}

}  // namespace
