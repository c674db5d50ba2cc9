// mkrecord: writes a record file from an H.264 clip made by ffmpeg with
// libx264, with µ-law audio and text chunks (with check values), optionally
// protected; or a recorder's folder tree of record files; or a recorder log.
//
//   mkrecord [options] OUTPUT
//     --size WxH          picture size (704x576)
//     --fps N             frames per second (25)
//     --frames N          frames per video stream (75)
//     --gop N             frames from one key frame to the next (25)
//     --video-streams N   video streams, each carrying the clip (1)
//     --no-audio          no audio stream
//     --no-text           no text stream
//     --password TEXT     protected record with this password (up to 8 bytes)
//     --start SECONDS     start time, seconds since 1970 (2024-05-01 08:00:00)
//     --bad-check N       spoil the check value of text chunk N (0-based;
//                         repeatable)
//     --clip-only         write the clip's Annex B stream instead
//
//   mkrecord --tree [options] FOLDER     a recorder's record folders
//     --date YYYYMMDD     first day (20240501)
//     --days N            days (3)
//     --channels N        channels, 1 to 4 (2)
//     --hours N           hour folders a day from 08:00 (2)
//     --files-per-hour N  records per channel and hour, 10 minutes apart (1)
//     --alarm             also alarm records (the same records again in "alarm")
//     --alarm-every N     every N-th record an alarm record in "alarm" instead
//     --channel-types     names as the explorer reads them: the first digit
//                         the channel, the alarm flag only in "alarm"
//     --bus TEXT          the bus number of the names (BUS1)
//     --whole             whole record files (a 1 s CIF clip) instead of
//                         names and headers only
//     --seconds N         records N seconds long (header only: 300; whole:
//                         the clip's length, a CIF clip of N seconds)
//     --protect-every N   every N-th record protected (with --password,
//                         default "tree1234")
//
//   mkrecord --log [--enciphered] [--car-id TEXT] [--lines N] [--date YYYYMMDD]
//                  [--days N] FILE
//     a recorder log of N lines (20) a day over the days from the first
//     (20240501, 1 day), one a second from 08:00:00, of the kinds System,
//     Alarm, Operation and Error in turn; plain or enciphered with the
//     vehicle id
//
// Check values use the library's check settings (SOLBRIN_CHECK_START,
// SOLBRIN_CHECK_MIX), record names the local time zone (TZ).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "testbed/RecordFixture.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: mkrecord [--size WxH] [--fps N] [--frames N] [--gop N] [--video-streams N]\n"
               "                [--no-audio] [--no-text] [--password TEXT] [--start SECONDS] [--bad-check N]\n"
               "                [--clip-only] OUTPUT\n"
               "       mkrecord --tree [--date YYYYMMDD] [--days N] [--channels N] [--hours N]\n"
               "                [--files-per-hour N] [--alarm] [--alarm-every N] [--channel-types] [--bus TEXT]\n"
               "                [--whole] [--seconds N] [--protect-every N] [--password TEXT] FOLDER\n"
               "       mkrecord --log [--enciphered] [--car-id TEXT] [--lines N] [--date YYYYMMDD] [--days N]\n"
               "                FILE\n");
  return 2;
}

bool number(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

int tree_main(int argc, char** argv) {
  fixture::TreeSpec spec;
  const char* output = nullptr;
  int seconds = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    long v = 0;
    if (arg == "--date" && has_value) {
      if (std::sscanf(argv[++i], "%4d%2d%2d", &spec.year, &spec.month, &spec.day) != 3) return usage();
    } else if (arg == "--days" && has_value) {
      if (!number(argv[++i], 1, 356, &v)) return usage();
      spec.days = static_cast<int>(v);
    } else if (arg == "--channels" && has_value) {
      if (!number(argv[++i], 1, 4, &v)) return usage();
      spec.channels = static_cast<int>(v);
    } else if (arg == "--hours" && has_value) {
      if (!number(argv[++i], 1, 16, &v)) return usage();
      spec.hours = static_cast<int>(v);
    } else if (arg == "--files-per-hour" && has_value) {
      if (!number(argv[++i], 1, 6, &v)) return usage();
      spec.files_per_hour = static_cast<int>(v);
    } else if (arg == "--alarm") {
      spec.alarm = true;
    } else if (arg == "--alarm-every" && has_value) {
      if (!number(argv[++i], 1, 100000, &v)) return usage();
      spec.alarm_every = static_cast<int>(v);
    } else if (arg == "--seconds" && has_value) {
      if (!number(argv[++i], 1, 3600, &v)) return usage();
      seconds = static_cast<int>(v);
    } else if (arg == "--channel-types") {
      spec.channel_types = true;
    } else if (arg == "--bus" && has_value) {
      spec.bus_number = argv[++i];
      if (spec.bus_number.empty() || spec.bus_number.size() > 31) return usage();
    } else if (arg == "--whole") {
      spec.header_only = false;
    } else if (arg == "--protect-every" && has_value) {
      if (!number(argv[++i], 0, 100000, &v)) return usage();
      spec.protect_every = static_cast<int>(v);
    } else if (arg == "--password" && has_value) {
      spec.record.password = argv[++i];
      if (spec.record.password.empty() || spec.record.password.size() > 8) return usage();
    } else if (output == nullptr && !arg.empty() && arg[0] != '-') {
      output = argv[i];
    } else {
      return usage();
    }
  }
  if (output == nullptr) return usage();
  if (seconds > 0) {
    // A whole record's end is its clip's end, and the file's last write time
    // with it.
    spec.file_seconds = seconds;
    if (!spec.header_only) spec.record.clip.frames = seconds * spec.record.clip.fps;
  }
  const std::vector<fixture::TreeFile> files = fixture::write_record_tree(output, spec);
  std::printf("%s: %zu record files\n", output, files.size());
  return 0;
}

int log_main(int argc, char** argv) {
  bool enciphered = false;
  std::string car_id;
  long lines = 20;
  long days = 1;
  int year = 2024, month = 5, day = 1;
  const char* output = nullptr;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--enciphered") {
      enciphered = true;
    } else if (arg == "--car-id" && has_value) {
      car_id = argv[++i];
      if (car_id.size() > 16) return usage();
    } else if (arg == "--lines" && has_value) {
      if (!number(argv[++i], 0, 1000000, &lines)) return usage();
    } else if (arg == "--date" && has_value) {
      if (std::sscanf(argv[++i], "%4d%2d%2d", &year, &month, &day) != 3 || month < 1 || month > 12 || day < 1 ||
          day > 31) {
        return usage();
      }
    } else if (arg == "--days" && has_value) {
      if (!number(argv[++i], 1, 356, &days)) return usage();
    } else if (output == nullptr && !arg.empty() && arg[0] != '-') {
      output = argv[i];
    } else {
      return usage();
    }
  }
  if (output == nullptr) return usage();
  // The kinds as a recorder writes them, each with a message of its kind.
  static const char* const kKinds[][2] = {{"System", "System started"},
                                          {"Alarm", "Alarm input 1 on"},
                                          {"Operation", "Recording started"},
                                          {"Error", "Disk check found a bad sector"}};
  std::vector<std::string> text;
  for (long d = 0; d < days; ++d) {
    // The day's date through the calendar (noon, clear of any clock change).
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day + static_cast<int>(d);
    date.tm_hour = 12;
    date.tm_isdst = -1;
    if (std::mktime(&date) == -1) return usage();
    for (long n = 0; n < lines; ++n) {
      const auto& kind = kKinds[n % 4];
      text.push_back(fixture::log_line(kind[0], date.tm_year + 1900, date.tm_mon + 1, date.tm_mday,
                                       8 + static_cast<int>(n / 3600 % 16), static_cast<int>(n / 60 % 60),
                                       static_cast<int>(n % 60), kind[1]));
    }
  }
  fixture::write_recorder_log(output, text, enciphered, car_id);
  std::printf("%s: %ld lines%s\n", output, lines * days, enciphered ? ", enciphered" : "");
  return 0;
}

int record_main(int argc, char** argv) {
  fixture::RecordSpec spec;
  bool clip_only = false;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    long v = 0;
    if (arg == "--size" && has_value) {
      int w = 0, h = 0;
      if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 16 || h < 16 || w > 4096 || h > 4096) return usage();
      spec.clip.width = w;
      spec.clip.height = h;
    } else if (arg == "--fps" && has_value) {
      if (!number(argv[++i], 1, 120, &v)) return usage();
      spec.clip.fps = static_cast<int>(v);
    } else if (arg == "--frames" && has_value) {
      if (!number(argv[++i], 1, 100000, &v)) return usage();
      spec.clip.frames = static_cast<int>(v);
    } else if (arg == "--gop" && has_value) {
      if (!number(argv[++i], 1, 1000, &v)) return usage();
      spec.clip.gop = static_cast<int>(v);
    } else if (arg == "--video-streams" && has_value) {
      if (!number(argv[++i], 1, 16, &v)) return usage();
      spec.video_streams = static_cast<int>(v);
    } else if (arg == "--no-audio") {
      spec.audio = false;
    } else if (arg == "--no-text") {
      spec.text = false;
    } else if (arg == "--password" && has_value) {
      spec.password = argv[++i];
      if (spec.password.empty() || spec.password.size() > 8) return usage();
    } else if (arg == "--start" && has_value) {
      if (!number(argv[++i], 0, 0xFFFFFFFFL, &v)) return usage();
      spec.start_time = static_cast<uint32_t>(v);
    } else if (arg == "--bad-check" && has_value) {
      if (!number(argv[++i], 0, 100000, &v)) return usage();
      spec.bad_checks.push_back(static_cast<int>(v));
    } else if (arg == "--clip-only") {
      clip_only = true;
    } else if (output == nullptr && !arg.empty() && arg[0] != '-') {
      output = argv[i];
    } else {
      return usage();
    }
  }
  if (output == nullptr) return usage();
  if (clip_only) {
      std::filesystem::copy_file(fixture::h264_clip(spec.clip), output,
                                 std::filesystem::copy_options::overwrite_existing);
    std::printf("%s: %d frames of %dx%d\n", output, spec.clip.frames, spec.clip.width, spec.clip.height);
    return 0;
  }
  const fixture::RecordFile file = fixture::write_record(output, spec);
  size_t video = 0, audio = 0, text = 0;
  for (const fixture::WrittenChunk& c : file.chunks) {
    (c.kind == 1 ? video : c.kind == 2 ? audio : text) += 1;
  }
  std::printf("%s: %zu video, %zu audio and %zu text chunks%s\n", output, video, audio, text,
              spec.password.empty() ? "" : ", protected");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc > 1 && std::strcmp(argv[1], "--tree") == 0) return tree_main(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--log") == 0) return log_main(argc, argv);
    return record_main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkrecord: %s\n", e.what());
    return 1;
  }
}
