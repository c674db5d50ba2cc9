// The alarm sound player on SDL2's audio loaded at run time: durations and
// refusals, the sound played once and looping through SDL's disk driver
// (its output file read back), the built-in sound, and no sound device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/shell/AlarmSoundPlayer.h"
#include "support/TempFolders.h"
#include "support/TestPaths.h"

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A PCM sound of the format whose data are the bytes.
Bytes Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
  // The RIFF size at bytes 4-7 stays zero until the length is known. The format chunk takes 16
  // bytes for tag 1, and 18 for others, which end in a zero extension size.
  Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  Put32(b, tag == 1 ? 16 : 18);
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  // Bytes per second, then bytes per sample frame: 8000 Hz, 2 channels and 16 bits give 32000 and
  // 4.
  Put32(b, rate * channels * bits / 8);
  Put16(b, static_cast<uint16_t>(channels * bits / 8));
  Put16(b, bits);
  if (tag != 1) Put16(b, 0);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  // The size leaves out the first 8 bytes: 32000 data bytes behind a 44-byte header give 32036. It
  // is patched in place because Put32 only appends.
  const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return b;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The driver choice lives in the process environment, so it is put back after each test, or a
// test's own choice would reach the next one.
class AlarmSound : public testing::Test {
 protected:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void TearDown() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.path() + name;
    // The temporary stream closes at the end of this statement, so the file is complete when its
    // path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  testsupport::TempFolder dir_;
};

TEST_F(AlarmSound, LoadsSoundsWithTheirDurationAndRefusesTheOthers) {
  CAlarmSoundPlayer player;
  ASSERT_EQ(player.CreateDevice(), 0);
  int duration = -1;
  // One second of 16-bit stereo at 8000 Hz: 32000 bytes.
  EXPECT_EQ(player.Load(Write("second.wav", Wave(1, 2, 8000, 16, Bytes(32000, 0))), &duration), 0);
  EXPECT_EQ(duration, 1000);
  EXPECT_TRUE(player.HasSound());

  EXPECT_EQ(player.Load(dir_.path() + "missing.wav", &duration), -2);
  EXPECT_FALSE(player.HasSound()) << "the sound before is released";
  EXPECT_EQ(player.Load(Write("empty.wav", Wave(1, 1, 8000, 8, {})), &duration), -2);
  EXPECT_EQ(player.Load(Write("text.wav", Bytes(100, 'x'))), -2);
  EXPECT_EQ(player.Load(Write("float.wav", Wave(3, 1, 8000, 32, Bytes(64, 0)))), -3);
  // Zero channels or a zero rate make the byte rate 0, which no duration can be divided by.
  EXPECT_EQ(player.Load(Write("mute.wav", Wave(1, 0, 8000, 16, Bytes(64, 0)))), -10);
  EXPECT_EQ(player.Load(Write("norate.wav", Wave(1, 1, 0, 16, Bytes(64, 0)))), -10);
  // The device is still open here: -1 comes from the failed load, which left no sound.
  EXPECT_EQ(player.Play(false), -1);
  EXPECT_EQ(player.SetEndNotify(10), -1);

  // The shipped sound, taken as the built-in resource when the program
  // folder has no Alarm.WAV: 0.6 s of 16-bit mono at 11025 Hz.
  EXPECT_EQ(player.Load(dir_.path() + "Alarm.WAV", &duration, std::string(SolSourceDir()) + "/resources/data/"), 0);
  EXPECT_EQ(duration, 599);
  player.Close();
  EXPECT_FALSE(player.HasDevice());
  // This file loaded above, so only the closed device accounts for the refusal.
  EXPECT_EQ(player.Load(dir_.path() + "second.wav"), -1) << "no device";
}

TEST_F(AlarmSound, PlaysOnceOrLoopingThroughTheDevice) {
  Bytes data;
  // The samples climb from 0x1200 to 0x151F without repeating, so these 1600 bytes match neither
  // silence nor a shifted part of themselves.
  for (int i = 0; i < 800; ++i) Put16(data, static_cast<uint16_t>(0x1200 + i));  // 0.1 s at 8000 Hz
  const std::string wave = Write("tone.wav", Wave(1, 1, 8000, 16, data));
  const std::string data_text(data.begin(), data.end());

  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    // Each pass writes its own file, and both variables are set before CreateDevice because SDL
    // reads them when it opens audio.
    const std::string out = dir_.path() + (loop ? "loop.raw" : "once.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    CAlarmSoundPlayer player;
    ASSERT_EQ(player.CreateDevice(), 0);
    ASSERT_EQ(player.Load(wave), 0);
    // Position 1601 lies past the 1600 data bytes and is refused; 1600, the end itself, is
    // accepted.
    EXPECT_EQ(player.SetEndNotify(static_cast<uint32_t>(data.size()) + 1), -3);
    ASSERT_EQ(player.SetEndNotify(static_cast<uint32_t>(data.size())), 0);
    ASSERT_EQ(player.Play(loop), 0);
    ASSERT_TRUE(player.WaitForEnd(20s));
    if (loop) {
      ASSERT_TRUE(player.WaitForEnd(20s)) << "the end comes again";
      EXPECT_TRUE(player.IsPlaying());
    } else {
      EXPECT_FALSE(player.IsPlaying()) << "once through, it stops";
    }
    EXPECT_EQ(player.Stop(), 0);
    player.Close();

    // Read only after Close, when the disk driver has closed its file and no output is left in a
    // buffer.
    const std::string written = ReadAll(out);
    // Silence may precede the sound, so its start is searched for. When looping, the second copy
    // must begin exactly 1600 bytes later: one silent sample between them would fail.
    const size_t first = written.find(data_text);
    ASSERT_NE(first, std::string::npos) << "the sound as it is in the file";
    if (loop) {
      EXPECT_EQ(written.compare(first + data_text.size(), data_text.size(), data_text), 0) << "and again at once";
    } else {
      EXPECT_EQ(written.find(data_text, first + 1), std::string::npos) << "once only";
    }
  }
}

TEST_F(AlarmSound, WithoutASoundDeviceEverythingAnswersNoDevice) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  CAlarmSoundPlayer player;
  EXPECT_EQ(player.CreateDevice(), -1);
  EXPECT_FALSE(player.HasDevice());
  // The 7 is a marker that the refused load must leave untouched.
  int duration = 7;
  EXPECT_EQ(player.Load(Write("tone.wav", Wave(1, 1, 8000, 8, Bytes(80, 0x80))), &duration), -1);
  EXPECT_EQ(duration, 7);
  EXPECT_EQ(player.Play(true), -1);
  EXPECT_EQ(player.Stop(), 0);
  player.Close();
}

}  // namespace
