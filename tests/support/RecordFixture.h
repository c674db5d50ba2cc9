// Record file fixtures: H.264 clips made by the ffmpeg program with libx264
// (cached in the build tree), and record files written from them with the
// device library's own writer, with µ-law audio, text chunks and, when asked,
// protection (password in the header, enciphered key frames).
//
// Clips are Annex B streams without B-frames, one slice per picture, the
// sequence and picture parameter sets repeated before every IDR picture, so
// that every key frame begins with a sequence parameter set. They are
// generated once per parameter set into fixture_dir() and reused; a clip is
// written under a temporary name and renamed, so test programs running at
// the same time may ask for the same clip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sdk/aviinfo.h"

namespace fixture {

// Where clips are cached: $SOL_FIXTURE_DIR, else $SOL_BINARY_DIR/fixtures,
// else the build tree's fixtures folder.
std::filesystem::path fixture_dir();

struct ClipSpec {
  int width = 704;
  int height = 576;
  int fps = 25;
  int frames = 75;
  int gop = 25;  // frames from one key frame to the next

  static ClipSpec d1(int frames = 75) { return {704, 576, 25, frames, 25}; }
  static ClipSpec cif(int frames = 50) { return {352, 288, 25, frames, 25}; }
  static ClipSpec full_hd(int frames = 10) { return {1920, 1080, 25, frames, 5}; }
};

// One access unit, every NAL unit behind a 4-byte start code.
struct VideoFrame {
  std::vector<uint8_t> data;
  bool key = false;  // begins with a sequence parameter set
};

// The cached clip's path, made first when needed. Throws std::runtime_error
// when ffmpeg fails.
std::filesystem::path h264_clip(const ClipSpec& spec);

// Splits an Annex B stream into access units.
std::vector<VideoFrame> split_access_units(const std::vector<uint8_t>& stream);

// The clip's frames (spec.frames of them).
std::vector<VideoFrame> load_clip(const ClipSpec& spec);

std::vector<uint8_t> read_file(const std::filesystem::path& path);

// ---- Text chunk payload ------------------------------------------------------
//   0   128 bytes  "$GPRMC" sentence, zero-terminated
//   132 u32        check value
//   212 u32        sample time, seconds since 1970
//   256 10 × 16    G-sensor samples {i32 seconds, i32 milliseconds, u16 unused,
//                  i16 x, i16 y, i16 z} in 1/1024 g
inline constexpr size_t kTextPayloadSize = 512;
inline constexpr size_t kGSensorSamples = 10;

struct GSensorSample {
  int32_t seconds = 0;
  int32_t milliseconds = 0;
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
};

struct TextRecord {
  std::string gprmc;
  uint32_t check = 0;
  uint32_t sample_time = 0;
  GSensorSample samples[kGSensorSamples];
};

std::vector<uint8_t> encode_text_payload(const TextRecord& record);
TextRecord decode_text_payload(const uint8_t* payload);

// A "$GPRMC" sentence with its checksum. Latitude and longitude in degrees
// (south and west negative), speed in knots.
std::string gprmc_sentence(uint32_t time, double latitude, double longitude, double knots, double course);

// G.711 µ-law of a 16-bit sample.
uint8_t linear_to_mulaw(int16_t sample);

// ---- Record files ------------------------------------------------------------

inline constexpr int kAudioRate = 8000;       // µ-law, mono
inline constexpr int kAudioChunkSize = 1000;  // bytes (125 ms)
inline constexpr uint16_t kMulawFormatTag = 7;

struct WrittenChunk {
  int32_t kind = 0;  // sol::AviChunkKind
  int32_t stream = 0;
  bool key = false;
  std::vector<uint8_t> data;  // as written (enciphered in a protected record)
};

struct RecordSpec {
  ClipSpec clip;
  int video_streams = 1;  // each carries the clip
  bool audio = true;
  bool text = true;  // one text chunk after each second of video
  uint32_t start_time = 1714550400;  // 2024-05-01 08:00:00
  uint8_t end_flag = 2;
  uint8_t file_type = 0;
  uint8_t channel_code = 0;
  uint8_t video_system = 1;
  uint8_t frame_rate_divisor = 1;
  std::string bus_number = "BUS-0001";
  size_t own_data_size = 116;  // the header and zero bytes behind it
  // Up to 8 bytes; not empty makes a protected record: the header carries
  // the enciphered password and every key frame is enciphered from byte 24
  // (32 DES blocks under the enciphered password).
  std::string password;
  // When set, gives the check value of each text chunk from the chunks
  // written so far: those from index `since` on were written after the
  // previous text chunk.
  std::function<uint32_t(const std::vector<WrittenChunk>& written, size_t since)> text_check;
};

struct RecordFile {
  std::filesystem::path path;
  sol::RecordHeader header;
  std::vector<WrittenChunk> chunks;
};

// Writes a record file. Throws std::runtime_error on any failure.
RecordFile write_record(const std::filesystem::path& path, const RecordSpec& spec);

// Enciphers (or deciphers) the protected bytes of a key frame in place.
void encipher_key_frame(std::vector<uint8_t>& frame, const uint8_t* key);
void decipher_key_frame(std::vector<uint8_t>& frame, const uint8_t* key);

}  // namespace fixture
