// Configuration records, device control and log entries: the requests,
// the checks of their answers and the exports.
#include "sdk/device/DvrConfig.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "platform/DebugLog.h"
#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrExchange.h"
#include "sdk/device/DvrLive.h"
#include "sdk/device/DvrShare.h"
#include "sdk/frame/SdkState.h"
#include "sdk/util/LittleEndian.h"
#include "solbrin/NetDvr.h"

namespace sol {
namespace {

// A request of `size` bytes whose payload after the sub-code is `args`.
ControlRequest control_request(uint16_t sub_code, uint16_t length_field, size_t size,
                               std::initializer_list<uint8_t> args, size_t answer_min, size_t status_at,
                               uint8_t echoes) {
  // The length field and the size are separate because they need not agree: reading the video
  // effect sends 9 bytes with a length field of 1. Callers pass an answer_min one above status_at,
  // which lets control_accepted read the status without another check.
  ControlRequest r;
  encode_command_header(kCmdDeviceControl, length_field, r.bytes.data());
  put_u16(r.bytes.data() + 6, sub_code);
  std::copy(args.begin(), args.end(), r.bytes.begin() + 8);
  r.size = size;
  r.answer_min = answer_min;
  r.status_at = status_at;
  r.echoes = echoes;
  return r;
}

// The login's 0-based channel, checked against its channel count (last
// error 7 when outside).
bool channel_in_range(int32_t login, int32_t channel) {
  auto r = dvr_get(login);
  if (!r) return false;
  // The channel count is read under the record's lock; the guard ends with this function, before
  // any exchange starts.
  std::lock_guard<std::mutex> guard(r->lock);
  // The channel travels in one byte, hence the limit of 0xFF whatever the count says.
  if (channel < 0 || channel >= r->channel_count || channel > 0xFF) {
    set_last_error(NET_DVR_ERR_CHANNEL);
    return false;
  }
  return true;
}

// Serves the controls that have no arguments. An unknown login gives 0 before a request is built.
int32_t plain_control(int32_t login, uint16_t sub_code) {
  if (!dvr_get(login)) return 0;
  return dvr_device_control(login, control_plain(sub_code));
}

}  // namespace

// ---- Configuration records --------------------------------------------------------

ConfigGetRequest build_config_get(uint16_t code, uint8_t channel) {
  ConfigGetRequest p{};
  encode_command_header(kCmdGetConfig, kConfigGetLengthField, p.data());
  put_u16(p.data() + 6, code);
  p[8] = channel;
  return p;
}

size_t build_config_set(uint16_t code, uint8_t channel, const uint8_t* data, size_t length, uint8_t* out) {
  // Keeps the copy within the largest record; NET_DVR_SetDVRConfig refuses longer data earlier, so
  // there nothing is cut.
  length = std::min(length, kConfigDataMax);
  // The length field also counts the two code bytes and the channel byte: 100 bytes of data give
  // 103. The output must have room for the data plus kConfigDataOffset.
  encode_command_header(kCmdSetConfig, static_cast<uint16_t>(length + 3), out);
  put_u16(out + 6, code);
  out[8] = channel;
  if (length > 0) std::memcpy(out + kConfigDataOffset, data, length);
  return length + kConfigDataOffset;
}

int config_get_answer_data(const uint8_t* answer, int n, uint16_t code) {
  CommandHeader h;
  // The size test comes first: it refuses the negative count of a failed exchange before the casts
  // to size_t and makes sure the code bytes exist. The echoed code keeps the answer to another
  // record from being accepted.
  if (n < 11 || !decode_command_header(answer, static_cast<size_t>(n), &h) ||
      h.type != (kCmdGetConfig | kAnswerFlag) || size_t{h.length} + kCommandHeaderSize > static_cast<size_t>(n) ||
      get_u16(answer + 6) != code || answer[kConfigStatusOffset] != 0) {
    return -1;
  }
  // Four bytes of the payload precede the record, so a length field of 104 means 100 bytes of
  // data. An answer without data counts as a failure, so 0 is never returned.
  const int length = int{h.length} - 4;
  return length > 0 ? length : -1;
}

bool config_set_acknowledged(const uint8_t* answer, int n, uint16_t code) {
  CommandHeader h;
  // A negative count fails the first test, so the answer bytes are not read after a failed
  // exchange.
  return n >= 10 && decode_command_header(answer, static_cast<size_t>(n), &h) &&
         h.type == (kCmdSetConfig | kAnswerFlag) && get_u16(answer + 6) == code && answer[kConfigStatusOffset] == 0;
}

// ---- Device control -----------------------------------------------------------------

ControlRequest control_start_record(uint8_t channel, uint8_t value) {
  // The echo mask 0x01 makes the answer repeat the channel at byte 8; the value behind it is not
  // compared.
  return control_request(kControlStartRecord, 4, 10, {channel, value}, 11, 10, 0x01);
}

ControlRequest control_stop_record(uint8_t channel) {
  return control_request(kControlStopRecord, 3, 9, {channel}, 10, 9, 0x01);
}

ControlRequest control_ptz_preset(uint8_t command, uint8_t channel, uint8_t value) {
  // Mask 0x05 has bits 0 and 2 set, so the answer must repeat the command at byte 8 and the
  // channel at byte 10, but not the value at byte 12.
  return control_request(kControlPtzCommand, 5, 13, {command, 0, channel, 0, value}, 14, 13, 0x05);
}

ControlRequest control_ptz_command(uint8_t command, uint8_t stop, uint8_t channel) {
  // Mask 0x07 also compares the stop byte. Only 12 bytes are sent, so the last zero argument stays
  // behind.
  return control_request(kControlPtzCommand, 5, 12, {command, stop, channel, 0, 0}, 14, 13, 0x07);
}

ControlRequest control_get_video_effect(uint8_t channel) {
  // An accepted answer holds the channel at byte 8, the four values at bytes 9 to 12 and the
  // status at byte 13.
  return control_request(kControlGetVideoEffect, 1, 9, {channel}, 14, 13, 0x01);
}

ControlRequest control_set_video_effect(uint8_t channel, const std::array<uint8_t, 4>& v) {
  return control_request(kControlSetVideoEffect, 7, 13, {channel, v[0], v[1], v[2], v[3]}, 14, 13, 0x01);
}

// With no arguments the request ends after the sub-code, nothing is echoed, and the status follows
// at byte 8.
ControlRequest control_plain(uint16_t sub_code) { return control_request(sub_code, 2, 8, {}, 9, 8, 0); }

bool control_accepted(const ControlRequest& request, const uint8_t* answer, int n) {
  CommandHeader h;
  // The sign is tested before the cast, which would turn a negative count into a huge size. The
  // sub-code must match the request's, so an answer to another control is not taken for this one.
  if (n < 0 || static_cast<size_t>(n) < request.answer_min ||
      !decode_command_header(answer, static_cast<size_t>(n), &h) || h.type != (kCmdDeviceControl | kAnswerFlag) ||
      get_u16(answer + 6) != get_u16(request.bytes.data() + 6)) {
    return false;
  }
  // Bit k stands for byte 8 + k in both packets. The requests built above set only bits whose
  // bytes lie below their answer_min, so each compared byte has arrived.
  for (size_t k = 0; k < 8; ++k) {
    if (((request.echoes >> k) & 1) != 0 && answer[8 + k] != request.bytes[8 + k]) return false;
  }
  return answer[request.status_at] == 0;
}

int32_t dvr_device_control(int32_t login, const ControlRequest& request, uint8_t* answer) {
  // The buffer starts zeroed, so copying it whole below is well defined even after a short or
  // failed exchange.
  uint8_t buffer[kControlAnswerMax] = {};
  const int n = dvr_exchange(login, request.bytes.data(), request.size, buffer, sizeof buffer);
  // The caller's array must hold kControlAnswerMax bytes. It is written even when the control
  // fails, so the return value has to be checked before its contents are used.
  if (answer != nullptr) std::memcpy(answer, buffer, sizeof buffer);
  if (n < 0) return 0;
  if (!control_accepted(request, buffer, n)) {
    plat::debug_log("device control %u: not done by the recorder\n", unsigned{get_u16(request.bytes.data() + 6)});
    return 0;
  }
  return 1;
}

int32_t dvr_restore_config(int32_t login) { return plain_control(login, kControlRestoreConfig); }

// ---- Add log ---------------------------------------------------------------------------

AddLogRequest build_add_log(const char* kind, const char* text) {
  AddLogRequest p{};
  encode_command_header(kCmdAddLog, kAddLogLengthField, p.data());
  // Text and kind are each cut to their field's limit; a null one leaves its field zero, and one
  // that fills its field has no terminator.
  if (text != nullptr) std::memcpy(p.data() + kCommandHeaderSize, text, strnlen(text, kAddLogTextMax));
  if (kind != nullptr) std::memcpy(p.data() + kAddLogKindOffset, kind, strnlen(kind, kAddLogKindMax));
  return p;
}

}  // namespace sol

using namespace sol;

extern "C" {

int32_t NET_DVR_GetDVRConfig(int32_t login, uint32_t command, int32_t channel, void* buffer, int32_t capacity,
                             int32_t* returned) {
  if (!dvr_get(login)) return 0;
  // The channel goes out as given, counted from 0, and is checked only against its one-byte field,
  // not against the recorder's channel count.
  if (channel < 0 || channel > 0xFF) {
    set_last_error(NET_DVR_ERR_CHANNEL);
    return 0;
  }
  // The code field has 16 bits; without this limit 0x10001 would be sent as code 1.
  if (command > 0xFFFF || buffer == nullptr || capacity <= 0) {
    set_last_error(NET_DVR_ERR_GENERAL);
    return 0;
  }
  const uint16_t code = static_cast<uint16_t>(command);
  const ConfigGetRequest request = build_config_get(code, static_cast<uint8_t>(channel));
  uint8_t answer[kConfigAnswerMax];
  const int n = dvr_exchange(login, request.data(), request.size(), answer, sizeof answer);
  if (n < 0) return 0;
  const int length = config_get_answer_data(answer, n, code);
  // A record larger than the caller's buffer is refused as a whole, never cut. The last test keeps
  // the copy inside the answer array.
  if (length < 0 || length > capacity || size_t(length) + kConfigAnswerDataOffset > kConfigAnswerMax) {
    plat::debug_log("get configuration 0x%x: no record in the answer, or one too long for %d bytes\n", unsigned{code},
                    capacity);
    return 0;
  }
  std::memcpy(buffer, answer + kConfigAnswerDataOffset, static_cast<size_t>(length));
  // Written on success only, so after a failure the caller's variable keeps its old value.
  if (returned != nullptr) *returned = length;
  return 1;
}

int32_t NET_DVR_SetDVRConfig(int32_t login, uint32_t command, int32_t channel, const void* data, int32_t length) {
  if (!dvr_get(login)) return 0;
  if (channel < 0 || channel > 0xFF) {
    set_last_error(NET_DVR_ERR_CHANNEL);
    return 0;
  }
  // Null data is accepted only together with length 0, which sends a request with no record bytes.
  if (command > 0xFFFF || length < 0 || size_t(length) > kConfigDataMax || (data == nullptr && length > 0)) {
    set_last_error(NET_DVR_ERR_GENERAL);
    return 0;
  }
  const uint16_t code = static_cast<uint16_t>(command);
  // Must hold kConfigDataMax plus kConfigDataOffset bytes; keep this true when one of the
  // constants changes.
  uint8_t request[kConfigAnswerMax];
  const size_t size = build_config_set(code, static_cast<uint8_t>(channel), static_cast<const uint8_t*>(data),
                                       static_cast<size_t>(length), request);
  uint8_t answer[kConfigAnswerMax];
  // A failed exchange and a refused or mismatched answer both lead to another try with the same
  // bytes, up to kConfigSetTries in all.
  for (int i = 0; i < kConfigSetTries; ++i) {
    const int n = dvr_exchange(login, request, size, answer, sizeof answer);
    if (config_set_acknowledged(answer, n, code)) return 1;
  }
  plat::debug_log("set configuration 0x%x: not acknowledged\n", unsigned{code});
  return 0;
}

int32_t NET_DVR_StartDVRRecord(int32_t login, int32_t channel, int32_t value) {
  // Callers count channels from 1 and the protocol from 0: channel 1 is sent as 0, while channel 0
  // becomes -1 and is refused with the channel error.
  if (!channel_in_range(login, channel - 1)) return 0;
  return dvr_device_control(
      login, control_start_record(static_cast<uint8_t>(channel - 1), static_cast<uint8_t>(value)));
}

int32_t NET_DVR_StopDVRRecord(int32_t login, int32_t channel) {
  if (!channel_in_range(login, channel - 1)) return 0;
  return dvr_device_control(login, control_stop_record(static_cast<uint8_t>(channel - 1)));
}

int32_t NET_DVR_ClientGetVideoEffect(int32_t real, int32_t* value1, int32_t* value2, int32_t* value3,
                                     int32_t* value4) {
  auto live = live_lookup(real);
  if (!live) return 0;
  uint8_t answer[kControlAnswerMax] = {};
  // The live handle supplies both the login and the channel, so the caller passes neither.
  if (dvr_device_control(live->owner, control_get_video_effect(static_cast<uint8_t>(live->channel)), answer) != 1) {
    return 0;
  }
  int32_t* const out[] = {value1, value2, value3, value4};
  for (size_t i = 0; i < 4; ++i) {
    // The values start behind the echoed channel at byte 8. control_accepted has already required
    // 14 bytes, so all four have arrived; a null pointer skips its value.
    if (out[i] != nullptr) *out[i] = answer[9 + i];
  }
  return 1;
}

int32_t NET_DVR_ClientSetVideoEffect(int32_t real, int32_t value1, int32_t value2, int32_t value3, int32_t value4) {
  std::array<uint8_t, 4> values;
  const int32_t given[] = {value1, value2, value3, value4};
  for (size_t i = 0; i < 4; ++i) {
    // Values are checked before the handle is looked up; one outside the range ends the call with
    // nothing sent and no last error set here.
    if (given[i] < kVideoEffectMin || given[i] > kVideoEffectMax) return 0;
    values[i] = static_cast<uint8_t>(given[i]);
  }
  auto live = live_lookup(real);
  if (!live) return 0;
  return dvr_device_control(live->owner, control_set_video_effect(static_cast<uint8_t>(live->channel), values));
}

int32_t NET_DVR_RebootDVR(int32_t login) { return plain_control(login, kControlReboot); }

int32_t NET_DVR_ShutDownDVR(int32_t login) { return plain_control(login, kControlShutdown); }

int32_t NET_DVR_RestartApplication(int32_t login) { return plain_control(login, kControlRestartApplication); }

int32_t NET_DVR_SystemCommand(int32_t login, const char* command) {
  auto r = dvr_get(login);
  // dvr_system_command reports success as 0, which is turned into the 1 that callers of the
  // exports expect.
  return r && dvr_system_command(*r, command) == 0 ? 1 : 0;
}

int32_t NET_DVR_AddLog(int32_t login, const char* kind, const char* text) {
  if (!dvr_get(login)) return 0;
  const AddLogRequest request = build_add_log(kind, text);
  uint8_t answer[kAddLogAnswerMax];
  const int n = dvr_exchange(login, request.data(), request.size(), answer, sizeof answer);
  // The answer array is not initialised, so the count must show that the status byte arrived
  // before it is read; a negative count fails the same signed test.
  return n > static_cast<int>(kAddLogStatusOffset) && answer[kAddLogStatusOffset] == 0 ? 1 : 0;
}

}  // extern "C"
