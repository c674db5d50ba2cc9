// mkrecord: writes a record file from an H.264 clip made by ffmpeg with
// libx264, with µ-law audio and text chunks, optionally protected.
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
//     --clip-only         write the clip's Annex B stream instead
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "support/RecordFixture.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: mkrecord [--size WxH] [--fps N] [--frames N] [--gop N] [--video-streams N]\n"
               "                [--no-audio] [--no-text] [--password TEXT] [--start SECONDS] [--clip-only] OUTPUT\n");
  return 2;
}

bool number(const char* text, long low, long high, long* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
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
    } else if (arg == "--clip-only") {
      clip_only = true;
    } else if (output == nullptr && !arg.empty() && arg[0] != '-') {
      output = argv[i];
    } else {
      return usage();
    }
  }
  if (output == nullptr) return usage();
  try {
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
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkrecord: %s\n", e.what());
    return 1;
  }
}
