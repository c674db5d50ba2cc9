/*
 * Keeps a recorder's configuration as raw byte records, found by kind and channel, and converts
 * them to and from an XML text. The table in config_record_kinds gives each kind its codes and
 * size, and lookups by either code go through it to reach the stored record. reset, which the
 * constructor also runs, builds the default records and so fixes which entries exist. After that,
 * set and from_xml only replace existing entries with bytes of the same size.
 */
#include "testbed/ConfigStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace soltest {
namespace {

// Field writers of the default records.
class Record {
 public:
  // Starts all zero, so whatever a builder does not write stays zero; text relies on this for its
  // ending byte.
  explicit Record(size_t size) : bytes_(size, 0) {}
  Record& u8(size_t at, uint8_t v) {
    bytes_.at(at) = v;
    return *this;
  }
  Record& u32(size_t at, uint32_t v) {
    // Low byte first: 458752, which is 0x00070000, is stored as 00 00 07 00. A field beyond the
    // record makes at() throw.
    for (size_t i = 0; i < 4; ++i) bytes_.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
    return *this;
  }
  Record& i32(size_t at, int32_t v) { return u32(at, static_cast<uint32_t>(v)); }
  // A text in a field of `size` bytes, always ending with a zero byte.
  Record& text(size_t at, size_t size, const std::string& v) {
    // A 40-byte name in a 32-byte field keeps its first 31 bytes. memcpy checks no bounds, so the
    // field must lie within the record and size must be at least 1.
    std::memcpy(bytes_.data() + at, v.data(), std::min(v.size(), size - 1));
    return *this;
  }
  ConfigBytes bytes() const { return bytes_; }

 private:
  ConfigBytes bytes_;
};

// The gateway of an address: its first three parts and ".1".
std::string gateway_of(const std::string& address) {
  // Cuts at the last dot; a text without a dot comes back unchanged.
  const size_t last = address.rfind('.');
  return last == std::string::npos ? address : address.substr(0, last) + ".1";
}

ConfigBytes device_info(const ConfigDefaults& d) {
  // The fields are packed without padding, so 32-bit values sit at offsets 3 and 7, and the last
  // text runs from 85 to the record's end at 149.
  return Record(149)
      .u8(0, 1)            // device type: DVR
      .u8(1, d.channels)   // video channels
      .u8(2, 1)            // disks
      .u32(3, 458752)      // disk size, second value of the disk text
      .u32(7, 476940)      // disk size, first value
      .u8(19, 3)           // alarm inputs
      .u8(20, 1)           // alarm outputs
      .text(21, 64, "V3.2.7 build 240501")
      .text(85, 64, "MCU V1.05")
      .bytes();
}

ConfigBytes system(const ConfigDefaults& d) {
  // The single byte at 40 moves the 32-bit fields after it to 41, 45 and so on. The four bytes
  // from 69 stay zero.
  return Record(73)
      .text(0, 32, d.name)
      .u32(32, 1)   // recycle recording
      .u32(36, 1)   // show OSD
      .u8(40, 1)    // semitransparent OSD
      .u32(41, 1)   // toggle every 4 s
      .u32(45, 2)   // pack files of 15 minutes
      .u32(49, 1)   // PAL
      .u32(53, 0)   // separate recording
      .u32(57, 0)   // English
      .u32(61, 0)   // no daylight saving
      .u32(65, 17)  // UTC +0h
      .bytes();
}

ConfigBytes system_time() {
  // Year, month, day, hour, minute and second: a fixed 1 May 2024, 08:00:00, not the current
  // clock.
  return Record(24).u32(0, 2024).u32(4, 5).u32(8, 1).u32(12, 8).u32(16, 0).u32(20, 0).bytes();
}

ConfigBytes network(const ConfigDefaults& d) {
  return Record(68)
      .text(0, 16, d.address)
      .text(16, 16, "255.255.255.0")
      .text(32, 16, gateway_of(d.address))
      .text(48, 16, gateway_of(d.address))
      .u32(64, 0)  // static address
      .bytes();
}

ConfigBytes channel(uint8_t c) {
  char name[16];
  // Channels count from 0 but names from 1, so c = 0 gives CH01.
  std::snprintf(name, sizeof name, "CH%02u", unsigned{c} + 1u);
  // 86399 is 24 * 3600 - 1, so the first period spans the whole day in seconds.
  return Record(80)
      .text(0, 32, name)
      .u32(32, 2)       // good quality
      .u32(36, 0)       // 25 frames per second
      .u32(40, 1)       // automatic recording
      .u32(44, 1)       // audio on
      .u32(48, 1)       // network transfer on
      .i32(52, 0)       // period 1 from midnight
      .i32(64, 86399)   // to the day's last second; periods 2 and 3 unused
      .bytes();
}

ConfigBytes ptz(uint8_t c) {
  return Record(20).u32(0, 0).u32(4, 3).i32(8, c + 1).i32(12, 32).bytes();  // Pelco-D, 9600 baud
}

ConfigBytes vehicle() {
  // Power-on and power-off times take two fields each, hour then minute.
  return Record(116)
      .u32(0, 1)
      .text(4, 32, "A12345")
      .text(36, 32, "Route 17")
      .i32(68, 80)      // overspeed threshold
      .u32(72, 1)       // speed from GPS
      .i32(76, 8000)    // pulses
      .u32(80, 0)       // per kilometre
      .i32(84, 6)       // power on 06:00
      .i32(88, 0)
      .i32(92, 23)      // power off 23:30
      .i32(96, 30)
      .i32(100, 300)    // power-off delay
      .u32(104, 1)      // ignition high
      .i32(108, 600)    // ACC sleep delay
      .i32(112, 60)     // alarm sleep delay
      .bytes();
}

// Stored by column: each setting holds its six rows side by side. Row 4, the emergency button, has
// its link value at 20, buzzer at 44, level at 92, text at 164 and output at 212. Bytes 52 to 75
// are left zero.
ConfigBytes alarm() {
  Record r(240);
  r.u32(0, 2);  // 10 s of recording after an alarm
  const char* const texts[6] = {"ALARM1", "ALARM2", "ALARM3", "OVERSPEED", "EMERGENCY", "GSENSOR"};
  const uint32_t linked[6] = {1, 2, 4, 8, 15, 0};
  for (size_t row = 0; row < 6; ++row) {
    r.u32(4 + 4 * row, linked[row]);
    r.u32(28 + 4 * row, row == 4 ? 1 : 0);  // buzzer: the emergency button
    r.u32(76 + 4 * row, 1);                 // high level
    r.text(100 + 16 * row, 16, texts[row]);
    r.u32(196 + 4 * row, row == 4 ? 1 : 0);  // output: the emergency button
  }
  return r.bytes();
}

ConfigBytes password() { return Record(80).bytes(); }  // no verification, no password

ConfigBytes gsensor() {
  // The first three values are the X, Y and Z that set_gsensor_current overwrites; 1024 on Z is 1
  // g.
  return Record(28).i32(0, 0).i32(4, 0).i32(8, 1024).i32(12, 512).i32(16, 512).i32(20, 768).bytes();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const std::vector<ConfigRecordKind>& config_record_kinds() {
  // Each size must equal the Record size its builder uses, because set and from_xml compare
  // against this table. The final flag gives a kind one record per channel instead of a single one
  // under channel 0.
  static const std::vector<ConfigRecordKind> kinds = {
      {"DeviceInfoCfg", kCfgGetDeviceInfo, kCfgSetDeviceInfo, 149, false},
      {"SystemCfg", kCfgGetSystem, kCfgSetSystem, 73, false},
      {"SystemTimeCfg", kCfgGetTime, kCfgSetTime, 24, false},
      {"NetworkCfg", kCfgGetNetwork, kCfgSetNetwork, 68, false},
      {"ChannelCfg", kCfgGetChannel, kCfgSetChannel, 80, true},
      {"PtzCfg", kCfgGetPtz, kCfgSetPtz, 20, true},
      {"VehicleCfg", kCfgGetVehicle, kCfgSetVehicle, 116, false},
      {"AlarmCfg", kCfgGetAlarm, kCfgSetAlarm, 240, false},
      {"PasswordCfg", 0, kCfgSetPassword, 80, false},
      {"GSensorCfg", kCfgGetGSensor, kCfgSetGSensor, 28, false},
  };
  return kinds;
}

const ConfigRecordKind* config_record_kind(uint16_t code) {
  for (const ConfigRecordKind& k : config_record_kinds()) {
    // Code 0 must be refused, as it would otherwise match the password row, whose get code is 0.
    if (code != 0 && (k.get_code == code || k.set_code == code)) return &k;
  }
  return nullptr;
}

// The defaults are kept because each later reset builds from them again.
ConfigStore::ConfigStore(ConfigDefaults defaults) : defaults_(std::move(defaults)) { reset(); }

std::optional<ConfigBytes> ConfigStore::get(uint16_t code, uint8_t channel) const {
  const ConfigRecordKind* kind = config_record_kind(code);
  if (kind == nullptr) return std::nullopt;
  // A kind without channels is stored under channel 0 only, so any other channel gives nullopt, as
  // does one beyond the configured count.
  auto it = records_.find({kind->key(), channel});
  if (it == records_.end()) return std::nullopt;
  return it->second;
}

bool ConfigStore::set(uint16_t code, uint8_t channel, const ConfigBytes& bytes) {
  const ConfigRecordKind* kind = config_record_kind(code);
  if (kind == nullptr || bytes.size() != kind->size) return false;
  auto it = records_.find({kind->key(), channel});
  // Never adds an entry: a channel that reset did not create is refused.
  if (it == records_.end()) return false;
  it->second = bytes;
  return true;
}

void ConfigStore::reset() {
  records_.clear();
  for (const ConfigRecordKind& k : config_record_kinds()) {
    // With 4 channels the two per-channel kinds give 4 records each and the other eight give one,
    // 16 in all.
    const unsigned count = k.per_channel ? defaults_.channels : 1;
    for (unsigned c = 0; c < count; ++c) {
      records_[{k.key(), static_cast<uint8_t>(c)}] = default_record(k.key(), static_cast<uint8_t>(c), defaults_);
    }
  }
}

void ConfigStore::set_gsensor_current(const std::array<int32_t, 3>& xyz) {
  auto it = records_.find({kCfgGetGSensor, 0});
  if (it == records_.end()) return;
  // Same byte order as Record::u32. Only the first 12 bytes change; the rest of the record keeps
  // what was last set.
  for (size_t axis = 0; axis < 3; ++axis) {
    const auto v = static_cast<uint32_t>(xyz[axis]);
    for (size_t i = 0; i < 4; ++i) it->second.at(4 * axis + i) = static_cast<uint8_t>(v >> (8 * i));
  }
}

// The swings repeat every 24, 20 and 12 steps, so the whole motion repeats after 120. X stays
// within 366 either side of 0, Y within 205, and Z runs from 955 to 1093.
std::array<int32_t, 3> ConfigStore::gsensor_motion(uint64_t step) {
  // Triangle swings of different periods: from 0 up to n, down to -n and
  // back, one unit a step.
  const auto swing = [step](int32_t n) {
    // For n = 3 the phase runs from 0 to 11 and gives 0, 1, 2, 3, 2, 1, 0, -1, -2, -3, -2, -1.
    // Taking the remainder before the cast keeps a large step in range.
    const auto phase = static_cast<int32_t>(step % static_cast<uint64_t>(4 * n));
    if (phase <= n) return phase;
    if (phase <= 3 * n) return 2 * n - phase;
    return phase - 4 * n;
  };
  // X moves by 61/1024 g a step, so every step shows a new X at two
  // decimals.
  return {61 * swing(6), 41 * swing(5), 1024 + 23 * swing(3)};
}

ConfigBytes ConfigStore::default_record(uint16_t code, uint8_t c, const ConfigDefaults& d) {
  const ConfigRecordKind* kind = config_record_kind(code);
  if (kind == nullptr) return {};
  // Switches on the set code because the password row has no get code of its own. An unknown code
  // gives an empty record.
  switch (kind->set_code) {
    case kCfgSetDeviceInfo: return device_info(d);
    case kCfgSetSystem: return system(d);
    case kCfgSetTime: return system_time();
    case kCfgSetNetwork: return network(d);
    case kCfgSetChannel: return channel(c);
    case kCfgSetPtz: return ptz(c);
    case kCfgSetVehicle: return vehicle();
    case kCfgSetAlarm: return alarm();
    case kCfgSetPassword: return password();
    case kCfgSetGSensor: return gsensor();
    default: return {};
  }
}

std::string ConfigStore::to_xml() const {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<qo_config>\r\n";
  for (const auto& [key, bytes] : records_) {
    // The longest head, with code 0xffff and channel 255, has 36 characters.
    char head[64];
    std::snprintf(head, sizeof head, "<record code=\"0x%04x\" channel=\"%u\">", unsigned{key.first},
                  unsigned{key.second});
    out += head;
    for (uint8_t b : bytes) {
      // High digit first, the order in which from_xml joins them again.
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
    out += "</record>\r\n";
  }
  out += "</qo_config>\r\n";
  return out;
}

bool ConfigStore::from_xml(std::string_view text) {
  // Records are gathered here first, so a bad one later in the text leaves the store untouched. A
  // record given twice counts with its last value, and one the text omits keeps its present value.
  std::map<std::pair<uint16_t, uint8_t>, ConfigBytes> taken;
  constexpr std::string_view kOpen = "<record code=\"0x";
  constexpr std::string_view kClose = "</record>";
  for (size_t at = text.find(kOpen); at != std::string_view::npos; at = text.find(kOpen, at + 1)) {
    unsigned code = 0, channel = 0;
    int used = 0;
    // sscanf needs a zero-terminated string, which a string_view does not promise.
    const std::string head(text.substr(at, 64));
    // %n is not counted in the result and is stored only once the head's closing characters have
    // matched, so used == 0 exposes a head that breaks off after the channel number.
    if (std::sscanf(head.c_str(), "<record code=\"0x%x\" channel=\"%u\">%n", &code, &channel, &used) != 2 ||
        used == 0 || code > 0xFFFF || channel > 0xFF) {
      return false;
    }
    const size_t from = at + static_cast<size_t>(used);
    const size_t to = text.find(kClose, from);
    // An even count of digits also keeps text[i + 1] before the closing tag.
    if (to == std::string_view::npos || (to - from) % 2 != 0) return false;
    ConfigBytes bytes;
    for (size_t i = from; i < to; i += 2) {
      const int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
      if (hi < 0 || lo < 0) return false;
      bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    // Either code of a kind is accepted; key() turns it into the one the map uses.
    const ConfigRecordKind* kind = config_record_kind(static_cast<uint16_t>(code));
    if (kind == nullptr || bytes.size() != kind->size ||
        !records_.contains({kind->key(), static_cast<uint8_t>(channel)})) {
      return false;
    }
    taken[{kind->key(), static_cast<uint8_t>(channel)}] = std::move(bytes);
  }
  // Tested before anything is stored. A text with this tag but no records succeeds and changes
  // nothing.
  if (text.find("<qo_config>") == std::string_view::npos) return false;
  for (auto& [key, bytes] : taken) records_[key] = std::move(bytes);
  return true;
}

}  // namespace soltest
