// The page pattern's exchanges with the simulated recorder: short answers
// (the returned length is not looked at), and a Set that sends only changed
// records, one always, and stops at the first refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "client/remote/ConfigExchange.h"
#include "sdk/DvrFixture.h"
#include "testbed/ConfigStore.h"

namespace {

class ConfigExchange : public DvrFixture {
 protected:
  void SetUp() override {
    DvrFixture::SetUp();
    handle = login();
    ASSERT_GT(handle, 0);
  }

  // The codes of the records the recorder was sent (a refused write is
  // tried again), in order.
  std::vector<uint16_t> SetCodes() const {
    std::vector<uint16_t> codes;
    for (const auto& p : recorder->received()) {
      if (p.type == soltest::kSimSetConfig && p.bytes.size() >= 8) codes.push_back(uint16_t(p.bytes[6] | p.bytes[7] << 8));
    }
    return codes;
  }

  template <class Record>
  typename Record::Bytes Stored(uint16_t code) const {
    typename Record::Bytes raw{};
    const auto bytes = recorder->config_record(code);
    if (bytes && bytes->size() == raw.size()) std::memcpy(raw.data(), bytes->data(), raw.size());
    return raw;
  }

  int32_t handle = 0;
};

TEST_F(ConfigExchange, AShortAnswerLeavesTheRestOfTheRecordAsItWas) {
  // A cleared record: the rest is zeros.
  ConfigSlot<AlarmCfg> alarm;
  alarm.work.fill(0xEE);
  soltest::RecorderSwitches cut;
  cut.answer_size = 10 + 120;  // the answer's head, then 120 bytes of the record
  recorder->set_switches(cut);
  ASSERT_TRUE(ReadRecord(handle, alarm, 0, ReadInto::kCleared));
  const auto full = Stored<AlarmCfg>(AlarmCfg::kGetCode);
  EXPECT_TRUE(std::equal(alarm.work.begin(), alarm.work.begin() + 120, full.begin()));
  EXPECT_TRUE(std::all_of(alarm.work.begin() + 120, alarm.work.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(alarm.snapshot, alarm.work);
  const AlarmCfg read = alarm.Working();
  EXPECT_EQ(read.text[0], "ALARM1");
  EXPECT_EQ(read.output[4], 0u) << "beyond the answer";

  // A record read over its contents: the rest keeps them.
  ConfigSlot<SystemCfg> system;
  system.work.fill(0xEE);
  cut.answer_size = 10 + 40;
  recorder->set_switches(cut);
  ASSERT_TRUE(ReadRecord(handle, system, 0, ReadInto::kPreviousContents));
  const auto stored = Stored<SystemCfg>(SystemCfg::kGetCode);
  EXPECT_TRUE(std::equal(system.work.begin(), system.work.begin() + 40, stored.begin()));
  EXPECT_TRUE(std::all_of(system.work.begin() + 40, system.work.end(), [](uint8_t b) { return b == 0xEE; }));

  // A failed read copies nothing (and keeps the snapshot).
  recorder->set_switches({});
  recorder->set_reply(soltest::kSimGetConfig, {soltest::ReplyMode::kRefuse, {}}, SystemCfg::kGetCode);
  const auto before = system.work;
  system.snapshot.fill(1);
  EXPECT_FALSE(ReadRecord(handle, system, 0, ReadInto::kPreviousContents));
  EXPECT_EQ(system.work, before);
  EXPECT_EQ(system.snapshot[0], 1);
}

TEST_F(ConfigExchange, ASetSendsChangedRecordsInOrderAndStopsAtTheFirstRefusal) {
  ConfigSlot<SystemCfg> system;
  ConfigSlot<NetworkCfg> network;
  ASSERT_TRUE(ReadRecord(handle, system, 0, ReadInto::kPreviousContents));
  ASSERT_TRUE(ReadRecord(handle, network, 0, ReadInto::kPreviousContents));
  const SystemTimeCfg::Bytes time = SystemTimeCfg{2030, 1, 2, 3, 4, 5}.Encode();

  // Nothing changed: only the record sent always.
  size_t sent = 0;
  ASSERT_TRUE(SendRecords(handle, {SendAlways<SystemTimeCfg>(time), SendIfChanged(system), SendIfChanged(network)},
                          &sent));
  EXPECT_EQ(sent, 1u);
  EXPECT_EQ(SetCodes(), std::vector<uint16_t>{SystemTimeCfg::kSetCode});
  EXPECT_EQ(Stored<SystemTimeCfg>(SystemTimeCfg::kGetCode), time);

  // A changed network record goes too; its snapshot follows.
  NetworkCfg changed = network.Working();
  changed.dns = "9.9.9.9";
  network.Rebuild(changed);
  recorder->clear_log();
  ASSERT_TRUE(SendRecords(handle, {SendAlways<SystemTimeCfg>(time), SendIfChanged(system), SendIfChanged(network)},
                          &sent));
  EXPECT_EQ(sent, 2u);
  EXPECT_EQ(SetCodes(), (std::vector<uint16_t>{SystemTimeCfg::kSetCode, NetworkCfg::kSetCode}));
  EXPECT_EQ(network.snapshot, network.work);
  EXPECT_EQ(Stored<NetworkCfg>(NetworkCfg::kGetCode), network.work);

  // The recorder refuses the system record: the network record after it is
  // not sent, and neither keeps a new snapshot.
  recorder->set_reply(soltest::kSimSetConfig, {soltest::ReplyMode::kRefuse, {}}, SystemCfg::kSetCode);
  SystemCfg renamed = system.Working();
  renamed.deviceName = "BUS 9";
  system.Rebuild(renamed);
  changed.dns = "1.1.1.1";
  network.Rebuild(changed);
  const auto system_before = system.snapshot;
  const auto network_before = network.snapshot;
  recorder->clear_log();
  EXPECT_FALSE(SendRecords(handle, {SendAlways<SystemTimeCfg>(time), SendIfChanged(system), SendIfChanged(network)},
                           &sent));
  EXPECT_EQ(sent, 1u);
  const auto codes = SetCodes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.front(), SystemTimeCfg::kSetCode);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), NetworkCfg::kSetCode), 0) << "nothing after the refusal";
  EXPECT_EQ(system.snapshot, system_before);
  EXPECT_EQ(network.snapshot, network_before);
  EXPECT_NE(Stored<NetworkCfg>(NetworkCfg::kGetCode), network.work);
}

}  // namespace
