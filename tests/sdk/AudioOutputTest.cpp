// The audio output: connecting engines, the callback's hand-over of
// buffers, conversion to the granted format, and SDL's own drivers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "sdk/media/FrameBuffer.h"
#include "sdk/frame/SdkState.h"
#include "sdk/media/sdlArender.h"
#include "solbrin/NetDvr.h"
#include "support/Eventually.h"
#include "support/TempFolders.h"
#include "sdk/util/TimeScale.h"
#include "testbed/Patience.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An engine's audio side: 32 buffers of 4096 bytes on its free queue.
class FakeEngine final : public sol::AudioSource {
 public:
  explicit FakeEngine(sol::AudioFormat format, int buffers = 32) : format_(format) {
    for (int i = 0; i < buffers; ++i) sol::framebuffer_put(free_, sol::framebuffer_new(0x8000 + i, 4096));
  }
  ~FakeEngine() override {
    sol::framebuffer_free_all(free_);
    sol::framebuffer_free_all(ready_);
    q_close(free_);
    q_close(ready_);
  }

  Queue* audio_ready() override { return ready_; }
  Queue* audio_free() override { return free_; }
  sol::AudioFormat audio_format() override { return format_; }
  void set_audio_connected(int32_t flag) override { told.push_back(flag); }

  // Decodes one buffer whose 16-bit samples are all `value`.
  void decode(int16_t value, int32_t bytes = 4096) {
    sol::FrameBuffer* b = sol::framebuffer_take(free_);
    ASSERT_NE(b, nullptr);
    for (int32_t i = 0; i + 1 < bytes; i += 2) std::memcpy(b->data + i, &value, 2);
    b->used = bytes;
    sol::framebuffer_put(ready_, b);
  }
  int free_count() { return q_getnum(free_); }
  int ready_count() { return q_getnum(ready_); }

  std::vector<int32_t> told;

 private:
  sol::AudioFormat format_;
  Queue* free_ = q_open();
  Queue* ready_ = q_open();
};

// A sound device that only records what it is asked; the test plays the
// audio thread by calling the callback.
class FakeDevice final : public sol::AudioDevice {
 public:
  struct Log {
    int opens = 0, closes = 0;
    std::vector<bool> pauses;
    sol::AudioFormat wanted;
    int32_t samples = 0;
    sol::AudioFormat grant;  // what the device grants; the wanted format when empty
    bool refuse = false;
    std::function<void()> on_close;
  };
  explicit FakeDevice(Log& log) : log_(log) {}
  bool open(const sol::AudioFormat& wanted, int32_t samples, Callback, void*, sol::AudioFormat* granted) override {
    if (log_.refuse) return false;
    ++log_.opens;
    log_.wanted = wanted;
    log_.samples = samples;
    *granted = log_.grant.sample_rate > 0 ? log_.grant : wanted;
    return true;
  }
  void pause(bool paused) override { log_.pauses.push_back(paused); }
  void close() override {
    ++log_.closes;
    if (log_.on_close) log_.on_close();
  }

 private:
  Log& log_;
};

std::vector<int16_t> play(sol::AudioOutput& out, int bytes) {
  std::vector<int16_t> samples(static_cast<size_t>(bytes) / 2, 0x5555);
  out.callback(reinterpret_cast<uint8_t*>(samples.data()), bytes);
  return samples;
}

size_t count_of(const std::vector<int16_t>& s, int16_t v) { return static_cast<size_t>(std::count(s.begin(), s.end(), v)); }

// A page of memory whose first write stalls the writing thread until the
// test gives the page (userfaultfd): an audio thread held up inside the
// callback, as a starved one is.
class StallingPage {
 public:
  StallingPage() {
    fd_ = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK | UFFD_USER_MODE_ONLY));
    if (fd_ < 0) return;
    uffdio_api api{};
    api.api = UFFD_API;
    size_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    page_ = static_cast<uint8_t*>(p);
    if (ioctl(fd_, UFFDIO_API, &api) != 0) return;
    uffdio_register reg{};
    reg.range = {reinterpret_cast<uint64_t>(page_), size_};
    reg.mode = UFFDIO_REGISTER_MODE_MISSING;
    ok_ = ioctl(fd_, UFFDIO_REGISTER, &reg) == 0;
  }
  ~StallingPage() {
    Give();
    if (page_ != nullptr) munmap(page_, size_);
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return ok_; }
  uint8_t* data() { return page_; }
  size_t size() const { return size_; }
  // Waits until a thread stalls on the page.
  bool WaitStalled() {
    soltest::PatientDeadline deadline(10s);
    while (!deadline.Passed()) {
      pollfd p{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.Left()).count();
      if (poll(&p, 1, static_cast<int>(std::max<int64_t>(1, left))) <= 0) continue;
      uffd_msg msg{};
      if (read(fd_, &msg, sizeof msg) == sizeof msg && msg.event == UFFD_EVENT_PAGEFAULT) return true;
    }
    return false;
  }
  // Maps the page (zeros) and lets the stalled thread go on.
  void Give() {
    if (!ok_ || given_) return;
    uffdio_zeropage zero{};
    zero.range = {reinterpret_cast<uint64_t>(page_), size_};
    given_ = ioctl(fd_, UFFDIO_ZEROPAGE, &zero) == 0;
  }

 private:
  int fd_ = -1;
  uint8_t* page_ = nullptr;
  size_t size_ = 0;
  bool ok_ = false;
  bool given_ = false;
};

class AudioTest : public testing::Test {
 protected:
  // The engines outlive the output, which gives its buffer in play back.
  FakeEngine a{{48000, 2}};
  FakeEngine b{{48000, 2}};
  FakeDevice::Log log;
  sol::AudioOutput out{std::make_unique<FakeDevice>(log)};
};

TEST_F(AudioTest, ConnectingAnEngineOpensTheDeviceForItsFormat) {
  EXPECT_EQ(out.open(nullptr), 0) << "nothing open: nothing to do";
  EXPECT_EQ(log.opens, 0);
  FakeEngine mono({8000, 1});
  ASSERT_EQ(out.open(&mono), 0);
  EXPECT_EQ(log.wanted, (sol::AudioFormat{8000, 1}));
  EXPECT_EQ(log.samples, 1024);
  EXPECT_EQ(log.pauses, std::vector<bool>{false});
  EXPECT_EQ(mono.told, std::vector<int32_t>{1});
  EXPECT_EQ(out.heard(), &mono);
  EXPECT_EQ(out.open(nullptr), 0) << "null disconnects";
  EXPECT_EQ(mono.told, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(out.heard(), nullptr);
}

TEST_F(AudioTest, ConnectingAnotherEngineDisconnectsTheOneHeard) {
  ASSERT_EQ(out.open(&a), 0);
  ASSERT_EQ(out.open(&b), 0);
  EXPECT_EQ(a.told, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(b.told, std::vector<int32_t>{1});
  EXPECT_EQ(out.heard(), &b);
  EXPECT_EQ(log.closes, 1);
  EXPECT_EQ(out.close(&a), -1) << "not the engine heard";
  EXPECT_TRUE(out.is_open());
  EXPECT_EQ(out.close(&b), 0);
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(out.close(&b), 0) << "nothing open";
}

TEST_F(AudioTest, OnlyTheEngineHeardCanPause) {
  ASSERT_EQ(out.open(&a), 0);
  out.pause(&b, 1);
  out.pause(nullptr, 1);
  EXPECT_EQ(log.pauses, std::vector<bool>{false}) << "ignored";
  out.pause(&a, 1);
  out.pause(&a, 0);
  EXPECT_EQ(log.pauses, (std::vector<bool>{false, true, false}));
}

TEST_F(AudioTest, AnEngineThatCannotBeHeardIsToldSo) {
  log.refuse = true;
  EXPECT_EQ(out.open(&a), -1);
  EXPECT_EQ(a.told, (std::vector<int32_t>{1, 0}));
  EXPECT_FALSE(out.is_open());
  FakeEngine broken({0, 2});
  EXPECT_EQ(out.open(&broken), -1);
  EXPECT_TRUE(broken.told.empty());

  sol::AudioOutput silent(nullptr);  // no sound device
  EXPECT_EQ(silent.open(&b), -1);
  EXPECT_TRUE(b.told.empty()) << "its reader must not fill a queue that nobody empties";
}

TEST_F(AudioTest, BuffersSpreadOverCallbacksAndSilenceFillsTheRest) {
  ASSERT_EQ(out.open(&a), 0);
  auto s = play(out, 3000);
  EXPECT_EQ(count_of(s, 0), 1500u) << "nothing ready: silence";
  a.decode(1);
  a.decode(2);
  s = play(out, 3000);  // 3000 bytes of the first buffer
  EXPECT_EQ(count_of(s, 1), 1500u);
  EXPECT_EQ(a.free_count(), 30);
  s = play(out, 3000);  // its last 1096 bytes, then 1904 of the second
  EXPECT_EQ(count_of(s, 1), 548u);
  EXPECT_EQ(count_of(s, 2), 952u);
  EXPECT_EQ(s[547], 1);
  EXPECT_EQ(s[548], 2);
  EXPECT_EQ(a.free_count(), 31);
  s = play(out, 3000);  // 2192 bytes left, then silence
  EXPECT_EQ(count_of(s, 2), 1096u);
  EXPECT_EQ(count_of(s, 0), 404u);
  EXPECT_EQ(a.free_count(), 32);
}

TEST_F(AudioTest, ABufferInPlayGoesBackToItsOwnEngineWhenAnotherIsConnected) {
  ASSERT_EQ(out.open(&a), 0);
  a.decode(1);
  a.decode(1);
  play(out, 1000);  // the first buffer is in play
  EXPECT_EQ(a.free_count(), 30);
  b.decode(7);
  ASSERT_EQ(out.open(&b), 0);
  EXPECT_EQ(a.free_count(), 31) << "the buffer in play went back to engine A";
  EXPECT_EQ(a.ready_count(), 1) << "A's waiting buffer stays A's";
  auto s = play(out, 4096);
  EXPECT_EQ(count_of(s, 7), 2048u) << "B is heard from the start of its buffer";
  EXPECT_EQ(b.free_count(), 32);
  EXPECT_EQ(a.free_count() + a.ready_count(), 32);
}

TEST_F(AudioTest, TheCallbackPlaysSilenceWhileADisconnectHoldsTheDevice) {
  ASSERT_EQ(out.open(&a), 0);
  a.decode(9);
  std::vector<int16_t> during;
  log.on_close = [&] {  // the audio thread asks for samples while the device closes
    std::thread audio([&] { during = play(out, 4096); });
    audio.join();
  };
  ASSERT_EQ(out.close(&a), 0);
  EXPECT_EQ(count_of(during, 0), 2048u) << "silence, without waiting";
  EXPECT_EQ(a.ready_count(), 1) << "the buffer stays the engine's";
}

// A closing player releases its engine and then frees it; the output must
// not name it after the release, also when the audio thread is held up in
// the callback past the close's wait.
TEST_F(AudioTest, AnEngineReleasedWhileTheCallbackHoldsOnIsNoLongerHeard) {
  sol::ScopedTimeScale fast(0.05);  // the close's wait: 50 ms
  StallingPage stream;
  ASSERT_TRUE(stream.ok()) << "userfaultfd: " << std::strerror(errno);
  auto engine = std::make_unique<FakeEngine>(sol::AudioFormat{48000, 2});
  ASSERT_EQ(out.open(engine.get()), 0);
  std::thread audio([&] { out.callback(stream.data(), static_cast<int>(stream.size())); });
  ASSERT_TRUE(stream.WaitStalled()) << "the callback writes its silence into the page";
  log.on_close = [&] {  // the device's close returns once the callback has ended
    stream.Give();
    audio.join();
  };
  EXPECT_EQ(out.release(engine.get()), 0);
  log.on_close = nullptr;
  stream.Give();
  if (audio.joinable()) audio.join();

  EXPECT_EQ(log.closes, 1) << "closed regardless of the callback";
  EXPECT_EQ(out.heard(), nullptr);
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(engine->told, (std::vector<int32_t>{1, 0}));
  engine.reset();  // goes before the output, as a closed player's engine does
  auto s = play(out, 4096);
  EXPECT_EQ(count_of(s, 0), 2048u) << "nothing heard: silence";
}

TEST_F(AudioTest, SamplesAreConvertedToTheFormatTheDeviceGrants) {
  log.grant = {48000, 2};
  FakeEngine mono({8000, 1});
  ASSERT_EQ(out.open(&mono), 0);
  for (int i = 0; i < 4; ++i) mono.decode(1000);  // 4 x 2048 samples at 8 kHz: 1.024 s
  std::vector<int16_t> all;
  for (int i = 0; i < 60; ++i) {
    auto s = play(out, 4096);
    all.insert(all.end(), s.begin(), s.end());
  }
  EXPECT_EQ(mono.free_count(), 32);
  // About 1.024 s of stereo at 48 kHz, left and right alike, the level kept
  // (the mono channel is spread at -3 dB over the two).
  size_t sound = 0, unequal = 0;
  for (size_t i = 0; i + 1 < all.size(); i += 2) {
    unequal += all[i] != all[i + 1];
    sound += all[i] != 0;
  }
  EXPECT_EQ(unequal, 0u);
  EXPECT_NEAR(static_cast<double>(sound), 49152.0, 200.0);
  EXPECT_NEAR(all[2 * 24000], 707, 20);
  EXPECT_EQ(out.close(&mono), 0);
}

// ---- SDL's own drivers ------------------------------------------------------------

class SdlAudio : public testing::Test {
 protected:
  void TearDown() override {
    NET_DVR_Cleanup();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
};

TEST_F(SdlAudio, TheLibraryStartsWithoutSoundWhenNoDeviceCanBeHad) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ASSERT_EQ(NET_DVR_Init(), 1);
  EXPECT_FALSE(sol::arender_has_sound());
  FakeEngine a({8000, 1});
  EXPECT_EQ(sol::arender_open(&a), -1);
  EXPECT_TRUE(a.told.empty());
  EXPECT_EQ(sol::arender_close(&a), 0);
  ASSERT_EQ(NET_DVR_Cleanup(), 1);

  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(NET_DVR_Init(), 1);
  EXPECT_TRUE(sol::arender_has_sound());
  ASSERT_EQ(sol::arender_open(&a), 0);
  a.decode(5);
  EXPECT_EQ(sol::arender_close(&a), 0);
  EXPECT_EQ(a.free_count() + a.ready_count(), 32);
}

TEST_F(SdlAudio, TheHostKeepsItsSignals) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        NET_DVR_Init();
        if (sol::arender_has_sound()) std::raise(SIGTERM);
        std::exit(0);
      },
      testing::KilledBySignal(SIGTERM), "")
      << "a SIGTERM ends a host whose library has sound";
}

TEST_F(SdlAudio, TheDiskDriverReceivesTheEnginesSamples) {
  const fs::path file = fs::temp_directory_path() / ("sol_audio_" + std::to_string(::getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  ASSERT_EQ(NET_DVR_Init(), 1);
  ASSERT_TRUE(sol::arender_has_sound());
  FakeEngine e({48000, 2});
  for (int i = 0; i < 8; ++i) e.decode(0x1234);
  ASSERT_EQ(sol::arender_open(&e), 0);
  testsupport::eventually([&] { return e.free_count() >= 32; }, 10s);
  EXPECT_EQ(e.free_count(), 32) << "every buffer was played and given back";
  sol::arender_pause(&e, 1);
  EXPECT_EQ(sol::arender_close(&e), 0);
  NET_DVR_Cleanup();
  const std::string bytes = testsupport::read_file(file);
  fs::remove(file);
  size_t matching = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) matching += bytes[i] == 0x34 && bytes[i + 1] == 0x12;
  EXPECT_EQ(matching, 8u * 2048u);
}

}  // namespace
