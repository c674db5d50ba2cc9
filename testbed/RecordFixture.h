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

#include "recordtext/RecordText.h"
#include "sdk/record/aviinfo.h"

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
  bool bars = false;  // a still picture of colour bars (smptebars) in place of the moving test pattern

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
// The layout is the record-text library's (recordtext/RecordText.h), which
// also reads it back; the fixture writes payloads of kTextPayloadSize bytes
// (the layout's 416 and zeros behind them).
inline constexpr size_t kTextPayloadSize = 512;
inline constexpr size_t kGSensorSamples = recordtext::kGSensorSamples;
using GSensorSample = recordtext::GSensorSample;
using TextRecord = recordtext::TextPayload;

std::vector<uint8_t> encode_text_payload(const TextRecord& record);
// Reads kTextPayloadSize bytes with the record-text library.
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
  // previous text chunk. Unset, each text chunk carries the right value
  // (stretch_check_value with the library's check settings).
  std::function<uint32_t(const std::vector<WrittenChunk>& written, size_t since)> text_check;
  // Text chunks (0-based) whose check value is spoiled (its lowest bit
  // flipped after the value was made).
  std::vector<int> bad_checks;
};

struct RecordFile {
  std::filesystem::path path;
  sol::RecordHeader header;
  std::vector<WrittenChunk> chunks;
};

// Writes a record file. Throws std::runtime_error on any failure.
RecordFile write_record(const std::filesystem::path& path, const RecordSpec& spec);

// The check value a recorder writes into a text chunk for the video chunks
// written since the previous one (`since` to the end of `written`): the
// starting value plus, for each video chunk of any stream, the sum of its
// data (padded to an even length, as stored) as little-endian u32 words,
// exclusive-or the mixing constant. Written here apart from the library's
// check; the constants are the library's settings (sdk/frame/SdkSettings.h).
uint32_t stretch_check_value(const std::vector<WrittenChunk>& written, size_t since);

// Enciphers (or deciphers) the protected bytes of a key frame in place.
void encipher_key_frame(std::vector<uint8_t>& frame, const uint8_t* key);
void decipher_key_frame(std::vector<uint8_t>& frame, const uint8_t* key);

// ---- Record folder trees ---------------------------------------------------------
//
// A recorder's layout: <root>/video/<YYYYMMDDhh>/<name>.avi for normal
// records (file type 1) and <root>/alarm/<YYYYMMDDhh>/<name>.avi for alarm
// records (file type 2), named
//   T_YYYYMMDD-hhmmss_ABCCDE_<bus>.avi
// (A the channel's mask bit, B 1, CC 01, D "p", E 1 for a protected record
// else 0), in the process's local time, each file's last write time at its
// end.

struct TreeSpec {
  int year = 2024, month = 5, day = 1;  // the first day (local time)
  int days = 3;
  int channels = 2;        // 1 to 4
  int first_hour = 8;
  int hours = 2;           // hour folders per day
  int files_per_hour = 1;  // per channel, `minutes_per_file` apart from the hour's start
  int minutes_per_file = 10;
  int file_seconds = 300;  // from start to last write
  bool alarm = false;      // also an alarm folder with the same records
  // Every n-th record of the video folder (the n-th, 2n-th, ...)
  // lies in the alarm folder instead, as an alarm record (0: none).
  int alarm_every = 0;
  // Names and a header-only file (2048 bytes: "RIFF", "AVI " and the record
  // header) instead of whole record files: enough for the searches.
  bool header_only = true;
  // Whole records: the clip and streams of this spec (start, bus number
  // and file type are the tree's).
  RecordSpec record = small_record();
  // Every n-th file is protected with `record.password` (0: none).
  int protect_every = 0;
  std::string bus_number = "BUS1";
  // Names as the explorer reads them: the first digit the channel (1 to 4,
  // its play window), B 1 only for the alarm folder's records (the alarm
  // flag).
  bool channel_types = false;

  static RecordSpec small_record();
};

struct TreeFile {
  std::filesystem::path path;
  int channel = 0;  // 0-based
  int file_type = 1;
  bool protected_record = false;
  int64_t start = 0;  // local seconds
  int64_t end = 0;    // last write time
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The record name of the fields.
// standard: the name's B digit (the explorer's alarm flag).
std::string record_name(int file_type, int year, int month, int day, int hour, int minute, int second,
                        int channel_mask, bool is_protected, const std::string& bus, int standard = 1);

// Writes a header-only record file (see TreeSpec::header_only).
void write_header_only(const std::filesystem::path& path, const sol::RecordHeader& header);

// Sets a file's last write time (seconds since 1970).
void set_write_time(const std::filesystem::path& path, int64_t seconds);

// Writes the tree; the files in the order written.
std::vector<TreeFile> write_record_tree(const std::filesystem::path& root, const TreeSpec& spec);

// ---- Recorder logs ------------------------------------------------------------------

// "<kind>" + filler + "@YYYY/MM/DD_hh:mm:ss message" (no line end).
std::string log_line(const std::string& kind, int year, int month, int day, int hour, int minute, int second,
                     const std::string& message, const std::string& filler = " ");

// Writes a recorder log: the lines, each followed by CR LF, as plain text,
// or enciphered in the library's container ("UB KMPL LOG") with the vehicle
// id (up to 16 bytes) in its header.
void write_recorder_log(const std::filesystem::path& path, const std::vector<std::string>& lines, bool enciphered,
                        const std::string& car_id = "");

}  // namespace fixture
