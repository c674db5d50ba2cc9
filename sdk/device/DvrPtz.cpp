/*
 * Builds Pelco-D and Pelco-P camera frames from templates, wraps them in device control packets
 * and sends them to a recorder. A speed command passes through channel and baud checks, frame
 * building, packet encoding and one exchange whose answer is checked before success is reported.
 * Presets and plain commands skip the frame building and send a short device control instead.
 * There is no state of its own here: the channel count is read under the login's lock, which is
 * released before anything is sent.
 */
#include "sdk/device/DvrPtz.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrConfig.h"
#include "sdk/device/DvrExchange.h"
#include "sdk/device/DvrLive.h"
#include "sdk/frame/SdkState.h"
#include "sdk/util/LittleEndian.h"
#include "solbrin/NetDvr.h"

namespace sol {
namespace {

constexpr int32_t kBaudRates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600};

// The frames of each command before the address, speed and check bytes are
// put in. Pelco-P frames use their eighth byte.
struct PtzTemplate {
  int32_t command;
  uint8_t pelco_d[7];
  uint8_t pelco_p[8];
};
// Of a Pelco-D frame only bytes 0, 2 and 3 reach the wire as listed, of a Pelco-P frame bytes 0,
// 2, 3 and 6. The others are overwritten by build_ptz_frame, so changing them here has no effect.
constexpr PtzTemplate kTemplates[] = {
    {2, {0xFF, 0x01, 0x00, 0x0B, 0x00, 0x01, 0x0D}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {8, {0xFF, 0x01, 0x00, 0x03, 0x00, 0x01, 0x05}, {0xA0, 0x01, 0x00, 0x03, 0x00, 0x01, 0xAF, 0x03}},
    {9, {0xFF, 0x01, 0x00, 0x05, 0x00, 0x01, 0x07}, {0xA0, 0x01, 0x00, 0x05, 0x00, 0x01, 0xAF, 0x01}},
    {11, {0xFF, 0x01, 0x00, 0x20, 0x00, 0x00, 0x21}, {0xA0, 0x01, 0x00, 0x20, 0x00, 0x00, 0xAF, 0x21}},
    {12, {0xFF, 0x01, 0x00, 0x40, 0x00, 0x00, 0x41}, {0xA0, 0x01, 0x00, 0x40, 0x00, 0x00, 0xAF, 0x41}},
    {13, {0xFF, 0x01, 0x00, 0x80, 0x00, 0x00, 0x81}, {0xA0, 0x01, 0x02, 0x00, 0x00, 0x00, 0xAF, 0x03}},
    {14, {0xFF, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02}, {0xA0, 0x01, 0x01, 0x00, 0x00, 0x00, 0xAF, 0x00}},
    {15, {0xFF, 0x01, 0x02, 0x00, 0x00, 0x00, 0x03}, {0xA0, 0x01, 0x04, 0x00, 0x00, 0x00, 0xAF, 0x05}},
    {16, {0xFF, 0x01, 0x04, 0x00, 0x00, 0x00, 0x05}, {0xA0, 0x01, 0x08, 0x00, 0x00, 0x00, 0xAF, 0x09}},
    {21, {0xFF, 0x01, 0x00, 0x08, 0x00, 0xFF, 0x08}, {0xA0, 0x01, 0x00, 0x08, 0x00, 0x30, 0xAF, 0x39}},
    {22, {0xFF, 0x01, 0x00, 0x10, 0x00, 0xFF, 0x10}, {0xA0, 0x01, 0x00, 0x10, 0x00, 0x30, 0xAF, 0x21}},
    {23, {0xFF, 0x01, 0x00, 0x04, 0xFF, 0x00, 0x04}, {0xA0, 0x01, 0x00, 0x04, 0x10, 0x00, 0xAF, 0x15}},
    {24, {0xFF, 0x01, 0x00, 0x02, 0xFF, 0x00, 0x02}, {0xA0, 0x01, 0x00, 0x02, 0x10, 0x00, 0xAF, 0x13}},
    {39, {0xFF, 0x01, 0x00, 0x07, 0x00, 0x01, 0x09}, {0xA0, 0x01, 0x00, 0x07, 0x00, 0x01, 0xAF, 0x07}},
};
// The stop frame, sent for any command with the stop flag set.
constexpr PtzTemplate kStopTemplate = {
    0, {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}, {0xA0, 0x01, 0x00, 0x00, 0x00, 0x00, 0xAF, 0x01}};

const PtzTemplate* find_template(int32_t command) {
  for (const PtzTemplate& t : kTemplates) {
    if (t.command == command) return &t;
  }
  return nullptr;
}

// Pelco-D commands whose data bytes carry a preset value (always 0 here)
// instead of the speed.
bool carries_value(int32_t command) { return command == 8 || command == 9 || command == 39; }

}  // namespace

bool ptz_baud_supported(int32_t baud) {
  return std::find(std::begin(kBaudRates), std::end(kBaudRates), baud) != std::end(kBaudRates);
}

int32_t build_ptz_frame(int32_t protocol, int32_t command, bool stop, uint8_t address, int32_t speed, PtzFrame* out) {
  // A stop does not look the command up, so it works for a number that has no template. Otherwise
  // an unknown command is reported before an unknown protocol, and the output is written only on
  // success.
  const PtzTemplate* t = stop ? &kStopTemplate : find_template(command);
  if (t == nullptr) return NET_DVR_ERR_PTZ_COMMAND;
  if (protocol != kPtzPelcoD && protocol != kPtzPelcoP) return NET_DVR_ERR_PTZ_PROTOCOL;
  // Speeds outside 1 to 63 are replaced by the default, not clamped: 0 and 64 both give
  // kPtzDefaultSpeed.
  const uint8_t data = speed >= 1 && speed <= 63 ? static_cast<uint8_t>(speed) : kPtzDefaultSpeed;
  PtzFrame f;
  uint8_t* b = f.bytes.data();
  if (protocol == kPtzPelcoD) {
    f.size = 7;
    std::memcpy(b, t->pelco_d, f.size);
    b[1] = address;
    if (carries_value(command)) {
      b[4] = 0;
      b[5] = 0;  // the value
    } else {
      b[4] = data;
      b[5] = data;
    }
    // The sum leaves out the leading 0xFF and keeps the low eight bits. Command 21 at address 1
    // and speed 10 gives 1 + 0 + 8 + 10 + 10 = 29, so 0x1D. It must come after the address and
    // data bytes are set.
    b[6] = static_cast<uint8_t>(b[1] + b[2] + b[3] + b[4] + b[5]);
  } else {
    f.size = 8;
    std::memcpy(b, t->pelco_p, f.size);
    b[1] = address;
    b[4] = data;
    b[5] = data;
    b[7] = static_cast<uint8_t>(b[1] ^ b[2] ^ b[3]);  // the equal speed bytes cancel
  }
  *out = f;
  return 0;
}

size_t encode_ptz_packet(uint32_t baud, const PtzFrame& frame, uint8_t* out) {
  // The length field counts what follows the six-byte header: two bytes of control kind, four of
  // baud rate and the frame. Pelco-D gives 13 and a packet of 19 bytes, Pelco-P 14 and 20; the
  // output buffer must hold that many.
  encode_command_header(kCmdDeviceControl, static_cast<uint16_t>(frame.size + 6), out);
  put_u16(out + 6, kDeviceControlPtz);
  put_u32(out + 8, baud);
  std::memcpy(out + 12, frame.bytes.data(), frame.size);
  return frame.size + 12;
}

bool ptz_answer_matches(const uint8_t* answer, size_t size) {
  CommandHeader h;
  // The header alone takes six bytes, so the size is tested for 8 before the control kind at
  // offset 6 is read.
  return decode_command_header(answer, size, &h) && h.type == (kCmdDeviceControl | kAnswerFlag) && size >= 8 &&
         get_u16(answer + 6) == kDeviceControlPtz;
}

}  // namespace sol

using namespace sol;

extern "C" {

int32_t NET_DVR_PTZControlWithSpeed_Other(int32_t login, int32_t channel, int32_t command, int32_t stop,
                                          int32_t speed, int32_t protocol, int32_t baud) {
  auto r = dvr_get(login);
  if (!r) return 0;
  {
    std::lock_guard<std::mutex> guard(r->lock);
    // The channel becomes the frame's one-byte address unchanged, so nothing above 255 fits,
    // whatever the recorder's count.
    if (channel < 1 || channel > r->channel_count || channel > 0xFF) {
      set_last_error(NET_DVR_ERR_CHANNEL);
      return 0;
    }
  }
  if (!ptz_baud_supported(baud)) {
    set_last_error(NET_DVR_ERR_PTZ_SERIAL_SPEED);
    return 0;
  }
  PtzFrame frame;
  if (const int32_t error = build_ptz_frame(protocol, command, stop != 0, static_cast<uint8_t>(channel), speed, &frame);
      error != 0) {
    set_last_error(error);
    return 0;
  }
  uint8_t packet[kPtzPacketMax];
  const size_t length = encode_ptz_packet(static_cast<uint32_t>(baud), frame, packet);
  // Room for a longer answer than the shortest one accepted.
  uint8_t answer[64];
  const int n = dvr_exchange(login, packet, length, answer, sizeof answer);
  // The shortest answer accepted is one byte longer than the packet sent: 20 bytes for Pelco-D, 21
  // for Pelco-P. This also covers a failed exchange, whose negative count must be caught before
  // the cast to an unsigned size.
  if (n < 0 || static_cast<size_t>(n) < frame.size + 13) return 0;
  if (!ptz_answer_matches(answer, static_cast<size_t>(n))) {
    set_last_error(NET_DVR_ERR_BAD_PACKET);
    return 0;
  }
  return 1;
}

int32_t NET_DVR_PTZPreset_Other(int32_t login, int32_t channel, int32_t command, int32_t value) {
  auto r = dvr_get(login);
  if (!r) return 0;
  {
    std::lock_guard<std::mutex> guard(r->lock);
    // The limit is 256 here, one more than for the speed command, because the channel is sent
    // counted from zero: 256 goes out as 255.
    if (channel < 1 || channel > r->channel_count || channel > 0x100) {
      set_last_error(NET_DVR_ERR_CHANNEL);
      return 0;
    }
  }
  return dvr_device_control(login, control_ptz_preset(static_cast<uint8_t>(command), static_cast<uint8_t>(channel - 1),
                                                      static_cast<uint8_t>(value)));
}

int32_t NET_DVR_PTZControl(int32_t real, int32_t command, int32_t stop) {
  auto live = live_lookup(real);
  if (!live) return 0;
  // The login and the channel come from the live view, so the caller names neither. Any stop value
  // other than 0 is sent as 1.
  return dvr_device_control(live->owner, control_ptz_command(static_cast<uint8_t>(command), stop != 0 ? 1 : 0,
                                                              static_cast<uint8_t>(live->channel)));
}

int32_t NET_DVR_PTZCruise_Other(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 1; }

}  // extern "C"
