// A recorder's configuration records: one fixed-size record of bytes per
// command code, read with NET_DVR_GetDVRConfig and written with
// NET_DVR_SetDVRConfig. The library carries the bytes unchanged, so the
// layouts here are what travels to and from the recorder. Every page of the
// remote configuration window, its tests and the fuzz target use this one
// module; it has no windows (library `pelmora_config`, linked only with the
// platform's text helpers).
//
// Rules of every record:
// - little-endian and packed (no padding: some 32-bit fields of SystemCfg
//   start at odd offsets); fields are encoded and decoded one by one;
// - "u32" fields hold list positions or numbers; a list with no selection
//   is written as -1 (0xFFFFFFFF) (ChoiceValue/ChoicePosition below);
// - texts are NUL-padded 8-bit texts (code page 936); Encode writes at most
//   the field's size less one byte, cut on a character boundary, so a text
//   always ends with a NUL; Decode takes the bytes up to the first NUL, or
//   up to the field's end when it holds none;
// - reserved bytes are written as 0 and ignored when read.
// The records are plain values: the pages keep each record's bytes as their
// working copy and snapshot (Bytes) and decode and encode at the controls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A record kind: its codes, size and whether it is per channel (the channel
// index of the request is then the 0-based channel, else 0).
struct ConfigRecordKind {
  const char* name;
  uint16_t get_code;  // 0: the record is written only
  uint16_t set_code;
  size_t size;
  bool per_channel;
};

// Every kind, in the order of their codes.
const std::vector<ConfigRecordKind>& ConfigRecordKinds();

// `DeviceInfoCfg` (149 bytes, read only: the set code exists, the client
// never sends it).
struct DeviceInfoCfg {
  static constexpr uint16_t kGetCode = 0x8000;
  static constexpr uint16_t kSetCode = 0x8001;
  static constexpr size_t kSize = 149;
  using Bytes = std::array<uint8_t, kSize>;

  uint8_t deviceType = 0;      // 0: 1-based (1 "DVR")
  uint8_t channelCount = 0;    // 1: video channels
  uint8_t diskCount = 0;       // 2
  uint32_t diskSizeSecond = 0; // 3: second argument of the disk text
  uint32_t diskSizeFirst = 0;  // 7: first argument of the disk text
  //                              11: 8 reserved
  uint8_t alarmInCount = 0;    // 19
  uint8_t alarmOutCount = 0;   // 20
  std::string softwareVersion; // 21: 64
  std::string mcuVersion;      // 85: 64

  static DeviceInfoCfg Decode(const Bytes& bytes);
  Bytes Encode() const;
  bool operator==(const DeviceInfoCfg&) const = default;
};

// `SystemCfg` (73 bytes, packed).
struct SystemCfg {
  static constexpr uint16_t kGetCode = 0x8002;
  static constexpr uint16_t kSetCode = 0x8003;
  static constexpr size_t kSize = 73;
  static constexpr size_t kNameMax = 31;
  using Bytes = std::array<uint8_t, kSize>;

  std::string deviceName;     // 0: 32
  uint32_t recycleRecord = 0; // 32: 0 off, 1 on
  uint32_t showOsd = 0;       // 36: 0 off, 1 on
  uint8_t osdAttribute = 0;   // 40: 0 opaque, 1 semitransparent, 2 transparent
  uint32_t toggleInterval = 0;// 41: kToggleIntervals
  uint32_t packTime = 0;      // 45: kPackTimes
  uint32_t tvStandard = 0;    // 49: 0 NTSC, 1 PAL
  uint32_t recordMode = 0;    // 53: 0 separate, 1 composite
  uint32_t language = 0;      // 57: kRecorderLanguages
  uint32_t daylightSaving = 0;// 61: kDaylightSavingRules
  uint32_t timeZone = 0;      // 65: kTimeZones
  //                             69: 4 reserved

  static SystemCfg Decode(const Bytes& bytes);
  Bytes Encode() const;
  bool operator==(const SystemCfg&) const = default;
};

// `SystemTimeCfg` (24 bytes): the recorder's clock.
struct SystemTimeCfg {
  static constexpr uint16_t kGetCode = 0x8004;
  static constexpr uint16_t kSetCode = 0x8005;
  static constexpr size_t kSize = 24;
  using Bytes = std::array<uint8_t, kSize>;

  uint32_t year = 0;   // four digits
  uint32_t month = 0;  // 1 to 12
  uint32_t day = 0;    // 1 to 31
  uint32_t hour = 0;   // 0 to 23
  uint32_t minute = 0;
  uint32_t second = 0;

  static SystemTimeCfg Decode(const Bytes& bytes);
  Bytes Encode() const;
  bool operator==(const SystemTimeCfg&) const = default;
};

// `NetworkCfg` (68 bytes): dotted texts ("%d.%d.%d.%d", most significant
// byte first) of at most 15 characters.
struct NetworkCfg {
  static constexpr uint16_t kGetCode = 0x8006;
  static constexpr uint16_t kSetCode = 0x8007;
  static constexpr size_t kSize = 68;
  using Bytes = std::array<uint8_t, kSize>;

  std::string address;     // 0: 16
  std::string subnetMask;  // 16: 16
  std::string gateway;     // 32: 16
  std::string dns;         // 48: 16
  uint32_t addressMode = 0;// 64: 0 static address, 1 DHCP

  static NetworkCfg Decode(const Bytes& bytes);
  Bytes Encode() const;
  bool operator==(const NetworkCfg&) const = default;
};

// `ChannelCfg` (80 bytes, per channel).
struct ChannelCfg {
  static constexpr uint16_t kGetCode = 0x8008;
  static constexpr uint16_t kSetCode = 0x8009;
  static constexpr size_t kSize = 80;
  using Bytes = std::array<uint8_t, kSize>;

  std::string name;          // 0: 32
  uint32_t quality = 0;      // 32: 0 basic, 1 normal, 2 good, 3 high
  uint32_t frameRate = 0;    // 36: kFrameRates
  uint32_t recordMode = 0;   // 40: 0 manual, 1 automatic, 2 off; only the low 4 bits are read
  uint32_t audio = 0;        // 44: 0 off, 1 on
  uint32_t netTransfer = 0;  // 48: 0 off, 1 on
  std::array<int32_t, 3> periodStart{};  // 52: seconds after midnight, periods 1 to 3
  std::array<int32_t, 3> periodEnd{};    // 64
  //                                        76: 4 reserved

  static ChannelCfg Decode(const Bytes& bytes);
  Bytes Encode() const;
  bool operator==(const ChannelCfg&) const = default;
};

// `PtzCfg` (20 bytes, per channel).
struct PtzCfg {
  static constexpr uint16_t kGetCode = 0x800A;
  static constexpr uint16_t kSetCode = 0x800B;
  static constexpr size_t kSize = 20;
  using Bytes = std::array<uint8_t, kSize>;

  uint32_t protocol = 0;  // 0: kPtzCfgProtocols
  uint32_t baudRate = 0;  // 4: kPtzCfgBaudRates
  int32_t address = 0;    // 8: camera address
  int32_t scanSpeed = 0;  // 12
  //                         16: 4 reserved

  static PtzCfg Decode(const Bytes& bytes);
  Bytes Encode() const;
  bool operator==(const PtzCfg&) const = default;
};

// `VehicleCfg` (116 bytes).
struct VehicleCfg {
  static constexpr uint16_t kGetCode = 0x800C;
  static constexpr uint16_t kSetCode = 0x800D;
  static constexpr size_t kSize = 116;
  using Bytes = std::array<uint8_t, kSize>;

  uint32_t platePrefix = 0;    // 0: index into the vehicle page's plate prefix list, 0 blank
  std::string plateNumber;     // 4: 32
  std::string route;           // 36: 32
  int32_t overspeed = 0;       // 68: overspeed threshold
  uint32_t speedSource = 0;    // 72: 0 speed sensor, 1 GPS, 2 off
  int32_t pulseCount = 0;      // 76: pulses of the speed sensor
  uint32_t pulseUnit = 0;      // 80: 0 kilometre, 1 mile
  int32_t powerOnHour = 0;     // 84
  int32_t powerOnMinute = 0;   // 88
  int32_t powerOffHour = 0;    // 92
  int32_t powerOffMinute = 0;  // 96
  int32_t powerOffDelay = 0;   // 100: seconds after ignition off
  uint32_t ignitionLevel = 0;  // 104: 0 low, 1 high
  int32_t accSleepDelay = 0;   // 108: seconds
  int32_t alarmSleepDelay = 0; // 112: seconds

  static VehicleCfg Decode(const Bytes& bytes);
  Bytes Encode() const;
  bool operator==(const VehicleCfg&) const = default;
};

// `AlarmCfg` (240 bytes): six alarm rows, row 1 first in every array
// (alarm inputs 1 to 3, speed alarm, emergency button, a sixth input).
struct AlarmCfg {
  static constexpr uint16_t kGetCode = 0x8010;
  static constexpr uint16_t kSetCode = 0x8011;
  static constexpr size_t kSize = 240;
  static constexpr size_t kRows = 6;
  using Bytes = std::array<uint8_t, kSize>;

  uint32_t postRecord = 0;                     // 0: kPostAlarmRecords
  std::array<uint32_t, kRows> linkedRecord{};  // 4: channel mask, bit 0 channel 1 (bits 0 to 3 used)
  std::array<uint32_t, kRows> buzzer{};        // 28: 0 off, 1 on
  //                                              52: 24 reserved
  std::array<uint32_t, kRows> triggerLevel{};  // 76: 0 low, 1 high
  std::array<std::string, kRows> text;         // 100: 16 each
  std::array<uint32_t, kRows> output{};        // 196: 0 off, 1 on
  //                                              220: 20 reserved

  static AlarmCfg Decode(const Bytes& bytes);
  Bytes Encode() const;
  bool operator==(const AlarmCfg&) const = default;
};

// `PasswordCfg` (80 bytes, written only).
struct PasswordCfg {
  static constexpr uint16_t kGetCode = 0;
  static constexpr uint16_t kSetCode = 0x8015;
  static constexpr size_t kSize = 80;
  static constexpr size_t kPasswordMax = 75;
  using Bytes = std::array<uint8_t, kSize>;

  uint32_t verify = 0;   // 0: login password verification, 0 no, 1 yes
  std::string password;  // 4: 76

  static PasswordCfg Decode(const Bytes& bytes);
  Bytes Encode() const;
  bool operator==(const PasswordCfg&) const = default;
};

// `GSensorCfg` (28 bytes): accelerations in 1/1024 g. The client writes 0
// into the current values of a record it sends.
struct GSensorCfg {
  static constexpr uint16_t kGetCode = 0x8018;
  static constexpr uint16_t kSetCode = 0x8019;
  static constexpr size_t kSize = 28;
  using Bytes = std::array<uint8_t, kSize>;

  std::array<int32_t, 3> current{};    // 0: X, Y, Z now
  std::array<int32_t, 3> threshold{};  // 12: X, Y, Z alarm thresholds; 0 = detection off
  //                                      24: 4 reserved

  static GSensorCfg Decode(const Bytes& bytes);
  Bytes Encode() const;
  bool operator==(const GSensorCfg&) const = default;
};

// ---- Value tables --------------------------------------------------------
// A list's entries in order (list position = field value): language keys,
// or literal labels shown as they are.
struct ChoiceLabel {
  const char* text;
  bool is_key;
};

template <size_t N>
using ChoiceTable = std::array<ChoiceLabel, N>;

// SystemCfg toggle interval (the fifth is 52 seconds, not 64).
extern const ChoiceTable<7> kToggleIntervals;
// SystemCfg pack time (file length in minutes).
extern const ChoiceTable<7> kPackTimes;
extern const ChoiceTable<6> kRecorderLanguages;
extern const ChoiceTable<4> kDaylightSavingRules;
// 38 literal labels, with their blanks exactly as the recorder knows them.
extern const ChoiceTable<38> kTimeZones;
// AlarmCfg post-alarm recording (seconds).
extern const ChoiceTable<15> kPostAlarmRecords;
// AlarmCfg linked recording, by the mask of channels 1 to 4.
extern const ChoiceTable<16> kLinkedRecordMasks;
// ChannelCfg frame rate: 25, 12, 8, 6, 5, 4, 3, 2, 1 frames per second.
extern const ChoiceTable<9> kFrameRates;
// PtzCfg protocol and baud rate.
extern const ChoiceTable<2> kPtzCfgProtocols;
extern const ChoiceTable<8> kPtzCfgBaudRates;

// The list position a field's value selects in a list of `count` entries:
// the value itself, or -1 (no selection) for a value the list does not
// name.
int ChoicePosition(uint32_t value, size_t count);
// The field value of a list position: the position; no selection (-1)
// gives 0xFFFFFFFF.
uint32_t ChoiceValue(int position);

// The linked-recording list position of a channel mask: bits 0 to 3 (the
// client's channels 1 to 4); higher bits are dropped.
inline int LinkedRecordPosition(uint32_t mask) { return static_cast<int>(mask & 0x0F); }

// ---- Field helpers -------------------------------------------------------

// A dotted address text as a number: split at ".", each part read as a
// decimal number (leading blanks and sign as atoi reads them, 0 without
// digits) and accumulated as value * 256 + part, most significant first
// (modulo 2^32).
uint32_t DottedToAddress(std::string_view text);
// "%d.%d.%d.%d" of the four bytes, most significant first.
std::string AddressToDotted(uint32_t address);

// A G-sensor threshold in g, and one in g as the record's 1/1024 g units
// (the fraction dropped: 0.255 g is 261).
double GSensorToG(int32_t value);
int32_t GSensorFromG(double g);

// A text as an Encode writes it into a field of `field_size` bytes: at
// most field_size - 1 bytes, cut on a character boundary (code page 936).
std::string FieldText(std::string_view text, size_t field_size);
