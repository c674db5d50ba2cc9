// The records of the legacy remote settings window: short byte records, one
// per legacy command word (0x9400 to 0xAF00), exchanged through the legacy
// command link (LegacyLink.h). No window here (library `pelmora_config`).
//
// Rules of every record:
// - a get asks with a one-byte request 0 (the alarm-linkage record and the
//   picture-quality change ask with two bytes: 0 and an index); the answer
//   is the record's body (Body below);
// - a set sends one byte 1 followed by the body in the same order (SetRecord),
//   so it is one byte longer than the answer; three records differ and say
//   so (the time, GPRS and configuration-file records);
// - numbers of more than one byte are little-endian; an IPv4 address is a
//   32-bit number whose most significant byte is the address's first octet;
// - list fields hold the 0-based position in the page's list;
// - texts are 8-bit (code page 936), NUL-padded, as wide as their field
//   (no terminator needed): read up to the first NUL or the field's end,
//   written cut to the field on a character boundary.
// Records are decoded and encoded field by field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A legacy command word with its page's answer slot and lengths.
struct LegacyRecordKind {
  const char* page;      // the page's class
  int dialog;            // its dialog template
  uint16_t word;
  int answer_slot;       // 0 to 14
  size_t answer_length;
  size_t set_length;     // 0: never sent
};

// The fifteen words, in the order of their command words.
const std::vector<LegacyRecordKind>& LegacyRecordKinds();

// The set record of a body: 1, then the body.
template <size_t N>
std::array<uint8_t, N + 1> LegacySetRecord(const std::array<uint8_t, N>& body) {
  std::array<uint8_t, N + 1> record{};
  record[0] = 1;
  for (size_t i = 0; i < N; ++i) record[i + 1] = body[i];
  return record;
}

// A text field as written: cut to `width` bytes on a character boundary.
std::string LegacyFieldText(std::string_view text, size_t width);

// ---- System, network, power, PTZ and configuration-file records -----------

// 0x9400, system settings.
struct LegacySystemSet {
  static constexpr uint16_t kWord = 0x9400;
  static constexpr int kSlot = 7;
  static constexpr size_t kSize = 5;
  using Body = std::array<uint8_t, kSize>;

  uint8_t tvStandard = 0;     // 0 PAL, 1 NTSC
  uint8_t autoLogout = 0;     // minutes
  uint8_t statusRecord = 0;   // 0 OSD, 1 overlay
  uint8_t recordChannel = 0;  // 0 all, 1 to 4
  uint8_t serialDevice = 0;   // device on the second serial port

  static LegacySystemSet Decode(const Body& body);
  Body Encode() const;
  bool operator==(const LegacySystemSet&) const = default;
};

// 0x9D00, power management.
struct LegacyPowerManage {
  static constexpr uint16_t kWord = 0x9D00;
  static constexpr int kSlot = 5;
  static constexpr size_t kSize = 7;
  using Body = std::array<uint8_t, kSize>;

  uint8_t powerOnHour = 0;
  uint8_t powerOnMinute = 0;
  uint8_t powerOffHour = 0;
  uint8_t powerOffMinute = 0;
  int16_t powerOffDelay = 0;  // minutes
  uint8_t ignitionLevel = 0;  // 0 high, 1 low

  static LegacyPowerManage Decode(const Body& body);
  Body Encode() const;
  bool operator==(const LegacyPowerManage&) const = default;
};

// 0x9E00, the recorder's clock. The set record puts the date format before
// daylight saving (SetRecord); the answer puts daylight saving first.
struct LegacySystemTime {
  static constexpr uint16_t kWord = 0x9E00;
  static constexpr int kSlot = 9;
  static constexpr size_t kSize = 10;
  static constexpr size_t kSetSize = 11;
  static constexpr size_t kPcTimeSize = 7;
  using Body = std::array<uint8_t, kSize>;

  uint8_t year = 0;  // counted from 2000
  uint8_t month = 0;
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t timeZone = 0;        // kLegacyTimeZones
  uint8_t daylightSaving = 0;  // 0 off, 1 USA, 2 Europe
  uint8_t dateFormat = 0;      // 0 YYMMDD, 1 MMDDYY, 2 DDMMYY
  uint8_t gpsSync = 0;         // 0 off, 1 on

  static LegacySystemTime Decode(const Body& body);
  Body Encode() const;
  std::array<uint8_t, kSetSize> SetRecord() const;
  bool operator==(const LegacySystemTime&) const = default;
};

// The PC-time record: 1, year - 2000, month, day, hour, minute, second.
std::array<uint8_t, LegacySystemTime::kPcTimeSize> LegacyPcTimeRecord(int year, int month, int day, int hour,
                                                                     int minute, int second);

// 0x9F00, PTZ.
struct LegacyPanPara {
  static constexpr uint16_t kWord = 0x9F00;
  static constexpr int kSlot = 4;
  static constexpr size_t kSize = 4;
  using Body = std::array<uint8_t, kSize>;

  uint8_t protocol = 0;  // 0 PELCO-D, 1 PELCO-P
  uint8_t baudRate = 0;  // kLegacyBaudRates
  uint8_t panSpeed = 0;
  uint8_t tiltSpeed = 0;

  static LegacyPanPara Decode(const Body& body);
  Body Encode() const;
  bool operator==(const LegacyPanPara&) const = default;
};

// 0xA000, network.
struct LegacyNetPara {
  static constexpr uint16_t kWord = 0xA000;
  static constexpr int kSlot = 3;
  static constexpr size_t kSize = 19;
  using Body = std::array<uint8_t, kSize>;

  uint32_t address = 0;  // most significant byte = first octet
  uint32_t subnetMask = 0;
  uint32_t gateway = 0;
  uint32_t server = 0;
  uint16_t serverPort = 0;
  uint8_t compression = 0;

  static LegacyNetPara Decode(const Body& body);
  Body Encode() const;
  bool operator==(const LegacyNetPara&) const = default;
};

// 0xA100, system information (read only): at most 16 name and content
// pairs.
struct LegacySystemInfo {
  static constexpr uint16_t kWord = 0xA100;
  static constexpr int kSlot = 8;
  static constexpr size_t kSize = 961;
  static constexpr size_t kMaxEntries = 16;
  static constexpr size_t kNameWidth = 20;
  static constexpr size_t kContentWidth = 40;
  using Body = std::array<uint8_t, kSize>;

  struct Entry {
    std::string name;
    std::string content;
    bool operator==(const Entry&) const = default;
  };
  uint8_t count = 0;           // as sent (may exceed 16)
  std::vector<Entry> entries;  // the first min(count, 16)

  static LegacySystemInfo Decode(const Body& body);
  Body Encode() const;
  bool operator==(const LegacySystemInfo&) const = default;
};

// What the information list shows of a content text: "Tolvex" alone for a
// text that contains it, else the text.
std::string LegacyInfoContentShown(const std::string& content);

// 0xAD00, the recorder's configuration file.
struct LegacyConfigFile {
  static constexpr uint16_t kWord = 0xAD00;
  static constexpr int kSlot = 14;
  static constexpr size_t kSize = 1027;
  static constexpr size_t kSetSize = 1028;
  static constexpr size_t kConfigSize = 1024;
  using Body = std::array<uint8_t, kSize>;
  using Config = std::array<uint8_t, kConfigSize>;

  uint8_t sum = 0;        // byte sum (modulo 256) of the configuration
  uint8_t secondSum = 0;
  Config config{};        // from offset 3

  static LegacyConfigFile Decode(const Body& body);
  Body Encode() const;
  bool operator==(const LegacyConfigFile&) const = default;
};

// The byte sum modulo 256.
uint8_t LegacyByteSum(const uint8_t* data, size_t size);
// The import record: 1, the configuration's byte sum, 0, 0, the 1024 bytes
// (a shorter file's missing bytes are 0).
std::array<uint8_t, LegacyConfigFile::kSetSize> LegacyImportRecord(const std::vector<uint8_t>& file_bytes);
// The export file's name: "<folder>/YYMMDDhhmmss_<recorder number>.cfg"
// (the local time's year less 2000).
std::string LegacyExportFileName(const std::string& folder, int year, int month, int day, int hour, int minute,
                                 int second, int recorder_number);

// 0xAF00, GPRS. The set record keeps the answer's offsets (byte 0 becomes
// 1) and is 123 bytes long, zero after offset 87.
struct LegacyGprs {
  static constexpr uint16_t kWord = 0xAF00;
  static constexpr int kSlot = 13;
  static constexpr size_t kSize = 88;
  static constexpr size_t kSetSize = 123;
  static constexpr size_t kApnWidth = 32;
  static constexpr size_t kDialWidth = 16;
  static constexpr size_t kUserWidth = 16;
  static constexpr size_t kPasswordWidth = 16;
  using Body = std::array<uint8_t, kSize>;

  std::string apn;       // 4: 32
  std::string dial;      // 36: 16
  std::string user;      // 52: 16
  std::string password;  // 68: 16
  uint32_t dns = 0;      // 84

  static LegacyGprs Decode(const Body& body);
  Body Encode() const;
  std::array<uint8_t, kSetSize> SetRecord() const;
  bool operator==(const LegacyGprs&) const = default;
};

// ---- Recording, alarm and vehicle records ----------------------------------

// 0x9500, record settings (hard disk and CF card).
struct LegacyRecSet {
  static constexpr uint16_t kWord = 0x9500;
  static constexpr int kSlot = 6;
  static constexpr size_t kSize = 5;
  using Body = std::array<uint8_t, kSize>;

  uint8_t diskPackTime = 0;   // minutes
  uint8_t diskOverwrite = 0;  // 0 off, 1 on
  uint8_t cardRecordMode = 0; // 0, 1 the two record types, 2 off
  uint8_t cardOverwrite = 0;
  uint8_t cardPackTime = 0;

  static LegacyRecSet Decode(const Body& body);
  Body Encode() const;
  bool operator==(const LegacyRecSet&) const = default;
};

// 0x9600, picture quality. A quality change asks with the two-byte request
// 0, quality.
struct LegacyRecPara {
  static constexpr uint16_t kWord = 0x9600;
  static constexpr int kSlot = 1;
  static constexpr size_t kSize = 6;
  static constexpr int kCustomQuality = 4;
  using Body = std::array<uint8_t, kSize>;

  uint8_t quality = 0;     // kLegacyQualities; 4 custom
  uint8_t resolution = 0;  // 0 DVD, 1 SVCD, 2 VCD
  uint8_t audioRate = 0;   // kLegacyAudioRates
  uint16_t videoRate = 0;  // kbit/s
  uint8_t audioChannels = 0;  // 0 "0", 1 "2", 2 "4"

  static LegacyRecPara Decode(const Body& body);
  Body Encode() const;
  bool operator==(const LegacyRecPara&) const = default;
};

// Disk use in MB per hour from the video rate (kbit/s), the audio rate (the
// number of its list text) and the channels (the number of its list text):
// (video + (channels / 2) * audio) * 3600 / 8 / 1024, truncated.
int LegacyDiskUse(int video, int audio, int channels);
// The video rate from a disk use: disk * 8 * 1024 / 3600 - (channels / 2) *
// audio, truncated.
int LegacyVideoFromDiskUse(int disk, int audio, int channels);

// 0x9700, scheduled recording: up to ten entries.
struct LegacySchedule {
  static constexpr uint16_t kWord = 0x9700;
  static constexpr int kSlot = 11;
  static constexpr size_t kSize = 61;
  static constexpr size_t kMaxEntries = 10;
  static constexpr uint8_t kAfterBoot = 8;  // day mode without times
  using Body = std::array<uint8_t, kSize>;

  struct Entry {
    uint8_t dayMode = 0;     // 0 every day, 1 to 7 Monday to Sunday, 8 after start-up
    uint8_t recordType = 0;  // 0 continuous, 1 alarm
    uint8_t startHour = 0;
    uint8_t startMinute = 0;
    uint8_t endHour = 0;
    uint8_t endMinute = 0;
    bool operator==(const Entry&) const = default;
  };
  uint8_t count = 0;  // as sent
  std::array<Entry, kMaxEntries> entries{};

  static LegacySchedule Decode(const Body& body);
  Body Encode() const;
  bool operator==(const LegacySchedule&) const = default;
};

// A schedule row's time text: "%02d:%02d-%02d:%02d", empty for day mode 8.
std::string LegacyScheduleTimeText(const LegacySchedule::Entry& entry);
// Why a row cannot be added (a language key), or null: times checked unless
// the day mode is 8 (start later than end, start equal to end), then the
// ten rows, then a row with the same three texts.
struct LegacyScheduleRow {
  std::string dayText, timeText, typeText;
  bool operator==(const LegacyScheduleRow&) const = default;
};
const char* LegacyScheduleRefusal(const std::vector<LegacyScheduleRow>& rows, const LegacyScheduleRow& row,
                                  int day_mode, int start_hour, int start_minute, int end_hour, int end_minute);
// The four times of a row's time text ("%d:%d-%d:%d"); false (times 0) when
// it does not hold them.
bool LegacyParseScheduleTime(const std::string& text, uint8_t* start_hour, uint8_t* start_minute, uint8_t* end_hour,
                             uint8_t* end_minute);

// 0x9800, alarm recording delays.
struct LegacyAlarmSet {
  static constexpr uint16_t kWord = 0x9800;
  static constexpr int kSlot = 2;
  static constexpr size_t kSize = 6;
  using Body = std::array<uint8_t, kSize>;

  std::array<uint8_t, 2> preRecord{};   // shown "a:b"
  std::array<uint8_t, 2> postRecord{};
  uint8_t overspeed = 0;    // km/h
  uint8_t sensitivity = 0;  // position of "1" to "9"

  static LegacyAlarmSet Decode(const Body& body);
  Body Encode() const;
  bool operator==(const LegacyAlarmSet&) const = default;
};

// 0x9900, alarm linkage of one alarm category (asked with 0, category).
struct LegacyAlarmContact {
  static constexpr uint16_t kWord = 0x9900;
  static constexpr int kSlot = 12;
  static constexpr size_t kSize = 11;
  static constexpr size_t kTextWidth = 4;
  using Body = std::array<uint8_t, kSize>;

  uint8_t category = 0;  // 0 to 12
  uint8_t record = 0;    // 0 off, 1 on
  uint8_t buzzer = 0;
  uint8_t output1 = 0;
  uint8_t output2 = 0;
  uint8_t videoSwitch = 0;  // 0 off, 1 to 4 the channel
  std::string text;         // 6: 4
  uint8_t activeLevel = 0;  // 0 low, 1 high

  static LegacyAlarmContact Decode(const Body& body);
  Body Encode() const;
  bool operator==(const LegacyAlarmContact&) const = default;
};

// 0x9A00, automatic playback.
struct LegacyAutoPlay {
  static constexpr uint16_t kWord = 0x9A00;
  static constexpr int kSlot = 0;
  static constexpr size_t kSize = 2;
  using Body = std::array<uint8_t, kSize>;

  uint8_t autoPlay = 0;      // 0 on, 1 off
  uint8_t resumePlay = 0;    // 0 on, 1 off

  static LegacyAutoPlay Decode(const Body& body);
  Body Encode() const;
  bool operator==(const LegacyAutoPlay&) const = default;
};

// 0x9B00, vehicle.
struct LegacyCarManage {
  static constexpr uint16_t kWord = 0x9B00;
  static constexpr int kSlot = 10;
  static constexpr size_t kSize = 18;
  static constexpr size_t kPlateWidth = 7;
  static constexpr size_t kRouteWidth = 6;
  using Body = std::array<uint8_t, kSize>;

  uint8_t platePrefix = 0;
  std::string plate;         // 1: 7
  std::string route;         // 8: 6
  uint8_t speedSource = 0;   // 0 off, 1 sensor, 2 GPS
  uint16_t pulses = 0;       // per unit
  uint8_t distanceUnit = 0;  // 0 km, 1 mile

  static LegacyCarManage Decode(const Body& body);
  Body Encode() const;
  bool operator==(const LegacyCarManage&) const = default;
};

// ---- Value lists ------------------------------------------------------------

// 30 time zones, "GMT-12:00" to "GMT+12:00".
extern const std::array<const char*, 30> kLegacyTimeZones;
