// The legacy settings records: the words' table, every record's fields at
// their byte offsets (decoded from hand-written answers and encoded back to
// the same bytes), the set records that differ from "1 + body", and the
// pages' arithmetic and checks.
#include <gtest/gtest.h>

#include <set>

#include "client/unreached/LegacyLink.h"
#include "client/unreached/LegacyRecords.h"

namespace {

// Builds an N-byte record from pairs of offset and value; offsets not named stay zero. An offset
// outside the record throws through at(), so a slip in a test's table cannot write past the array.
template <size_t N>
std::array<uint8_t, N> Bytes(std::initializer_list<std::pair<size_t, uint8_t>> at) {
  std::array<uint8_t, N> b{};
  for (const auto& [i, v] : at) b.at(i) = v;
  return b;
}

// Copies the characters without a terminator, so a text may fill its field to the last byte. What
// follows a shorter text keeps its old value, zero in a fresh record.
template <size_t N>
void PutText(std::array<uint8_t, N>& b, size_t at, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) b.at(at + i) = static_cast<uint8_t>(text[i]);
}

}  // namespace

TEST(LegacyRecords, WordsHaveTheirSlotsAndLengths) {
  const auto& kinds = LegacyRecordKinds();
  ASSERT_EQ(kinds.size(), 15u);
  std::set<int> slots;
  for (const auto& k : kinds) {
    slots.insert(k.answer_slot);
    if (k.word == 0xA100) {
      EXPECT_EQ(k.set_length, 0u) << "the information is never sent";
    } else if (k.word == 0xAF00) {
      // This set record is longer than its answer and is not built by putting a 1 in front; the
      // GPRS test below shows its layout.
      EXPECT_EQ(k.set_length, 123u);
    } else {
      // Every other set record is the answer's body behind one leading byte.
      EXPECT_EQ(k.set_length, k.answer_length + 1) << k.page;
    }
  }
  // Fifteen different slots with 0 as the lowest and 14 as the highest leave no gap, so each slot
  // belongs to exactly one word.
  EXPECT_EQ(slots.size(), 15u);
  EXPECT_EQ(*slots.begin(), 0);
  EXPECT_EQ(*slots.rbegin(), 14);
  // The records' own constants agree with the table.
  const std::pair<uint16_t, size_t> sizes[] = {
      {LegacySystemSet::kWord, LegacySystemSet::kSize},   {LegacyRecSet::kWord, LegacyRecSet::kSize},
      {LegacyRecPara::kWord, LegacyRecPara::kSize},       {LegacySchedule::kWord, LegacySchedule::kSize},
      {LegacyAlarmSet::kWord, LegacyAlarmSet::kSize},     {LegacyAlarmContact::kWord, LegacyAlarmContact::kSize},
      {LegacyAutoPlay::kWord, LegacyAutoPlay::kSize},     {LegacyCarManage::kWord, LegacyCarManage::kSize},
      {LegacyPowerManage::kWord, LegacyPowerManage::kSize}, {LegacySystemTime::kWord, LegacySystemTime::kSize},
      {LegacyPanPara::kWord, LegacyPanPara::kSize},       {LegacyNetPara::kWord, LegacyNetPara::kSize},
      {LegacySystemInfo::kWord, LegacySystemInfo::kSize}, {LegacyConfigFile::kWord, LegacyConfigFile::kSize},
      {LegacyGprs::kWord, LegacyGprs::kSize}};
  for (const auto& [word, size] : sizes) {
    // Without this flag a word absent from the table would pass unnoticed, since the inner loop
    // would just find nothing to compare.
    bool found = false;
    for (const auto& k : kinds) {
      if (k.word == word) {
        found = true;
        EXPECT_EQ(k.answer_length, size) << std::hex << word;
      }
    }
    EXPECT_TRUE(found) << std::hex << word;
  }
}

// Each block decodes bytes with mostly different values, checks the fields and encodes them again.
// Different values make two swapped fields visible, and the way back shows that no byte is lost.
TEST(LegacyRecords, SmallRecordsReadTheirFieldsAtTheirOffsetsAndWriteTheSameBytes) {
  {
    const auto b = Bytes<5>({{0, 1}, {1, 30}, {2, 1}, {3, 4}, {4, 3}});
    const auto r = LegacySystemSet::Decode(b);
    EXPECT_EQ(r, (LegacySystemSet{1, 30, 1, 4, 3}));
    EXPECT_EQ(r.Encode(), b);
    // The general set record: a 1, then the five body bytes unchanged, six in all.
    EXPECT_EQ(LegacySetRecord(b), (std::array<uint8_t, 6>{1, 1, 30, 1, 4, 3}));
  }
  {
    // Delayed power-off: 16-bit signed at 4.
    const auto b = Bytes<7>({{0, 7}, {1, 30}, {2, 22}, {3, 15}, {4, 0xFE}, {5, 0xFF}, {6, 1}});
    // The low byte comes first: FE FF is 0xFFFE, which as a signed 16-bit number is -2. Read as
    // unsigned it would be 65534.
    const auto r = LegacyPowerManage::Decode(b);
    EXPECT_EQ(r.powerOnHour, 7);
    EXPECT_EQ(r.powerOffMinute, 15);
    EXPECT_EQ(r.powerOffDelay, -2);
    EXPECT_EQ(r.ignitionLevel, 1);
    EXPECT_EQ(r.Encode(), b);
  }
  {
    const auto b = Bytes<4>({{0, 1}, {1, 5}, {2, 200}, {3, 9}});
    EXPECT_EQ(LegacyPanPara::Decode(b), (LegacyPanPara{1, 5, 200, 9}));
    EXPECT_EQ(LegacyPanPara::Decode(b).Encode(), b);
  }
  {
    const auto b = Bytes<5>({{0, 60}, {1, 1}, {2, 2}, {3, 1}, {4, 15}});
    EXPECT_EQ(LegacyRecSet::Decode(b), (LegacyRecSet{60, 1, 2, 1, 15}));
    EXPECT_EQ(LegacyRecSet::Decode(b).Encode(), b);
  }
  {
    // Video rate: 16-bit at 3.
    const auto b = Bytes<6>({{0, 4}, {1, 2}, {2, 10}, {3, 0x00}, {4, 0x02}, {5, 1}});
    const auto r = LegacyRecPara::Decode(b);
    EXPECT_EQ(r.quality, 4);
    EXPECT_EQ(r.audioRate, 10);
    // 0x00 + 0x02 * 256 = 512. The field starts at the odd offset 3, so it has to be put together
    // from bytes and not laid over a struct with padding.
    EXPECT_EQ(r.videoRate, 512);
    EXPECT_EQ(r.audioChannels, 1);
    EXPECT_EQ(r.Encode(), b);
  }
  {
    const auto b = Bytes<6>({{0, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 80}, {5, 8}});
    const auto r = LegacyAlarmSet::Decode(b);
    // The two values of one kind lie side by side: bytes 0 and 1 are before the alarm, 2 and 3
    // after it.
    EXPECT_EQ(r.preRecord, (std::array<uint8_t, 2>{3, 4}));
    EXPECT_EQ(r.postRecord, (std::array<uint8_t, 2>{5, 6}));
    EXPECT_EQ(r.overspeed, 80);
    EXPECT_EQ(r.sensitivity, 8);
    EXPECT_EQ(r.Encode(), b);
  }
  {
    const auto b = Bytes<2>({{0, 1}, {1, 0}});
    EXPECT_EQ(LegacyAutoPlay::Decode(b), (LegacyAutoPlay{1, 0}));
    EXPECT_EQ(LegacyAutoPlay::Decode(b).Encode(), b);
  }
}

TEST(LegacyRecords, TextsAndAddressesKeepTheirFields) {
  {
    // Addresses: little-endian words whose top byte is the first octet.
    auto b = Bytes<19>({{0, 2}, {1, 0}, {2, 0}, {3, 10}, {4, 0}, {5, 255}, {6, 255}, {7, 255},
                        {8, 1}, {12, 9}, {15, 192}, {16, 0x90}, {17, 0x1F}, {18, 7}});
    const auto r = LegacyNetPara::Decode(b);
    EXPECT_EQ(r.address, 0x0A000002u);
    EXPECT_EQ(r.subnetMask, 0xFFFFFF00u);
    EXPECT_EQ(r.gateway, 1u);
    EXPECT_EQ(r.server, 0xC0000009u);
    // 0x90 + 0x1F * 256 = 8080.
    EXPECT_EQ(r.serverPort, 8080);
    EXPECT_EQ(r.compression, 7);
    EXPECT_EQ(r.Encode(), b);
    EXPECT_EQ(LegacySetRecord(b).size(), 20u);
  }
  {
    // The plate has bytes 1 to 7 and the route 8 to 13, with no gap between them.
    std::array<uint8_t, 18> b{};
    b[0] = 3;
    PutText(b, 1, "A12345B");  // 7 bytes, no terminator
    PutText(b, 8, "R66");
    b[14] = 2;
    b[15] = 0x10;
    b[16] = 0x27;
    b[17] = 1;
    const auto r = LegacyCarManage::Decode(b);
    EXPECT_EQ(r.platePrefix, 3);
    // The plate fills its field, so the decoder has to stop at the field's length; looking only
    // for a zero byte it would run on into the route.
    EXPECT_EQ(r.plate, "A12345B");
    EXPECT_EQ(r.route, "R66");
    EXPECT_EQ(r.speedSource, 2);
    // 0x10 + 0x27 * 256 = 10000.
    EXPECT_EQ(r.pulses, 10000);
    EXPECT_EQ(r.distanceUnit, 1);
    EXPECT_EQ(r.Encode(), b);
    // Texts longer than their fields are cut when encoded: ten characters to seven and seven to
    // six. An uncut plate would overwrite the route.
    LegacyCarManage longer = r;
    longer.plate = "ABCDEFGHIJ";
    longer.route = "1234567";
    const auto cut = LegacyCarManage::Decode(longer.Encode());
    EXPECT_EQ(cut.plate, "ABCDEFG");
    EXPECT_EQ(cut.route, "123456");
    // A GBK text is cut on a character boundary: three two-byte characters
    // do not fit into 7 bytes.
    longer.plate = "\xBE\xA9\xBD\xF2\xBC\xBD\xC3\xC9";
    // The text has four characters of two bytes each. Seven bytes would hold three and a half, so
    // the cut falls after six bytes and no lone lead byte is left at the end.
    EXPECT_EQ(LegacyCarManage::Decode(longer.Encode()).plate, "\xBE\xA9\xBD\xF2\xBC\xBD");
  }
  {
    // Bytes 2 and 4 stay zero, and the text fills all of bytes 6 to 9 right before the active
    // level at 10.
    std::array<uint8_t, 11> b{};
    b[0] = 5;
    b[1] = 1;
    b[3] = 1;
    b[5] = 4;
    PutText(b, 6, "BUS1");
    b[10] = 1;
    const auto r = LegacyAlarmContact::Decode(b);
    EXPECT_EQ(r.category, 5);
    EXPECT_EQ(r.videoSwitch, 4);
    EXPECT_EQ(r.text, "BUS1");
    EXPECT_EQ(r.activeLevel, 1);
    EXPECT_EQ(r.Encode(), b);
    LegacyAlarmContact longer = r;
    longer.text = "ALARM";
    EXPECT_EQ(LegacyAlarmContact::Decode(longer.Encode()).text, "ALAR") << "four bytes only";
  }
}

// The answer has daylight saving at 7 and the date format at 8, and Encode keeps that order.
// SetRecord puts a 1 in front and sends the date format first, so the pair 2, 1 leaves as 1, 2.
// This record must therefore not be sent through the general "1 + body" form.
TEST(LegacyRecords, TimeRecordSwapsDaylightAndDateFormatWhenSent) {
  const auto b = Bytes<10>({{0, 24}, {1, 5}, {2, 6}, {3, 7}, {4, 8}, {5, 9}, {6, 25}, {7, 2}, {8, 1}, {9, 1}});
  const auto r = LegacySystemTime::Decode(b);
  EXPECT_EQ(r.year, 24);
  EXPECT_EQ(r.timeZone, 25);
  EXPECT_EQ(r.daylightSaving, 2);
  EXPECT_EQ(r.dateFormat, 1);
  EXPECT_EQ(r.Encode(), b);
  EXPECT_EQ(r.SetRecord(), (std::array<uint8_t, 11>{1, 24, 5, 6, 7, 8, 9, 25, 1, 2, 1}));
  // The year is sent as its last two digits, 2031 as 31. The record ends with the seconds and
  // carries no zone, daylight or format bytes.
  EXPECT_EQ(LegacyPcTimeRecord(2031, 12, 31, 23, 59, 58), (std::array<uint8_t, 7>{1, 31, 12, 31, 23, 59, 58}));
  EXPECT_EQ(kLegacyTimeZones.size(), 30u);
  // Two positions are pinned as well as the length, since an entry added or removed further up
  // would shift every text after it.
  EXPECT_STREQ(kLegacyTimeZones[12], "GMT");
  EXPECT_STREQ(kLegacyTimeZones[21], "GMT+05:45");
}

TEST(LegacyRecords, GprsSetRecordKeepsTheAnswersOffsets) {
  LegacyGprs r;
  r.apn = "cmnet";
  r.dial = "*99#";
  r.user = "u";
  r.password = "pw";
  r.dns = 0x08080808;
  const auto body = r.Encode();
  EXPECT_EQ(body[4], 'c');
  EXPECT_EQ(body[36], '*');
  EXPECT_EQ(body[52], 'u');
  EXPECT_EQ(body[68], 'p');
  // All four bytes of this address are equal, so the line checks where the field starts and not
  // its byte order.
  EXPECT_EQ(body[84], 8);
  EXPECT_EQ(LegacyGprs::Decode(body), r);
  const auto set = r.SetRecord();
  ASSERT_EQ(set.size(), 123u);
  EXPECT_EQ(set[0], 1);
  // The body is not shifted by one as in the other set records: each byte keeps its offset and the
  // leading 1 takes the place of body byte 0. The comparison therefore starts at 1.
  for (size_t i = 1; i < 88; ++i) EXPECT_EQ(set[i], body[i]) << i;
  // Beyond the 88 bytes of the answer the set record is zero up to its full length.
  for (size_t i = 88; i < 123; ++i) EXPECT_EQ(set[i], 0) << i;
}

TEST(LegacyRecords, SystemInformationListsAtMostSixteenEntries) {
  LegacySystemInfo::Body b{};
  // More entries are announced than the body has room for: 1 + 16 * 60 = 961 bytes. Going by this
  // count alone, the decoder would read past the end.
  b[0] = 20;
  for (size_t i = 0; i < 16; ++i) {
    // An entry is 60 bytes, with the name in the first 20 and the content in the other 40. Entry
    // 3, for example, has its name at 181 and its content at 201.
    PutText(b, 1 + i * 60, "name" + std::to_string(i));
    PutText(b, 21 + i * 60, i == 3 ? "v1.2 Tolvex build" : "content" + std::to_string(i));
  }
  const auto r = LegacySystemInfo::Decode(b);
  ASSERT_EQ(r.entries.size(), 16u);
  EXPECT_EQ(r.entries[15].name, "name15");
  EXPECT_EQ(r.entries[2].content, "content2");
  // The announced 20 survives the way back although only sixteen entries were decoded.
  EXPECT_EQ(r.Encode(), b);
  EXPECT_EQ(LegacyInfoContentShown(r.entries[3].content), "Tolvex");
  EXPECT_EQ(LegacyInfoContentShown("plain"), "plain");
  // The bytes of the other entries are still there; a count below sixteen hides them.
  b[0] = 2;
  EXPECT_EQ(LegacySystemInfo::Decode(b).entries.size(), 2u);
}

// In the answer three bytes precede the 1024 of the configuration, which lie at 3 to 1026.
TEST(LegacyRecords, ConfigurationFileRecordsAndName) {
  LegacyConfigFile::Body b{};
  b[0] = 0x55;
  b[1] = 0x66;
  b[3] = 0xAA;
  b[1026] = 0xBB;
  const auto r = LegacyConfigFile::Decode(b);
  EXPECT_EQ(r.config[0], 0xAA);
  EXPECT_EQ(r.config[1023], 0xBB);
  EXPECT_EQ(r.Encode(), b);

  // Longer than the record can take, so that only the first 1024 bytes may count, in the copy and
  // in the sum.
  std::vector<uint8_t> file(1500, 0x01);
  const auto import = LegacyImportRecord(file);
  EXPECT_EQ(import[0], 1);
  // 1024 bytes of value 1 add up to 1024, whose low byte is 0. The configuration itself starts at
  // 4, one later than in the answer.
  EXPECT_EQ(import[1], static_cast<uint8_t>(1024 % 256));
  EXPECT_EQ(import[2], 0);
  EXPECT_EQ(import[3], 0);
  EXPECT_EQ(import[4], 1);
  EXPECT_EQ(import[1027], 1);
  const auto small = LegacyImportRecord({3, 4});
  // A short file is filled up with zeros: the sum is 3 + 4 = 7, and the byte after the two given
  // ones is 0.
  EXPECT_EQ(small[1], 7);
  EXPECT_EQ(small[6], 0);
  // The name is the two-digit year, month, day and time without separators, then the last argument
  // after an underscore.
  EXPECT_EQ(LegacyExportFileName("/tmp/x", 2026, 3, 4, 5, 6, 7, 12), "/tmp/x/260304050607_12.cfg");
}

TEST(LegacyRecords, PictureQualityDiskUseBothWays) {
  // (512 + 64) * 3600 / 8 / 1024 = 253.125, cut to 253. The audio rate counts once for every two
  // in the last argument: not at all for 0, twice for 4.
  EXPECT_EQ(LegacyDiskUse(512, 64, 2), 253);
  EXPECT_EQ(LegacyDiskUse(512, 64, 0), 225);
  EXPECT_EQ(LegacyDiskUse(512, 64, 4), 281) << "(512 + 2 * 64) * 3600 / 8 / 1024";
  // 575.7 - 64 = 511.7, so the way back does not return the 512 it started from. Both directions
  // cut, and repeated conversions can drift down.
  EXPECT_EQ(LegacyVideoFromDiskUse(253, 64, 2), 511) << "253 * 8192 / 3600 - 64, truncated";
}

TEST(LegacyRecords, ScheduleEntriesTimesAndRefusals) {
  LegacySchedule r;
  r.count = 2;
  r.entries[0] = {1, 0, 8, 0, 12, 30};
  // The first field is 8, the value that the refusals below let through whatever the times are.
  r.entries[1] = {8, 1, 0, 0, 0, 0};
  const auto b = r.Encode();
  // The count is followed by entries of six bytes, so the second one begins at 1 + 6 = 7.
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[6], 30);
  EXPECT_EQ(b[7], 8);
  EXPECT_EQ(LegacySchedule::Decode(b), r);
  EXPECT_EQ(LegacyScheduleTimeText(r.entries[0]), "08:00-12:30");
  EXPECT_EQ(LegacyScheduleTimeText(r.entries[1]), "");

  std::vector<LegacyScheduleRow> rows;
  const LegacyScheduleRow row{"Monday", "08:00-09:00", "Alarm"};
  EXPECT_STREQ(LegacyScheduleRefusal(rows, row, 1, 8, 0, 8, 0), "IDS_ScheduleRec_BeginEqualEnd");
  EXPECT_STREQ(LegacyScheduleRefusal(rows, row, 1, 9, 0, 8, 0), "IDS_ScheduleRec_BeginGTEnd");
  // The same times as in the refused call above, so only the 8 makes the difference. A null
  // pointer means the row may be added.
  EXPECT_EQ(LegacyScheduleRefusal(rows, row, 8, 9, 0, 8, 0), nullptr) << "after start-up has no times";
  EXPECT_EQ(LegacyScheduleRefusal(rows, row, 1, 8, 0, 9, 0), nullptr);
  rows.push_back(row);
  EXPECT_STREQ(LegacyScheduleRefusal(rows, row, 1, 8, 0, 9, 0), "IDS_ScheduleRec_TaskHaveExist");
  // The new row differs from these ten, so it is the limit that refuses it and not the check for a
  // duplicate.
  rows.assign(10, LegacyScheduleRow{"Sunday", "01:00-02:00", "Alarm"});
  EXPECT_STREQ(LegacyScheduleRefusal(rows, row, 1, 8, 0, 9, 0), "IDS_ScheduleRec_LowTenTasks");

  // Set to values the text does not hold, so that both the parsed numbers and the zero after a
  // refused text are seen to be written.
  uint8_t sh = 9, sm = 9, eh = 9, em = 9;
  EXPECT_TRUE(LegacyParseScheduleTime("08:05-17:45", &sh, &sm, &eh, &em));
  EXPECT_EQ(sh, 8);
  EXPECT_EQ(em, 45);
  EXPECT_FALSE(LegacyParseScheduleTime("", &sh, &sm, &eh, &em));
  EXPECT_EQ(sh, 0);
}

// Relies on no link being set in this process. The link handed out then does nothing, so a caller
// sees whatever it put into the answer buffer beforehand.
TEST(LegacyRecords, TheEmptyLinkLeavesTheAnswerAsItWas) {
  uint8_t answer[3] = {7, 8, 9};
  const uint8_t request = 0;
  LegacyLinkNow().LegacyGet(&request, 1, 0x9400, 7, answer, sizeof answer);
  EXPECT_EQ(answer[0], 7);
  EXPECT_EQ(answer[2], 9);
  LegacyLinkNow().LegacySet(answer, sizeof answer, 0x9400);
}
