/*
 * Turns commands into packet bytes and received bytes back into values, without any network access
 * of its own. The builders zero a fixed-size packet, write the header with encode_command_header
 * and then place their fields; the decoders check the size first or read through PacketView. For a
 * login, build_login_request enciphers the texts with the key set at that moment, and
 * decode_login_answer sorts the answer into an outcome. fill_device_info then serves an accepted
 * answer and login_refusal_error a refused one.
 */
#include "sdk/device/DvrCommand.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "sdk/frame/SdkSettings.h"
#include "sdk/frame/SdkState.h"
#include "sdk/util/Des.h"
#include "sdk/util/LittleEndian.h"

namespace sol {
namespace {

// Answers such as 0x8004 to a login have no row here, so a lookup of them gives null; the status
// 0x8006 has a row of its own.
constexpr CommandTypeInfo kTypes[] = {
    {kCmdStreamData, "stream data", false, false},
    {kCmdStreamAck, "stream acknowledgement", true, false},
    {kCmdAvTransfer, "start or stop transfer", true, true},
    {kCmdLogin, "login", true, true},
    {kCmdLogout, "logout", true, false},
    {kCmdKeepalive, "keepalive", true, false},
    {kCmdDeviceControl, "device control", true, true},
    {kCmdGetConfig, "get configuration", true, true},
    {kCmdSetConfig, "set configuration", true, true},
    {kCmdSystemCommand, "system command", true, true},
    {kCmdExportConfig, "export configuration", true, true},
    {kCmdImportConfig, "import configuration", true, true},
    {kCmdInstallFirmware, "install firmware", true, true},
    {kCmdDiscovery, "discovery", true, false},
    {kCmdPrepareFile, "prepare file", true, true},
    {kCmdStreamAcks, "stream acknowledgements", true, false},
    {kCmdQuery11, "query 0x11", true, true},
    {kCmdFormat, "format", true, true},
    {kCmdAddLog, "add log", true, true},
    {kCmdAnnouncement, "announcement", false, false},
    {kCmdRelayConnect, "relay connect", false, false},
    {kCmdAddressQuery, "address query", false, false},
    {PKT_TYPE_ADD_DVR, "add device ids", false, false},
    {kCmdStatus, "status", false, false},
    {kCmdAddressAnswer, "address answer", true, false},
    {kCmdOnlineList, "online list", true, false},
};

// Copies a text into a zeroed block and, when given, enciphers it.
void put_login_text(const char* text, uint8_t* block) {
  std::memset(block, 0, kLoginTextMax);
  if (text == nullptr) return;
  // A text of exactly 64 bytes fills the block and leaves no terminating zero.
  std::memcpy(block, text, strnlen(text, kLoginTextMax));
  const DesKey key = login_key();
  // Enciphers the whole block in place, padding included, so the text's length does not show in
  // the packet.
  des_encrypt(key.data(), block, static_cast<int>(kLoginTextMax / kDesBlockSize));
}

}  // namespace

const CommandTypeInfo* command_type_info(uint16_t type) {
  auto it = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const CommandTypeInfo& t) { return t.type == type; });
  // The row lies in a static table: it stays valid and is not the caller's to free.
  return it == std::end(kTypes) ? nullptr : it;
}

// The length is written as given, not derived from the packet: the login request has 129 bytes
// after its header but carries 128. The caller provides room for six bytes.
void encode_command_header(uint16_t type, uint16_t length, uint8_t* out) {
  out[0] = 'u';
  out[1] = 'b';
  put_u16(out + 2, type);
  put_u16(out + 4, length);
}

bool decode_command_header(const uint8_t* data, size_t size, CommandHeader* out) {
  // On failure the caller's header is left untouched.
  if (data == nullptr || size < kCommandHeaderSize || data[0] != 'u' || data[1] != 'b') return false;
  out->type = get_u16(data + 2);
  out->length = get_u16(data + 4);
  return true;
}

bool command_packet_complete(const uint8_t* data, size_t size) {
  CommandHeader h;
  // A length field of 128 needs 134 bytes; further bytes behind the packet are allowed.
  return decode_command_header(data, size, &h) && size_t{h.length} + kCommandHeaderSize <= size;
}

uint16_t PacketView::u16(size_t offset) const {
  uint8_t b[2];
  copy(offset, b, sizeof b);
  return get_u16(b);
}

uint32_t PacketView::u32(size_t offset) const {
  uint8_t b[4];
  copy(offset, b, sizeof b);
  return get_u32(b);
}

void PacketView::copy(size_t offset, void* out, size_t count) const {
  auto* dst = static_cast<uint8_t*>(out);
  // The subtraction runs only when offset is below the size, so it cannot wrap. With 10 bytes
  // received, 4 bytes from offset 8 give 2 real bytes and 2 zeros.
  const size_t have = offset < size_ ? std::min(count, size_ - offset) : 0;
  if (have > 0) std::memcpy(dst, data_ + offset, have);
  std::memset(dst + have, 0, count - have);
}

Query11Request build_query11(uint8_t value) {
  Query11Request p{};
  encode_command_header(kCmdQuery11, kQuery11LengthField, p.data());
  p[kQuery11ValueOffset] = value;
  return p;
}

SystemCommandRequest build_system_command(const char* text) {
  SystemCommandRequest p{};
  encode_command_header(kCmdSystemCommand, kSystemCommandLengthField, p.data());
  // The packet is already zeroed, which pads a shorter text; one of 256 bytes or more leaves no
  // terminator.
  if (text != nullptr) std::memcpy(p.data() + kCommandHeaderSize, text, strnlen(text, kSystemCommandTextMax));
  return p;
}

bool system_command_done(const uint8_t* answer, int n) {
  // The status is byte 262, so at least 263 bytes must have arrived. The comparison is signed, so
  // a negative count from a failed exchange is refused too.
  return answer != nullptr && n > static_cast<int>(kSystemCommandStatusOffset) &&
         answer[kSystemCommandStatusOffset] == 0;
}

// Looks at no more than 65 bytes, just enough to tell a text that fits from one that is too long.
bool login_text_fits(const char* text) { return text == nullptr || strnlen(text, kLoginTextMax + 1) <= kLoginTextMax; }

bool build_login_request(const char* user, const char* password, uint8_t flag, LoginRequest* out) {
  // Both texts are checked before the output is touched, so a refused call leaves it unchanged.
  if (!login_text_fits(user) || !login_text_fits(password)) return false;
  out->fill(0);
  encode_command_header(kCmdLogin, kLoginLengthField, out->data());
  put_login_text(user, out->data() + 6);
  put_login_text(password, out->data() + 6 + kLoginTextMax);
  (*out)[134] = flag;
  return true;
}

LoginAnswer decode_login_answer(const uint8_t* data, size_t size) {
  const PacketView view(data, size);
  LoginAnswer a;
  if (size < kLoginAnswerMinSize) return a;
  a.status = view.u8(6);
  a.reason = view.u8(7);
  if (a.status != 0) {
    a.outcome = LoginAnswer::Outcome::kRefused;
    return a;
  }
  // 55 bytes reach just past the six values. The device type at 55 and the name at 64 may still be
  // missing and then read as zeros.
  if (size < kLoginAcceptedMinSize) {
    a.outcome = LoginAnswer::Outcome::kAcceptedShort;
    return a;
  }
  a.outcome = LoginAnswer::Outcome::kAccepted;
  // This copies bytes 8 to 55, so serial[41] to serial[46] repeat the six values and serial[47] is
  // the device type's low byte.
  view.copy(8, a.serial, sizeof a.serial);
  view.copy(49, a.counts, sizeof a.counts);
  a.device_type = view.u32(55);
  view.copy(64, a.name, sizeof a.name);
  return a;
}

int32_t login_refusal_error(uint8_t reason) {
  switch (reason) {
    case 1:
    case 2:
      return NET_DVR_ERR_GENERAL;
    case 3:
      return NET_DVR_ERR_REFUSED;
    default:
      return NET_DVR_ERR_NONE;
  }
}

void fill_device_info(const LoginAnswer& answer, DvrDeviceInfo* info) {
  // Meant for an accepted answer: with any other outcome these arrays are still zero and would
  // wipe the caller's fields. The device type is not copied and has to be taken from the answer.
  std::memcpy(info->serial, answer.serial, sizeof info->serial);
  std::memcpy(info->counts, answer.counts, sizeof info->counts);
  std::memcpy(info->name, answer.name, sizeof info->name);
}

}  // namespace sol
