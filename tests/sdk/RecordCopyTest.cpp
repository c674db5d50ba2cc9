// Record copies: copy by time over a record folder (positioning, budgets,
// header times, the split into numbered files), the copy of one file (byte
// for byte, a range) and the deciphered copy. Copies are checked chunk by
// chunk against their sources, with the integrity check, and by playing
// them in the player engine; stops and failures leave no unfinished file
// and read as failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "sdk/frame/SdkSettings.h"
#include "sdk/media/vo.h"
#include "sdk/player/player.h"
#include "platform/LocalTime.h"
#include "sdk/record/RecordCopy.h"
#include "sdk/record/aviinfo.h"
#include "sdk/util/Component.h"
#include "sdk/util/Thread.h"
#include "sdk/util/TimeScale.h"
#include "solbrin/NetDvr.h"
#include "support/Eventually.h"
#include "support/GatedShare.h"
#include "support/ManualTime.h"
#include "support/SmallDisk.h"
#include "support/MemoryVideoTarget.h"
#include "testbed/RecordFixture.h"
#include "testbed/Patience.h"
#include "tests/sdk/RecordTestUtil.h"

namespace {

using namespace record_test;
using testsupport::eventually;

constexpr SolWindowHandle kWindow = 0x7a01;

// ---- Reading record files back ------------------------------------------------------

struct FileChunk {
  std::string id;
  Bytes data;  // as the index tells its size
  bool key = false;
  bool operator==(const FileChunk&) const = default;
};

// Every chunk of a finished record file, in file order (its index).
std::vector<FileChunk> chunks_of(const fs::path& file) {
  const Bytes f = read_bytes(file);
  const Layout l = layout_of(f);
  std::vector<FileChunk> out;
  for (size_t e = 0; e < l.entries; ++e) {
    const size_t at = l.index + 8 + 16 * e;
    const size_t offset = u32(f, at + 8) + 8;
    const size_t size = u32(f, at + 12);
    if (offset + size > f.size()) {
      ADD_FAILURE() << file << ": index entry " << e << " points past the end";
      break;
    }
    out.push_back(FileChunk{text(f, at), Bytes(f.begin() + static_cast<long>(offset),
                                               f.begin() + static_cast<long>(offset + size)),
                            (u32(f, at + 4) & 0x10) != 0});
  }
  return out;
}

size_t nth_video(const std::vector<FileChunk>& chunks, size_t n) {  // index of the n-th "00dc" (0-based)
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].id == "00dc" && n-- == 0) return i;
  }
  return chunks.size();
}

size_t video_count(const std::vector<FileChunk>& chunks) {
  return static_cast<size_t>(std::count_if(chunks.begin(), chunks.end(), [](const FileChunk& c) { return c.id == "00dc"; }));
}

sol::RecordHeader header_of(const fs::path& file) {
  sol::RecordHeader h;
  EXPECT_EQ(sol::aviinfo_readheader(file.c_str(), &h), 0) << file;
  return h;
}

// The integrity check's verdict: true when it ended without a mismatch.
struct CheckResults {
  std::mutex lock;
  std::condition_variable changed;
  std::map<int32_t, std::pair<bool, bool>> by_handle;  // ended, mismatch
  static CheckResults& all() {
    static CheckResults& r = *new CheckResults;
    return r;
  }
  static void callback(int32_t kind, int32_t handle, intptr_t value) {
    CheckResults& r = all();
    {
      std::lock_guard<std::mutex> guard(r.lock);
      auto& entry = r.by_handle[handle];
      if (kind == CHECK_REPORT_MISMATCH || kind == CHECK_REPORT_TOO_LARGE) entry.second = true;
      if (kind == CHECK_REPORT_ENDED) {
        entry.first = true;
        if (value != 0) entry.second = true;
      }
    }
    r.changed.notify_all();
  }
};

bool passes_check(const fs::path& file) {
  const int32_t h = NET_DVR_CheckAviFile(file.c_str(), &CheckResults::callback);
  if (h <= 0) return false;
  CheckResults& r = CheckResults::all();
  bool ok;
  {
    std::unique_lock<std::mutex> held(r.lock);
    soltest::PatientWait(r.changed, held, std::chrono::seconds(20), [&] { return r.by_handle[h].first; });
    ok = r.by_handle[h].first && !r.by_handle[h].second;
  }
  NET_DVR_CloseCheckAviFile(h);
  return ok;
}

// ---- The fixture ---------------------------------------------------------------

// A time zone of the test's own (east of UTC, so that local seconds and the
// header's UTC-rule fields differ).
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

struct Placed {
  fs::path path;
  fixture::RecordFile file;
};

class RecordCopy : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    sol::msgPool_init();
    sol::vo_init();
  }
  void TearDown() override {
    // A stop leaves a worker that has not ended within the stop's grace
    // time to end by itself: the folder goes after it.
    EXPECT_TRUE(sol::wait_left_threads(std::chrono::seconds(60)));
    sol::reset_copy_split_bytes();
    sol::msgPool_term();
    ScratchDir::TearDown();
  }

  // A CIF record of `seconds` (25 fps, a key frame each second, sound and
  // a text chunk after each second) at its place in a recorder's folders
  // under root: file type 1, starting at the local time given, its last
  // write time at its end.
  Placed place(const fs::path& root, int hour, int minute, int second, int seconds, const std::string& password = "") {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 1;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    const int64_t start = std::mktime(&t);
    char folder[16];
    std::snprintf(folder, sizeof folder, "20240501%02d", hour);
    const fs::path dir = root / "video" / folder;
    fs::create_directories(dir);
    const fs::path file =
        dir / fixture::record_name(1, 2024, 5, 1, hour, minute, second, 1, !password.empty(), "BUS7");
    fixture::RecordSpec spec;
    spec.clip = fixture::ClipSpec{352, 288, 25, 25 * seconds, 25};
    spec.start_time = static_cast<uint32_t>(timegm(&t));
    spec.file_type = 1;
    spec.password = password;
    Placed p{file, fixture::write_record(file, spec)};
    fixture::set_write_time(file, start + seconds);
    return p;
  }

  // Runs a copy to its end: its last progress (100 or NET_DVR_COPY_FAILED);
  // the handle is stopped.
  int32_t finish(int32_t handle) {
    EXPECT_GT(handle, 0);
    int32_t p = -1;
    EXPECT_TRUE(eventually(
        [&] {
          p = NET_DVR_GetCopyProgress(handle);
          return p == 100 || p == NET_DVR_COPY_FAILED;
        },
        std::chrono::seconds(30)));
    NET_DVR_StopCopyAviFileByTime(handle);
    EXPECT_EQ(NET_DVR_GetCopyProgress(handle), -1) << "the stop frees the handle";
    return p;
  }

  int32_t copy_by_time(const fs::path& root, const std::string& destination, int sh, int sm, int ss, int eh, int em,
                       int es) {
    const CopyByTimeCond cond{2024, 5, 1, 1, sh, sm, ss, eh, em, es};
    return finish(sol::avi_copy_bytime_start(root.string(), destination, cond));
  }

  int32_t copy_range(const fs::path& source, const std::string& destination, int32_t start, int32_t end) {
    const CopyAviRange range{start, end};
    return finish(NET_DVR_CopyAviFile(source.c_str(), destination.c_str(), &range));
  }

  bool no_partial_files() {
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      const std::string name = e.path().string();
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) return false;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ind") == 0) return false;
    }
    return true;
  }

  // Plays a record file to its end: a checksum of every picture shown. The
  // play is waited for until as many pictures as the file has video chunks
  // were shown, then until no more come for a while.
  std::vector<uint64_t> play(const fs::path& file) {
    const size_t frames = video_count(chunks_of(file));
    MemoryVideoTarget target(kWindow, 88, 72);
    std::mutex lock;
    std::vector<uint64_t> sums;
    target.on_present([&] {
      const MemoryVideoTarget::Picture p = target.last();
      uint64_t hash = 1469598103934665603ull;
      for (uint32_t px : p.pixels) hash = (hash ^ px) * 1099511628211ull;
      std::lock_guard<std::mutex> guard(lock);
      sums.push_back(hash);
    });
    ManualTime time;
    sol::ScopedTimeScale lenient(20.0);
    sol::PlayerOpenParams params;
    params.window = kWindow;
    params.path = file.string();
    params.no_wait = 1;
    params.media_time = &time;
    auto engine = sol::player_open(params);
    EXPECT_TRUE(engine) << file;
    if (!engine) return {};
    EXPECT_TRUE(eventually([&] { return sol::avReader_state(engine->reader.get()).at_end == 1; }));
    EXPECT_TRUE(eventually([&] { return target.count() >= frames; })) << file << ": " << frames << " frames";
    size_t seen;
    do {
      seen = target.count();
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    } while (target.count() != seen);
    sol::player_close(engine);
    std::lock_guard<std::mutex> guard(lock);
    return sums;
  }
};

TEST(RecordCopyNames, OutputFilesAreNumberedBeforeTheExtension) {
  const struct {
    const char* destination;
    int index;
    const char* name;
  } cases[] = {
      {"/b/out.avi", 0, "/b/out.avi"},         {"/b/out.avi", 1, "/b/out_01.avi"},
      {"/b/out.avi", 12, "/b/out_12.avi"},     {"/b/out", 2, "/b/out_02"},
      {"/b.d/out", 1, "/b.d/out_01"},          {"\\\\10.0.0.5\\share\\x.y\\c.avi", 3, "\\\\10.0.0.5\\share\\x.y\\c_03.avi"},
      {"/b/a.b.avi", 1, "/b/a.b_01.avi"},
  };
  for (const auto& c : cases) EXPECT_EQ(sol::copy_output_name(c.destination, c.index), c.name) << c.destination;
}

// Two records, the range reaching into both: the first from the key frame
// at the range's start, the second from its start until its video frames
// pass the budget (the chunk that passes it is written).
TEST_F(RecordCopy, ByTimeCopiesTheRangeOfEachRecordInFileOrder) {
  TimeZone zone("XST-3");  // three hours east of UTC
  const fs::path root = dir / "rec";
  const Placed first = place(root, 8, 0, 0, 4);
  const Placed second = place(root, 8, 0, 5, 4);
  place(root, 8, 0, 20, 2);  // after the range
  const std::string out = path("out.avi");
  ASSERT_EQ(copy_by_time(root, out, 8, 0, 1, 8, 0, 7), 100);
  ASSERT_TRUE(fs::exists(out));
  EXPECT_TRUE(no_partial_files());

  // First record: from its key frame at 1 s to its end. Second: budget
  // (7 - 5) x 25 = 50 frames, and the one that passes it.
  const std::vector<FileChunk> a = chunks_of(first.path);
  const std::vector<FileChunk> b = chunks_of(second.path);
  std::vector<FileChunk> expected(a.begin() + static_cast<long>(nth_video(a, 25)), a.end());
  expected.insert(expected.end(), b.begin(), b.begin() + static_cast<long>(nth_video(b, 50) + 1));
  const std::vector<FileChunk> copy = chunks_of(out);
  EXPECT_EQ(video_count(copy), 75u + 51u);
  EXPECT_TRUE(copy == expected) << "the copy's chunks are the sources' in file order";

  // The header is the first record's with the range as its times, in the
  // header's own convention (the local fields read with UTC rules).
  const sol::RecordHeader h = header_of(out);
  const sol::RecordHeader source = header_of(first.path);
  EXPECT_EQ(h.start_time, plat::utc_seconds({2024, 5, 1, 8, 0, 1}));
  EXPECT_EQ(h.end_time, plat::utc_seconds({2024, 5, 1, 8, 0, 7}));
  EXPECT_EQ(h.data, source.data);
  EXPECT_EQ(h.file_type, source.file_type);

  EXPECT_TRUE(passes_check(out));
  EXPECT_EQ(play(out).size(), 126u);
}

// A record that starts before the range and ends after it: positioned at
// the range's start, its budget counted from there.
TEST_F(RecordCopy, ByTimeInsideOneRecord) {
  const fs::path root = dir / "rec";
  const Placed r = place(root, 9, 30, 0, 6);
  const std::string out = path("inside.avi");
  ASSERT_EQ(copy_by_time(root, out, 9, 30, 2, 9, 30, 4), 100);
  const std::vector<FileChunk> source = chunks_of(r.path);
  const std::vector<FileChunk> copy = chunks_of(out);
  const std::vector<FileChunk> expected(source.begin() + static_cast<long>(nth_video(source, 50)),
                                        source.begin() + static_cast<long>(nth_video(source, 100) + 1));
  EXPECT_EQ(video_count(copy), 51u);
  EXPECT_TRUE(copy == expected);
  EXPECT_TRUE(passes_check(out));
}

// Past the split size the copy goes on in "_01", "_02", ...: every file a
// whole record with the range in its header; together the unsplit copy.
TEST_F(RecordCopy, ByTimeSplitsIntoNumberedFiles) {
  const fs::path root = dir / "rec";
  place(root, 10, 0, 0, 4);
  place(root, 10, 0, 4, 2);
  const std::string whole = path("whole.avi");
  ASSERT_EQ(copy_by_time(root, whole, 10, 0, 0, 10, 0, 10), 100);
  const std::vector<FileChunk> all = chunks_of(whole);
  uint64_t packet_bytes = 0;
  for (const FileChunk& c : all) packet_bytes += c.data.size();

  sol::set_copy_split_bytes(packet_bytes / 3);
  const std::string out = path("split.avi");
  ASSERT_EQ(copy_by_time(root, out, 10, 0, 0, 10, 0, 10), 100);
  std::vector<FileChunk> joined;
  int files = 0;
  for (;; ++files) {
    const fs::path part = sol::copy_output_name(out, files);
    if (!fs::exists(part)) break;
    const std::vector<FileChunk> c = chunks_of(part);
    ASSERT_FALSE(c.empty());
    if (files > 0) {
      EXPECT_EQ(c.front().id, "00dc") << part << " begins with a video chunk";
    }
    joined.insert(joined.end(), c.begin(), c.end());
    const sol::RecordHeader h = header_of(part);
    EXPECT_EQ(h.start_time, plat::utc_seconds({2024, 5, 1, 10, 0, 0})) << part;
    EXPECT_EQ(h.end_time, plat::utc_seconds({2024, 5, 1, 10, 0, 10})) << part;
    EXPECT_TRUE(passes_check(part)) << part;
  }
  EXPECT_GE(files, 3);
  EXPECT_LE(files, 4);
  EXPECT_TRUE(joined == all);
  EXPECT_TRUE(fs::exists(path("split_01.avi")));
  EXPECT_TRUE(no_partial_files());
  EXPECT_FALSE(play(path("split_01.avi")).empty()) << "a later part plays on its own";
}

TEST_F(RecordCopy, ByTimeFailuresLeaveNothingBehind) {
  const fs::path root = dir / "rec";
  place(root, 8, 0, 0, 2);
  // No such folder; no record in the range; an output that cannot be made.
  EXPECT_EQ(copy_by_time(dir / "missing", path("a.avi"), 8, 0, 0, 9, 0, 0), NET_DVR_COPY_FAILED);
  EXPECT_EQ(copy_by_time(root, path("b.avi"), 12, 0, 0, 13, 0, 0), NET_DVR_COPY_FAILED);
  EXPECT_EQ(copy_by_time(root, path("no/such/c.avi"), 8, 0, 0, 9, 0, 0), NET_DVR_COPY_FAILED);
  EXPECT_FALSE(fs::exists(path("a.avi")));
  EXPECT_FALSE(fs::exists(path("b.avi")));
  EXPECT_TRUE(no_partial_files());
  // Refused at the start: paths of 260 characters or more.
  const CopyByTimeCond cond{2024, 5, 1, 1, 8, 0, 0, 9, 0, 0};
  EXPECT_EQ(sol::avi_copy_bytime_start(std::string(260, 'x'), path("d.avi"), cond), 0);
  EXPECT_EQ(sol::avi_copy_bytime_start(root.string(), std::string(260, 'x'), cond), 0);
  // Invalid handles.
  EXPECT_EQ(NET_DVR_GetCopyProgress(0), -1);
  EXPECT_EQ(NET_DVR_GetCopyAviFileByTimeProgress(12345), -1);
  NET_DVR_StopCopyAviFile(0);
  NET_DVR_StopCopyAviFile(-1);
}

// The file offset of the id of a finished record's n-th video chunk (by
// its index); 0 when it has fewer.
size_t video_chunk_at(const Bytes& f, size_t nth) {
  const Layout l = layout_of(f);
  for (size_t e = 0; e < l.entries; ++e) {
    const size_t at = l.index + 8 + 16 * e;
    if (text(f, at) == "00dc" && nth-- == 0) return u32(f, at + 8);
  }
  ADD_FAILURE() << "too few video chunks";
  return 0;
}

// Alters a record file on disk, keeping its last write time (its end, as
// the record search reads its name).
void alter(const fs::path& file, const std::function<void(Bytes&)>& change) {
  const auto written = fs::last_write_time(file);
  Bytes f = read_bytes(file);
  change(f);
  write_bytes(file, f);
  fs::last_write_time(file, written);
}

// The size field of a record's n-th video chunk made one no chunk can
// have: the record's chunks cannot be read past it.
void break_chunk_size(const fs::path& file, size_t nth) {
  alter(file, [&](Bytes& f) { sol::put_u32(f.data() + video_chunk_at(f, nth) + 4, 0x7FFFFFF0); });
}

// A copy by time that fails leaves no file under an output name, also when
// it had finished files before it failed, and a file of that name that was
// there stays as it was: a destination disk that runs full in the second
// file, a record after the first that cannot be opened, a record whose
// chunks cannot be read to its end.
TEST_F(RecordCopy, AFailedCopyByTimeLeavesNoOutputFile) {
  place(dir / "full", 10, 0, 0, 4);
  const std::string whole = path("whole.avi");
  ASSERT_EQ(copy_by_time(dir / "full", whole, 10, 0, 0, 10, 0, 4), 100);
  const uint64_t whole_size = fs::file_size(whole);
  uint64_t packet_bytes = 0;
  for (const FileChunk& c : chunks_of(whole)) packet_bytes += c.data.size();

  place(dir / "unopenable", 11, 0, 0, 2);
  const Placed damaged = place(dir / "unopenable", 11, 0, 2, 2);
  const auto written = fs::last_write_time(damaged.path);  // its end, as its name is read
  write_bytes(damaged.path, pattern(4000, 5));
  fs::last_write_time(damaged.path, written);

  const Placed cut = place(dir / "unreadable", 12, 0, 0, 4);
  break_chunk_size(cut.path, 80);  // past what FFmpeg reads to describe the record

  // Half the whole copy: the first of three files fits, the second does not.
  testsupport::SmallDisk disk(static_cast<size_t>(whole_size / 2));
  ASSERT_TRUE(disk.mounted()) << disk.failure();
  const struct {
    fs::path root;
    fs::path out;
    int hour;
    uint64_t split;
  } cases[] = {
      {dir / "full", disk / "out.avi", 10, packet_bytes / 3},
      {dir / "unopenable", dir / "o2" / "out.avi", 11, sol::kCopySplitBytesDefault},
      {dir / "unreadable", dir / "o3" / "out.avi", 12, sol::kCopySplitBytesDefault},
  };
  for (const auto& c : cases) {
    fs::create_directories(c.out.parent_path());
    write_bytes(c.out, Bytes{1, 2, 3});
    sol::set_copy_split_bytes(c.split);
    EXPECT_EQ(copy_by_time(c.root, c.out.string(), c.hour, 0, 0, c.hour, 0, 4), NET_DVR_COPY_FAILED) << c.out;
    EXPECT_EQ(read_bytes(c.out), (Bytes{1, 2, 3})) << c.out;
    for (const auto& e : fs::directory_iterator(c.out.parent_path())) {
      EXPECT_EQ(e.path(), c.out) << "left behind: " << e.path();
    }
  }
}

// A source record damaged inside the stretch copied fails the copy, and a
// file of the output's name stays as it was: a record cut (truncated)
// inside a video chunk, and one whose video chunk's size runs past its
// movie list (into the index). Damage after the stretch does not matter,
// but a range that reaches into what a record cut short is missing fails
// even where its frame budget would end before the cut.
TEST_F(RecordCopy, ADamagedSourceFailsTheCopy) {
  const Placed cut = place(dir / "cut", 8, 0, 0, 6);
  alter(cut.path, [](Bytes& f) {
    const size_t at = video_chunk_at(f, 100);  // 4 s in
    f.resize(at + 8 + u32(f, at + 4) / 2);
  });
  const Placed past = place(dir / "past", 9, 0, 0, 6);
  alter(past.path, [](Bytes& f) {
    const Layout l = layout_of(f);
    const size_t at = video_chunk_at(f, 100);
    sol::put_u32(f.data() + at + 4, static_cast<uint32_t>(l.movie + 8 + l.movie_size - (at + 8) + 1000));
  });
  const Placed cut_later = place(dir / "cut_later", 10, 0, 0, 10);
  alter(cut_later.path, [](Bytes& f) {
    const size_t at = video_chunk_at(f, 160);  // 6.4 s in
    f.resize(at + 8 + u32(f, at + 4) / 2);
  });
  const Bytes earlier{1, 2, 3};
  const struct {
    const Placed* source;
    int hour;
    bool by_time;        // over the whole record; else a range copy
    int32_t start, end;  // of a range copy
    int32_t progress;
  } cases[] = {
      {&cut, 8, false, 0, 5000, NET_DVR_COPY_FAILED},  {&cut, 8, false, -1, 0, NET_DVR_COPY_FAILED},
      {&cut, 8, true, 0, 0, NET_DVR_COPY_FAILED},      {&past, 9, false, 0, 5000, NET_DVR_COPY_FAILED},
      {&past, 9, false, -1, 0, NET_DVR_COPY_FAILED},   {&past, 9, true, 0, 0, NET_DVR_COPY_FAILED},
      {&cut, 8, false, 0, 2000, 100},  // ends before the cut
      // Ranges that reach past the cut or run to the record's end ask for
      // the missing part; the demuxer's length ends at the cut (and the
      // frame budget, cut to it, would end the copy just before the cut).
      {&cut_later, 10, false, 1000, 9000, NET_DVR_COPY_FAILED},
      {&cut_later, 10, false, 1000, 0, NET_DVR_COPY_FAILED},
      {&cut_later, 10, false, 0, 9000, NET_DVR_COPY_FAILED},
      {&cut_later, 10, false, 1000, 3000, 100},  // inside the part before the cut
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string out = path("out" + std::to_string(n++) + ".avi");
    write_bytes(out, earlier);
    const fs::path root = c.source->path.parent_path().parent_path().parent_path();  // above video/<hour>
    const int32_t p = c.by_time ? copy_by_time(root, out, c.hour, 0, 0, c.hour, 0, 6)
                                : copy_range(c.source->path, out, c.start, c.end);
    EXPECT_EQ(p, c.progress) << out << " from " << c.source->path;
    if (c.progress == 100) {
      EXPECT_EQ(video_count(chunks_of(out)), 51u) << out;
    } else {
      EXPECT_EQ(read_bytes(out), earlier) << out;
    }
  }
  EXPECT_TRUE(no_partial_files());
}

// A recorder's unfinished record (the power went while it recorded: the
// header as the writer opened it, movie list size 0 or 4, no index) is
// copied through its whole chunks to the file's end; a last chunk cut
// short, in its data or its header, is left out.
TEST_F(RecordCopy, AnUnfinishedRecordIsCopiedThroughItsWholeChunks) {
  const struct {
    uint32_t movie_size;
    size_t cut;  // bytes of the last chunk kept (SIZE_MAX: all of it)
  } cases[] = {{4, 200}, {0, 200}, {4, 3}, {0, SIZE_MAX}};
  int n = 0;
  for (const auto& c : cases) {
    const int hour = 8 + n;
    const fs::path root = dir / ("rec" + std::to_string(n));
    const Placed r = place(root, hour, 0, 0, 3);
    const std::vector<FileChunk> source = chunks_of(r.path);
    alter(r.path, [&](Bytes& f) {
      const Layout l = layout_of(f);
      const size_t last = u32(f, l.index + 8 + 16 * (l.entries - 1) + 8);
      f.resize(c.cut == SIZE_MAX ? l.index : last + c.cut);
      // The header as the writer opened it: RIFF size of the header
      // alone, no frames counted.
      sol::put_u32(f.data() + 4, static_cast<uint32_t>(l.movie + 12 - 8));
      sol::put_u32(f.data() + 48, 0);
      for (size_t at = 72 + u32(f, 28) - 40; at < l.movie; at += 8 + u32(f, at + 4)) {
        if (text(f, at + 8) == "strl") sol::put_u32(f.data() + at + 52, 0);
      }
      sol::put_u32(f.data() + l.movie + 4, c.movie_size);
    });
    const std::vector<FileChunk> expected(source.begin(), source.end() - (c.cut == SIZE_MAX ? 0 : 1));
    const std::string by_range = path("range" + std::to_string(n) + ".avi");
    const std::string by_time = path("time" + std::to_string(n) + ".avi");
    EXPECT_EQ(copy_range(r.path, by_range, -1, 0), 100) << by_range;
    EXPECT_EQ(copy_by_time(root, by_time, hour, 0, 0, hour, 0, 3), 100) << by_time;
    EXPECT_TRUE(chunks_of(by_range) == expected) << by_range;
    EXPECT_TRUE(chunks_of(by_time) == expected) << by_time;
    ++n;
  }
  EXPECT_TRUE(no_partial_files());
}

// Stopped in the middle of an output file, a copy removes that file and
// keeps the files it had finished. The copies read and write through a
// share path.
TEST_F(RecordCopy, AStoppedCopyRemovesItsUnfinishedFile) {
  const fs::path share_root = dir / "share";
  const Placed r = place(share_root / "rec", 11, 0, 0, 6);
  const std::string share = "\\\\127.0.0.9\\share";
  auto gate = std::make_shared<testsupport::GatedShare>(share, share_root.string());
  plat::register_file_backend(share, gate);
  struct Unregister {
    std::string prefix;
    std::shared_ptr<testsupport::GatedShare> gate;
    ~Unregister() {
      gate->release();  // a writer still held when an assertion ended the test
      plat::register_file_backend(prefix, nullptr);
    }
  } unregister{share, gate};
  fs::create_directories(share_root / "out");

  // Copy by time split into files of about one second: held in the third.
  sol::set_copy_split_bytes(20000);
  gate->arm("bytime_02.avi.part", 1);
  const CopyByTimeCond cond{2024, 5, 1, 1, 11, 0, 0, 11, 0, 6};
  int32_t h = sol::avi_copy_bytime_start(share + "\\rec", share + "\\out\\bytime.avi", cond);
  ASSERT_GT(h, 0);
  ASSERT_TRUE(gate->wait_held());
  // The gate holds the writer past the stop's grace: the stop leaves it to
  // end by itself once let go, which then removes the unfinished file.
  NET_DVR_StopCopyAviFileByTime(h);
  gate->release();
  ASSERT_TRUE(sol::wait_left_threads(std::chrono::seconds(60)));
  EXPECT_TRUE(gate->released_by_test());
  EXPECT_TRUE(passes_check(share_root / "out" / "bytime.avi"));
  EXPECT_TRUE(passes_check(share_root / "out" / "bytime_01.avi"));
  EXPECT_FALSE(fs::exists(share_root / "out" / "bytime_02.avi"));

  // A range copy and a byte copy held in their only file.
  const CopyAviRange ranges[] = {{1000, 5000}, {0, 0}};
  for (const CopyAviRange& range : ranges) {
    const std::string name = range.start == 0 ? "bytes.avi" : "range.avi";
    gate->arm(name + ".part", 3);
    const std::string source = share + "\\rec\\video\\2024050111\\" + r.path.filename().string();
    h = NET_DVR_CopyAviFile(source.c_str(), (share + "\\out\\" + name).c_str(), &range);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(gate->wait_held()) << name;
    EXPECT_LT(NET_DVR_GetCopyProgress(h), 100);
    NET_DVR_StopCopyAviFile(h);
    gate->release();
    ASSERT_TRUE(sol::wait_left_threads(std::chrono::seconds(60)));
    EXPECT_TRUE(gate->released_by_test()) << name;
    EXPECT_FALSE(fs::exists(share_root / "out" / name)) << name;
  }
  EXPECT_TRUE(no_partial_files());

  // Unheld, the same copies complete through the share.
  gate->arm("", 0);
  const CopyAviRange range{1000, 5000};
  const std::string source = share + "\\rec\\video\\2024050111\\" + r.path.filename().string();
  EXPECT_EQ(finish(NET_DVR_CopyAviFile(source.c_str(), (share + "\\out\\range.avi").c_str(), &range)), 100);
  EXPECT_TRUE(passes_check(share_root / "out" / "range.avi"));
  EXPECT_GT(gate->calls.load(), 0);
}

TEST_F(RecordCopy, WholeFileIsCopiedByteForByte) {
  const Bytes data = pattern(300000, 9);
  write_bytes(path("src.bin"), data);
  EXPECT_EQ(copy_range(path("src.bin"), path("dst.bin"), 0, 0), 100);
  EXPECT_EQ(read_bytes(path("dst.bin")), data);
  write_bytes(path("empty.bin"), {});
  EXPECT_EQ(copy_range(path("empty.bin"), path("empty-copy.bin"), 0, 0), 100);
  EXPECT_TRUE(fs::exists(path("empty-copy.bin")));
  EXPECT_EQ(copy_range(path("missing.bin"), path("x.bin"), 0, 0), NET_DVR_COPY_FAILED);
  EXPECT_EQ(copy_range(path("src.bin"), path("no/such/x.bin"), 0, 0), NET_DVR_COPY_FAILED);
  EXPECT_FALSE(fs::exists(path("x.bin")));
  EXPECT_TRUE(no_partial_files());
  const CopyAviRange whole{0, 0};
  EXPECT_EQ(NET_DVR_CopyAviFile(nullptr, path("y.bin").c_str(), &whole), 0);
  EXPECT_EQ(NET_DVR_CopyAviFile(path("src.bin").c_str(), path("y.bin").c_str(), nullptr), 0);
  EXPECT_EQ(NET_DVR_CopyAviFile(path("src.bin").c_str(), std::string(260, 'y').c_str(), &whole), 0);
}

// Ranges of one file: the header's times follow the range; the copy plays
// and passes the check.
TEST_F(RecordCopy, RangesOfOneFile) {
  const fs::path root = dir / "rec";
  const Placed r = place(root, 8, 0, 0, 6);
  const std::vector<FileChunk> source = chunks_of(r.path);
  const sol::RecordHeader sh = header_of(r.path);
  const struct {
    int32_t start, end;
    size_t first_frame, frames;  // of the source's video chunks
    uint32_t header_start, header_end;
  } cases[] = {
      // 10 s in a 6 s record is refused below; 2 s on: to the end, the
      // header's end unchanged.
      {2000, 0, 50, 100, sh.start_time + 2, sh.end_time},
      // 0 to 2.5 s: budget 62 frames, the 63rd written.
      {0, 2500, 0, 63, sh.start_time, sh.start_time + 2},
      // 1 s to 3 s: from the key frame at 1 s, budget 50.
      {1000, 3000, 25, 51, sh.start_time + 1, sh.start_time + 3},
      // A negative start: the whole file, header unchanged.
      {-1, 0, 0, 150, sh.start_time, sh.end_time},
  };
  for (const auto& c : cases) {
    const std::string out = path("range_" + std::to_string(c.start) + "_" + std::to_string(c.end) + ".avi");
    ASSERT_EQ(copy_range(r.path, out, c.start, c.end), 100) << out;
    const std::vector<FileChunk> copy = chunks_of(out);
    const size_t from = c.first_frame == 0 ? 0 : nth_video(source, c.first_frame);  // unpositioned: from the start
    const size_t to = c.first_frame + c.frames >= 150 ? source.size() : nth_video(source, c.first_frame + c.frames - 1) + 1;
    EXPECT_EQ(video_count(copy), c.frames) << out;
    EXPECT_TRUE(copy == std::vector<FileChunk>(source.begin() + static_cast<long>(from), source.begin() + static_cast<long>(to)))
        << out;
    const sol::RecordHeader h = header_of(out);
    EXPECT_EQ(h.start_time, c.header_start) << out;
    EXPECT_EQ(h.end_time, c.header_end) << out;
    EXPECT_TRUE(passes_check(out)) << out;
  }
  // The whole file copied packet by packet is its source again, byte for
  // byte (streams described alike, chunks and index alike), and plays so.
  EXPECT_EQ(read_bytes(path("range_-1_0.avi")), read_bytes(r.path));
  EXPECT_EQ(play(path("range_-1_0.avi")), play(r.path));

  // Refused ranges: an end before the start, a start past the end.
  EXPECT_EQ(copy_range(r.path, path("bad1.avi"), 3000, 2000), NET_DVR_COPY_FAILED);
  EXPECT_EQ(copy_range(r.path, path("bad2.avi"), 10000, 0), NET_DVR_COPY_FAILED);
  EXPECT_EQ(copy_range(path("missing.avi"), path("bad3.avi"), 1000, 0), NET_DVR_COPY_FAILED);
  for (const char* name : {"bad1.avi", "bad2.avi", "bad3.avi"}) EXPECT_FALSE(fs::exists(path(name))) << name;
  EXPECT_TRUE(no_partial_files());
}

// The deciphered copy: the header says "plain" (the password stays), the
// key frames of the first video stream are deciphered, everything else is
// the source's; it plays without a password as the plain record does.
TEST_F(RecordCopy, DecipheredCopy) {
  fixture::RecordSpec spec;
  spec.clip = fixture::ClipSpec::cif(50);
  spec.video_streams = 2;
  spec.password = "pw42";
  const fixture::RecordFile locked = fixture::write_record(path("locked.avi"), spec);
  spec.password.clear();
  const fixture::RecordFile plain = fixture::write_record(path("plain.avi"), spec);

  uint8_t typed[8] = {'p', 'w', '4', '2', 0, 0, 0, 0};
  const sol::DesKey stored = sol::encipher_record_password(typed);
  ASSERT_EQ(NET_DVR_DecryptAviFile(locked.path.c_str(), path("d1.avi").c_str(), typed, 1), 1);
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), typed)) << "the buffer holds the stored form";
  // Flag 0 with the header's stored form.
  const sol::RecordHeader lh = header_of(locked.path);
  uint8_t key[8];
  std::copy(lh.password.begin(), lh.password.end(), key);
  ASSERT_EQ(NET_DVR_DecryptAviFile(locked.path.c_str(), path("d0.avi").c_str(), key, 0), 1);
  EXPECT_EQ(read_bytes(path("d0.avi")), read_bytes(path("d1.avi")));

  const std::vector<FileChunk> copy = chunks_of(path("d1.avi"));
  const std::vector<FileChunk> locked_chunks = chunks_of(locked.path);
  const std::vector<FileChunk> plain_chunks = chunks_of(plain.path);
  ASSERT_EQ(copy.size(), plain_chunks.size());
  for (size_t i = 0; i < copy.size(); ++i) {
    // Stream 0 as the plain record; stream 1 still enciphered, and the text
    // chunks with the check values of the enciphered chunks.
    const std::vector<FileChunk>& reference = copy[i].id == "00dc" ? plain_chunks : locked_chunks;
    EXPECT_TRUE(copy[i] == reference[i]) << "chunk " << i << " " << copy[i].id;
  }
  const sol::RecordHeader h = header_of(path("d1.avi"));
  EXPECT_EQ(h.protection_kind(), 0);
  EXPECT_EQ(h.password, lh.password);
  EXPECT_EQ(play(path("d1.avi")), play(plain.path));
}

TEST_F(RecordCopy, DecipheredCopyFailuresLeaveNoDestination) {
  uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(NET_DVR_DecryptAviFile(path("missing.avi").c_str(), path("d.avi").c_str(), key, 0), 0);
  // A video chunk larger than 262,144 bytes ends the copy.
  const std::string file = path("large.avi");
  sol::AviWriterContext* w = sol::aviWriter_open(params(file, 1, 0, 0, Bytes(116)));
  ASSERT_NE(w, nullptr);
  put_chunk(w, 1, 0, pattern(1000, 1));
  put_chunk(w, 1, 0, pattern(sol::kDecryptChunkMax + 2, 2));
  ASSERT_EQ(sol::aviWriter_free(w), 0);
  write_bytes(path("d.avi"), Bytes{1, 2, 3});
  EXPECT_EQ(NET_DVR_DecryptAviFile(file.c_str(), path("d.avi").c_str(), key, 0), 0);
  EXPECT_EQ(read_bytes(path("d.avi")), (Bytes{1, 2, 3})) << "a file of the destination's name is left as it was";
  EXPECT_EQ(NET_DVR_DecryptAviFile(file.c_str(), path("no/such/d.avi").c_str(), key, 0), 0);
  EXPECT_EQ(NET_DVR_DecryptAviFile(file.c_str(), path("d.avi").c_str(), nullptr, 0), 0);
  EXPECT_TRUE(no_partial_files());
}

}  // namespace
