// PTZ with a camera protocol: the Pelco-D and Pelco-P frames, the request
// the simulated recorder receives, refusals that send nothing, and the
// recorder's answers (silent, short, of another type, not echoing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/DvrFixture.h"
#include "sdk/frame/SdkState.h"
#include "sdk/device/DvrPtz.h"
#include "sdk/util/TimeScale.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Ptz = DvrFixture;

// Builds a frame and returns just the bytes in use, ready to compare with a literal. EXPECT is
// used because gtest's ASSERT macros cannot leave a function that returns a value, so a refused
// build is reported here and its bytes are compared all the same.
Bytes frame_of(int32_t protocol, int32_t command, bool stop, uint8_t address, int32_t speed) {
  sol::PtzFrame f;
  EXPECT_EQ(sol::build_ptz_frame(protocol, command, stop, address, speed, &f), 0);
  return Bytes(f.bytes.begin(), f.bytes.begin() + static_cast<long>(f.size));
}

TEST(PtzFrames, AddressSpeedAndCheckBytes) {
  struct Case {
    const char* name;
    int32_t protocol, command;
    bool stop;
    uint8_t address;
    int32_t speed;
    Bytes frame;
  };
  // The Pelco-D check byte is the sum of bytes 1 to 5: 03+00+08+14+14 = 33 (hex) in the first row.
  // Pelco-P takes the XOR of the same bytes, in which the two equal speed bytes cancel:
  // 01^00^08^14^14 = 09. Speeds 0, 64 and -5 are replaced by 50 (0x32), while 10, 20 and 63 go out
  // unchanged. Commands 8 and 9 put 0 in both speed bytes, whatever speed is passed.
  const Case cases[] = {
      {"Pelco-D up", 0, 21, false, 3, 20, {0xFF, 0x03, 0x00, 0x08, 0x14, 0x14, 0x33}},
      {"Pelco-D stop carries speed and check", 0, 21, true, 1, 0, {0xFF, 0x01, 0x00, 0x00, 0x32, 0x32, 0x65}},
      {"speed 63 is sent", 0, 23, false, 1, 63, {0xFF, 0x01, 0x00, 0x04, 0x3F, 0x3F, 0x83}},
      {"speed 64 is not", 0, 23, false, 1, 64, {0xFF, 0x01, 0x00, 0x04, 0x32, 0x32, 0x69}},
      {"negative speed is not", 0, 11, false, 2, -5, {0xFF, 0x02, 0x00, 0x20, 0x32, 0x32, 0x86}},
      {"a preset command carries its value", 0, 9, false, 2, 20, {0xFF, 0x02, 0x00, 0x05, 0x00, 0x00, 0x07}},
      {"so does its stop", 0, 8, true, 1, 20, {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {"Pelco-D focus far", 0, 14, false, 4, 10, {0xFF, 0x04, 0x01, 0x00, 0x0A, 0x0A, 0x19}},
      {"Pelco-P up", 1, 21, false, 1, 20, {0xA0, 0x01, 0x00, 0x08, 0x14, 0x14, 0xAF, 0x09}},
      {"Pelco-P stop", 1, 22, true, 2, 0, {0xA0, 0x02, 0x00, 0x00, 0x32, 0x32, 0xAF, 0x02}},
      {"Pelco-P iris close", 1, 16, false, 1, 10, {0xA0, 0x01, 0x08, 0x00, 0x0A, 0x0A, 0xAF, 0x09}},
      {"Pelco-P command 2", 1, 2, false, 1, 20, {0xFF, 0x01, 0xFF, 0xFF, 0x14, 0x14, 0xFF, 0x01}},
      {"a stop of any command is the stop frame", 0, 77, true, 1, 10, {0xFF, 0x01, 0x00, 0x00, 0x0A, 0x0A, 0x15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frame_of(c.protocol, c.command, c.stop, c.address, c.speed), c.frame);
  }
  sol::PtzFrame f;
  // Command 3 is refused as a press, although a stop is built even for command 77. The protocol
  // counts for stops too: -1 is refused with the stop flag set.
  EXPECT_EQ(sol::build_ptz_frame(0, 3, false, 1, 10, &f), NET_DVR_ERR_PTZ_COMMAND);
  EXPECT_EQ(sol::build_ptz_frame(2, 21, false, 1, 10, &f), NET_DVR_ERR_PTZ_PROTOCOL);
  EXPECT_EQ(sol::build_ptz_frame(-1, 21, true, 1, 10, &f), NET_DVR_ERR_PTZ_PROTOCOL);

  // The request around a frame, and what counts as its answer.
  uint8_t packet[sol::kPtzPacketMax];
  sol::PtzFrame up;
  ASSERT_EQ(sol::build_ptz_frame(0, 21, false, 3, 20, &up), 0);
  ASSERT_EQ(sol::encode_ptz_packet(9600, up, packet), 19u);
  // The length field counts what follows the first six bytes: 19 - 6 = 13. Around it stand type 7
  // and sub-code 3, then the baud rate with its low byte first: 9600 is 0x2580, sent as 80 25 00
  // 00.
  EXPECT_EQ(Bytes(packet, packet + 12), (Bytes{'u', 'b', 7, 0, 13, 0, 3, 0, 0x80, 0x25, 0, 0}));
  Bytes answer(packet, packet + 19);
  // The request is turned into its own answer: byte 3 is the high byte of the type, so 7 becomes
  // 0x8007, and the byte appended next brings the size to 20, the frame's 7 plus 13.
  answer[3] = 0x80;
  answer.push_back(0);
  EXPECT_TRUE(sol::ptz_answer_matches(answer.data(), answer.size()));
  answer[6] = 4;
  EXPECT_FALSE(sol::ptz_answer_matches(answer.data(), answer.size())) << "sub-code not echoed";
  // The sub-code is put right again so that the next check can fail on the first byte alone.
  answer[6] = 3;
  answer[0] = 'x';
  EXPECT_FALSE(sol::ptz_answer_matches(answer.data(), answer.size())) << "no magic";
}

TEST(PtzFrames, BaudRates) {
  for (int32_t baud : {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600}) EXPECT_TRUE(sol::ptz_baud_supported(baud));
  // 9601 lies between two accepted rates, so it tells an exact list from a mere range check.
  for (int32_t baud : {0, 300, 9601, 115200, -9600}) EXPECT_FALSE(sol::ptz_baud_supported(baud)) << baud;
}

// After the handle come channel, command, stop flag, speed, protocol and baud rate. The channel
// becomes the frame's address, and protocol and rate may change from call to call within one
// login.
TEST_F(Ptz, PressAndReleaseReachTheRecorderAsFrames) {
  const int32_t h = login();
  ASSERT_GT(h, 0);
  EXPECT_EQ(NET_DVR_PTZControlWithSpeed_Other(h, 3, 21, 0, 20, 0, 9600), 1);
  EXPECT_EQ(NET_DVR_PTZControlWithSpeed_Other(h, 3, 21, 1, 20, 0, 9600), 1);
  EXPECT_EQ(NET_DVR_PTZControlWithSpeed_Other(h, 8, 12, 0, 5, 1, 57600), 1);
  const auto packet = recorder->wait_for(soltest::kSimDeviceControl, 1, 2s);
  ASSERT_TRUE(packet);
  // 19 and 13 belong to a seven-byte frame; the eight-byte Pelco-P frame of the third call would
  // give 20 and 14.
  EXPECT_EQ(packet->bytes.size(), 19u);
  EXPECT_EQ(packet->length_field, 13u);
  // The release keeps address and speed but clears the command byte, so the sum drops from 0x33 to
  // 0x2B.
  EXPECT_EQ((std::vector<soltest::PtzCommand>{
                {9600, {0xFF, 0x03, 0x00, 0x08, 0x14, 0x14, 0x33}},
                {9600, {0xFF, 0x03, 0x00, 0x00, 0x14, 0x14, 0x2B}},
                {57600, {0xA0, 0x08, 0x00, 0x40, 0x05, 0x05, 0xAF, 0x48}},
            }),
            recorder->ptz_commands());
  NET_DVR_Logout(h);
}

TEST_F(Ptz, RefusalsSendNothing) {
  const int32_t h = login();
  ASSERT_GT(h, 0);
  struct Case {
    const char* name;
    int32_t login, channel, command, protocol, baud;
    int32_t error;
  };
  // One argument is wrong in each row, so the error names the check that refused it. Channel 9 is
  // just past the end, since channel 8 is accepted in the test above.
  const Case cases[] = {
      {"invalid login", h + 1, 1, 21, 0, 9600, NET_DVR_ERR_INVALID_LOGIN},
      {"channel 0", h, 0, 21, 0, 9600, NET_DVR_ERR_CHANNEL},
      {"channel above the count", h, 9, 21, 0, 9600, NET_DVR_ERR_CHANNEL},
      {"baud rate", h, 1, 21, 0, 9601, NET_DVR_ERR_PTZ_SERIAL_SPEED},
      {"protocol", h, 1, 21, 2, 9600, NET_DVR_ERR_PTZ_PROTOCOL},
      {"command", h, 1, 99, 0, 9600, NET_DVR_ERR_PTZ_COMMAND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset, an error left by the row before could pass for the one expected here.
    sol::set_last_error(kUntouched);
    // The stop flag must be 0: a stop is built for commands that a press refuses, so the row with
    // command 99 would prove nothing.
    EXPECT_EQ(NET_DVR_PTZControlWithSpeed_Other(c.login, c.channel, c.command, 0, 10, c.protocol, c.baud), 0);
    EXPECT_EQ(NET_DVR_GetLastError(), c.error);
  }
  EXPECT_EQ(recorder->count(soltest::kSimDeviceControl), 0u);
  NET_DVR_Logout(h);
  sol::set_last_error(kUntouched);
  EXPECT_EQ(NET_DVR_PTZControlWithSpeed_Other(h, 1, 21, 0, 10, 0, 9600), 0);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN) << "logged out";
}

TEST_F(Ptz, AnswersThatDoNotAcknowledge) {
  const int32_t h = login();
  ASSERT_GT(h, 0);
  struct Case {
    const char* name;
    soltest::RecorderSwitches switches;
    int32_t result, error;
    double scale;  // of the library's waits
  };
  auto cut = [](size_t size) {
    soltest::RecorderSwitches s;
    s.answer_size = size;
    return s;
  };
  soltest::RecorderSwitches silent;
  silent.silent = true;
  soltest::RecorderSwitches wrong_type;
  // The answer to type 7 is 0x8007, so this one looks like an answer but belongs to another
  // request.
  wrong_type.answer_type = 0x8008;
  // An answer that comes is waited for at the real scale, however busy the
  // machine; only the waits that nothing ends are shortened.
  const Case cases[] = {
      {"frame length + 13 bytes are enough", cut(20), 1, kUntouched, 1.0},
      {"one byte less is no acknowledgement", cut(19), 0, kUntouched, 1.0},
      {"silence", silent, 0, NET_DVR_ERR_TIMEOUT, 0.1},
      {"an answer of another type is no answer", wrong_type, 0, NET_DVR_ERR_TIMEOUT, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, so a shortened wait does not outlast the row that needs it.
    sol::ScopedTimeScale scale(c.scale);
    recorder->set_switches(c.switches);
    sol::set_last_error(kUntouched);
    // Protocol 0 gives a seven-byte frame, hence the limit of 20 bytes. An answer of 19 bytes
    // makes the call return 0 but leaves the last error as it was, unlike a time-out, so failure
    // shows in the result and not necessarily in the error.
    EXPECT_EQ(NET_DVR_PTZControlWithSpeed_Other(h, 1, 23, 0, 10, 0, 2400), c.result);
    EXPECT_EQ(NET_DVR_GetLastError(), c.error);
  }
  // The last row leaves the recorder answering with the wrong type; the defaults return before the
  // session ends.
  recorder->set_switches({});
  NET_DVR_Logout(h);
}

}  // namespace
