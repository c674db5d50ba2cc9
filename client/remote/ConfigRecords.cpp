/*
 * Turns the recorder's fixed-size byte records into structs and back, and holds the choice lists
 * and small conversions that go with their fields. Each Decode reads its fields through a Reader,
 * and each Encode fills a zeroed Writer. The two methods of a record must use the same offsets and
 * widths, or a record that is read and sent back comes out altered. Bytes that belong to no field
 * are ignored by Decode and are zero after Encode. The tables and the list of kinds are constant,
 * so the conversions share no changing state.
 */
#include "client/remote/ConfigRecords.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/TextCode.h"

namespace {

// Reads the fields of a record, one after the other or at given offsets.
template <size_t N>
class Reader {
 public:
  // Only a reference is kept, so the array must outlive the reader; each Decode uses its reader
  // within the one call.
  explicit Reader(const std::array<uint8_t, N>& bytes) : bytes_(bytes) {}
  uint8_t u8(size_t at) const { return bytes_.at(at); }
  // Builds the number byte by byte, lowest first, so neither the host's byte order nor an
  // unaligned offset matters: the bytes 10 27 00 00 (hex) give 0x2710, or 10000. An offset past
  // the record makes at() throw.
  uint32_t u32(size_t at) const {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= uint32_t{bytes_.at(at + i)} << (8 * i);
    return v;
  }
  // The same 32 bits taken as signed: four bytes of FF give -1.
  int32_t i32(size_t at) const { return static_cast<int32_t>(u32(at)); }
  // The bytes up to the first NUL, or the whole field when it holds none.
  std::string text(size_t at, size_t size) const {
    // Nothing is read through this pointer until the at() call below has checked the field's last
    // byte, so a field reaching past the record throws instead of being read. The size must not be
    // 0.
    const auto* begin = reinterpret_cast<const char*>(bytes_.data() + at);
    (void)bytes_.at(at + size - 1);
    const void* nul = std::memchr(begin, 0, size);
    // A field without a NUL is returned whole: a 32-byte field then gives 32 bytes, while Encode
    // leaves room for a terminator.
    return std::string(begin, nul != nullptr ? static_cast<const char*>(nul) : begin + size);
  }

 private:
  const std::array<uint8_t, N>& bytes_;
};

// Writes fields into a record that starts as zeros.
template <size_t N>
class Writer {
 public:
  // The setters return the writer so that calls can be chained; their order is free, since each
  // names its own offset.
  Writer& u8(size_t at, uint8_t v) {
    bytes_.at(at) = v;
    return *this;
  }
  Writer& u32(size_t at, uint32_t v) {
    // The mirror of Reader::u32: the lowest byte goes to the lowest offset, and the cast drops the
    // higher bits.
    for (size_t i = 0; i < 4; ++i) bytes_.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
    return *this;
  }
  Writer& i32(size_t at, int32_t v) { return u32(at, static_cast<uint32_t>(v)); }
  Writer& text(size_t at, size_t size, std::string_view v) {
    const std::string cut = FieldText(v, size);
    (void)bytes_.at(at + size - 1);
    // Has no bound of its own: it relies on FieldText returning fewer bytes than the field holds.
    // The rest of the field keeps its zeros, which end the text.
    std::memcpy(bytes_.data() + at, cut.data(), cut.size());
    return *this;
  }
  const std::array<uint8_t, N>& bytes() const { return bytes_; }

 private:
  // The braces zero the array. That pads short texts and fixes the bytes no setter touches, so
  // equal structs encode to equal bytes, as the comparison with a snapshot needs.
  std::array<uint8_t, N> bytes_{};
};

// Takes the size from the record type, so a reader for one record does not compile with an array
// of another size.
template <class Record>
using RecordReader = Reader<Record::kSize>;
template <class Record>
using RecordWriter = Writer<Record::kSize>;

}  // namespace

const std::vector<ConfigRecordKind>& ConfigRecordKinds() {
  // Built on the first call and kept for the life of the program, so callers may hold the
  // reference. The rows are kept by hand: a new record type is listed only once it has a row here.
  static const std::vector<ConfigRecordKind> kinds = {
      {"DeviceInfoCfg", DeviceInfoCfg::kGetCode, DeviceInfoCfg::kSetCode, DeviceInfoCfg::kSize, false},
      {"SystemCfg", SystemCfg::kGetCode, SystemCfg::kSetCode, SystemCfg::kSize, false},
      {"SystemTimeCfg", SystemTimeCfg::kGetCode, SystemTimeCfg::kSetCode, SystemTimeCfg::kSize, false},
      {"NetworkCfg", NetworkCfg::kGetCode, NetworkCfg::kSetCode, NetworkCfg::kSize, false},
      {"ChannelCfg", ChannelCfg::kGetCode, ChannelCfg::kSetCode, ChannelCfg::kSize, true},
      {"PtzCfg", PtzCfg::kGetCode, PtzCfg::kSetCode, PtzCfg::kSize, true},
      {"VehicleCfg", VehicleCfg::kGetCode, VehicleCfg::kSetCode, VehicleCfg::kSize, false},
      {"AlarmCfg", AlarmCfg::kGetCode, AlarmCfg::kSetCode, AlarmCfg::kSize, false},
      {"PasswordCfg", PasswordCfg::kGetCode, PasswordCfg::kSetCode, PasswordCfg::kSize, false},
      {"GSensorCfg", GSensorCfg::kGetCode, GSensorCfg::kSetCode, GSensorCfg::kSize, false},
  };
  return kinds;
}

// ---- DeviceInfoCfg -------------------------------------------------------------------------

DeviceInfoCfg DeviceInfoCfg::Decode(const Bytes& bytes) {
  const RecordReader<DeviceInfoCfg> r(bytes);
  DeviceInfoCfg c;
  c.deviceType = r.u8(0);
  c.channelCount = r.u8(1);
  c.diskCount = r.u8(2);
  // The three one-byte counts put these numbers at the odd offsets 3 and 7, with diskSizeSecond
  // ahead of diskSizeFirst. Bytes 11 to 18 belong to no field.
  c.diskSizeSecond = r.u32(3);
  c.diskSizeFirst = r.u32(7);
  c.alarmInCount = r.u8(19);
  c.alarmOutCount = r.u8(20);
  c.softwareVersion = r.text(21, 64);
  c.mcuVersion = r.text(85, 64);
  return c;
}

DeviceInfoCfg::Bytes DeviceInfoCfg::Encode() const {
  RecordWriter<DeviceInfoCfg> w;
  // Bytes 11 to 18 are not set, so they go out as zeros whatever the recorder sent there.
  w.u8(0, deviceType)
      .u8(1, channelCount)
      .u8(2, diskCount)
      .u32(3, diskSizeSecond)
      .u32(7, diskSizeFirst)
      .u8(19, alarmInCount)
      .u8(20, alarmOutCount)
      .text(21, 64, softwareVersion)
      .text(85, 64, mcuVersion);
  return w.bytes();
}

// ---- SystemCfg -----------------------------------------------------------------------------

SystemCfg SystemCfg::Decode(const Bytes& bytes) {
  const RecordReader<SystemCfg> r(bytes);
  SystemCfg c;
  c.deviceName = r.text(0, 32);
  c.recycleRecord = r.u32(32);
  c.showOsd = r.u32(36);
  // The one single-byte field of this record: it shifts the numbers after it to 41, 45 and so on,
  // off the four-byte grid.
  c.osdAttribute = r.u8(40);
  c.toggleInterval = r.u32(41);
  c.packTime = r.u32(45);
  c.tvStandard = r.u32(49);
  c.recordMode = r.u32(53);
  c.language = r.u32(57);
  c.daylightSaving = r.u32(61);
  c.timeZone = r.u32(65);
  return c;
}

SystemCfg::Bytes SystemCfg::Encode() const {
  RecordWriter<SystemCfg> w;
  w.text(0, 32, deviceName)
      .u32(32, recycleRecord)
      .u32(36, showOsd)
      .u8(40, osdAttribute)
      .u32(41, toggleInterval)
      .u32(45, packTime)
      .u32(49, tvStandard)
      .u32(53, recordMode)
      .u32(57, language)
      .u32(61, daylightSaving)
      .u32(65, timeZone);
  return w.bytes();
}

// ---- SystemTimeCfg -------------------------------------------------------------------------

SystemTimeCfg SystemTimeCfg::Decode(const Bytes& bytes) {
  const RecordReader<SystemTimeCfg> r(bytes);
  // Filled by position, so the offsets must follow the order in which the struct declares its
  // members. Two swapped members of the same type would still compile and exchange their values.
  return SystemTimeCfg{r.u32(0), r.u32(4), r.u32(8), r.u32(12), r.u32(16), r.u32(20)};
}

SystemTimeCfg::Bytes SystemTimeCfg::Encode() const {
  RecordWriter<SystemTimeCfg> w;
  w.u32(0, year).u32(4, month).u32(8, day).u32(12, hour).u32(16, minute).u32(20, second);
  return w.bytes();
}

// ---- NetworkCfg ----------------------------------------------------------------------------

NetworkCfg NetworkCfg::Decode(const Bytes& bytes) {
  const RecordReader<NetworkCfg> r(bytes);
  NetworkCfg c;
  // The addresses are texts, not numbers. The longest dotted form has 15 characters, which with
  // its NUL just fills the 16 bytes.
  c.address = r.text(0, 16);
  c.subnetMask = r.text(16, 16);
  c.gateway = r.text(32, 16);
  c.dns = r.text(48, 16);
  c.addressMode = r.u32(64);
  return c;
}

NetworkCfg::Bytes NetworkCfg::Encode() const {
  RecordWriter<NetworkCfg> w;
  w.text(0, 16, address).text(16, 16, subnetMask).text(32, 16, gateway).text(48, 16, dns).u32(64, addressMode);
  return w.bytes();
}

// ---- ChannelCfg ----------------------------------------------------------------------------

ChannelCfg ChannelCfg::Decode(const Bytes& bytes) {
  const RecordReader<ChannelCfg> r(bytes);
  ChannelCfg c;
  c.name = r.text(0, 32);
  c.quality = r.u32(32);
  c.frameRate = r.u32(36);
  // Keeps only the low four bits: 0x13 is read as 3. Encode writes the field as it stands, so the
  // higher bits are not restored when the record is rebuilt.
  c.recordMode = r.u32(40) & 0x0F;
  c.audio = r.u32(44);
  c.netTransfer = r.u32(48);
  // The three starts come first (52, 56, 60) and then the three ends (64, 68, 72), not start and
  // end in pairs: period 1 lies at 56 and 68.
  for (size_t i = 0; i < 3; ++i) {
    c.periodStart[i] = r.i32(52 + 4 * i);
    c.periodEnd[i] = r.i32(64 + 4 * i);
  }
  return c;
}

ChannelCfg::Bytes ChannelCfg::Encode() const {
  RecordWriter<ChannelCfg> w;
  w.text(0, 32, name).u32(32, quality).u32(36, frameRate).u32(40, recordMode).u32(44, audio).u32(48, netTransfer);
  for (size_t i = 0; i < 3; ++i) {
    w.i32(52 + 4 * i, periodStart[i]);
    w.i32(64 + 4 * i, periodEnd[i]);
  }
  return w.bytes();
}

// ---- PtzCfg --------------------------------------------------------------------------------

PtzCfg PtzCfg::Decode(const Bytes& bytes) {
  const RecordReader<PtzCfg> r(bytes);
  return PtzCfg{r.u32(0), r.u32(4), r.i32(8), r.i32(12)};
}

PtzCfg::Bytes PtzCfg::Encode() const {
  RecordWriter<PtzCfg> w;
  w.u32(0, protocol).u32(4, baudRate).i32(8, address).i32(12, scanSpeed);
  return w.bytes();
}

// ---- VehicleCfg ----------------------------------------------------------------------------

VehicleCfg VehicleCfg::Decode(const Bytes& bytes) {
  const RecordReader<VehicleCfg> r(bytes);
  VehicleCfg c;
  // From here to byte 115 each field begins where the one before it ends, so a changed width moves
  // all the later offsets, here and in Encode.
  c.platePrefix = r.u32(0);
  c.plateNumber = r.text(4, 32);
  c.route = r.text(36, 32);
  c.overspeed = r.i32(68);
  c.speedSource = r.u32(72);
  c.pulseCount = r.i32(76);
  c.pulseUnit = r.u32(80);
  c.powerOnHour = r.i32(84);
  c.powerOnMinute = r.i32(88);
  c.powerOffHour = r.i32(92);
  c.powerOffMinute = r.i32(96);
  c.powerOffDelay = r.i32(100);
  c.ignitionLevel = r.u32(104);
  c.accSleepDelay = r.i32(108);
  c.alarmSleepDelay = r.i32(112);
  return c;
}

VehicleCfg::Bytes VehicleCfg::Encode() const {
  RecordWriter<VehicleCfg> w;
  w.u32(0, platePrefix)
      .text(4, 32, plateNumber)
      .text(36, 32, route)
      .i32(68, overspeed)
      .u32(72, speedSource)
      .i32(76, pulseCount)
      .u32(80, pulseUnit)
      .i32(84, powerOnHour)
      .i32(88, powerOnMinute)
      .i32(92, powerOffHour)
      .i32(96, powerOffMinute)
      .i32(100, powerOffDelay)
      .u32(104, ignitionLevel)
      .i32(108, accSleepDelay)
      .i32(112, alarmSleepDelay);
  return w.bytes();
}

// ---- AlarmCfg ------------------------------------------------------------------------------

AlarmCfg AlarmCfg::Decode(const Bytes& bytes) {
  const RecordReader<AlarmCfg> r(bytes);
  AlarmCfg c;
  c.postRecord = r.u32(0);
  // The record is laid out by column, one array per field: row 2 has its linkedRecord at 12,
  // buzzer at 36, triggerLevel at 84, text at 132 and output at 204. The linkedRecord,
  // triggerLevel and text columns have room for six rows; with more they would run into the next
  // column.
  for (size_t row = 0; row < kRows; ++row) {
    c.linkedRecord[row] = r.u32(4 + 4 * row);
    c.buzzer[row] = r.u32(28 + 4 * row);
    c.triggerLevel[row] = r.u32(76 + 4 * row);
    c.text[row] = r.text(100 + 16 * row, 16);
    c.output[row] = r.u32(196 + 4 * row);
  }
  return c;
}

AlarmCfg::Bytes AlarmCfg::Encode() const {
  RecordWriter<AlarmCfg> w;
  w.u32(0, postRecord);
  // With six rows the buzzer column ends at byte 51, and bytes 52 to 75 stay zero.
  for (size_t row = 0; row < kRows; ++row) {
    w.u32(4 + 4 * row, linkedRecord[row])
        .u32(28 + 4 * row, buzzer[row])
        .u32(76 + 4 * row, triggerLevel[row])
        .text(100 + 16 * row, 16, text[row])
        .u32(196 + 4 * row, output[row]);
  }
  return w.bytes();
}

// ---- PasswordCfg ---------------------------------------------------------------------------

PasswordCfg PasswordCfg::Decode(const Bytes& bytes) {
  const RecordReader<PasswordCfg> r(bytes);
  return PasswordCfg{r.u32(0), r.text(4, 76)};
}

PasswordCfg::Bytes PasswordCfg::Encode() const {
  RecordWriter<PasswordCfg> w;
  w.u32(0, verify).text(4, 76, password);
  return w.bytes();
}

// ---- GSensorCfg ----------------------------------------------------------------------------

GSensorCfg GSensorCfg::Decode(const Bytes& bytes) {
  const RecordReader<GSensorCfg> r(bytes);
  GSensorCfg c;
  // All three current values come first (0, 4, 8), then the three thresholds (12, 16, 20).
  for (size_t i = 0; i < 3; ++i) {
    c.current[i] = r.i32(4 * i);
    c.threshold[i] = r.i32(12 + 4 * i);
  }
  return c;
}

GSensorCfg::Bytes GSensorCfg::Encode() const {
  RecordWriter<GSensorCfg> w;
  for (size_t i = 0; i < 3; ++i) {
    w.i32(4 * i, current[i]);
    w.i32(12 + 4 * i, threshold[i]);
  }
  return w.bytes();
}

// ---- Value tables --------------------------------------------------------------------------

namespace {
// Marks a label that is looked up in the language texts when a list is filled; Text marks one
// shown as written.
constexpr ChoiceLabel Key(const char* key) { return ChoiceLabel{key, true}; }
constexpr ChoiceLabel Text(const char* text) { return ChoiceLabel{text, false}; }
}  // namespace

// In these tables an entry's position is the number the record field holds, so entries must not be
// reordered or inserted in between. Here 2 means the 8 second entry, and off is the last position,
// 6, not 0.
const ChoiceTable<7> kToggleIntervals = {
    Key("IDS_DeviceCfg_2Second"),  Key("IDS_DeviceCfg_4Second"),  Key("IDS_DeviceCfg_8Second"),
    Key("IDS_DeviceCfg_16Second"), Key("IDS_DeviceCfg_32Second"), Key("IDS_DeviceCfg_52Second"),
    Key("IDS_DeviceCfg_ToggleInterval_OFF"),
};

const ChoiceTable<7> kPackTimes = {
    Key("IDS_DeviceCfg_5Minute"),  Key("IDS_DeviceCfg_10Minute"), Key("IDS_DeviceCfg_15Minute"),
    Key("IDS_DeviceCfg_20Minute"), Key("IDS_DeviceCfg_30Minute"), Key("IDS_DeviceCfg_45Minute"),
    Key("IDS_DeviceCfg_60Minute"),
};

const ChoiceTable<6> kRecorderLanguages = {
    Key("IDS_DeviceCfg_English"),  Key("IDS_DeviceCfg_SimplifiedChinese"), Key("IDS_DeviceCfg_TraditionalChinese"),
    Key("IDS_DeviceCfg_Japanese"), Key("IDS_DeviceCfg_French"),            Key("IDS_DeviceCfg_Russian"),
};

const ChoiceTable<4> kDaylightSavingRules = {
    Key("IDS_DeviceCfg_NONE"),
    Key("IDS_DeviceCfg_USA"),
    Key("IDS_DeviceCfg_Australia"),
    Key("IDS_DeviceCfg_NewZealand"),
};

// Some entries share an offset, such as EST at position 25 and CDT at 26, so only the position
// tells them apart. UTC +0h is position 17.
const ChoiceTable<38> kTimeZones = {
    Text("UTC +13h"),        Text("UTC +12h"),      Text("UTC +11h"),        Text("UTC +10h"),
    Text("UTC +9h30m"),      Text("UTC +9h"),       Text("UTC +8h"),         Text("UTC +7h"),
    Text("UTC +6h"),         Text("UTC +5h30m"),    Text("UTC +5h"),         Text("UTC +4h30m"),
    Text("UTC +4h"),         Text("UTC +3h30m"),    Text("UTC +3h"),         Text("UTC +2h"),
    Text("UTC +1h"),         Text("UTC +0h"),       Text("UTC -1h"),         Text("UTC -2h"),
    Text("NDT  UTC -2h30m"), Text("ADT  UTC -3h"),  Text("NST  UTC -3h30m"), Text("HST  UTC -4h"),
    Text("EDT  UTC -4h"),    Text("EST  UTC -5h"),  Text("CDT  UTC -5h"),    Text("CST  UTC -6h"),
    Text("MDT  UTC -6h"),    Text("MST  UTC -7h"),  Text("PDT  UTC -7h"),    Text("PST  UTC -8h"),
    Text("YST  UTC -8h"),    Text("AKDT UTC -8h"),  Text("AKST UTC -9h"),    Text("HST  UTC -10h"),
    Text("UTC  -11h"),       Text("UTC  -12h"),
};

// The steps are uneven, so seconds cannot be computed from the position: 7 is 60 seconds and 14 is
// 3600.
const ChoiceTable<15> kPostAlarmRecords = {
    Key("IDS_AlarmCfg_0Second"),    Key("IDS_AlarmCfg_5Second"),    Key("IDS_AlarmCfg_10Second"),
    Key("IDS_AlarmCfg_15Second"),   Key("IDS_AlarmCfg_20Second"),   Key("IDS_AlarmCfg_30Second"),
    Key("IDS_AlarmCfg_45Second"),   Key("IDS_AlarmCfg_60Second"),   Key("IDS_AlarmCfg_120Second"),
    Key("IDS_AlarmCfg_180Second"),  Key("IDS_AlarmCfg_300Second"),  Key("IDS_AlarmCfg_600Second"),
    Key("IDS_AlarmCfg_900Second"),  Key("IDS_AlarmCfg_1800Second"), Key("IDS_AlarmCfg_3600Second"),
};

// The position is a bit mask, with bit 0 for channel 1 up to bit 3 for channel 4: 5 is binary
// 0101, which is CH 01+03, and 15 is all four.
const ChoiceTable<16> kLinkedRecordMasks = {
    Key("IDS_AlarmCfg_OFF"), Text("CH 01"),    Text("CH 02"),    Text("CH 01+02"),
    Text("CH 03"),           Text("CH 01+03"), Text("CH 02+03"), Text("01+02+03"),
    Text("CH 04"),           Text("CH 01+04"), Text("CH 02+04"), Text("01+02+04"),
    Text("CH 03+04"),        Text("01+03+04"), Text("02+03+04"), Key("IDS_AlarmCfg_ALL"),
};

const ChoiceTable<9> kFrameRates = {
    Text("25"), Text("12"), Text("8"), Text("6"), Text("5"), Text("4"), Text("3"), Text("2"), Text("1"),
};

const ChoiceTable<2> kPtzCfgProtocols = {Text("PELCO-D"), Text("PELCO-E")};

// The position stands for the rate, not the rate itself: 3 means 9600.
const ChoiceTable<8> kPtzCfgBaudRates = {
    Text("1200"), Text("2400"), Text("4800"), Text("9600"), Text("14400"), Text("19200"), Text("38400"), Text("57600"),
};

// The result -1 is what wxChoice takes as no selection. In a list of 7 the value 6 is the last one
// accepted, and 7 gives -1.
int ChoicePosition(uint32_t value, size_t count) { return value < count ? static_cast<int>(value) : -1; }

// No selection (-1) becomes 4294967295, which ChoicePosition turns back into -1.
uint32_t ChoiceValue(int position) { return static_cast<uint32_t>(position); }

// ---- Field helpers -------------------------------------------------------------------------

uint32_t DottedToAddress(std::string_view text) {
  uint32_t value = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    // The last part has no dot after it and takes the rest of the text. An empty text is one empty
    // part and gives 0.
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // As atoi reads it: blanks, a sign, digits (kept in 32 bits).
    size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || (part[i] >= '\t' && part[i] <= '\r'))) ++i;
    bool negative = false;
    // Reads the sign and steps over it in one expression; a plus is skipped and leaves the number
    // positive.
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
    uint32_t number = 0;
    // Stops at the first character that is not a digit, so 12ab counts as 12. The arithmetic is
    // unsigned, so too long a number wraps instead of overflowing.
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) number = number * 10u + uint32_t(part[i] - '0');
    // Earlier parts move up one byte and the new one is added without a mask: 1.2.3 gives
    // 0x010203, while 1.300 gives 256 + 300 = 556, the excess carrying into the part before.
    // Beyond four parts, the first ones are shifted out.
    value = value * 256u + (negative ? 0u - number : number);
    if (dot == std::string_view::npos) break;
    // After a trailing dot this equals the text's length, which substr accepts; the empty last
    // part counts as 0.
    start = dot + 1;
  }
  return value;
}

std::string AddressToDotted(uint32_t address) {
  char text[16];
  // The top byte comes first. Each number is at most 255, so the text needs no more than 15
  // characters and its NUL.
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(address >> 24), int((address >> 16) & 0xFF),
                int((address >> 8) & 0xFF), int(address & 0xFF));
  return text;
}

// The unit is 1/1024 g: -512 gives -0.5. The floating divisor keeps the fraction.
double GSensorToG(int32_t value) { return value / 1024.0; }

int32_t GSensorFromG(double g) {
  // Drops the fraction towards zero, the same way for both signs: 0.0015 g is 1.536 units and
  // gives 1, and -0.0015 gives -1.
  const double units = std::trunc(g * 1024.0);
  // Converting a double outside the range to an integer is undefined, so both ends are held first.
  // The negated comparison also catches NaN, for which every ordering test is false; it gives the
  // minimum.
  if (!(units > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (!(units < std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(units);
}

std::string FieldText(std::string_view text, size_t field_size) {
  // Without this, field_size - 1 would wrap round to the largest size_t and the cut would have no
  // limit.
  if (field_size == 0) return {};
  // One byte is held back for the NUL: a 16-byte field asks for a cut at 15 bytes of GBK text.
  return std::string(plat::cut_to_bytes(plat::TextCode::Gbk, text, field_size - 1));
}
