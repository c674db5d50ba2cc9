/*
 * Turns the fixed-size byte bodies of the legacy records into structs and back, and supplies the
 * small calculations and texts that go with them. For each record, Decode and Encode mirror each
 * other byte for byte, so an offset changed in one must change in the other. Text fields pass
 * through ReadText and WriteText, wider numbers through the little-endian helpers. A set record is
 * built from the same fields with a leading 1, and GPRS, clock and configuration import have
 * builders of their own here. The functions share no changing state and need no call order.
 */
#include "client/unreached/LegacyRecords.h"

#include <cstdio>
#include <cstring>

#include "platform/LittleEndian.h"
#include "platform/TextCode.h"

namespace {

// Stops at the first NUL or at `width`, so a field filled to its last byte needs no terminator.
// Bytes behind the first NUL are dropped: 'A' 'B' 0 'C' reads as "AB" and would be written back as
// 'A' 'B' 0 0.
std::string ReadText(const uint8_t* at, size_t width) {
  size_t n = 0;
  while (n < width && at[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(at), n);
}

void WriteText(uint8_t* at, size_t width, const std::string& text) {
  const std::string cut = LegacyFieldText(text, width);
  // Clears the whole field first so that no old bytes remain behind a shorter text. The copy
  // relies on the cut text being no longer than `width`; a text that fills the field is stored
  // without a NUL.
  std::memset(at, 0, width);
  std::memcpy(at, cut.data(), cut.size());
}

}  // namespace

const std::vector<LegacyRecordKind>& LegacyRecordKinds() {
  // Built once, on the first call. Word, slot and answer length repeat kWord, kSlot and kSize of
  // the matching struct, so both places must change together. The set length is the answer length
  // plus 1, except for 0xA100 (0) and 0xAF00 (123 for an answer of 88).
  static const std::vector<LegacyRecordKind> kinds = {
      {"CTabSystemSetDlg", 404, 0x9400, 7, 5, 6},
      {"CTabRecSetDlg", 233, 0x9500, 6, 5, 6},
      {"CTabRecParaDlg", 234, 0x9600, 1, 6, 7},
      {"CTabScheduleRecordDlg", 403, 0x9700, 11, 61, 62},
      {"CTabAlarmSetDlg", 235, 0x9800, 2, 6, 7},
      {"CTabAlarmContact", 399, 0x9900, 12, 11, 12},
      {"CTabAutoPlayDlg", 236, 0x9A00, 0, 2, 3},
      {"CTabCarManageDlg", 316, 0x9B00, 10, 18, 19},
      {"CTabPowerManageDlg", 237, 0x9D00, 5, 7, 8},
      {"CTabSystemTimeDlg", 238, 0x9E00, 9, 10, 11},
      {"CTabPanParaDlg", 239, 0x9F00, 4, 4, 5},
      {"CTabNetParaSetDlg", 240, 0xA000, 3, 19, 20},
      {"CTabSystemInfoDlg", 241, 0xA100, 8, 961, 0},
      {"CTabInOutPutSetupDlg", 402, 0xAD00, 14, 1027, 1028},
      {"CTabGprsSetDlg", 401, 0xAF00, 13, 88, 123},
  };
  return kinds;
}

std::string LegacyFieldText(std::string_view text, size_t width) {
  // The result is copied into a string of its own, so it stays valid after `text` is gone. A GBK
  // character takes one or two bytes: with width 7, four two-byte characters are cut to three,
  // which is 6 bytes.
  return std::string(plat::cut_to_bytes(plat::TextCode::Gbk, text, width));
}

// ---- 0x9400 --------------------------------------------------------------

LegacySystemSet LegacySystemSet::Decode(const Body& b) {
  // The values are assigned by position, so the order in which the struct declares its members is
  // the byte order. Reordering the members would silently change the record.
  return LegacySystemSet{b[0], b[1], b[2], b[3], b[4]};
}
LegacySystemSet::Body LegacySystemSet::Encode() const {
  return Body{tvStandard, autoLogout, statusRecord, recordChannel, serialDevice};
}

// ---- 0x9D00 --------------------------------------------------------------

LegacyPowerManage LegacyPowerManage::Decode(const Body& b) {
  LegacyPowerManage r;
  r.powerOnHour = b[0];
  r.powerOnMinute = b[1];
  r.powerOffHour = b[2];
  r.powerOffMinute = b[3];
  // The two bytes are taken as a signed number: FF FF reads as 65535 and becomes -1. Encode casts
  // back to the same bits.
  r.powerOffDelay = static_cast<int16_t>(plat::get_u16(&b[4]));
  r.ignitionLevel = b[6];
  return r;
}
LegacyPowerManage::Body LegacyPowerManage::Encode() const {
  // The two zeros hold the places of bytes 4 and 5 so that ignitionLevel lands at 6; the delay is
  // filled in below.
  Body b{powerOnHour, powerOnMinute, powerOffHour, powerOffMinute, 0, 0, ignitionLevel};
  plat::put_u16(&b[4], static_cast<uint16_t>(powerOffDelay));
  return b;
}

// ---- 0x9E00 --------------------------------------------------------------

LegacySystemTime LegacySystemTime::Decode(const Body& b) {
  return LegacySystemTime{b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]};
}
LegacySystemTime::Body LegacySystemTime::Encode() const {
  return Body{year, month, day, hour, minute, second, timeZone, daylightSaving, dateFormat, gpsSync};
}
std::array<uint8_t, LegacySystemTime::kSetSize> LegacySystemTime::SetRecord() const {
  // Written out by hand because dateFormat (byte 8) comes before daylightSaving (byte 9) here.
  // LegacySetRecord(Encode()) would send the two swapped.
  return {1, year, month, day, hour, minute, second, timeZone, dateFormat, daylightSaving, gpsSync};
}

std::array<uint8_t, LegacySystemTime::kPcTimeSize> LegacyPcTimeRecord(int year, int month, int day, int hour,
                                                                     int minute, int second) {
  // Each cast keeps the low 8 bits and no range is checked, so the year must lie in 2000 to 2255
  // to survive: 2024 is sent as 24.
  return {1,
          static_cast<uint8_t>(year - 2000),
          static_cast<uint8_t>(month),
          static_cast<uint8_t>(day),
          static_cast<uint8_t>(hour),
          static_cast<uint8_t>(minute),
          static_cast<uint8_t>(second)};
}

// ---- 0x9F00 --------------------------------------------------------------

LegacyPanPara LegacyPanPara::Decode(const Body& b) { return LegacyPanPara{b[0], b[1], b[2], b[3]}; }
LegacyPanPara::Body LegacyPanPara::Encode() const { return Body{protocol, baudRate, panSpeed, tiltSpeed}; }

// ---- 0xA000 --------------------------------------------------------------

LegacyNetPara LegacyNetPara::Decode(const Body& b) {
  LegacyNetPara r;
  // Stored little-endian, the last octet comes first in the body: the value 0x01020304 is the
  // bytes 04 03 02 01.
  r.address = plat::get_u32(&b[0]);
  r.subnetMask = plat::get_u32(&b[4]);
  r.gateway = plat::get_u32(&b[8]);
  r.server = plat::get_u32(&b[12]);
  r.serverPort = plat::get_u16(&b[16]);
  r.compression = b[18];
  return r;
}
LegacyNetPara::Body LegacyNetPara::Encode() const {
  Body b{};
  plat::put_u32(&b[0], address);
  plat::put_u32(&b[4], subnetMask);
  plat::put_u32(&b[8], gateway);
  plat::put_u32(&b[12], server);
  plat::put_u16(&b[16], serverPort);
  b[18] = compression;
  return b;
}

// ---- 0xA100 --------------------------------------------------------------

LegacySystemInfo LegacySystemInfo::Decode(const Body& b) {
  LegacySystemInfo r;
  r.count = b[0];
  // Limits the loop to what the body can hold, 1 + 16 * 60 = 961 bytes, while `count` keeps the
  // number as sent. A count of 20 therefore gives 16 entries.
  const size_t n = r.count < kMaxEntries ? r.count : kMaxEntries;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* at = &b[1 + i * (kNameWidth + kContentWidth)];
    r.entries.push_back({ReadText(at, kNameWidth), ReadText(at + kNameWidth, kContentWidth)});
  }
  return r;
}
LegacySystemInfo::Body LegacySystemInfo::Encode() const {
  Body b{};
  // `count` is written as it stands, not taken from entries.size(), so code that changes the list
  // must set both. Entries past the sixteenth are not written, and unused places stay 0.
  b[0] = count;
  for (size_t i = 0; i < entries.size() && i < kMaxEntries; ++i) {
    uint8_t* at = &b[1 + i * (kNameWidth + kContentWidth)];
    WriteText(at, kNameWidth, entries[i].name);
    WriteText(at + kNameWidth, kContentWidth, entries[i].content);
  }
  return b;
}

std::string LegacyInfoContentShown(const std::string& content) {
  // The search is case-sensitive and matches anywhere in the text; an empty text comes back empty.
  return content.find("Tolvex") != std::string::npos ? std::string("Tolvex") : content;
}

// ---- 0xAD00 --------------------------------------------------------------

LegacyConfigFile LegacyConfigFile::Decode(const Body& b) {
  LegacyConfigFile r;
  r.sum = b[0];
  r.secondSum = b[1];
  // Byte 2 has no field: Decode skips it and Encode writes it as 0. Both sums are carried as
  // received, without being compared with the configuration.
  std::memcpy(r.config.data(), &b[3], kConfigSize);
  return r;
}
LegacyConfigFile::Body LegacyConfigFile::Encode() const {
  Body b{};
  b[0] = sum;
  b[1] = secondSum;
  std::memcpy(&b[3], config.data(), kConfigSize);
  return b;
}

uint8_t LegacyByteSum(const uint8_t* data, size_t size) {
  uint8_t sum = 0;
  // The cast wraps the sum at 256: 200 + 100 gives 44. With size 0 nothing is read and the result
  // is 0.
  for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

std::array<uint8_t, LegacyConfigFile::kSetSize> LegacyImportRecord(const std::vector<uint8_t>& file_bytes) {
  std::array<uint8_t, LegacyConfigFile::kSetSize> record{};
  const size_t n = file_bytes.size() < LegacyConfigFile::kConfigSize ? file_bytes.size() : LegacyConfigFile::kConfigSize;
  // An empty vector may return a null data pointer, which memcpy must not be given. Offset 4 is
  // the body's offset 3 moved up by the leading 1; bytes of the file past 1024 are left out.
  if (n > 0) std::memcpy(&record[4], file_bytes.data(), n);
  record[0] = 1;
  // Must follow the copy, since it sums the record's own 1024 bytes. The zero padding adds
  // nothing, so a short file gets the plain sum of its bytes.
  record[1] = LegacyByteSum(&record[4], LegacyConfigFile::kConfigSize);
  return record;
}

std::string LegacyExportFileName(const std::string& folder, int year, int month, int day, int hour, int minute,
                                 int second, int recorder_number) {
  char name[64];
  // Year 2024, month 3, day 5, 07:08:09 and recorder 12 give "240305070809_12.cfg". The two-digit
  // padding keeps names in time order within a century.
  std::snprintf(name, sizeof name, "%02d%02d%02d%02d%02d%02d_%d.cfg", year - 2000, month, day, hour, minute, second,
                recorder_number);
  return folder + "/" + name;
}

// ---- 0xAF00 --------------------------------------------------------------

LegacyGprs LegacyGprs::Decode(const Body& b) {
  LegacyGprs r;
  // Bytes 0 to 3 are not decoded, and Encode leaves them 0. The fields then follow without gaps: 4
  // + 32 = 36, 52, 68, 84, and the address ends at 88.
  r.apn = ReadText(&b[4], kApnWidth);
  r.dial = ReadText(&b[36], kDialWidth);
  r.user = ReadText(&b[52], kUserWidth);
  r.password = ReadText(&b[68], kPasswordWidth);
  r.dns = plat::get_u32(&b[84]);
  return r;
}
LegacyGprs::Body LegacyGprs::Encode() const {
  Body b{};
  WriteText(&b[4], kApnWidth, apn);
  WriteText(&b[36], kDialWidth, dial);
  WriteText(&b[52], kUserWidth, user);
  WriteText(&b[68], kPasswordWidth, password);
  plat::put_u32(&b[84], dns);
  return b;
}
std::array<uint8_t, LegacyGprs::kSetSize> LegacyGprs::SetRecord() const {
  std::array<uint8_t, kSetSize> record{};
  const Body body = Encode();
  // The body is copied unshifted, unlike in LegacySetRecord, so the 1 must be stored after the
  // copy or the body's first byte would overwrite it.
  std::memcpy(record.data(), body.data(), kSize);
  record[0] = 1;
  return record;
}

// ---- 0x9500 --------------------------------------------------------------

LegacyRecSet LegacyRecSet::Decode(const Body& b) { return LegacyRecSet{b[0], b[1], b[2], b[3], b[4]}; }
LegacyRecSet::Body LegacyRecSet::Encode() const {
  return Body{diskPackTime, diskOverwrite, cardRecordMode, cardOverwrite, cardPackTime};
}

// ---- 0x9600 --------------------------------------------------------------

LegacyRecPara LegacyRecPara::Decode(const Body& b) {
  LegacyRecPara r;
  r.quality = b[0];
  r.resolution = b[1];
  r.audioRate = b[2];
  r.videoRate = plat::get_u16(&b[3]);
  r.audioChannels = b[5];
  return r;
}
LegacyRecPara::Body LegacyRecPara::Encode() const {
  // The zeros keep bytes 3 and 4 for the video rate, so that audioChannels falls on byte 5.
  Body b{quality, resolution, audioRate, 0, 0, audioChannels};
  plat::put_u16(&b[3], videoRate);
  return b;
}

int LegacyDiskUse(int video, int audio, int channels) {
  // The 64-bit operands keep the product from overflowing an int, and multiplying before dividing
  // limits the rounding loss. Video 1500, audio 128 and 2 channels give 1628 * 3600 / 8 / 1024 =
  // 715. `channels / 2` is an integer division, so 0 or 1 channel adds no audio.
  return static_cast<int>((static_cast<int64_t>(video) + (channels / 2) * static_cast<int64_t>(audio)) * 3600 / 8 /
                          1024);
}
int LegacyVideoFromDiskUse(int disk, int audio, int channels) {
  // Not an exact inverse of LegacyDiskUse, because both truncate: 715 with audio 128 and 2
  // channels gives 1627 - 128 = 1499, not 1500. The result is negative when the audio share
  // exceeds the whole rate.
  return static_cast<int>(static_cast<int64_t>(disk) * 8 * 1024 / 3600 - (channels / 2) * static_cast<int64_t>(audio));
}

// ---- 0x9700 --------------------------------------------------------------

LegacySchedule LegacySchedule::Decode(const Body& b) {
  LegacySchedule r;
  r.count = b[0];
  // Reads all ten places whatever `count` says, and Encode writes all ten, so entries beyond the
  // count survive a round trip. Ten entries of 6 bytes after the count fill the 61 bytes.
  for (size_t i = 0; i < kMaxEntries; ++i) {
    const uint8_t* at = &b[1 + i * 6];
    r.entries[i] = Entry{at[0], at[1], at[2], at[3], at[4], at[5]};
  }
  return r;
}
LegacySchedule::Body LegacySchedule::Encode() const {
  Body b{};
  b[0] = count;
  for (size_t i = 0; i < kMaxEntries; ++i) {
    uint8_t* at = &b[1 + i * 6];
    const Entry& e = entries[i];
    at[0] = e.dayMode;
    at[1] = e.recordType;
    at[2] = e.startHour;
    at[3] = e.startMinute;
    at[4] = e.endHour;
    at[5] = e.endMinute;
  }
  return b;
}

std::string LegacyScheduleTimeText(const LegacySchedule::Entry& e) {
  if (e.dayMode == LegacySchedule::kAfterBoot) return {};
  char text[32];
  // The bytes are promoted to int for %02d; even four values of 255 make only 15 characters, well
  // inside the buffer. 8, 5, 17, 30 gives "08:05-17:30".
  std::snprintf(text, sizeof text, "%02d:%02d-%02d:%02d", e.startHour, e.startMinute, e.endHour, e.endMinute);
  return text;
}

const char* LegacyScheduleRefusal(const std::vector<LegacyScheduleRow>& rows, const LegacyScheduleRow& row,
                                  int day_mode, int start_hour, int start_minute, int end_hour, int end_minute) {
  if (day_mode != LegacySchedule::kAfterBoot) {
    // Times are compared as minutes of the day, so a span across midnight is refused: 22:00 to
    // 06:00 is 1320 against 360. The numbers are not checked against row.timeText; the caller must
    // pass matching values.
    const int start = start_hour * 60 + start_minute;
    const int end = end_hour * 60 + end_minute;
    if (start > end) return "IDS_ScheduleRec_BeginGTEnd";
    if (start == end) return "IDS_ScheduleRec_BeginEqualEnd";
  }
  // Tested before the search for an equal row, so with ten rows present a duplicate is reported as
  // a full list.
  if (rows.size() >= LegacySchedule::kMaxEntries) return "IDS_ScheduleRec_LowTenTasks";
  for (const LegacyScheduleRow& r : rows) {
    if (r == row) return "IDS_ScheduleRec_TaskHaveExist";
  }
  return nullptr;
}

bool LegacyParseScheduleTime(const std::string& text, uint8_t* sh, uint8_t* sm, uint8_t* eh, uint8_t* em) {
  int a = 0, b = 0, c = 0, d = 0;
  const bool ok = std::sscanf(text.c_str(), "%d:%d-%d:%d", &a, &b, &c, &d) == 4;
  // sscanf may have stored some numbers before failing: "08:05" fills the first two. Clearing them
  // keeps the promise of all zeros on false, which is also the result for the empty text of day
  // mode 8. The outputs are written either way, so no pointer may be null.
  if (!ok) a = b = c = d = 0;
  *sh = static_cast<uint8_t>(a);
  *sm = static_cast<uint8_t>(b);
  *eh = static_cast<uint8_t>(c);
  *em = static_cast<uint8_t>(d);
  return ok;
}

// ---- 0x9800 --------------------------------------------------------------

LegacyAlarmSet LegacyAlarmSet::Decode(const Body& b) {
  LegacyAlarmSet r;
  r.preRecord = {b[0], b[1]};
  r.postRecord = {b[2], b[3]};
  r.overspeed = b[4];
  r.sensitivity = b[5];
  return r;
}
LegacyAlarmSet::Body LegacyAlarmSet::Encode() const {
  return Body{preRecord[0], preRecord[1], postRecord[0], postRecord[1], overspeed, sensitivity};
}

// ---- 0x9900 --------------------------------------------------------------

LegacyAlarmContact LegacyAlarmContact::Decode(const Body& b) {
  LegacyAlarmContact r;
  r.category = b[0];
  r.record = b[1];
  r.buzzer = b[2];
  r.output1 = b[3];
  r.output2 = b[4];
  r.videoSwitch = b[5];
  r.text = ReadText(&b[6], kTextWidth);
  r.activeLevel = b[10];
  return r;
}
LegacyAlarmContact::Body LegacyAlarmContact::Encode() const {
  // Sets the first six bytes; the other five start as 0 and are filled below. The text takes 6 to
  // 9, directly before activeLevel at 10.
  Body b{category, record, buzzer, output1, output2, videoSwitch};
  WriteText(&b[6], kTextWidth, text);
  b[10] = activeLevel;
  return b;
}

// ---- 0x9A00 --------------------------------------------------------------

LegacyAutoPlay LegacyAutoPlay::Decode(const Body& b) { return LegacyAutoPlay{b[0], b[1]}; }
// Since 0 stands for on in both bytes, a default-constructed record encodes both options as on.
LegacyAutoPlay::Body LegacyAutoPlay::Encode() const { return Body{autoPlay, resumePlay}; }

// ---- 0x9B00 --------------------------------------------------------------

LegacyCarManage LegacyCarManage::Decode(const Body& b) {
  LegacyCarManage r;
  r.platePrefix = b[0];
  // A plate of 7 bytes has no NUL and is followed at once by the route at byte 8; the width limit
  // keeps the route out of the plate text.
  r.plate = ReadText(&b[1], kPlateWidth);
  r.route = ReadText(&b[8], kRouteWidth);
  r.speedSource = b[14];
  r.pulses = plat::get_u16(&b[15]);
  r.distanceUnit = b[17];
  return r;
}
LegacyCarManage::Body LegacyCarManage::Encode() const {
  Body b{};
  b[0] = platePrefix;
  WriteText(&b[1], kPlateWidth, plate);
  WriteText(&b[8], kRouteWidth, route);
  b[14] = speedSource;
  plat::put_u16(&b[15], pulses);
  b[17] = distanceUnit;
  return b;
}

// ---- Lists -----------------------------------------------------------------

const std::array<const char*, 30> kLegacyTimeZones = {
    "GMT-12:00", "GMT-11:00", "GMT-10:00", "GMT-09:00", "GMT-08:00", "GMT-07:00", "GMT-06:00", "GMT-05:00",
    "GMT-04:00", "GMT-03:00", "GMT-02:00", "GMT-01:00", "GMT",       "GMT+01:00", "GMT+02:00", "GMT+03:00",
    "GMT+03:30", "GMT+04:00", "GMT+04:30", "GMT+05:00", "GMT+05:30", "GMT+05:45", "GMT+06:00", "GMT+07:00",
    "GMT+08:00", "GMT+09:00", "GMT+09:30", "GMT+10:00", "GMT+11:00", "GMT+12:00"};
