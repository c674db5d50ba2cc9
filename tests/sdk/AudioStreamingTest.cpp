// The streaming sound output and its audio player on SDL's own drivers:
// requests, chunks pulled on SDL's thread, buffers played through the disk
// driver into a file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/media/FrameBuffer.h"
#include "sdk/media/playstreaming.h"
#include "support/Eventually.h"
#include "support/TempFolders.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every test ends with the dummy driver selected and no disk file named, even after a failed
// ASSERT, so a driver chosen by one test does not reach the next.
class AudioStreaming : public testing::Test {
 protected:
  void TearDown() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
  }
};

TEST_F(AudioStreaming, RequestsAreCompletedOrRefused) {
  // The size is samples times channels times bytes per sample, so 1024 * 2 * 2 gives 4096. Silence
  // is 0x80 for unsigned bytes, the middle of their range, and 0 for signed samples. The last row
  // gives the format as a plain 16 and must get the same treatment as the S16 constant.
  const struct {
    uint16_t format;
    uint8_t channels;
    uint16_t samples;
    uint8_t silence;
    uint32_t size;
  } cases[] = {
      {sol::kStreamFormatU8, 1, 512, 0x80, 512},
      {sol::kStreamFormatU8, 2, 1024, 0x80, 2048},
      {sol::kStreamFormatS16, 2, 1024, 0x00, 4096},
      {16, 1, 256, 0x00, 512},
  };
  for (const auto& c : cases) {
    sol::AudioRequest r;
    r.format = c.format;
    r.channels = c.channels;
    r.samples = c.samples;
    sol::playstreaming_calcSpec(&r);
    EXPECT_EQ(r.silence, c.silence) << c.format;
    EXPECT_EQ(r.size, c.size) << c.format;
  }

  // Gives a request that is complete except for the format: mono at 8000 Hz, 256 samples or 32 ms
  // per chunk.
  const auto request = [](uint16_t format) {
    sol::AudioRequest r;
    r.sample_rate = 8000;
    r.format = format;
    r.channels = 1;
    r.samples = 256;
    r.callback = [](void*, uint8_t* buffer, int length) { std::memset(buffer, 0x80, static_cast<size_t>(length)); };
    return r;
  };
  // The open rewrites the format: 8 bits unsigned, 16 bits signed.
  auto out = sol::playstreaming_open(request(8));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->request().format, sol::kStreamFormatU8);
  EXPECT_EQ(out->request().silence, 0x80);
  sol::playstreaming_close(out);
  // The size follows the rewritten format: 256 samples of two bytes make 512.
  out = sol::playstreaming_open(request(0x0110));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->request().format, sol::kStreamFormatS16);
  EXPECT_EQ(out->request().size, 512u);
  sol::playstreaming_close(out);
  EXPECT_FALSE(sol::playstreaming_open(request(12))) << "12-bit samples";
  sol::AudioRequest none = request(16);
  none.callback = nullptr;
  EXPECT_FALSE(sol::playstreaming_open(none));
}

// Shared between SDL's thread, which writes through pull, and the test's thread; lock guards both
// lengths and thread.
struct Pulls {
  std::mutex lock;
  std::vector<int> lengths;
  std::thread::id thread;
  size_t count() {
    std::lock_guard<std::mutex> guard(lock);
    return lengths.size();
  }
  static void pull(void* user, uint8_t* buffer, int length) {
    auto* p = static_cast<Pulls*>(user);
    std::memset(buffer, 0x80, static_cast<size_t>(length));
    std::lock_guard<std::mutex> guard(p->lock);
    p->lengths.push_back(length);
    p->thread = std::this_thread::get_id();
  }
};

TEST_F(AudioStreaming, ChunksArePulledOnSdlsThreadUntilTheClose) {
  // SDL's thread writes here through r.user, so this object has to live until the device is
  // closed.
  Pulls pulls;
  sol::AudioRequest r;
  r.sample_rate = 8000;
  r.format = 8;
  r.channels = 2;
  r.samples = 128;
  r.callback = &Pulls::pull;
  r.user = &pulls;
  auto out = sol::playstreaming_open(r);
  ASSERT_TRUE(out);
  ASSERT_TRUE(testsupport::eventually([&] { return pulls.count() >= 4; }));
  sol::playstreaming_close(out);
  // count takes the lock itself, so it has to run before the guard below is held: std::mutex
  // cannot be locked twice by one thread.
  const size_t after_close = pulls.count();
  // A chunk is 128 samples at 8000 Hz, or 16 ms, so a device still running would ask for several
  // more in this time.
  std::this_thread::sleep_for(100ms);
  std::lock_guard<std::mutex> guard(pulls.lock);
  EXPECT_EQ(pulls.lengths.size(), after_close) << "no pull after the close";
  for (int length : pulls.lengths) EXPECT_EQ(length, 256);
  EXPECT_NE(pulls.thread, std::this_thread::get_id());
}

// Decoded-audio buffers as the engines make them.
struct Pool {
  Queue* free = q_open();
  Queue* ready = q_open();
  ~Pool() { sol::framebuffer_pool_close(free, ready); }
  // Queues count buffers of 4096 bytes, each filled with 2048 copies of one 16-bit value. They are
  // new buffers, not ones taken back from free.
  void decode(int16_t value, int count) {
    for (int n = 0; n < count; ++n) {
      sol::FrameBuffer* b = sol::framebuffer_new(0x8000 + n, 4096);
      for (int i = 0; i < 4096; i += 2) std::memcpy(b->data + i, &value, 2);
      b->used = 4096;
      sol::framebuffer_put(ready, b);
    }
  }
};

TEST_F(AudioStreaming, ThePlayerPlaysItsBuffersThroughTheDevice) {
  testsupport::TempFolder temp;
  const std::string file = temp / "player.raw";
  // Both variables have to be set before the player is opened, because SDL reads them when it
  // starts its audio driver.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  Pool pool;
  pool.decode(0x1234, 8);
  auto player = sol::audioPlayer_open({48000, 2, pool.free, pool.ready});
  ASSERT_TRUE(player);
  // Until it starts it plays silence and leaves the buffers.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(q_getnum(pool.ready), 8);
  sol::audioPlayer_start(player.get());
  // Played buffers move from ready to free. Eight buffers of 1024 stereo frames last about 171 ms
  // at 48000 Hz.
  ASSERT_TRUE(testsupport::eventually([&] { return q_getnum(pool.free) == 8; }));
  sol::audioPlayer_stop(player.get());
  // These carry the same value as the first eight, so playing them would also upset the sample
  // count at the end.
  pool.decode(0x1234, 2);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(q_getnum(pool.ready), 2) << "a stopped player takes nothing";
  // The player goes before the file is read and before the pool closes the queues it was given.
  sol::audioPlayer_free(player);

  const std::string bytes = testsupport::read_file(file);
  size_t matching = 0;
  // Silence does not match the pair, so only decoded samples are counted: 8 buffers of 2048 give
  // 16384. The file holds the low byte first.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) matching += bytes[i] == 0x34 && bytes[i + 1] == 0x12;
  EXPECT_EQ(matching, 8u * 2048u) << "every sample once, in the request's format";
}

TEST_F(AudioStreaming, NoDeviceNoOutput) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  // The pool closes its queues at the end of the test, so a refused open has to leave them to the
  // caller.
  Pool pool;
  EXPECT_FALSE(sol::audioPlayer_open({8000, 1, pool.free, pool.ready}));
  EXPECT_FALSE(sol::audioPlayer_open({8000, 1, nullptr, pool.ready}));
}

}  // namespace
