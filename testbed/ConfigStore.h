// A recorder's configuration records as a simulated recorder keeps them:
// raw bytes per record, one record of each kind (one per channel for the
// channel and PTZ records), each of the size the kind has on the wire, with
// sensible default contents. The simulated recorder (RecorderSim) answers
// reads and writes of configuration records from one store; tests use the
// same class to make, read and change records by their bytes.
//
// Kinds, by their command codes (get code for reading, set code for
// writing; both name the same record):
//   record          get     set     bytes  per channel
//   DeviceInfoCfg   0x8000  0x8001  149
//   SystemCfg       0x8002  0x8003  73
//   SystemTimeCfg   0x8004  0x8005  24
//   NetworkCfg      0x8006  0x8007  68
//   ChannelCfg      0x8008  0x8009  80     yes
//   PtzCfg          0x800A  0x800B  20     yes
//   VehicleCfg      0x800C  0x800D  116
//   AlarmCfg        0x8010  0x8011  240
//   PasswordCfg     -       0x8015  80     (written only)
//   GSensorCfg      0x8018  0x8019  28
// Codes 0x800E, 0x800F, 0x8012 to 0x8014, 0x8016 and 0x8017 name no record.
// Records are little-endian and packed; the field layouts are those of the
// remote configuration pages, which encode and decode the records field by
// field. The store reads no field: it keeps whole records (a write replaces
// every byte, current G-sensor values included). The one field it writes
// after its defaults is the G-sensor record's current readings (its first
// 12 bytes: X, Y, Z, 32-bit little-endian, 1/1024 g), which move while the
// simulated recorder's vehicle moves (set_gsensor_current).
//
// Channels: the per-channel records exist for channels 0 to channels() - 1;
// every other record is channel 0 only.
//
// Text form (the recorder's exported "qo_config.xml"): one line per record,
//   <record code="0x8002" channel="0">hex bytes</record>
// (code: the kind's get code, or its set code when it has none) inside
// <qo_config>...</qo_config>; from_xml takes back what to_xml wrote.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace soltest {

using ConfigBytes = std::vector<uint8_t>;

enum ConfigCode : uint16_t {
  kCfgGetDeviceInfo = 0x8000,
  kCfgSetDeviceInfo = 0x8001,
  kCfgGetSystem = 0x8002,
  kCfgSetSystem = 0x8003,
  kCfgGetTime = 0x8004,
  kCfgSetTime = 0x8005,
  kCfgGetNetwork = 0x8006,
  kCfgSetNetwork = 0x8007,
  kCfgGetChannel = 0x8008,
  kCfgSetChannel = 0x8009,
  kCfgGetPtz = 0x800A,
  kCfgSetPtz = 0x800B,
  kCfgGetVehicle = 0x800C,
  kCfgSetVehicle = 0x800D,
  kCfgGetAlarm = 0x8010,
  kCfgSetAlarm = 0x8011,
  kCfgSetPassword = 0x8015,
  kCfgGetGSensor = 0x8018,
  kCfgSetGSensor = 0x8019,
};

// One kind of configuration record.
struct ConfigRecordKind {
  const char* name;
  uint16_t get_code;  // 0: the record is written only
  uint16_t set_code;
  size_t size;
  bool per_channel;
  // The code that names the record in the store and its text form.
  uint16_t key() const { return get_code != 0 ? get_code : set_code; }
};

// Every kind, in the order of their codes.
const std::vector<ConfigRecordKind>& config_record_kinds();
// The kind a get or set code names; null for a code that names none.
const ConfigRecordKind* config_record_kind(uint16_t code);

// What the default records tell about the recorder.
struct ConfigDefaults {
  uint8_t channels = 4;
  std::string name = "SIMDVR";          // the system name (at most 31 bytes)
  std::string address = "192.168.1.100";  // dotted IPv4 address of the network record
};

class ConfigStore {
 public:
  explicit ConfigStore(ConfigDefaults defaults = {});

  // The record that a get or set code names; nullopt for a code that names
  // none or a channel the record does not have.
  std::optional<ConfigBytes> get(uint16_t code, uint8_t channel = 0) const;
  // Replaces the record: false (nothing changed) for an unknown code, a
  // channel the record does not have, or bytes of another size than the
  // kind's.
  bool set(uint16_t code, uint8_t channel, const ConfigBytes& bytes);
  // Every record back to its default.
  void reset();
  // The G-sensor record's current readings (X, Y, Z in 1/1024 g); its
  // thresholds and the rest stay.
  void set_gsensor_current(const std::array<int32_t, 3>& xyz);

  // A vehicle's readings at a step of its motion (1/1024 g): X and Y swing
  // about 0, Z about 1 g (1024); step 0 is the default record's (0, 0,
  // 1024), and X differs by more than 0.05 g from one step to the next.
  static std::array<int32_t, 3> gsensor_motion(uint64_t step);

  uint8_t channels() const { return defaults_.channels; }
  const ConfigDefaults& defaults() const { return defaults_; }

  // The default record of a kind for a channel (empty for an unknown code).
  static ConfigBytes default_record(uint16_t code, uint8_t channel, const ConfigDefaults& defaults);

  std::string to_xml() const;
  // Takes every record of a text written by to_xml (records it does not
  // hold keep theirs). False, with nothing changed, when a line cannot be
  // read or names a record the store does not have or of the wrong size.
  bool from_xml(std::string_view text);

  bool operator==(const ConfigStore& other) const { return records_ == other.records_; }

 private:
  ConfigDefaults defaults_;
  std::map<std::pair<uint16_t, uint8_t>, ConfigBytes> records_;  // by the kind's key and the channel
};

}  // namespace soltest
