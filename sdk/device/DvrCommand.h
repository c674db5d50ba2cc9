// The device command protocol's wire format: the command packet, the table
// of command types, bounded reads of received packets and the login
// request and answer.
//
// A command packet (little-endian, packed):
//   0  2  magic "ub"
//   2  2  u16 type; an answer carries its request's type with 0x8000 set
//   4  2  u16 length field (normally the payload length)
//   6  n  payload
// Every payload offset below counts from the start of the packet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "solbrin/NetDvr.h"

namespace sol {

inline constexpr size_t kCommandHeaderSize = 6;
inline constexpr uint16_t kAnswerFlag = 0x8000;

enum CommandType : uint16_t {
  kCmdStreamData = 0x0001,       // R: live stream data
  kCmdStreamAck = 0x0002,        // L: one stream receipt
  kCmdAvTransfer = 0x0003,       // L: start or stop a channel's transfer
  kCmdLogin = 0x0004,            // L: login
  kCmdLogout = 0x0005,           // L: logout, not answered
  kCmdKeepalive = 0x0006,        // L: keepalive, answered by a status
  kCmdDeviceControl = 0x0007,    // L: device control
  kCmdGetConfig = 0x0008,        // L: read a configuration record
  kCmdSetConfig = 0x0009,        // L: write a configuration record
  kCmdSystemCommand = 0x000A,    // L: a command text for the recorder's shell
  kCmdExportConfig = 0x000B,     // L: configuration file to the share
  kCmdImportConfig = 0x000C,     // L: configuration file from the share
  kCmdInstallFirmware = 0x000D,  // L: install the firmware on the share
  kCmdDiscovery = 0x000E,        // L: LAN discovery broadcast
  kCmdPrepareFile = 0x000F,      // L: prepare a record file for fetching
  kCmdStreamAcks = 0x0010,       // L: stream receipts
  kCmdQuery11 = 0x0011,          // L: one-byte query read until the answers stop
  kCmdFormat = 0x0014,           // L: format a disk
  kCmdAddLog = 0x0015,           // L: add a log entry
  kCmdAnnouncement = 0x7001,     // R: a recorder announces itself (headerless)
  kCmdRelayConnect = 0x7004,     // R/L: a peer's relay connect request
  kCmdAddressQuery = 0x7007,     // R: a peer's address query
  PKT_TYPE_ADD_DVR = 0x7008,     // R: a viewer registers device ids
  kCmdStatus = 0x8006,           // R: a recorder's or peer's status
  kCmdAddressAnswer = 0xF007,    // L: answer to 0x7007 and 0x7008
  kCmdOnlineList = 0xF009,       // L: online list for viewer peers
};

// One row of the type table.
struct CommandTypeInfo {
  uint16_t type;
  const char* name;
  bool from_library;  // sent by the library (else by a recorder or peer)
  bool answered;      // a request-and-answer command: its answer is type | kAnswerFlag
};

// The row of a type, or null for a type the table does not know.
const CommandTypeInfo* command_type_info(uint16_t type);

struct CommandHeader {
  uint16_t type = 0;
  uint16_t length = 0;
};

// Writes the 6 header bytes.
void encode_command_header(uint16_t type, uint16_t length, uint8_t* out);
// Reads a header: false unless the bytes hold 6 and start with "ub".
bool decode_command_header(const uint8_t* data, size_t size, CommandHeader* out);
// True when the bytes are a whole command packet: a header whose length
// field fits the bytes received (length + 6 <= size).
bool command_packet_complete(const uint8_t* data, size_t size);

// A received packet read field by field: a field that lies (partly) beyond
// the bytes received reads as zeros, so a short packet never yields bytes
// that did not arrive.
class PacketView {
 public:
  PacketView(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
  size_t size() const { return size_; }
  bool holds(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
  uint8_t u8(size_t offset) const { return offset < size_ ? data_[offset] : 0; }
  uint16_t u16(size_t offset) const;
  uint32_t u32(size_t offset) const;
  // Copies `count` bytes from `offset`, zeros for those beyond the size.
  void copy(size_t offset, void* out, size_t count) const;

 private:
  const uint8_t* data_;
  size_t size_;
};

// ---- Query 0x11 -------------------------------------------------------------------

// The one-byte query (type 0x11, 13 bytes): header with length field 6,
// bytes 6-10 zero, byte 11 the value, byte 12 zero.
inline constexpr size_t kQuery11Size = 13;
inline constexpr uint16_t kQuery11LengthField = 6;
inline constexpr size_t kQuery11ValueOffset = 11;
using Query11Request = std::array<uint8_t, kQuery11Size>;
Query11Request build_query11(uint8_t value);

// ---- System command -------------------------------------------------------------

// A command text for the recorder's shell (type 0x0A, 262 bytes): header
// with length field 256, the text zero-padded in bytes 6-261 (a longer text
// is cut to 256 bytes). Its answer (type 0x800A) holds more than 262 bytes
// and the status at byte 262 (0: done).
inline constexpr size_t kSystemCommandSize = 262;
inline constexpr uint16_t kSystemCommandLengthField = 256;
inline constexpr size_t kSystemCommandTextMax = 256;
inline constexpr size_t kSystemCommandStatusOffset = 262;
inline constexpr size_t kSystemCommandAnswerMax = 512;  // what the answer is read into
using SystemCommandRequest = std::array<uint8_t, kSystemCommandSize>;
SystemCommandRequest build_system_command(const char* text);
// Whether an answer of `n` bytes accepts the command.
bool system_command_done(const uint8_t* answer, int n);

// ---- Login --------------------------------------------------------------------

// The login request (type 4, 135 bytes):
//   0   6   header, length field 128
//   6   64  user name, zero-padded, enciphered as eight DES-ECB blocks with
//           the login key (64 zero bytes, not enciphered, when absent)
//   70  64  password, the same way
//   134 1   the caller's flag byte
inline constexpr size_t kLoginRequestSize = 135;
inline constexpr uint16_t kLoginLengthField = 128;
inline constexpr size_t kLoginTextMax = 64;
using LoginRequest = std::array<uint8_t, kLoginRequestSize>;

// Whether a user name or password (null: absent) fits the request.
bool login_text_fits(const char* text);

// Builds the request; user or password null means absent. False when a text
// does not fit.
bool build_login_request(const char* user, const char* password, uint8_t flag, LoginRequest* out);

// The login answer (type 0x8004):
//   6   1   status: 0 accepted, anything else refused
//   7   1   refusal reason
//   8   48  serial text (DvrDeviceInfo bytes 0-47)
//   49  6   six one-byte values (DvrDeviceInfo bytes 48-53); byte 53 is the
//           channel count
//   55  4   u32 device type
//   64  16  recorder name (DvrDeviceInfo bytes 56-71)
// The two middle fields overlap: the values overwrite the serial's last
// bytes, as a recorder sends them.
inline constexpr size_t kLoginAnswerMinSize = 8;         // status and reason
inline constexpr size_t kLoginAcceptedMinSize = 55;      // an accepted answer

struct LoginAnswer {
  enum class Outcome {
    kTooShort,       // fewer than 8 bytes
    kRefused,        // status not 0
    kAcceptedShort,  // accepted, fewer than 55 bytes
    kAccepted,
  };
  Outcome outcome = Outcome::kTooShort;
  uint8_t status = 0;
  uint8_t reason = 0;
  char serial[48] = {};
  uint8_t counts[6] = {};
  uint32_t device_type = 0;
  char name[16] = {};
  int channel_count() const { return counts[4]; }
};

// Reads a login answer of `size` received bytes (header already checked).
LoginAnswer decode_login_answer(const uint8_t* data, size_t size);

// The last error a refusal reason gives: 1 or 2 give 1, 3 gives 8, any other
// reason 0 (the last error stays as it was).
int32_t login_refusal_error(uint8_t reason);

// Fills the fields of a DvrDeviceInfo that a login writes (bytes 54-55 stay
// as they were).
void fill_device_info(const LoginAnswer& answer, DvrDeviceInfo* info);

}  // namespace sol
