// Record integrity check: the scanner, the check values, the reports and
// their order, damaged and cut files, stops and handles.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>

#include "sdk/frame/SdkSettings.h"
#include "sdk/record/RecordCheck.h"
#include "sdk/util/Thread.h"
#include "sdk/util/TimeScale.h"
#include "solbrin/NetDvr.h"
#include "testbed/Patience.h"
#include "testbed/RecordFixture.h"
#include "tests/sdk/RecordTestUtil.h"

namespace {

using namespace record_test;

void put_u32_at(Bytes& b, size_t at, uint32_t v) { sol::put_u32(b.data() + at, v); }

struct Report {
  int32_t kind;
  intptr_t value;
  CheckRange range{};  // for mismatches, copied at once
  const CheckRange* given = nullptr;
};

// Reports by check handle, from the checks' threads. A check closed from
// its own callback ends on its own after the test has moved on, so the
// record is never destroyed and the hook is read under the lock.
struct Reports {
  std::mutex lock;
  std::condition_variable changed;
  std::map<int32_t, std::vector<Report>> by_handle;
  std::function<void(int32_t kind, int32_t handle)> hook;  // runs in the callback

  static Reports& all() {
    static Reports& r = *new Reports;
    return r;
  }
  static void callback(int32_t kind, int32_t handle, intptr_t value) {
    Reports& r = all();
    std::function<void(int32_t, int32_t)> hook;
    {
      std::lock_guard<std::mutex> guard(r.lock);
      hook = r.hook;
      Report report{kind, value};
      if (kind == CHECK_REPORT_MISMATCH) {
        report.given = reinterpret_cast<const CheckRange*>(value);
        report.range = *report.given;
      }
      r.by_handle[handle].push_back(report);
    }
    r.changed.notify_all();
    if (hook) hook(kind, handle);
  }
  // The handle's reports once it reported its end (waiting twenty seconds
  // of time that counts, testbed/Patience.h).
  std::vector<Report> until_end(int32_t handle) {
    std::unique_lock<std::mutex> held(lock);
    soltest::PatientWait(changed, held, std::chrono::seconds(20), [&] {
      const auto& v = by_handle[handle];
      return !v.empty() && v.back().kind == CHECK_REPORT_ENDED;
    });
    return by_handle[handle];
  }
  std::vector<Report> now(int32_t handle) {
    std::lock_guard<std::mutex> guard(lock);
    return by_handle[handle];
  }
};

std::vector<Report> of_kind(const std::vector<Report>& reports, int32_t kind) {
  std::vector<Report> out;
  for (const Report& r : reports) {
    if (r.kind == kind) out.push_back(r);
  }
  return out;
}

// A stretch as the check must report it, worked out from the file's index:
// positions are where the scanner's 2048-byte reads had reached when a text
// chunk's last byte was read.
struct Stretch {
  uint32_t read_at_text = 0;  // file position
  uint32_t frames = 0;        // video chunks before this text chunk
};

std::vector<Stretch> stretches_of(const Bytes& file) {
  const Layout l = layout_of(file);
  const uint64_t movie_end = l.movie + 8 + l.movie_size;
  std::vector<Stretch> out;
  uint32_t frames = 0;
  for (size_t e = 0; e < l.entries; ++e) {
    const size_t at = l.index + 8 + 16 * e;
    const std::string id = text(file, at);
    const uint64_t data_end = u32(file, at + 8) + 8 + u32(file, at + 12);
    if (id[2] == 'd') ++frames;
    if (id[2] != 't') continue;
    const uint64_t blocks = (data_end - l.movie + 2047) / 2048 * 2048;
    out.push_back(Stretch{static_cast<uint32_t>(std::min<uint64_t>(l.movie + blocks, movie_end)), frames});
  }
  return out;
}

struct RecordCheck : ScratchDir {
  void TearDown() override {
    // A close leaves a worker that has not ended within the stop's grace
    // time (a machine under load) to end by itself: the folder goes after it.
    EXPECT_TRUE(sol::wait_left_threads(std::chrono::seconds(60)));
    std::lock_guard<std::mutex> guard(Reports::all().lock);
    Reports::all().hook = nullptr;
    sol::reset_check_settings();
  }

  // Runs a check to its end and closes it.
  std::vector<Report> check(const std::string& file) {
    const int32_t h = NET_DVR_CheckAviFile(file.c_str(), &Reports::callback);
    EXPECT_GT(h, 0) << file;
    if (h <= 0) return {};
    std::vector<Report> reports = Reports::all().until_end(h);
    NET_DVR_CloseCheckAviFile(h);
    return reports;
  }

  fixture::RecordSpec spec(std::vector<int> bad = {}) {
    fixture::RecordSpec s;
    s.clip = fixture::ClipSpec::cif(100);  // four seconds: four text chunks
    s.video_streams = 2;
    s.bad_checks = std::move(bad);
    return s;
  }
};

TEST(RecordCheckSum, WordsAndMixingConstant) {
  sol::set_check_setting(sol::CheckSetting::kMixValue, 0x01020304);
  const uint8_t seven[7] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF};  // only the first word counts
  EXPECT_EQ(sol::record_check_sum(seven, 7), 1u ^ 0x01020304u);
  const uint8_t eight[8] = {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0};  // wraps modulo 2^32
  EXPECT_EQ(sol::record_check_sum(eight, 8), 1u ^ 0x01020304u);
  EXPECT_EQ(sol::record_check_sum(nullptr, 0), 0x01020304u);
  sol::reset_check_settings();
  EXPECT_EQ(sol::check_start_value(), 0x52A0C3E1u);
  EXPECT_EQ(sol::check_mix_value(), 0x9E3779B9u);
}

TEST_F(RecordCheck, FixtureRecordPassesWithProgressInOrder) {
  const fixture::RecordFile f = fixture::write_record(path("good.avi"), spec());
  const std::vector<Report> reports = check(f.path);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().kind, CHECK_REPORT_ENDED);
  EXPECT_EQ(reports.back().value, 0);
  EXPECT_TRUE(of_kind(reports, CHECK_REPORT_MISMATCH).empty());
  EXPECT_TRUE(of_kind(reports, CHECK_REPORT_TOO_LARGE).empty());
  EXPECT_EQ(of_kind(reports, CHECK_REPORT_ENDED).size(), 1u);
  const std::vector<Report> progress = of_kind(reports, CHECK_REPORT_PROGRESS);
  ASSERT_GE(progress.size(), 2u);
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].value, progress[i - 1].value);
  // The index follows the movie list, so the last percentage is below 100.
  EXPECT_LT(progress.back().value, 100);
  EXPECT_GT(progress.back().value, 80);
}

TEST_F(RecordCheck, MismatchesReportTheirStretches) {
  const fixture::RecordFile f = fixture::write_record(path("bad.avi"), spec({0, 2}));
  const std::vector<Stretch> s = stretches_of(read_bytes(f.path));
  ASSERT_EQ(s.size(), 4u);
  const Layout l = layout_of(read_bytes(f.path));

  const std::vector<Report> reports = check(f.path);
  EXPECT_EQ(reports.back().kind, CHECK_REPORT_ENDED);
  EXPECT_EQ(reports.back().value, 1);
  const std::vector<Report> bad = of_kind(reports, CHECK_REPORT_MISMATCH);
  ASSERT_EQ(bad.size(), 2u);
  // The first stretch starts at the movie list.
  EXPECT_EQ(bad[0].range.startOffset, l.movie);
  EXPECT_EQ(bad[0].range.endOffset, s[0].read_at_text);
  EXPECT_EQ(bad[0].range.firstFrame, 0u);
  EXPECT_EQ(bad[0].range.lastFrame, s[0].frames);
  // A later stretch starts where the previous text chunk was read.
  EXPECT_EQ(bad[1].range.startOffset, s[1].read_at_text);
  EXPECT_EQ(bad[1].range.endOffset, s[2].read_at_text);
  EXPECT_EQ(bad[1].range.firstFrame, s[1].frames);
  EXPECT_EQ(bad[1].range.lastFrame, s[2].frames);
  EXPECT_EQ(s[3].frames, 200u);  // both streams count
  // Each report has its own record, unchanged by later ones.
  EXPECT_NE(bad[0].given, bad[1].given);
}

TEST_F(RecordCheck, RangesStayValidUntilTheClose) {
  const fixture::RecordFile f = fixture::write_record(path("bad.avi"), spec({1, 3}));
  const int32_t h = NET_DVR_CheckAviFile(f.path.c_str(), &Reports::callback);
  ASSERT_GT(h, 0);
  const std::vector<Report> bad = of_kind(Reports::all().until_end(h), CHECK_REPORT_MISMATCH);
  ASSERT_EQ(bad.size(), 2u);
  for (const Report& r : bad) {
    EXPECT_EQ(r.given->startOffset, r.range.startOffset);
    EXPECT_EQ(r.given->lastFrame, r.range.lastFrame);
  }
  NET_DVR_CloseCheckAviFile(h);
}

TEST_F(RecordCheck, ConstantsComeFromTheSettings) {
  const fixture::RecordFile f = fixture::write_record(path("good.avi"), spec());
  sol::set_check_setting(sol::CheckSetting::kStartValue, 12345);
  EXPECT_EQ(of_kind(check(f.path), CHECK_REPORT_MISMATCH).size(), 4u);
  sol::reset_check_settings();
  EXPECT_TRUE(of_kind(check(f.path), CHECK_REPORT_MISMATCH).empty());
  sol::set_check_setting(sol::CheckSetting::kMixValue, 1);
  EXPECT_EQ(of_kind(check(f.path), CHECK_REPORT_MISMATCH).size(), 4u);
}

TEST_F(RecordCheck, StretchesWithoutVideoAndFilesWithoutText) {
  const uint32_t start = sol::check_start_value();
  Bytes text_ok(512, 0), text_bad(512, 0);
  put_u32_at(text_ok, 132, start);
  put_u32_at(text_bad, 132, start + 1);
  const std::string file = path("empty-stretches.avi");
  sol::AviWriterContext* w = sol::aviWriter_open(params(file, 1, 1, 1, Bytes(116)));
  ASSERT_NE(w, nullptr);
  put_chunk(w, 3, 0, text_ok);   // no video before it: the starting value
  put_chunk(w, 3, 0, text_bad);  // none again, and the wrong value
  put_chunk(w, 3, 0, Bytes(10)); // too short to hold a value: reads 0
  put_chunk(w, 2, 0, Bytes(4000));  // sound (passed over) makes the file long enough
  ASSERT_EQ(sol::aviWriter_free(w), 0);
  const std::vector<Report> bad = of_kind(check(file), CHECK_REPORT_MISMATCH);
  ASSERT_EQ(bad.size(), 2u);
  EXPECT_EQ(bad[0].range.firstFrame, 0u);
  EXPECT_EQ(bad[0].range.lastFrame, 0u);

  fixture::RecordSpec s = spec();
  s.text = false;
  const fixture::RecordFile plain = fixture::write_record(path("no-text.avi"), s);
  const std::vector<Report> reports = check(plain.path);
  for (const Report& r : reports) EXPECT_TRUE(r.kind == CHECK_REPORT_PROGRESS || r.kind == CHECK_REPORT_ENDED);
  EXPECT_EQ(reports.back().value, 0);
}

TEST_F(RecordCheck, ChunkTooLargeForTheBuffer) {
  const std::string file = path("large.avi");
  sol::AviWriterContext* w = sol::aviWriter_open(params(file, 1, 0, 1, Bytes(116)));
  ASSERT_NE(w, nullptr);
  put_chunk(w, 1, 0, pattern(1000, 1));
  put_chunk(w, 1, 0, pattern(sol::kCheckBufferSize + 2, 2));
  put_chunk(w, 3, 0, Bytes(512));
  ASSERT_EQ(sol::aviWriter_free(w), 0);
  const std::vector<Report> reports = check(file);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[reports.size() - 2].kind, CHECK_REPORT_TOO_LARGE);
  EXPECT_EQ(reports[reports.size() - 2].value, -1);
  EXPECT_EQ(reports.back().kind, CHECK_REPORT_ENDED);
  EXPECT_EQ(reports.back().value, 0);
  EXPECT_EQ(of_kind(reports, CHECK_REPORT_TOO_LARGE).size(), 1u);
}

TEST_F(RecordCheck, CutAndDamagedFilesEndWithAReport) {
  const fixture::RecordFile f = fixture::write_record(path("good.avi"), spec({1}));
  const Bytes whole = read_bytes(f.path);
  const Layout l = layout_of(whole);
  // Cut inside the movie list: only progress before the end, no failure report.
  const std::string cut = path("cut.avi");
  write_bytes(cut, Bytes(whole.begin(), whole.begin() + static_cast<long>(l.movie + l.movie_size / 2)));
  const std::vector<Report> reports = check(cut);
  EXPECT_EQ(reports.back().kind, CHECK_REPORT_ENDED);
  EXPECT_TRUE(of_kind(reports, CHECK_REPORT_TOO_LARGE).empty());

  // Random damage anywhere in the movie list: every check ends with one
  // end report (and the movie list's size may now point anywhere).
  std::mt19937 random(7);
  for (int round = 0; round < 12; ++round) {
    Bytes damaged = whole;
    for (int k = 0; k < 64; ++k) {
      const size_t at = l.movie + random() % (damaged.size() - l.movie);
      damaged[at] = static_cast<uint8_t>(random());
    }
    if (round % 3 == 0) put_u32_at(damaged, l.movie + 4, static_cast<uint32_t>(random()));
    const std::string name = path("damaged" + std::to_string(round) + ".avi");
    write_bytes(name, damaged);
    const std::vector<Report> r = check(name);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(of_kind(r, CHECK_REPORT_ENDED).size(), 1u);
    EXPECT_EQ(r.back().kind, CHECK_REPORT_ENDED);
  }
}

TEST_F(RecordCheck, FilesThatCannotBeChecked) {
  EXPECT_EQ(NET_DVR_CheckAviFile(path("missing.avi").c_str(), &Reports::callback), 0);
  EXPECT_EQ(NET_DVR_CheckAviFile(nullptr, &Reports::callback), 0);
  EXPECT_EQ(NET_DVR_CheckAviFile(dir.c_str(), &Reports::callback), 0);  // a folder
  write_bytes(path("short.avi"), Bytes(2047, 'R'));
  EXPECT_EQ(NET_DVR_CheckAviFile(path("short.avi").c_str(), &Reports::callback), 0);
  Bytes not_riff(4096, 0);
  std::memcpy(not_riff.data(), "RIFX\0\0\0\0AVI ", 12);
  write_bytes(path("not-riff.avi"), not_riff);
  EXPECT_EQ(NET_DVR_CheckAviFile(path("not-riff.avi").c_str(), &Reports::callback), 0);
  // A movie list beyond the file's end.
  Bytes far(2048, 0);
  std::memcpy(far.data(), "RIFF\0\0\0\0AVI ", 12);
  put_u32_at(far, 16, 100000);
  write_bytes(path("far.avi"), far);
  EXPECT_EQ(NET_DVR_CheckAviFile(path("far.avi").c_str(), &Reports::callback), 0);
}

TEST_F(RecordCheck, CloseStopsARunningCheckAndHandlesAreNotReused) {
  fixture::RecordSpec s = spec();
  s.clip = fixture::ClipSpec::d1(250);
  const fixture::RecordFile f = fixture::write_record(path("long.avi"), s);

  // Closed at once: the end report comes before the close returns (the
  // close's grace made long enough for a loaded machine).
  sol::ScopedTimeScale patient(30);
  const int32_t h = NET_DVR_CheckAviFile(f.path.c_str(), &Reports::callback);
  ASSERT_GT(h, 0);
  NET_DVR_CloseCheckAviFile(h);
  const std::vector<Report> reports = Reports::all().now(h);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().kind, CHECK_REPORT_ENDED);
  EXPECT_EQ(of_kind(reports, CHECK_REPORT_ENDED).size(), 1u);

  // The closed handle is refused; a new check gets another.
  NET_DVR_CloseCheckAviFile(h);
  NET_DVR_CloseCheckAviFile(0);
  NET_DVR_CloseCheckAviFile(-1);
  const int32_t again = NET_DVR_CheckAviFile(f.path.c_str(), nullptr);  // no callback: runs silently
  ASSERT_GT(again, 0);
  EXPECT_NE(again, h);
  NET_DVR_CloseCheckAviFile(again);
}

TEST_F(RecordCheck, CallbackMayCloseItsOwnCheck) {
  fixture::RecordSpec s = spec();
  s.clip = fixture::ClipSpec::d1(250);
  const fixture::RecordFile f = fixture::write_record(path("long.avi"), s);
  {
    std::lock_guard<std::mutex> guard(Reports::all().lock);
    Reports::all().hook = [](int32_t kind, int32_t handle) {
      if (kind == CHECK_REPORT_PROGRESS) NET_DVR_CloseCheckAviFile(handle);  // later ones are refused
    };
  }
  const int32_t h = NET_DVR_CheckAviFile(f.path.c_str(), &Reports::callback);
  ASSERT_GT(h, 0);
  const std::vector<Report> reports = Reports::all().until_end(h);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().kind, CHECK_REPORT_ENDED);
  // It stopped at the next chunk: one progress report, not the whole file.
  EXPECT_EQ(of_kind(reports, CHECK_REPORT_PROGRESS).size(), 1u);
}

}  // namespace
