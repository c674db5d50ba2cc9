// The configuration records: each field at its offset (against the
// simulated recorder's default records, which the testbed writes on its
// own, and against a reader of this test), round trips of every record,
// the text, list and value rules, and the kinds against the recorder's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/remote/ConfigRecords.h"
#include "testbed/ConfigStore.h"

namespace {

// Fetches one stored record and decodes it. A missing or wrongly sized record is recorded as a
// failure but does not stop the test: `raw` stays all zero and is decoded anyway, so the caller's
// comparison fails too.
template <class Record>
Record FromStore(const soltest::ConfigStore& store, uint16_t code, uint8_t channel = 0) {
  const auto bytes = store.get(code, channel);
  typename Record::Bytes raw{};
  EXPECT_TRUE(bytes && bytes->size() == Record::kSize);
  // The size is tested again because EXPECT_TRUE lets the function go on. Without this condition
  // the copy would dereference an empty optional or read past a short record.
  if (bytes && bytes->size() == Record::kSize) std::memcpy(raw.data(), bytes->data(), raw.size());
  return Record::Decode(raw);
}

// Reads a little-endian number byte by byte, so it works at odd offsets and on any host: the bytes
// 44 33 22 11 give 0x11223344. Each byte is widened to uint32_t before its shift, which keeps a
// top byte of 0x80 or more out of the sign bit of an int. An offset past the record makes at()
// throw, which fails the test.
template <size_t N>
uint32_t U32At(const std::array<uint8_t, N>& b, size_t at) {
  return uint32_t{b.at(at)} | uint32_t{b.at(at + 1)} << 8 | uint32_t{b.at(at + 2)} << 16 |
         uint32_t{b.at(at + 3)} << 24;
}
// The caller keeps at + size within the record, as the pointer is not range checked here.
template <size_t N>
std::string TextAt(const std::array<uint8_t, N>& b, size_t at, size_t size) {
  std::string s(reinterpret_cast<const char*>(b.data() + at), size);
  // Without a NUL, find gives npos and substr keeps all `size` bytes, so a field filled to its end
  // is returned whole.
  return s.substr(0, s.find('\0'));
}
// Every byte in [at, at + size) is zero.
template <size_t N>
bool ZeroAt(const std::array<uint8_t, N>& b, size_t at, size_t size) {
  for (size_t i = at; i < at + size; ++i) {
    if (b.at(i) != 0) return false;
  }
  return true;
}

// The bytes decoded and encoded again.
template <class Record>
std::vector<uint8_t> Reencoded(const std::vector<uint8_t>& bytes) {
  typename Record::Bytes raw{};
  // A size mismatch gives an empty vector, which cannot equal the non-empty record it is compared
  // with, so it shows as a failed comparison.
  if (bytes.size() != raw.size()) return {};
  std::memcpy(raw.data(), bytes.data(), raw.size());
  const auto out = Record::Decode(raw).Encode();
  return std::vector<uint8_t>(out.begin(), out.end());
}

// A text of `n` bytes.
std::string LongText(size_t n) { return std::string(n, 'x'); }

TEST(ConfigRecords, KindsAreTheRecordersKinds) {
  const auto& ours = ConfigRecordKinds();
  const auto& theirs = soltest::config_record_kinds();
  // This has to be an ASSERT: the loop indexes both tables by the length of ours, and would run
  // past a shorter one.
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(ours[i].name);
    EXPECT_STREQ(ours[i].name, theirs[i].name);
    EXPECT_EQ(ours[i].get_code, theirs[i].get_code);
    EXPECT_EQ(ours[i].set_code, theirs[i].set_code);
    EXPECT_EQ(ours[i].size, theirs[i].size);
    EXPECT_EQ(ours[i].per_channel, theirs[i].per_channel);
  }
}

// The simulator writes its default records field by field on its own, so
// these readings check every offset against a second writer.
TEST(ConfigRecords, TheRecordersDefaultsReadFieldByField) {
  const soltest::ConfigStore store({6, "BUS 17", "10.1.2.3"});

  const auto info = FromStore<DeviceInfoCfg>(store, DeviceInfoCfg::kGetCode);
  // The expected records are filled by position, so they depend on the order in which the fields
  // are declared. Two neighbouring fields of the same type swapped in the struct would still
  // compile and show up only as an unequal record.
  EXPECT_EQ(info, (DeviceInfoCfg{1, 6, 1, 458752, 476940, 3, 1, "V3.2.7 build 240501", "MCU V1.05"}));

  const auto system = FromStore<SystemCfg>(store, SystemCfg::kGetCode);
  EXPECT_EQ(system, (SystemCfg{"BUS 17", 1, 1, 1, 1, 2, 1, 0, 0, 0, 17}));

  const auto time = FromStore<SystemTimeCfg>(store, SystemTimeCfg::kGetCode);
  EXPECT_EQ(time, (SystemTimeCfg{2024, 5, 1, 8, 0, 0}));

  const auto network = FromStore<NetworkCfg>(store, NetworkCfg::kGetCode);
  EXPECT_EQ(network, (NetworkCfg{"10.1.2.3", "255.255.255.0", "10.1.2.1", "10.1.2.1", 0}));

  // Channels count from 0 in the store and from 1 in the name, so channel 2 is "CH03".
  const auto channel = FromStore<ChannelCfg>(store, ChannelCfg::kGetCode, 2);
  EXPECT_EQ(channel, (ChannelCfg{"CH03", 2, 0, 1, 1, 1, {0, 0, 0}, {86399, 0, 0}}));

  const auto ptz = FromStore<PtzCfg>(store, PtzCfg::kGetCode, 2);
  EXPECT_EQ(ptz, (PtzCfg{0, 3, 3, 32}));

  const auto vehicle = FromStore<VehicleCfg>(store, VehicleCfg::kGetCode);
  EXPECT_EQ(vehicle,
            (VehicleCfg{1, "A12345", "Route 17", 80, 1, 8000, 0, 6, 0, 23, 30, 300, 1, 600, 60}));

  const auto alarm = FromStore<AlarmCfg>(store, AlarmCfg::kGetCode);
  AlarmCfg expected;
  expected.postRecord = 2;
  // One channel mask for each alarm row: the first four rows link one channel each, and 15 = 1 + 2
  // + 4 + 8 links all four. Fields not set here are expected to hold the value a fresh AlarmCfg
  // has.
  expected.linkedRecord = {1, 2, 4, 8, 15, 0};
  expected.buzzer = {0, 0, 0, 0, 1, 0};
  expected.triggerLevel = {1, 1, 1, 1, 1, 1};
  expected.text = {"ALARM1", "ALARM2", "ALARM3", "OVERSPEED", "EMERGENCY", "GSENSOR"};
  expected.output = {0, 0, 0, 0, 1, 0};
  EXPECT_EQ(alarm, expected);

  // The password record is looked up by its set code, unlike the other records here, and the table
  // below does the same.
  const auto password = FromStore<PasswordCfg>(store, PasswordCfg::kSetCode);
  EXPECT_EQ(password, PasswordCfg{});

  const auto gsensor = FromStore<GSensorCfg>(store, GSensorCfg::kGetCode);
  // On the scale the last test checks, 1024 is 1 G, so the second triple is 0.5, 0.5 and 0.75 G.
  EXPECT_EQ(gsensor, (GSensorCfg{{0, 0, 1024}, {512, 512, 768}}));

  // The defaults are in the canonical form: encoding gives their bytes back.
  const struct {
    uint16_t code;
    // A plain function pointer hides the record type, so one loop can go through ten different
    // types.
    std::vector<uint8_t> (*again)(const std::vector<uint8_t>&);
  } kinds[] = {{DeviceInfoCfg::kGetCode, Reencoded<DeviceInfoCfg>}, {SystemCfg::kGetCode, Reencoded<SystemCfg>},
               {SystemTimeCfg::kGetCode, Reencoded<SystemTimeCfg>}, {NetworkCfg::kGetCode, Reencoded<NetworkCfg>},
               {ChannelCfg::kGetCode, Reencoded<ChannelCfg>},       {PtzCfg::kGetCode, Reencoded<PtzCfg>},
               {VehicleCfg::kGetCode, Reencoded<VehicleCfg>},       {AlarmCfg::kGetCode, Reencoded<AlarmCfg>},
               {PasswordCfg::kSetCode, Reencoded<PasswordCfg>},     {GSensorCfg::kGetCode, Reencoded<GSensorCfg>}};
  for (const auto& kind : kinds) {
    // Channel 0 is read for all kinds, so the two per-channel records are checked here on another
    // channel than above.
    const auto bytes = store.get(kind.code, 0);
    ASSERT_TRUE(bytes) << kind.code;
    EXPECT_EQ(kind.again(*bytes), *bytes) << kind.code;
  }
}

// Fields with values that differ from one another, written and read at
// their offsets; reserved bytes stay zero; the record reads back equal.
TEST(ConfigRecords, EveryRecordRoundTripsWithEachFieldAtItsOffset) {
  {
    // Every byte of the two numbers differs, so a wrong byte order or a shifted offset cannot
    // pass. The 63 characters and their NUL fill the text field exactly, and the next text starts
    // right behind it at 21 + 64 = 85.
    const DeviceInfoCfg c{1, 16, 2, 0x11223344, 0x55667788, 5, 6, LongText(63), "MCU"};
    const auto b = c.Encode();
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 16);
    EXPECT_EQ(b[2], 2);
    EXPECT_EQ(U32At(b, 3), 0x11223344u);
    EXPECT_EQ(U32At(b, 7), 0x55667788u);
    EXPECT_TRUE(ZeroAt(b, 11, 8));
    EXPECT_EQ(b[19], 5);
    EXPECT_EQ(b[20], 6);
    EXPECT_EQ(TextAt(b, 21, 64), LongText(63));
    EXPECT_EQ(TextAt(b, 85, 64), "MCU");
    EXPECT_EQ(DeviceInfoCfg::Decode(b), c);
  }
  {
    const SystemCfg c{LongText(31), 1, 0, 2, 5, 6, 1, 1, 4, 3, 37};
    const auto b = c.Encode();
    EXPECT_EQ(TextAt(b, 0, 32), LongText(31));
    EXPECT_EQ(b[31], 0);
    EXPECT_EQ(U32At(b, 32), 1u);
    EXPECT_EQ(U32At(b, 36), 0u);
    EXPECT_EQ(b[40], 2);
    EXPECT_EQ(U32At(b, 41), 5u) << "odd offsets: the record is packed";
    EXPECT_EQ(U32At(b, 45), 6u);
    EXPECT_EQ(U32At(b, 49), 1u);
    EXPECT_EQ(U32At(b, 53), 1u);
    EXPECT_EQ(U32At(b, 57), 4u);
    EXPECT_EQ(U32At(b, 61), 3u);
    EXPECT_EQ(U32At(b, 65), 37u);
    EXPECT_TRUE(ZeroAt(b, 69, 4));
    EXPECT_EQ(SystemCfg::Decode(b), c);
  }
  {
    const SystemTimeCfg c{2031, 12, 31, 23, 59, 58};
    const auto b = c.Encode();
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(U32At(b, 4 * i), (std::array<uint32_t, 6>{2031, 12, 31, 23, 59, 58}[i]));
    EXPECT_EQ(SystemTimeCfg::Decode(b), c);
  }
  {
    // The longest dotted address has 15 characters, which with its NUL just fills a 16-byte field.
    const NetworkCfg c{"255.255.255.255", "255.255.0.0", "10.0.0.254", "8.8.4.4", 1};
    const auto b = c.Encode();
    EXPECT_EQ(TextAt(b, 0, 16), "255.255.255.255");
    EXPECT_EQ(b[15], 0);
    EXPECT_EQ(TextAt(b, 16, 16), "255.255.0.0");
    EXPECT_EQ(TextAt(b, 32, 16), "10.0.0.254");
    EXPECT_EQ(TextAt(b, 48, 16), "8.8.4.4");
    EXPECT_EQ(U32At(b, 64), 1u);
    EXPECT_EQ(NetworkCfg::Decode(b), c);
  }
  {
    const ChannelCfg c{"Front door", 3, 8, 2, 1, 0, {3600, 7200, -1}, {43200, 86399, 5}};
    const auto b = c.Encode();
    EXPECT_EQ(TextAt(b, 0, 32), "Front door");
    // The eleven numbers follow the 32-byte name without gaps, ending at 32 + 44 = 76, where the
    // reserved bytes begin. The -1 is stored in two's complement as 0xFFFFFFFF.
    const uint32_t expected[] = {3, 8, 2, 1, 0, 3600, 7200, 0xFFFFFFFF, 43200, 86399, 5};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(U32At(b, 32 + 4 * i), expected[i]) << i;
    EXPECT_TRUE(ZeroAt(b, 76, 4));
    EXPECT_EQ(ChannelCfg::Decode(b), c);
  }
  {
    const PtzCfg c{1, 7, 255, -3};
    const auto b = c.Encode();
    EXPECT_EQ(U32At(b, 0), 1u);
    EXPECT_EQ(U32At(b, 4), 7u);
    EXPECT_EQ(U32At(b, 8), 255u);
    EXPECT_EQ(U32At(b, 12), 0xFFFFFFFDu);
    EXPECT_TRUE(ZeroAt(b, 16, 4));
    EXPECT_EQ(PtzCfg::Decode(b), c);
  }
  {
    // The second text holds double-byte characters, which must come through byte for byte with no
    // conversion.
    const VehicleCfg c{3, LongText(31), "\xB1\xB1\xBE\xA9 Route", 120, 2, 3600, 1, 7, 15, 22, 45, 90, 0, 1200, 30};
    const auto b = c.Encode();
    EXPECT_EQ(U32At(b, 0), 3u);
    EXPECT_EQ(TextAt(b, 4, 32), LongText(31));
    EXPECT_EQ(TextAt(b, 36, 32), "\xB1\xB1\xBE\xA9 Route");
    const uint32_t expected[] = {120, 2, 3600, 1, 7, 15, 22, 45, 90, 0, 1200, 30};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(U32At(b, 68 + 4 * i), expected[i]) << i;
    EXPECT_EQ(VehicleCfg::Decode(b), c);
  }
  {
    AlarmCfg c;
    c.postRecord = 14;
    // The masks run from 9 to 14 and so fit in four bits. Buzzer and trigger level are opposites
    // in each row, so exchanging those two columns would be noticed. The last text is "IN6" and 12
    // more characters, 15 bytes, the most its 16-byte field can hold.
    for (uint32_t row = 0; row < AlarmCfg::kRows; ++row) {
      c.linkedRecord[row] = row + 9;
      c.buzzer[row] = row % 2;
      c.triggerLevel[row] = 1 - row % 2;
      c.text[row] = "IN" + std::to_string(row + 1) + (row == 5 ? LongText(12) : "");
      c.output[row] = row == 3 ? 1 : 0;
    }
    const auto b = c.Encode();
    EXPECT_EQ(U32At(b, 0), 14u);
    // The record is laid out by column: all six values of one field, then all six of the next. The
    // buzzer of row 2, for example, is at 28 + 4 x 2 = 36.
    for (size_t row = 0; row < AlarmCfg::kRows; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(U32At(b, 4 + 4 * row), c.linkedRecord[row]);
      EXPECT_EQ(U32At(b, 28 + 4 * row), c.buzzer[row]);
      EXPECT_EQ(U32At(b, 76 + 4 * row), c.triggerLevel[row]);
      EXPECT_EQ(TextAt(b, 100 + 16 * row, 16), c.text[row]);
      EXPECT_EQ(U32At(b, 196 + 4 * row), c.output[row]);
    }
    // The gap between the buzzer column, which ends at 28 + 24 = 52, and the trigger levels at 76.
    EXPECT_TRUE(ZeroAt(b, 52, 24));
    EXPECT_TRUE(ZeroAt(b, 220, 20));
    EXPECT_EQ(AlarmCfg::Decode(b), c);
  }
  {
    const PasswordCfg c{1, LongText(75)};
    const auto b = c.Encode();
    EXPECT_EQ(U32At(b, 0), 1u);
    EXPECT_EQ(TextAt(b, 4, 76), LongText(75));
    EXPECT_EQ(b[79], 0);
    EXPECT_EQ(PasswordCfg::Decode(b), c);
  }
  {
    const GSensorCfg c{{-12, 1024, 7}, {512, 0, 2048}};
    const auto b = c.Encode();
    // -12 is stored as 2^32 - 12, which is 0xFFFFFFF4.
    const uint32_t expected[] = {0xFFFFFFF4, 1024, 7, 512, 0, 2048};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(U32At(b, 4 * i), expected[i]) << i;
    EXPECT_TRUE(ZeroAt(b, 24, 4));
    EXPECT_EQ(GSensorCfg::Decode(b), c);
  }
}

TEST(ConfigRecords, TextsStayInsideTheirFieldsOnCharacterBoundaries) {
  // A text longer than the field keeps size - 1 bytes and its NUL; a
  // double-byte character that would cross that end is left out whole.
  const std::string chinese = "\xD6\xD0\xCE\xC4";  // two characters
  SystemCfg c;
  // The field has room for 31 bytes of text. After 30 single bytes only one is left, so the first
  // two-byte character does not fit.
  c.deviceName = LongText(30) + chinese;
  auto b = c.Encode();
  EXPECT_EQ(TextAt(b, 0, 32), LongText(30)) << "no half character";
  // One byte less, and the first character ends exactly at byte 31. The second is dropped whole.
  c.deviceName = LongText(29) + chinese;
  b = c.Encode();
  EXPECT_EQ(TextAt(b, 0, 32), LongText(29) + "\xD6\xD0");
  EXPECT_EQ(b[31], 0);
  // The second argument is the size of the field with its NUL, so 16 leaves 15 characters.
  EXPECT_EQ(FieldText(LongText(40), 16), LongText(15));

  // A field read without a NUL gives its bytes up to its end and no further.
  SystemCfg::Bytes full{};
  std::memset(full.data(), 'N', 32);
  // The first byte of the next field is made non-zero, so that a read running past the name would
  // pick it up as a 33rd character.
  full[32] = 1;
  EXPECT_EQ(SystemCfg::Decode(full).deviceName, std::string(32, 'N'));
  EXPECT_EQ(SystemCfg::Decode(full).recycleRecord, 1u);
  // Bytes after a NUL inside the field are not part of the text.
  full[5] = 0;
  EXPECT_EQ(SystemCfg::Decode(full).deviceName, "NNNNN");
}

TEST(ConfigRecords, ListPositionsAndTheValuesTheyWrite) {
  // A value the list does not name selects nothing; no selection writes -1.
  EXPECT_EQ(ChoicePosition(6, kToggleIntervals.size()), 6);
  EXPECT_EQ(ChoicePosition(9, kToggleIntervals.size()), -1);
  // The number written for no selection reads back as no selection.
  EXPECT_EQ(ChoicePosition(0xFFFFFFFF, 2), -1);
  EXPECT_EQ(ChoiceValue(-1), 0xFFFFFFFFu);
  SystemCfg c;
  c.toggleInterval = ChoiceValue(-1);
  // The one-byte field keeps only the low byte of 0xFFFFFFFF, so no selection is 0xFF there.
  c.osdAttribute = static_cast<uint8_t>(ChoiceValue(-1));
  const auto b = c.Encode();
  EXPECT_EQ(U32At(b, 41), 0xFFFFFFFFu);
  EXPECT_EQ(b[40], 0xFF);

  // The channel record's record mode keeps its low 4 bits: 0x12 is 2 (off),
  // and is written back as 2.
  ChannelCfg::Bytes channel{};
  // The record mode is the third number after the 32-byte name: 32 + 2 x 4 = 40.
  channel[40] = 0x12;
  const ChannelCfg read = ChannelCfg::Decode(channel);
  EXPECT_EQ(read.recordMode, 2u);
  EXPECT_EQ(U32At(read.Encode(), 40), 2u);

  // An alarm row's channel mask 0x31 shows "CH 01": bits 4 and 5 dropped.
  AlarmCfg::Bytes alarm{};
  // Offset 4 is the first row's mask, right after the post-record time. The mask left after the
  // drop is also the position in the table, so entry 1 is channel 1 alone.
  alarm[4] = 0x31;
  const int position = LinkedRecordPosition(AlarmCfg::Decode(alarm).linkedRecord[0]);
  EXPECT_EQ(position, 1);
  EXPECT_STREQ(kLinkedRecordMasks[static_cast<size_t>(position)].text, "CH 01");
  EXPECT_TRUE(kLinkedRecordMasks[0].is_key);
  EXPECT_TRUE(kLinkedRecordMasks[15].is_key);

  // The tables as the recorder numbers them.
  EXPECT_STREQ(kToggleIntervals[5].text, "IDS_DeviceCfg_52Second");
  // The position in a table is the number stored in the record, so an entry added or removed early
  // on would change the meaning of the values after it. These samples would catch such a shift.
  EXPECT_STREQ(kTimeZones[17].text, "UTC +0h");
  EXPECT_STREQ(kTimeZones[20].text, "NDT  UTC -2h30m");
  EXPECT_STREQ(kTimeZones[37].text, "UTC  -12h");
  EXPECT_STREQ(kPostAlarmRecords[14].text, "IDS_AlarmCfg_3600Second");
  EXPECT_STREQ(kFrameRates[8].text, "1");
  EXPECT_STREQ(kPtzCfgBaudRates[7].text, "57600");
}

TEST(ConfigRecords, AddressesAndGSensorValues) {
  struct Case {
    const char* text;
    uint32_t value;
  };
  // The expected values follow from taking each part in turn as value x 256 + part, in 32 bits.
  // "10.0.0" is therefore only shifted twice, a fifth part pushes the first one out, and a part
  // that is no number counts as 0. A part above 255 carries into its neighbour: 300 is 0x12C, so
  // the third byte becomes 1.
  for (const Case& c : {Case{"192.168.1.100", 0xC0A80164}, Case{"0.0.0.0", 0}, Case{"255.255.255.255", 0xFFFFFFFF},
                        Case{"", 0}, Case{"10.0.0", 0x000A0000}, Case{"1.2.3.4.5", 0x02030405},
                        Case{"abc.1.x.2", 0x00010002}, Case{"10.0.0.300", 0x0A00012C}}) {
    EXPECT_EQ(DottedToAddress(c.text), c.value) << c.text;
  }
  EXPECT_EQ(AddressToDotted(0xC0A80164), "192.168.1.100");
  EXPECT_EQ(AddressToDotted(0xFFFFFFFF), "255.255.255.255");
  EXPECT_EQ(DottedToAddress(AddressToDotted(0x0A0B0C0D)), 0x0A0B0C0Du);

  EXPECT_DOUBLE_EQ(GSensorToG(512), 0.5);
  EXPECT_EQ(GSensorFromG(0.255), 261) << "0.255 x 1024 = 261.12, the fraction dropped";
  EXPECT_EQ(GSensorFromG(0.5), 512);
  // -1.5 x 1024 is exactly -1536, so this checks the sign without any rounding.
  EXPECT_EQ(GSensorFromG(-1.5), -1536);
  // A product too large for 32 bits gives the largest int32_t. A bare cast of such a double would
  // be undefined in C++.
  EXPECT_EQ(GSensorFromG(1e12), INT32_MAX);
}

}  // namespace
