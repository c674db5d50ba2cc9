// A recorder's configuration records and its device control: reading and
// writing configuration records, starting and stopping recording, PTZ by
// command, video effect values, reboot, shutdown, restoring the default
// configuration, restarting the recorder's application, and adding an entry
// to its log. Each is one request-and-answer exchange (DvrExchange.h) on the
// caller's thread.
//
// Configuration records (command codes 0x8000 to 0x8019) pass through
// unchanged: the library reads no field of them, it only carries their
// bytes (at most kConfigDataMax) to and from the recorder.
//
// Get configuration (type 8, 9 bytes): length field 3; bytes 6-7 u16 code;
// byte 8 channel. Answer (type 0x8008): at least 11 bytes and at least its
// length field + 6; bytes 6-7 echo the code; byte 9 status (0: done); the
// record from byte 10, length field - 4 bytes long.
// Set configuration (type 9, record length + 9 bytes): length field record
// length + 3; bytes 6-7 code; byte 8 channel; the record from byte 9.
// Answer (type 0x8009): at least 10 bytes; bytes 6-7 echo the code; byte 9
// status.
//
// Device control (type 7): u16 sub-code at bytes 6-7, then per sub-code:
//   sub  what                  after the sub-code         length  bytes  answer: min; echoes; status
//   1    start recording       u8 channel, u8 value       4       10     11; channel 8; 10
//   2    stop recording        u8 channel                 3       9      10; channel 8; 9
//   3    PTZ preset            u8 command, 0, u8 channel,  5       13     14; command 8, channel 10; 13
//                              0, u8 value
//   3    PTZ command           u8 command, u8 stop,        5       12     14; command 8, stop 9,
//                              u8 channel                                 channel 10; 13
//   4    get video effect      u8 channel                 1       9      14; channel 8; 13 (values 9-12)
//   5    set video effect      u8 channel, four u8 values 7       13     14; channel 8; 13
//   6    reboot                -                          2       8      9; -; 8
//   7    shut down             -                          2       8      9; -; 8
//   8    restore defaults      -                          2       8      9; -; 8
//   9    restart application   -                          2       8      9; -; 8
// Every answer has type 0x8007 and echoes the sub-code in bytes 6-7; the
// status byte is 0 when the recorder did it. (Sub-code 3 with a camera frame
// is DvrPtz.h's.) Channels here are 0-based.
//
// Add log (type 0x15, 278 bytes): length field 256; bytes 6-261 the log
// text and bytes 262-277 the 16-character kind text, each zero-padded (cut
// to its field). Answer (type 0x8015): more than 278 bytes, status at 278.
//
// Last errors: 10 for an invalid login handle, 5 when no answer came in
// time, 7 for a channel out of range; a refusal or a wrong echo leaves the
// last error as it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sdk/device/DvrRecord.h"

namespace sol {

// ---- Configuration records --------------------------------------------------------

inline constexpr size_t kConfigGetSize = 9;
inline constexpr uint16_t kConfigGetLengthField = 3;
inline constexpr size_t kConfigDataOffset = 9;         // of a set request
inline constexpr size_t kConfigAnswerDataOffset = 10;  // of a get answer
inline constexpr size_t kConfigStatusOffset = 9;       // of both answers
inline constexpr size_t kConfigAnswerMax = 2048;       // what an answer is read into
// The longest record: its packets stay within one buffer.
inline constexpr size_t kConfigDataMax = kConfigAnswerMax - kConfigAnswerDataOffset;
// A set is sent up to this many times until the recorder acknowledges it.
inline constexpr int kConfigSetTries = 3;

using ConfigGetRequest = std::array<uint8_t, kConfigGetSize>;
ConfigGetRequest build_config_get(uint16_t code, uint8_t channel);
// The set request of `length` record bytes (at most kConfigDataMax) into
// `out` (room for length + 9 bytes); its size.
size_t build_config_set(uint16_t code, uint8_t channel, const uint8_t* data, size_t length, uint8_t* out);

// The record an answer of `n` bytes carries: its offset is
// kConfigAnswerDataOffset; its length, or -1 when the answer is short,
// does not echo the code, refuses, or carries no data.
int config_get_answer_data(const uint8_t* answer, int n, uint16_t code);
// Whether an answer of `n` bytes acknowledges a set of the code.
bool config_set_acknowledged(const uint8_t* answer, int n, uint16_t code);

// ---- Device control -----------------------------------------------------------------

enum DeviceControl : uint16_t {
  kControlStartRecord = 1,
  kControlStopRecord = 2,
  kControlPtzCommand = 3,
  kControlGetVideoEffect = 4,
  kControlSetVideoEffect = 5,
  kControlReboot = 6,
  kControlShutdown = 7,
  kControlRestoreConfig = 8,
  kControlRestartApplication = 9,
};

inline constexpr size_t kControlRequestMax = 16;
inline constexpr size_t kControlAnswerMax = 16;  // what an answer is read into
inline constexpr int32_t kVideoEffectMin = 1;
inline constexpr int32_t kVideoEffectMax = 100;

// One device-control request with what its answer must hold.
struct ControlRequest {
  std::array<uint8_t, kControlRequestMax> bytes{};
  size_t size = 0;
  size_t answer_min = 0;  // bytes an answer needs
  size_t status_at = 0;   // the status byte's offset
  uint8_t echoes = 0;     // bit k: the answer's byte 8 + k equals the request's
};

ControlRequest control_start_record(uint8_t channel, uint8_t value);
ControlRequest control_stop_record(uint8_t channel);
ControlRequest control_ptz_preset(uint8_t command, uint8_t channel, uint8_t value);
ControlRequest control_ptz_command(uint8_t command, uint8_t stop, uint8_t channel);
ControlRequest control_get_video_effect(uint8_t channel);
ControlRequest control_set_video_effect(uint8_t channel, const std::array<uint8_t, 4>& values);
// Sub-codes 6 to 9, which carry nothing.
ControlRequest control_plain(uint16_t sub_code);

// Whether an answer of `n` bytes accepts the request: long enough, type
// 0x8007, the sub-code and the request's fields echoed, status 0.
bool control_accepted(const ControlRequest& request, const uint8_t* answer, int n);

// Exchanges a device-control request on a login: 1 when the recorder
// accepted it, else 0. `answer` (kControlAnswerMax bytes, may be null)
// receives the answer.
int32_t dvr_device_control(int32_t login, const ControlRequest& request, uint8_t* answer = nullptr);

// Restores the recorder's default configuration (sub-code 8): 1 or 0.
// Nothing in the system calls it.
int32_t dvr_restore_config(int32_t login);

// ---- Add log ---------------------------------------------------------------------------

inline constexpr size_t kAddLogSize = 278;
inline constexpr uint16_t kAddLogLengthField = 256;
inline constexpr size_t kAddLogTextMax = 256;
inline constexpr size_t kAddLogKindOffset = 262;
inline constexpr size_t kAddLogKindMax = 16;
inline constexpr size_t kAddLogStatusOffset = 278;
inline constexpr size_t kAddLogAnswerMax = 512;
using AddLogRequest = std::array<uint8_t, kAddLogSize>;
AddLogRequest build_add_log(const char* kind, const char* text);

}  // namespace sol
