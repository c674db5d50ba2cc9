// Raw-stream save of a live view against the simulated recorder: the file
// holds exactly the frames sent; refusals; a new save after a stop; frames
// left out while the writer is held; a save still running when its view
// stops; a save onto a disk that runs full.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileLayer.h"
#include "sdk/device/DvrLive.h"
#include "sdk/frame/SdkState.h"
#include "sdk/netTransfer/Session.h"
#include "sdk/DvrFixture.h"
#include "support/FolderShare.h"
#include "support/GatedShare.h"
#include "support/MemoryVideoTarget.h"
#include "support/SmallDisk.h"
#include "support/TempFolders.h"
#include "testbed/Patience.h"
#include "testbed/RecordFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using soltest::StreamFrame;
using soltest::StreamSpec;

constexpr SolWindowHandle kWindow = 0x4481;

using Frames = std::vector<std::vector<uint8_t>>;

const Frames& clip() {
  static const Frames frames = [] {
    Frames out;
    for (const auto& f : fixture::load_clip(fixture::ClipSpec::cif(50))) out.push_back(f.data);
    return out;
  }();
  return frames;
}

StreamSpec stream(bool loop) {
  auto frames = std::make_shared<std::vector<StreamFrame>>();
  for (const auto& f : fixture::load_clip(fixture::ClipSpec::cif(50))) frames->push_back({f.data, f.key});
  StreamSpec s;
  s.frames = frames;
  s.interval = 10ms;
  s.loop = loop;
  return s;
}

size_t size_of(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : static_cast<size_t>(n);
}

// Reads a saved file as whole clip frames in the clip's (looping) order:
// the number of gaps (places where frames were left out), or -1 when the
// file is not a concatenation of whole frames.
int gaps_in(const std::vector<uint8_t>& file, size_t* frames_read = nullptr) {
  const Frames& c = clip();
  const auto matches = [&](size_t at, size_t i) {
    return at + c[i].size() <= file.size() && std::equal(c[i].begin(), c[i].end(), file.begin() + static_cast<long>(at));
  };
  size_t at = 0;
  size_t next = SIZE_MAX;  // the frame expected next
  int gaps = 0;
  size_t count = 0;
  while (at < file.size()) {
    size_t found = SIZE_MAX;
    if (next != SIZE_MAX && matches(at, next)) {
      found = next;
    } else {
      for (size_t i = 0; i < c.size() && found == SIZE_MAX; ++i) {
        if (matches(at, i)) found = i;
      }
      if (found == SIZE_MAX) return -1;
      if (next != SIZE_MAX) ++gaps;
    }
    at += c[found].size();
    next = (found + 1) % c.size();
    ++count;
  }
  if (frames_read != nullptr) *frames_read = count;
  return gaps;
}

// Whether this process has the file open (its descriptors' targets).
bool open_here(const fs::path& file) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link;
    if (fs::read_symlink(fd.path(), link) == file) return true;
  }
  return false;
}

// A share whose files count the bytes written to them, so that a test can
// wait until a writer has written so much.
class WrittenShare : public testsupport::FolderShare {
 public:
  using FolderShare::FolderShare;

  std::unique_ptr<plat::LayerFile> open(const std::string& path, plat::OpenMode mode) override {
    auto file = FolderShare::open(path, mode);
    if (!file || mode == plat::OpenMode::kRead) return file;
    return std::make_unique<testsupport::WatchedFile>(std::move(file), nullptr, [this](size_t n) { took(n); });
  }
  // Waits until its files have taken `bytes` in all (twenty seconds of time
  // that counts).
  bool wait_written(uint64_t bytes) {
    std::unique_lock<std::mutex> held(lock_);
    return soltest::PatientWait(changed_, held, 20s, [&] { return written_ >= bytes; });
  }

 private:
  void took(size_t n) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      written_ += n;
    }
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  uint64_t written_ = 0;
};

// The recorder's pace for a save: after frame n went out it waits until the
// file holds frames 1 to n. A frame that is not saved in time is noted
// (the first one), and the frames after it go out unpaced.
struct Pace {
  std::shared_ptr<WrittenShare> share;
  std::vector<uint64_t> saved_after;  // the file's size once frame n (index n - 1) is in it
  std::atomic<uint32_t> unsaved{0};

  void wait_saved(uint32_t frame) {
    if (unsaved.load() != 0 || frame == 0 || frame > saved_after.size()) return;
    if (!share->wait_written(saved_after[frame - 1])) unsaved = frame;
  }
};

class LiveSave : public DvrFixture {
 protected:
  int32_t open_view() {
    const int32_t h = login();
    EXPECT_GT(h, 0);
    const ClientInfo info{1, 0, kWindow};
    const int32_t live = NET_DVR_RealPlay(h, &info, 0, 0, 0);
    EXPECT_GT(live, 0) << NET_DVR_GetLastError();
    return live;
  }

  testsupport::TempFolder temp_;
  MemoryVideoTarget target_{kWindow, 88, 72};
};

TEST_F(LiveSave, TheFileHoldsTheFramesSentAndNothingElse) {
  recorder->set_stream(stream(false));
  recorder->hold_streams(true);
  const int32_t live = open_view();
  const fs::path file = temp_ / "raw.h264";
  ASSERT_EQ(NET_DVR_SaveRealData_V30(live, 0, file.c_str()), 1);
  // A second start is refused and the first save goes on.
  EXPECT_EQ(NET_DVR_SaveRealData_V30(live, 0, (temp_ / "other.h264").c_str()), 0);
  recorder->hold_streams(false);

  std::vector<uint8_t> expected;
  for (const auto& f : clip()) expected.insert(expected.end(), f.begin(), f.end());
  ASSERT_TRUE(eventually([&] { return size_of(file) == expected.size(); })) << size_of(file);
  EXPECT_EQ(NET_DVR_StopSaveRealData(live), 1);
  EXPECT_EQ(fixture::read_file(file), expected);
  EXPECT_FALSE(fs::exists(temp_ / "other.h264"));
  EXPECT_EQ(NET_DVR_StopSaveRealData(live), 1) << "a stop without a save changes nothing";
  NET_DVR_StopRealPlay(live);
}

TEST_F(LiveSave, RefusalsAndANewSaveAfterAStop) {
  recorder->set_stream(stream(true));
  const int32_t live = open_view();
  EXPECT_EQ(NET_DVR_SaveRealData_V30(live, 0, std::string(260, 'x').c_str()), 0);
  EXPECT_EQ(NET_DVR_SaveRealData_V30(live, 0, nullptr), 0);
  EXPECT_EQ(NET_DVR_SaveRealData_V30(live, 0, (temp_ / "no/such/x.h264").c_str()), 0);
  EXPECT_EQ(NET_DVR_SaveRealData_V30(live + 1, 0, (temp_ / "x.h264").c_str()), 0);
  EXPECT_EQ(NET_DVR_StopSaveRealData(0), 0);

  // Stop, then a new save into the same file: written again from its start.
  const fs::path file = temp_ / "again.h264";
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(NET_DVR_SaveRealData_V30(live, 0, file.c_str()), 1) << round;
    ASSERT_TRUE(eventually([&] { return size_of(file) > 20000; }));
    ASSERT_EQ(NET_DVR_StopSaveRealData(live), 1);
    // Whole frames from the file's start; a busy machine may have left
    // some out on the way (a frame that lost a packet).
    size_t frames = 0;
    EXPECT_GE(gaps_in(fixture::read_file(file), &frames), 0) << round;
    EXPECT_GT(frames, 3u);
  }
  NET_DVR_StopRealPlay(live);
}

// While the writer is held, the pool fills and the frames that find no
// buffer are left out; the file stays whole frames in order, and the live
// view goes on.
TEST_F(LiveSave, FramesAreLeftOutWhileThePoolIsFull) {
  const std::string share = "\\\\127.0.0.9\\share";
  auto gate = std::make_shared<testsupport::GatedShare>(share, temp_.path());
  plat::register_file_backend(share, gate);
  // Held until the view has shown well more frames than the pool has
  // buffers (16), counting those still on their way to the screen.
  gate->arm("held.h264", 3, 60s);
  recorder->set_stream(stream(true));
  const int32_t live = open_view();
  ASSERT_EQ(NET_DVR_SaveRealData_V30(live, 0, (share + "\\held.h264").c_str()), 1);
  ASSERT_TRUE(gate->wait_held());
  const size_t shown = target_.count();
  EXPECT_TRUE(target_.wait_for_count(shown + 40)) << "the view goes on while the writer is held";
  gate->release();
  ASSERT_TRUE(eventually([&] { return size_of(temp_ / "held.h264") > 200000; }));
  EXPECT_EQ(NET_DVR_StopSaveRealData(live), 1);
  EXPECT_GE(gaps_in(fixture::read_file(temp_ / "held.h264")), 1);
  NET_DVR_StopRealPlay(live);
  plat::register_file_backend(share, nullptr);
}

// A write that fails on a full disk ends the save: the file is cut back to
// its whole frames and let go of at once, the live view goes on, and the
// stop tells the failure.
TEST_F(LiveSave, AFullDiskEndsTheSaveOnAWholeFrame) {
  size_t clip_bytes = 0;
  for (const auto& f : clip()) clip_bytes += f.size();
  testsupport::SmallDisk disk(clip_bytes / 3);  // a few frames of the first pass
  ASSERT_TRUE(disk.mounted()) << disk.failure();
  recorder->set_stream(stream(true));
  const int32_t live = open_view();
  const fs::path file = disk / "raw.h264";
  ASSERT_EQ(NET_DVR_SaveRealData_V30(live, 0, file.c_str()), 1);
  ASSERT_TRUE(eventually([&] { return !open_here(file); }, 30s)) << "the failed save lets go of its file";
  const size_t shown = target_.count();
  EXPECT_TRUE(target_.wait_for_count(shown + 10)) << "the view goes on";
  size_t frames = 0;
  EXPECT_GE(gaps_in(fixture::read_file(file), &frames), 0) << "whole frames only";
  EXPECT_GE(frames, 1u);
  sol::set_last_error(NET_DVR_ERR_NONE);
  EXPECT_EQ(NET_DVR_StopSaveRealData(live), 0);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_GENERAL);
  EXPECT_EQ(NET_DVR_StopSaveRealData(live), 1) << "no save runs any more";
  NET_DVR_StopRealPlay(live);
}

// Frames larger than a save buffer (131,072 bytes), as the key frames of a
// high-resolution stream are, are saved whole: the file is exactly the
// frames sent, and the stop reports success. (Here the clip's key frames
// carry a filler NAL unit that makes them 200,000 bytes; decoders skip it.)
// The recorder sends each frame only once the frames before it are in the
// file, so a busy machine that holds the library's threads up loses no
// packet and leaves no frame out for a full save pool: every frame must
// arrive, and be saved whole.
TEST_F(LiveSave, FramesLargerThanASaveBufferAreSavedWhole) {
  auto frames = std::make_shared<std::vector<StreamFrame>>();
  std::vector<uint8_t> expected;
  auto pace = std::make_shared<Pace>();
  size_t large = 0;
  for (const auto& f : fixture::load_clip(fixture::ClipSpec::cif(50))) {
    std::vector<uint8_t> data = f.data;
    if (f.key) {
      const uint8_t filler[] = {0, 0, 0, 1, 12};  // NAL unit type 12: filler data
      data.insert(data.end(), std::begin(filler), std::end(filler));
      data.resize(200000 - 1, 0xFF);
      data.push_back(0x80);  // its trailing bits
      ++large;
    }
    expected.insert(expected.end(), data.begin(), data.end());
    pace->saved_after.push_back(expected.size());
    frames->push_back({std::move(data), f.key});
  }
  ASSERT_GE(large, 2u);

  const std::string share = "\\\\127.0.0.9\\share";
  pace->share = std::make_shared<WrittenShare>(share, temp_.path());
  plat::register_file_backend(share, pace->share);
  auto options = recorder_options();
  options.frame_sent = [pace](uint8_t, uint32_t frame) { pace->wait_saved(frame); };
  recorder.reset();
  recorder = soltest::RecorderSim::start(options);
  ASSERT_TRUE(recorder);

  StreamSpec spec;
  spec.frames = frames;
  spec.interval = 10ms;
  spec.loop = false;
  recorder->set_stream(spec);
  recorder->hold_streams(true);
  const int32_t live = open_view();
  const std::shared_ptr<sol::RealPlayRecord> view = sol::live_lookup(live);
  ASSERT_TRUE(view);
  const uint32_t socket_drops_before = sol::transport_dropped();
  ASSERT_EQ(NET_DVR_SaveRealData_V30(live, 0, (share + "\\large.h264").c_str()), 1);
  recorder->hold_streams(false);
  ASSERT_TRUE(recorder->wait_streams_ended(60s));
  const uint32_t unsaved = pace->unsaved.load();
  EXPECT_EQ(NET_DVR_StopSaveRealData(live), 1);
  // The stop's answer is read after every stream packet, so the socket's
  // count of datagrams dropped for a full buffer is up to date.
  NET_DVR_StopRealPlay(live);
  const uint64_t lost = uint64_t{sol::transport_dropped() - socket_drops_before} + view->dropped.load();
  EXPECT_EQ(unsaved, 0u) << "frame " << unsaved << " of " << frames->size() << " did not reach the file; "
                         << lost << " packets lost";
  const std::vector<uint8_t> saved = fixture::read_file(temp_ / "large.h264");
  // Where the file stops being the frames sent (frame n from 1).
  const size_t same = static_cast<size_t>(
      std::mismatch(saved.begin(), saved.end(), expected.begin(), expected.end()).first - saved.begin());
  const auto frame_at = std::upper_bound(pace->saved_after.begin(), pace->saved_after.end(), same);
  EXPECT_TRUE(saved == expected) << "every frame whole, in order: " << saved.size() << " bytes of "
                                 << expected.size() << ", the first difference in frame "
                                 << (frame_at - pace->saved_after.begin()) + 1;
  plat::register_file_backend(share, nullptr);
}

// A save that still runs when its view stops is stopped with it; the file
// holds whole frames and grows no more.
TEST_F(LiveSave, ASaveStopsWithItsView) {
  recorder->set_stream(stream(true));
  for (int round = 0; round < 3; ++round) {
    const int32_t live = open_view();
    const fs::path file = temp_ / ("open" + std::to_string(round) + ".h264");
    ASSERT_EQ(NET_DVR_SaveRealData_V30(live, 0, file.c_str()), 1);
    ASSERT_TRUE(eventually([&] { return size_of(file) > 5000 * static_cast<size_t>(round + 1); }));
    NET_DVR_StopRealPlay(live);
    EXPECT_EQ(NET_DVR_StopSaveRealData(live), 0) << "the view is gone";
    const size_t size = size_of(file);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(size_of(file), size);
    EXPECT_GE(gaps_in(fixture::read_file(file)), 0) << "whole frames";
  }
  // And at a logout and the library's cleanup (the fixture's teardown).
  const int32_t live = open_view();
  ASSERT_EQ(NET_DVR_SaveRealData_V30(live, 0, (temp_ / "cleanup.h264").c_str()), 1);
}

}  // namespace
