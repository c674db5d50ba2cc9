/*
 * Makes the test inputs: H.264 clips, record files, folder trees of them and recorder logs. Clips
 * are encoded by ffmpeg and kept in the fixture folder, where later runs find them by name;
 * load_clip cuts one into frames, and write_record interleaves these with generated audio and text
 * chunks through the sdk's AVI writer. Writer keeps a copy of what it stored in
 * RecordFile::chunks, from which the check values of the text records are worked out, so a chunk
 * must be in its final, enciphered form when it is handed over. write_record_tree names, places
 * and dates many such files or bare headers. Failures are reported as exceptions.
 */
#include "testbed/RecordFixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <stdexcept>

#include "sdk/frame/SdkSettings.h"
#include "sdk/record/aviWriter.h"
#include "sdk/util/Container.h"
#include "sdk/util/Des.h"
#include "sdk/util/LittleEndian.h"

// POSIX leaves this declaration to the program. Handing it to posix_spawnp gives the child the
// test's own environment.
extern char** environ;

namespace fixture {
namespace fs = std::filesystem;

namespace {

// Raised when the way clips are made changes, so that old clips are made anew.
constexpr int kClipVersion = 1;
// The protected span is 32 DES blocks of 8 bytes starting at byte 24, so bytes 24 to 279. A key
// frame needs at least 280 bytes; what lies before and after the span stays as it was.
constexpr size_t kProtectedOffset = 24;
constexpr int kProtectedBlocks = 32;

// A name no other maker of the same clip uses: the process number alone is
// not one (processes in PID namespaces of their own, such as the
// benchmarks' short runs, share their numbers), so a random number made
// once a process goes with it.
std::string temporary_name(const fs::path& path) {
  // Tells apart the names made within one process, also by several threads at once; the process
  // number and the salt tell processes apart.
  static std::atomic<unsigned> counter{0};
  static const unsigned process_salt = std::random_device{}();
  return path.string() + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(process_salt) + "-" +
         std::to_string(counter.fetch_add(1));
}

// Runs a program with its arguments, no shell; its output goes to `log`.
int run(const std::vector<std::string>& argv, const fs::path& log) {
  // These pointers lead into argv's own strings, so argv must stay unchanged until the spawn has
  // returned. The null pointer added at the end is how the callee finds the end of the list.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in this order in the child. Input comes from /dev/null so that the program
  // cannot wait for a terminal; the log must be opened as 1 before 1 is copied to 2, or error
  // messages would miss the log.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  // posix_spawnp looks the program up in PATH and returns the error number itself instead of
  // setting errno.
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // A signal may interrupt the wait while the child still runs; giving up then would leave the
  // child unreaped and its output unfinished.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A program ended by a signal gives -1, the same as one that could not be started, so 0 means a
  // normal, successful end and nothing else.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string text_of(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Matches the three-byte start code. A four-byte one (00 00 00 01) matches at its second byte,
// which leaves a zero that split_access_units trims from the NAL unit before it.
bool begins_nal(const std::vector<uint8_t>& s, size_t i) { return i + 3 <= s.size() && s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1; }

}  // namespace

// The first variable that is set and not empty wins; an empty one counts as unset. The compiled-in
// folder is the last resort.
fs::path fixture_dir() {
  if (const char* dir = std::getenv("SOL_FIXTURE_DIR"); dir != nullptr && *dir != '\0') return dir;
  if (const char* dir = std::getenv("SOL_BINARY_DIR"); dir != nullptr && *dir != '\0') return fs::path(dir) / "fixtures";
  return SOL_DEFAULT_FIXTURE_DIR;
}

std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// ---- Clips -------------------------------------------------------------------

fs::path h264_clip(const ClipSpec& spec) {
  // Checked before the name is built and before write_record divides by the frame rate: that
  // function calls load_clip first and so relies on this test.
  if (spec.width <= 0 || spec.height <= 0 || spec.fps <= 0 || spec.frames <= 0 || spec.gop <= 0) {
    throw std::invalid_argument("bad clip parameters");
  }
  const fs::path dir = fixture_dir();
  // The name is the cache key, so it holds each setting from the spec that reaches ffmpeg. A
  // 352x288 clip of 50 frames at 25 fps with a key frame every 25 is
  // clip_352x288_25fps_50f_g25_v1.h264. A new setting that changes the pictures must go into the
  // name too, or a clip made without it would be taken.
  char name[128];
  std::snprintf(name, sizeof name, "clip_%dx%d_%dfps_%df_g%d%s_v%d.h264", spec.width, spec.height, spec.fps,
                spec.frames, spec.gop, spec.bars ? "_bars" : "", kClipVersion);
  const fs::path clip = dir / name;
  // Being there is enough: a clip gets this name by the rename below, after ffmpeg has ended with
  // success.
  if (fs::exists(clip)) return clip;
  fs::create_directories(dir);
  const std::string temporary = temporary_name(clip);
  const fs::path log = temporary + ".log";
  char source[96];
  std::snprintf(source, sizeof source, "%s=size=%dx%d:rate=%d", spec.bars ? "smptebars" : "testsrc2", spec.width,
                spec.height, spec.fps);
  const std::string gop = std::to_string(spec.gop);
  // The options fix the structure the splitter and load_clip expect. No B-frames (-bf 0) keeps
  // coding order equal to display order; equal -g and -keyint_min with scenecut=0 put key frames
  // exactly every gop frames; repeat-headers=1 writes the parameter sets before each key frame, by
  // which split_access_units knows it.
  const int status = run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          source, "-frames:v", std::to_string(spec.frames), "-c:v", "libx264", "-preset", "veryfast",
                          "-crf", "30", "-pix_fmt", "yuv420p", "-bf", "0", "-g", gop, "-keyint_min", gop, "-threads",
                          "1", "-x264-params", "repeat-headers=1:scenecut=0:sliced-threads=0", "-f", "h264",
                          temporary},
                         log);
  if (status != 0) {
    const std::string output = text_of(log);
    fs::remove(temporary);
    fs::remove(log);
    throw std::runtime_error("ffmpeg failed (" + std::to_string(status) + ") making " + clip.string() + ": " + output);
  }
  fs::remove(log);
  // The temporary file lies in the same folder, so the rename replaces the name in one step and a
  // reader sees no half-written clip. When two makers race, the later rename simply replaces the
  // earlier clip.
  fs::rename(temporary, clip);
  return clip;
}

// Works in two passes: first finds the NAL units, then gathers them into one entry per picture,
// each unit with a four-byte start code whatever length it had in the stream. Bytes before the
// first start code are dropped, and a stream without one gives an empty result.
std::vector<VideoFrame> split_access_units(const std::vector<uint8_t>& s) {
  // NAL units: [begin of payload, end of payload).
  std::vector<std::pair<size_t, size_t>> nals;
  size_t i = 0;
  while (i < s.size() && !begins_nal(s, i)) ++i;
  while (i < s.size()) {
    const size_t begin = i + 3;
    size_t next = begin;
    while (next < s.size() && !begins_nal(s, next)) ++next;
    // In 00 00 01 65 AA 00 00 00 01 the next start code matches at index 6, and the zero at 5
    // belongs to its four-byte form, so the end moves back to 5 and the payload is 65 AA. At the
    // end of the stream nothing is trimmed.
    size_t end = next;
    while (end > begin && end < s.size() && s[end - 1] == 0) --end;  // zero bytes before a start code
    // Dropping empty units lets the second pass read the header byte at begin without a check.
    if (end > begin) nals.emplace_back(begin, end);
    i = next;
  }
  std::vector<VideoFrame> frames;
  bool has_picture = false;
  for (const auto& [begin, end] : nals) {
    const int type = s[begin] & 0x1F;
    const bool picture = type == 1 || type == 5;
    // The field is an Exp-Golomb number, in which 0 is a single 1 bit, so the top bit after the
    // NAL header tells a picture's first slice. Later slices have it clear and stay with their
    // picture.
    const bool first_slice = picture && end > begin + 1 && (s[begin + 1] & 0x80) != 0;  // first_mb_in_slice 0
    const bool starts_unit = (type == 6 || type == 7 || type == 8 || type == 9 || (type >= 14 && type <= 18)) ||
                             first_slice;
    // A new frame starts only after the current one has its picture, which keeps parameter sets
    // and SEI with the picture they precede. NAL types 7, 8, 6, 5, 1, 1 (each slice a first one)
    // give three frames: 7 8 6 5, then 1, then 1.
    if (frames.empty() || (has_picture && starts_unit)) {
      frames.emplace_back();
      // The unit that opens the frame decides: a sequence parameter set (7) marks a key frame, not
      // the slice type.
      frames.back().key = type == 7;
      has_picture = false;
    }
    has_picture = has_picture || picture;
    std::vector<uint8_t>& out = frames.back().data;
    const uint8_t start_code[4] = {0, 0, 0, 1};
    out.insert(out.end(), start_code, start_code + 4);
    out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(begin), s.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return frames;
}

std::vector<VideoFrame> load_clip(const ClipSpec& spec) {
  std::vector<VideoFrame> frames = split_access_units(read_file(h264_clip(spec)));
  // Catches a clip that was cut short or split wrongly before a test builds on it. The first frame
  // must be a key frame, since decoding cannot start elsewhere.
  if (frames.size() != static_cast<size_t>(spec.frames) || frames.empty() || !frames.front().key) {
    throw std::runtime_error("clip " + h264_clip(spec).string() + " does not hold the frames asked for");
  }
  return frames;
}

// ---- Text payload ------------------------------------------------------------

std::vector<uint8_t> encode_text_payload(const TextRecord& r) {
  std::vector<uint8_t> p(kTextPayloadSize, 0);
  // At most one byte less than the field is copied, so the zero-filled buffer ends the text even
  // when the sentence is too long and gets cut.
  std::memcpy(p.data(), r.gprmc.data(), std::min<size_t>(r.gprmc.size(), recordtext::kGpsTextSize - 1));
  sol::put_u32(p.data() + recordtext::kCheckValueAt, r.check);
  sol::put_u32(p.data() + recordtext::kSampleTimeAt, r.sample_time);
  for (size_t k = 0; k < kGSensorSamples; ++k) {
    uint8_t* s = p.data() + recordtext::kGSensorAt + recordtext::kGSensorSampleSize * k;
    const GSensorSample& g = r.samples[k];
    sol::put_u32(s, static_cast<uint32_t>(g.seconds));
    sol::put_u32(s + 4, static_cast<uint32_t>(g.milliseconds));
    // The axes start at byte 10 of the sample; bytes 8 and 9 are not written and stay zero.
    sol::put_u16(s + 10, static_cast<uint16_t>(g.x));
    sol::put_u16(s + 12, static_cast<uint16_t>(g.y));
    sol::put_u16(s + 14, static_cast<uint16_t>(g.z));
  }
  return p;
}

// No length is passed, so p must point to at least kTextPayloadSize readable bytes.
TextRecord decode_text_payload(const uint8_t* p) {
  TextRecord r;
  if (!recordtext::DecodeTextPayload(p, kTextPayloadSize, &r)) throw std::runtime_error("text payload not read");
  return r;
}

std::string gprmc_sentence(uint32_t time, double latitude, double longitude, double knots, double course) {
  const sol::RecordDateTime t = sol::record_time_fields(time);
  const auto degrees_minutes = [](double value, int degree_digits) {
    const double a = std::fabs(value);
    const int whole = static_cast<int>(a);
    char text[32];
    // NMEA writes whole degrees followed directly by minutes: latitude 48.1173 leaves 0.1173 x 60
    // = 7.038 minutes and becomes 4807.0380, and longitude 11.5167 with three degree digits
    // becomes 01131.0020. The sign is dropped here and returns as the hemisphere letter.
    std::snprintf(text, sizeof text, "%0*d%07.4f", degree_digits, whole, (a - whole) * 60.0);
    return std::string(text);
  };
  char body[160];
  std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.00,A,%s,%c,%s,%c,%05.1f,%05.1f,%02d%02d%02d,,,A", t.hour,
                t.minute, t.second, degrees_minutes(latitude, 2).c_str(), latitude < 0 ? 'S' : 'N',
                degrees_minutes(longitude, 3).c_str(), longitude < 0 ? 'W' : 'E', knots, course, t.day, t.month,
                t.year % 100);
  // The checksum is the XOR of the characters between $ and *, which is why the body is built
  // without either.
  uint8_t sum = 0;
  for (const char* c = body; *c != '\0'; ++c) sum ^= static_cast<uint8_t>(*c);
  char sentence[200];
  std::snprintf(sentence, sizeof sentence, "$%s*%02X", body, sum);
  return sentence;
}

// G.711 mu-law: sign, 3-bit exponent and 4-bit mantissa, all bits inverted. Sample 1000 plus the
// bias is 1132, whose highest set bit is 0x400, so the exponent is 3, the mantissa (1132 >> 6) &
// 15 = 1, and the byte ~0x31 = 0xCE. Silence gives 0xFF.
uint8_t linear_to_mulaw(int16_t sample) {
  constexpr int kBias = 0x84;
  constexpr int kClip = 32635;
  int value = sample;
  const int sign = value < 0 ? 0x80 : 0;
  // Done in int, so that -32768 can be negated. The clip then keeps the biased value at 32767 or
  // less, within the 15 bits the exponent search looks at.
  if (value < 0) value = -value;
  if (value > kClip) value = kClip;
  value += kBias;
  int exponent = 7;
  for (int mask = 0x4000; (value & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  const int mantissa = (value >> (exponent + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

// ---- Protection --------------------------------------------------------------

void encipher_key_frame(std::vector<uint8_t>& frame, const uint8_t* key) {
  // The span is enciphered in place and the frame keeps its length; decipher_key_frame with the
  // same key undoes it.
  if (frame.size() < kProtectedOffset + 8 * kProtectedBlocks) throw std::runtime_error("key frame too short to protect");
  sol::des_encrypt(key, frame.data() + kProtectedOffset, kProtectedBlocks);
}

void decipher_key_frame(std::vector<uint8_t>& frame, const uint8_t* key) {
  if (frame.size() < kProtectedOffset + 8 * kProtectedBlocks) throw std::runtime_error("key frame too short");
  sol::des_decrypt(key, frame.data() + kProtectedOffset, kProtectedBlocks);
}

// ---- Record files ------------------------------------------------------------

namespace {

// Owns the sdk's writer context from opening to finish. When an exception ends write_record early,
// the destructor frees the context but cannot report a result, so a complete file needs finish.
// The RecordFile is held by reference and must outlive this object.
class Writer {
 public:
  Writer(const fs::path& path, const sol::AviWriterParams& params, RecordFile& out) : out_(out) {
    writer_ = sol::aviWriter_open(params);
    if (writer_ == nullptr) throw std::runtime_error("cannot open the writer on " + path.string());
  }
  ~Writer() {
    if (writer_ != nullptr) sol::aviWriter_free(writer_);
  }
  void chunk(int32_t kind, int32_t stream, bool key, std::vector<uint8_t> data) {
    const sol::AviChunkInfo info{kind, stream, key ? 1 : 0};
    const int32_t length = static_cast<int32_t>(data.size());
    if (sol::aviWriter_writeChunk(writer_, data.data(), length, info) != length) {
      throw std::runtime_error("chunk write failed");
    }
    // Recorded after the write succeeded, so the list matches the stored chunks in order and
    // content. Audio and text chunks count as key chunks whatever the caller passes.
    out_.chunks.push_back(WrittenChunk{kind, stream, kind != sol::kAviChunkVideo || key, std::move(data)});
  }
  void finish() {
    const int32_t result = sol::aviWriter_free(writer_);
    // Cleared before the throw, or the destructor would free the context a second time.
    writer_ = nullptr;
    if (result != 0) throw std::runtime_error("finishing the record file failed");
  }

 private:
  RecordFile& out_;
  sol::AviWriterContext* writer_ = nullptr;
};

// n is the sample's number since the start of the file, not within its chunk, so the wave runs on
// across chunk borders without a jump.
int16_t tone(int n) { return static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440.0 * n / kAudioRate)); }

TextRecord text_record(const RecordSpec& spec, int second) {
  TextRecord r;
  r.sample_time = spec.start_time + static_cast<uint32_t>(second);
  // A vehicle heading north-east at about 40 km/h.
  r.gprmc = gprmc_sentence(r.sample_time, 48.1173 + 0.0001 * second, 11.5167 + 0.0001 * second, 21.6, 45.0);
  for (size_t k = 0; k < kGSensorSamples; ++k) {
    GSensorSample& g = r.samples[k];
    g.seconds = static_cast<int32_t>(r.sample_time);
    g.milliseconds = static_cast<int32_t>(100 * k);
    // The phase is the sample's time in seconds: sample 5 of second 3 has 3.5. Z stays at 1024,
    // which is 1 g, as for a vehicle on level ground.
    const double phase = second + 0.1 * static_cast<double>(k);
    g.x = static_cast<int16_t>(200 * std::sin(phase));
    g.y = static_cast<int16_t>(100 * std::cos(phase));
    g.z = 1024;
  }
  return r;
}

}  // namespace

RecordFile write_record(const fs::path& path, const RecordSpec& spec) {
  // These limits protect the copies below: the password goes into 8 bytes, the path into a fixed
  // field with its end mark, and the own data must have room for the encoded header.
  if (spec.video_streams < 1 || spec.video_streams > sol::kAviMaxVideoStreams || spec.password.size() > 8 ||
      spec.own_data_size < sol::kRecordHeaderSize || spec.own_data_size > sol::kAviOwnDataMax ||
      path.string().size() >= sol::kAviFileNameSize) {
    throw std::invalid_argument("bad record parameters");
  }
  const std::vector<VideoFrame> frames = load_clip(spec.clip);
  const double duration = static_cast<double>(spec.clip.frames) / spec.clip.fps;

  RecordFile out;
  out.path = path;
  sol::RecordHeader& h = out.header;
  h.end_flag = spec.end_flag;
  h.file_type = spec.file_type;
  h.channel_code = spec.channel_code;
  h.standard = 0;
  // A single stream is stored as 0, two streams as 2.
  h.stream_count = static_cast<uint8_t>(spec.video_streams > 1 ? spec.video_streams & 7 : 0);
  h.frame_rate_divisor = spec.frame_rate_divisor;
  h.video_system = spec.video_system;
  h.start_time = spec.start_time;
  // A part of a second counts as a whole one: 30 frames at 25 fps last 1.2 s, so the end is 2 s
  // after the start.
  h.end_time = spec.start_time + static_cast<uint32_t>(std::ceil(duration));
  std::memcpy(h.data.data(), spec.bus_number.data(), std::min(spec.bus_number.size(), h.data.size()));
  sol::DesKey frame_key{};
  const bool protect = !spec.password.empty();
  if (protect) {
    uint8_t typed[8] = {};
    std::memcpy(typed, spec.password.data(), spec.password.size());
    // A password shorter than 8 bytes is padded with zeros first. The enciphered form, not the
    // typed one, goes into the header and is also the key for the frames.
    frame_key = sol::encipher_record_password(typed);
    h.protection = 0x10;
    h.password = frame_key;
  }

  sol::AviWriterParams params;
  std::strncpy(params.file_name, path.c_str(), sizeof params.file_name - 1);
  params.video_count = spec.video_streams;
  params.audio_count = spec.audio ? 1 : 0;
  params.text_count = spec.text ? 1 : 0;
  for (int v = 0; v < spec.video_streams; ++v) {
    params.video[v] = sol::AviVideoDesc{spec.clip.width, spec.clip.height, static_cast<double>(spec.clip.fps)};
  }
  params.audio[0] = sol::AviAudioDesc{1, kAudioRate, kMulawFormatTag, kAudioRate * 8, 1};
  // The header must be complete here, because the writer receives it with the parameters at
  // opening; later changes to h would not reach the file.
  sol::encode_record_header(h, params.own_data);
  params.own_data_length = static_cast<int32_t>(spec.own_data_size);

  Writer writer(path, params, out);
  const double chunk_seconds = static_cast<double>(kAudioChunkSize) / kAudioRate;
  // The small subtraction absorbs rounding: a quotient of 5.0000000001 would otherwise give a
  // sixth chunk.
  const int audio_chunks = spec.audio ? static_cast<int>(std::ceil(duration / chunk_seconds - 1e-9)) : 0;
  int audio_next = 0;
  int sample = 0;
  // Writes the chunks that start at or before t and have not been written yet; audio_next and
  // sample carry over between calls. Chunks have full size, so the last one may run past the end
  // of the video.
  const auto audio_until = [&](double t) {
    for (; audio_next < audio_chunks && audio_next * chunk_seconds <= t + 1e-9; ++audio_next) {
      std::vector<uint8_t> pcm(kAudioChunkSize);
      for (uint8_t& b : pcm) b = linear_to_mulaw(tone(sample++));
      writer.chunk(sol::kAviChunkAudio, 0, true, std::move(pcm));
    }
  };
  size_t since_text = 0;
  int text_index = 0;
  for (int i = 0; i < spec.clip.frames; ++i) {
    audio_until(static_cast<double>(i) / spec.clip.fps);
    for (int v = 0; v < spec.video_streams; ++v) {
      // A copy, because enciphering works in place and the same frame goes to each video stream.
      std::vector<uint8_t> data = frames[i].data;
      if (protect && frames[i].key) encipher_key_frame(data, frame_key.data());
      writer.chunk(sol::kAviChunkVideo, v, frames[i].key, std::move(data));
    }
    // The last frame closes a second that is not full: 30 frames at 25 fps give text records after
    // frames 24 and 29, for seconds 0 and 1.
    const bool second_done = (i + 1) % spec.clip.fps == 0 || i + 1 == spec.clip.frames;
    if (spec.text && second_done) {
      TextRecord r = text_record(spec, i / spec.clip.fps);
      // Must come after the second's video chunks and before its own text chunk is written: the
      // check value covers what was stored since the previous text record.
      r.check = spec.text_check ? spec.text_check(out.chunks, since_text) : stretch_check_value(out.chunks, since_text);
      // bad_checks lists text records by their number in the file, from 0. Flipping one bit makes
      // the value differ from the right one for certain.
      if (std::find(spec.bad_checks.begin(), spec.bad_checks.end(), text_index) != spec.bad_checks.end()) r.check ^= 1;
      ++text_index;
      writer.chunk(sol::kAviChunkText, 0, true, encode_text_payload(r));
      since_text = out.chunks.size();
    }
  }
  audio_until(duration);
  writer.finish();
  return out;
}

uint32_t stretch_check_value(const std::vector<WrittenChunk>& written, size_t since) {
  uint32_t value = sol::check_start_value();
  const uint32_t mix = sol::check_mix_value();
  for (size_t i = since; i < written.size(); ++i) {
    if (written[i].kind != sol::kAviChunkVideo) continue;
    std::vector<uint8_t> data = written[i].data;
    if (data.size() % 2 != 0) data.push_back(0);  // the padding byte is part of the stored chunk
    uint32_t sum = 0;
    // Adds up 32-bit little-endian words, wrapping at 2^32. After padding, a remainder of two
    // bytes is left out: 7 bytes are padded to 8 and give two words, 6 bytes give one. A stretch
    // without video yields the start value.
    for (size_t k = 0; k + 4 <= data.size(); k += 4) {
      sum += uint32_t{data[k]} | uint32_t{data[k + 1]} << 8 | uint32_t{data[k + 2]} << 16 | uint32_t{data[k + 3]} << 24;
    }
    value += sum ^ mix;
  }
  return value;
}

// ---- Record folder trees -----------------------------------------------------------

RecordSpec TreeSpec::small_record() {
  RecordSpec r;
  r.clip = ClipSpec::cif(25);
  r.password = "tree1234";
  return r;
}

// The part after the time joins the channel mask in hex, the standard digit, a fixed 01 and the
// protection flag: mask 4, standard 1, protected, bus BUS1 ends in _4101p1_BUS1.avi.
std::string record_name(int file_type, int year, int month, int day, int hour, int minute, int second,
                        int channel_mask, bool is_protected, const std::string& bus, int standard) {
  char name[256];
  std::snprintf(name, sizeof name, "%d_%04d%02d%02d-%02d%02d%02d_%x%d%02dp%x_%s.avi", file_type, year, month, day,
                hour, minute, second, channel_mask, standard, 1, is_protected ? 1 : 0, bus.c_str());
  return name;
}

void write_header_only(const fs::path& path, const sol::RecordHeader& header) {
  std::vector<uint8_t> bytes(2048, 0);
  std::memcpy(bytes.data(), "RIFF", 4);
  // A RIFF size leaves out its own 8-byte head, hence 2040 for a file of 2048 bytes.
  sol::put_u32(bytes.data() + 4, 2040);
  std::memcpy(bytes.data() + 8, "AVI LIST", 8);
  sol::encode_record_header(header, bytes.data() + sol::kRecordHeaderOffset);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Sets access and modification time alike. It has to follow the last write to the file, which
// would set the time anew.
void set_write_time(const fs::path& path, int64_t seconds) {
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("cannot date " + path.string());
}

std::vector<TreeFile> write_record_tree(const fs::path& root, const TreeSpec& spec) {
  if (spec.channels < 1 || spec.channels > 4) throw std::invalid_argument("1 to 4 channels");
  std::vector<TreeFile> files;
  int written = 0;
  // Rises in the first pass only, as the && chain stops before the increment in the alarm pass.
  // With alarm_every 3, the third, sixth and ninth records of the video pass go to the alarm
  // folder.
  int video_count = 0;
  for (int folder = 0; folder < (spec.alarm ? 2 : 1); ++folder) {
    for (int d = 0; d < spec.days; ++d) {
      for (int h = 0; h < spec.hours; ++h) {
        for (int f = 0; f < spec.files_per_hour; ++f) {
          for (int ch = 0; ch < spec.channels; ++ch) {
            // A record moved to the alarm folder (alarm_every) is written there
            // as an alarm record.
            const bool moved = folder == 0 && spec.alarm_every > 0 && ++video_count % spec.alarm_every == 0;
            const int in_folder = moved ? 1 : folder;
            const int file_type = spec.channel_types ? ch + 1 : (in_folder == 0 ? 1 : 2);
            std::tm t{};
            t.tm_year = spec.year - 1900;
            t.tm_mon = spec.month - 1;
            t.tm_mday = spec.day + d;
            t.tm_hour = spec.first_hour + h;
            t.tm_min = f * spec.minutes_per_file;
            t.tm_sec = ch;  // channels start a second apart
            t.tm_isdst = -1;
            // Days and hours may run over: day 31 of a 31-day month plus 1 becomes the 1st of the
            // next, and hour 24 the next day's 0. Names and folders below therefore read t after
            // this call.
            const int64_t start = std::mktime(&t);  // normalises t
            TreeFile tf;
            tf.channel = ch;
            tf.file_type = file_type;
            // Counts over both passes from 0: with protect_every 4, records 0, 4 and 8 are
            // protected.
            tf.protected_record = spec.protect_every > 0 && written % spec.protect_every == 0;
            tf.start = start;
            tf.end = start + spec.file_seconds;
            tf.year = t.tm_year + 1900;
            tf.month = t.tm_mon + 1;
            tf.day = t.tm_mday;
            tf.hour = t.tm_hour;
            tf.minute = t.tm_min;
            tf.second = t.tm_sec;
            char hour_folder[64];
            std::snprintf(hour_folder, sizeof hour_folder, "%04d%02d%02d%02d", tf.year, tf.month, tf.day, tf.hour);
            const fs::path dir = root / (in_folder == 0 ? "video" : "alarm") / hour_folder;
            fs::create_directories(dir);
            // With channel_types the file type is taken up by the channel, so the standard digit
            // tells alarm records (1) from the others (0); without it the digit is 1 throughout.
            tf.path = dir / record_name(file_type, tf.year, tf.month, tf.day, tf.hour, tf.minute, tf.second, 1 << ch,
                                        tf.protected_record, spec.bus_number,
                                        spec.channel_types ? (in_folder == 1 ? 1 : 0) : 1);
            // The header's times are the recorder's local fields as UTC seconds.
            const int64_t local_as_utc = static_cast<int64_t>(timegm(&t));
            if (spec.header_only) {
              sol::RecordHeader h;
              h.end_flag = 2;
              h.file_type = static_cast<uint8_t>(file_type);
              h.channel_code = static_cast<uint8_t>(2 * ch);
              h.video_system = 1;
              h.frame_rate_divisor = 1;
              h.protection = tf.protected_record ? 0x10 : 0;
              h.start_time = static_cast<uint32_t>(local_as_utc);
              h.end_time = static_cast<uint32_t>(local_as_utc + spec.file_seconds);
              std::memcpy(h.data.data(), spec.bus_number.data(), std::min(spec.bus_number.size(), h.data.size()));
              write_header_only(tf.path, h);
            } else {
              RecordSpec r = spec.record;
              r.start_time = static_cast<uint32_t>(local_as_utc);
              r.file_type = static_cast<uint8_t>(file_type);
              r.channel_code = static_cast<uint8_t>(2 * ch);
              r.bus_number = spec.bus_number;
              // write_record protects whenever there is a password, so it is removed for the
              // unprotected ones. For the others spec.record must bring one, or the file would not
              // match its name.
              if (!tf.protected_record) r.password.clear();
              write_record(tf.path, r);
            }
            // Uses the real time from mktime, unlike the header, and comes after the file has been
            // closed.
            set_write_time(tf.path, tf.end);
            files.push_back(tf);
            ++written;
          }
        }
      }
    }
  }
  return files;
}

// ---- Recorder logs -------------------------------------------------------------------

std::string log_line(const std::string& kind, int year, int month, int day, int hour, int minute, int second,
                     const std::string& message, const std::string& filler) {
  char time[64];
  std::snprintf(time, sizeof time, "%04d/%02d/%02d_%02d:%02d:%02d", year, month, day, hour, minute, second);
  return "<" + kind + ">" + filler + "@" + time + " " + message;
}

void write_recorder_log(const fs::path& path, const std::vector<std::string>& lines, bool enciphered,
                        const std::string& car_id) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  if (!enciphered) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return;
  }
  const sol::DesKey key = sol::record_key();
  sol::ContainerWriter writer(key.data());
  if (!writer.open(path.c_str())) throw std::runtime_error("cannot write " + path.string());
  // Cuts the text by size alone, so a line may span two blocks and the last block may be shorter.
  // Without lines no block is written, but the container is still committed.
  for (size_t at = 0; at < text.size(); at += sol::kContainerBlockSize) {
    const size_t n = std::min(sol::kContainerBlockSize, text.size() - at);
    if (!writer.write_block(text.data() + at, n)) throw std::runtime_error("cannot write " + path.string());
  }
  sol::RecorderName name{};
  // A car id longer than the field is cut, a shorter one is followed by zeros.
  std::memcpy(name.data(), car_id.data(), std::min(car_id.size(), name.size()));
  if (!writer.commit(sol::kLogTag, name)) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace fixture
