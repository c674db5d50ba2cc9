// Record copy benchmark: the copy by time of one hour of a D1 record (the
// whole record, every packet read and written again) against `cp` of the
// same file. Wall time, warm cache, median of the runs, MB/s of each and
// the ratio (ours / cp). Run it through bench/run.sh copy.
//
//   copy_bench [--runs N] [--minutes N] [--kbps N]
//
// The record is written once with the device library's writer: the
// fixture's D1 clip repeated, each frame padded with zero bytes (H.264
// trailing bytes) to the video bit rate asked (1600 kbit/s by default),
// µ-law sound (8 chunks of 1000 bytes a second) and a text chunk after
// each second, in a recorder's folder layout.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchUtil.h"
#include "sdk/record/RecordCopy.h"
#include "sdk/record/aviWriter.h"
#include "sdk/record/aviinfo.h"
#include "solbrin/NetDvr.h"
#include "testbed/RecordFixture.h"

namespace {

namespace fs = std::filesystem;
using bench::median;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "copy_bench: %s\n", what);
  std::exit(1);
}

// Writes the record: its path.
fs::path write_source(const fs::path& root, int minutes, int kbps) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 4;
  t.tm_mday = 1;
  t.tm_hour = 8;
  t.tm_isdst = -1;
  const int64_t start = std::mktime(&t);
  const fs::path dir = root / "video" / "2024050108";
  fs::create_directories(dir);
  const fs::path file = dir / fixture::record_name(1, 2024, 5, 1, 8, 0, 0, 1, false, "BENCH");

  sol::RecordHeader h;
  h.end_flag = 2;
  h.file_type = 1;
  h.video_system = 1;
  h.frame_rate_divisor = 1;
  h.start_time = static_cast<uint32_t>(timegm(&t));
  h.end_time = h.start_time + static_cast<uint32_t>(minutes * 60);
  sol::AviWriterParams p;
  std::strncpy(p.file_name, file.c_str(), sizeof p.file_name - 1);
  p.video_count = p.audio_count = p.text_count = 1;
  p.video[0] = {704, 576, 25.0};
  p.audio[0] = {1, fixture::kAudioRate, fixture::kMulawFormatTag, 64000, 1};
  p.own_data_length = 116;
  sol::encode_record_header(h, p.own_data);
  sol::AviWriterContext* w = sol::aviWriter_open(p);
  if (w == nullptr) fail("the record cannot be written");

  const std::vector<fixture::VideoFrame> clip = fixture::load_clip(fixture::ClipSpec::d1(50));
  const size_t frame_bytes = static_cast<size_t>(kbps) * 1000 / 8 / 25;
  std::vector<uint8_t> frame;
  const std::vector<uint8_t> audio(fixture::kAudioChunkSize, 0xFF);
  fixture::TextRecord text;
  for (int second = 0; second < minutes * 60; ++second) {
    for (int f = 0; f < 25; ++f) {
      const fixture::VideoFrame& v = clip[static_cast<size_t>(second * 25 + f) % clip.size()];
      frame = v.data;
      if (frame.size() < frame_bytes) frame.resize(frame_bytes, 0);
      if (sol::aviWriter_writeChunk(w, frame.data(), static_cast<int32_t>(frame.size()),
                                    {sol::kAviChunkVideo, 0, v.key ? 1 : 0}) < 0 ||
          (f % 3 == 2 && sol::aviWriter_writeChunk(w, audio.data(), static_cast<int32_t>(audio.size()),
                                                   {sol::kAviChunkAudio, 0, 1}) < 0)) {
        fail("the record cannot be written");
      }
    }
    text.sample_time = static_cast<uint32_t>(second);
    const std::vector<uint8_t> payload = fixture::encode_text_payload(text);
    if (sol::aviWriter_writeChunk(w, payload.data(), static_cast<int32_t>(payload.size()), {sol::kAviChunkText, 0, 1}) < 0) {
      fail("the record cannot be written");
    }
  }
  if (sol::aviWriter_free(w) != 0) fail("the record cannot be written");
  fixture::set_write_time(file, start + minutes * 60);
  return file;
}

// Flushes a file to the disk.
void sync_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) fail("a copy cannot be flushed");
  ::close(fd);
}

// The copy by time of the whole record (with `to_disk` until the copy is
// on the disk): wall seconds.
double run_copy(const fs::path& root, const fs::path& out, int minutes, bool to_disk) {
  const CopyByTimeCond cond{2024, 5, 1, 1, 8, 0, 0, 8 + minutes / 60, minutes % 60, 0};
  const auto start = Clock::now();
  const int32_t h = sol::avi_copy_bytime_start(root.string(), out.string(), cond);
  if (h == 0) fail("the copy does not start");
  int32_t progress;
  while ((progress = sol::avi_copy_progress(h)) != 100 && progress != NET_DVR_COPY_FAILED) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (progress != 100) fail("the copy failed");
  if (to_disk) sync_file(out);
  const double seconds = seconds_since(start);
  sol::avi_copy_stop(h);
  return seconds;
}

// `cp SOURCE DESTINATION` (with `to_disk` until the copy is on the disk):
// wall seconds.
double run_cp(const fs::path& from, const fs::path& to, bool to_disk) {
  const auto start = Clock::now();
  bench::wait_child(bench::spawn({"cp", from.string(), to.string()}), "cp");
  if (to_disk) sync_file(to);
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int minutes = 60;
  int kbps = 1600;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--runs") runs = std::atoi(argv[i + 1]);
    else if (a == "--minutes") minutes = std::atoi(argv[i + 1]);
    else if (a == "--kbps") kbps = std::atoi(argv[i + 1]);
  }
  if (runs < 1 || minutes < 1 || minutes > 60 || kbps < 100 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: copy_bench [--runs N] [--minutes 1-60] [--kbps N (at least 100)]\n");
    return 2;
  }
  char pattern[] = "/tmp/copy-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path base = pattern;
  const fs::path root = base / "rec";
  const fs::path source = write_source(root, minutes, kbps);
  const double source_mb = static_cast<double>(fs::file_size(source)) / 1e6;
  std::printf("record: %d minutes of D1 at %d kbit/s with sound and text, %.1f MB\n", minutes, kbps, source_mb);

  const fs::path ours_out = base / "copy.avi";
  const fs::path cp_out = base / "cp.avi";
  run_cp(source, cp_out, false);  // warm the cache
  // In the page cache (the source read from it, the copy left in it), and
  // until the copy is on the disk.
  for (const bool to_disk : {false, true}) {
    std::vector<double> ours, theirs;
    double ours_mb = 0;
    std::printf("\n%s\n", to_disk ? "until the copy is on the disk (fsync):" : "in the page cache:");
    std::printf("%-4s %12s %12s %12s %12s\n", "run", "copy s", "copy MB/s", "cp s", "cp MB/s");
    for (int run = 1; run <= runs; ++run) {
      fs::remove(ours_out);
      fs::remove(cp_out);
      ::sync();
      ours.push_back(run_copy(root, ours_out, minutes, to_disk));
      ours_mb = static_cast<double>(fs::file_size(ours_out)) / 1e6;
      fs::remove(ours_out);
      ::sync();
      theirs.push_back(run_cp(source, cp_out, to_disk));
      std::printf("%-4d %12.3f %12.1f %12.3f %12.1f\n", run, ours.back(), ours_mb / ours.back(), theirs.back(),
                  source_mb / theirs.back());
    }
    const double a = ours_mb / median(ours), b = source_mb / median(theirs);
    std::printf("%-4s %12.3f %12.1f %12.3f %12.1f\n", "med", median(ours), a, median(theirs), b);
    std::printf("ratio copy/cp (MB/s): %.2f (goal: at least 0.5)\n", a / b);
  }
  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
