#include "sdk/player/avReader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/DebugLog.h"
#include "sdk/media/FrameBuffer.h"
#include "sdk/player/adec.h"
#include "sdk/player/freader.h"
#include "sdk/player/stream.h"
#include "sdk/player/vdec.h"
#include "sdk/util/EventBox.h"
#include "sdk/util/Thread.h"
#include "sdk/util/TimeScale.h"

namespace sol {
namespace {

constexpr int32_t kPacketIdBase = 0x5000;
constexpr int64_t kEndWaitMs = 10;         // idling at the end of the source
constexpr int64_t kReadErrorWaitMs = 100;  // after a read error
constexpr int64_t kQueueWaitMs = 100;      // longest wait for a queue whose producer signals
constexpr uint32_t kStepWaitMs = 10;       // a paused video thread looks at its flags this often
constexpr int32_t kStepEvent = 1;
constexpr int kRefillBuffers = kReaderPacketBuffers / 2;
constexpr size_t kProtectedOffset = 24;
constexpr int kProtectedBlocks = 32;
constexpr int32_t kProtectedMinSize = static_cast<int32_t>(kProtectedOffset) + 8 * kProtectedBlocks;
constexpr int kNalSequenceParameterSet = 7;
constexpr int kNalAccessUnitDelimiter = 9;
constexpr double kTextTimeSlack = 1e-6;  // seconds: times computed two ways compare equal

bool is_key_nal(int nal) { return nal == kNalSequenceParameterSet || nal == kNalAccessUnitDelimiter; }

}  // namespace

class AvReader final : public PictureSink {
 public:
  ~AvReader() override;

  int command(ComponentMessage& m);
  void run_reader(std::stop_token stop);
  void run_video(std::stop_token stop);

  // Open and set-up.
  bool open_source();
  bool open_stream(int index);
  void close_stream(int index);
  // 0, or -1 at or past the end or when the demuxer cannot seek.
  int seek_ms(int64_t position);

  // Reader thread.
  FrameBuffer* take_packet_buffer(std::stop_token stop);
  FrameBuffer* take_audio_buffer(std::stop_token stop);
  void route(const AVPacket* packet, std::stop_token stop);
  void queue_video(const AVPacket* packet, std::stop_token stop);
  void hand_text(const AVPacket* packet);
  void build_text_table();
  void read_texts_until(double pts);
  void queue_text(double time, const uint8_t* data, int32_t length);
  void deliver_text(const uint8_t* data, int32_t length);
  void shown(double pts, uint32_t generation);
  void end_of_source(std::stop_token stop);
  void queue_end_mark(FrameBuffer* mark);
  uint8_t drop_queued_packets();
  bool decoding_audio() const {
    return audio_off.load() != 1 && audio_connected.load() != 0 && fast_mode.load() == 0;
  }
  bool add_samples(const uint8_t* data, int32_t size, uint32_t generation, std::stop_token stop);
  void apply_audio_changes();

  // Video thread.
  void process(FrameBuffer* packet);
  void picture(const AVFrame* frame, double pts) override;

  std::string path;
  AVFormatContext* input = nullptr;
  std::unique_ptr<plat::LayerAvio> io;  // a file's input through the file layer; outlives `input`
  AVPacket* packet = nullptr;
  int32_t audio_count = 0;
  int32_t video_count = 0;
  int32_t audio_streams[kMaxStreamsPerKind] = {};  // source indexes, for kReaderSelectAudio
  int32_t text_stream = -1;  // the last text stream found
  std::atomic<int32_t> audio_stream{-1};
  int32_t video_stream = -1;
  AVStream* video_ref = nullptr;
  double frame_period = 0.04;  // seconds from one picture to the next

  Queue* picture_ready = nullptr;
  Queue* picture_free = nullptr;
  Queue* audio_ready = nullptr;
  Queue* audio_free = nullptr;
  Queue* packet_free = nullptr;
  Queue* packet_ready = nullptr;
  void (*picture_notify)(void*) = nullptr;
  void* picture_notify_context = nullptr;

  VideoDecodeCore video;
  AudioDecodeCore audio;
  AudioFormat audio_format;
  int32_t encrypted = 0;
  DesKey frame_key{};
  int32_t user_word = 0;
  int32_t start_position = 0;

  std::unique_ptr<ComponentHandle> component;
  std::unique_ptr<EventBox> step_box;
  Wakeup reader_wake;
  Wakeup video_wake;
  Thread reader_thread{"avreader"};
  Thread video_thread{"avreader-video"};
  std::atomic<bool> stopping{false};  // ends FFmpeg's blocking input calls
  int32_t network_timeout_ms = 0;
  // Steady-clock nanoseconds after which a blocking input call gives up; 0
  // while no call is timed.
  std::atomic<int64_t> io_deadline{0};
  void arm_io_deadline();
  void disarm_io_deadline() { io_deadline.store(0); }

  // Mode fields: written by the command handler, read by both threads.
  std::atomic<int32_t> paused{0};
  std::atomic<int32_t> audio_off{0};
  std::atomic<int32_t> at_end{0};
  std::atomic<int32_t> audio_connected{0};
  std::atomic<int32_t> fast_mode{0};
  std::atomic<int32_t> key_frames_only{0};
  std::atomic<int32_t> skip_count{0};
  std::atomic<bool> waiting_for_step{false};
  std::atomic<bool> picture_pending{false};

  // Held while a play-data callback runs; once `quiet` is set under it, no
  // callback runs or starts (recursive: a callback may close its own
  // playback). The callbacks and the text buffer are used under it.
  std::recursive_mutex callback_lock;
  bool quiet = false;
  PlayDataCallback callback1 = nullptr;
  intptr_t callback1_user = 0;
  PlayDataCallback callback2 = nullptr;
  uint8_t text_buffer[kTextBufferSize] = {};

  // Text records of a source with video wait here, in the order read, for
  // the picture of their time (the display's shown notify: `shown`).
  struct PendingText {
    double time = 0.0;         // seconds, on the video's time line
    uint32_t generation = 0;   // the seek they were read after
    std::vector<uint8_t> data; // at most kTextBufferSize bytes
  };
  std::mutex text_lock;
  std::deque<PendingText> texts;   // under text_lock
  // A text stream the demuxer indexes (a finished record file) is read by
  // its index, each record as the video reaches its time (the reader
  // thread's; built by the open).
  struct TextEntry {
    int64_t pos = 0;     // of the chunk's id
    int32_t size = 0;    // of its data
    double time = 0.0;   // of the first video chunk of the stretch it closes
  };
  std::vector<TextEntry> text_table;
  size_t text_next = 0;          // the next entry to read
  bool text_reposition = false;  // after a seek: the next video packet places text_next
  // Reader thread, for a text stream without an index (read in file order):
  // the time of the first video packet read since the last text record
  // (< 0: none), and of the video packet read last.
  double stretch_start = -1.0;
  double last_video_time = 0.0;
  bool ended = false;            // av_read_frame gave the end; nothing is read until a seek
  uint32_t seek_generation = 0;  // a packet read before a seek is dropped
  uint32_t audio_generation = 0; // decoded audio of before a seek, a stream change or fast play is dropped
  bool flush_next = false;       // the next compressed frame makes the decoder forget its state
  // Changes of the audio decoder asked for by commands; commands may run
  // while a packet is being decoded (in the waits for a free buffer), so
  // the decoder is changed only between packets (apply_audio_changes).
  bool audio_flush_pending = false;
  int32_t audio_select_pending = -1;  // index into audio_streams
  FrameBuffer* audio_held = nullptr;  // the decoded-audio buffer being filled

  // Video thread only.
  double video_clock = 0.0;  // also set by the open
  int32_t key_frame_count = 0;
  bool marked = false;
  uint32_t picture_generation = 0;  // of the compressed frame being decoded
  std::stop_token video_stop;
};

namespace {

int reader_handler(void* owner, ComponentMessage& message) {
  return avReader_config(static_cast<AvReader*>(owner), message);
}
const ComponentDescriptor kReaderKind{&reader_handler};

void reader_notified(void* context) { static_cast<AvReader*>(context)->reader_wake.signal(); }

int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int input_interrupted(void* context) {
  const auto* r = static_cast<AvReader*>(context);
  if (r->stopping.load()) return 1;
  const int64_t deadline = r->io_deadline.load();
  return deadline != 0 && steady_ns() > deadline ? 1 : 0;
}

class SampleCopier final : public SampleSink {
 public:
  SampleCopier(AvReader& reader, uint32_t generation, std::stop_token stop)
      : reader_(reader), generation_(generation), stop_(stop) {}
  bool samples(const uint8_t* data, int32_t size) override {
    return reader_.add_samples(data, size, generation_, stop_);
  }

 private:
  AvReader& reader_;
  const uint32_t generation_;
  std::stop_token stop_;
};

}  // namespace

// ---- Helpers ---------------------------------------------------------------

bool avReader_fastKeeps(int nal, int32_t keyFramesOnly, int32_t skipCount, int32_t* keyFrameCount) {
  if (!is_key_nal(nal)) return false;
  ++*keyFrameCount;
  const int32_t every = skipCount < 1 ? 1 : skipCount;
  return keyFramesOnly == 0 || *keyFrameCount % every == 0;
}

bool avReader_decipherKeyFrame(uint8_t* data, int32_t size, const uint8_t* key) {
  if (data == nullptr || key == nullptr || size < kProtectedMinSize) return false;
  des_decrypt(key, data + kProtectedOffset, kProtectedBlocks);
  return true;
}

// ---- Open and free -----------------------------------------------------------

AvReaderPtr avReader_open(const ReaderOpenParams& p) {
  if (p.path.empty() || p.path.size() > kSourcePathMax) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  AvReaderPtr r(new (std::nothrow) AvReader);
  if (!r) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  try {
    r->step_box = EventBox::create();
    r->component = component_open(kReaderKind, r.get(), {"arcq", "arrq"});
  } catch (const std::bad_alloc&) {
  }
  if (!r->step_box || !r->component) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  r->component->set_command_notify(reader_notified, r.get());
  r->path = p.path;
  r->picture_ready = p.picture_ready;
  r->picture_free = p.picture_free;
  r->audio_ready = p.audio_ready;
  r->audio_free = p.audio_free;
  r->encrypted = p.encrypted;
  r->frame_key = p.frame_key;
  r->user_word = p.user_word;
  r->start_position = p.start_position;
  r->network_timeout_ms = p.network_timeout_ms;
  r->picture_notify = p.picture_notify;
  r->picture_notify_context = p.picture_notify_context;

  r->packet_free = q_open();
  r->packet_ready = q_open();
  r->packet = av_packet_alloc();
  if (r->packet_free == nullptr || r->packet_ready == nullptr || r->packet == nullptr) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  if (!framebuffer_fill(r->packet_free, kReaderPacketBuffers, kPacketIdBase, kReaderPacketBufferSize)) return nullptr;
  if (!r->open_source()) return nullptr;
  return r;
}

bool AvReader::open_source() {
  input = avformat_alloc_context();
  if (input == nullptr) {
    PLAT_INTERNAL_ERROR();
    return false;
  }
  input->interrupt_callback = AVIOInterruptCB{input_interrupted, this};
  AVDictionary* options = nullptr;
  if (network_timeout_ms > 0) {
    // RTSP's own socket time-out (microseconds), besides the deadline of
    // the interrupt callback, which bounds every other wait.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(scaled(network_timeout_ms)).count();
    av_dict_set_int(&options, "timeout", std::max<int64_t>(us, 1), 0);
  }
  arm_io_deadline();
  // A file path is read through the file layer (a share path too).
  const int opened = freader_open_input(&input, path, &options, &io);  // frees input on failure
  av_dict_free(&options);
  if (opened != 0) {
    disarm_io_deadline();
    plat::debug_log("file reader: the source cannot be opened\n");
    return false;
  }
  arm_io_deadline();
  const int found = avformat_find_stream_info(input, nullptr);
  disarm_io_deadline();
  if (found < 0) {
    plat::debug_log("file reader: the source's streams cannot be found\n");
    return false;
  }
  int first_audio = -1;
  int first_video = -1;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const int index = static_cast<int>(i);
    switch (input->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_AUDIO:
        if (audio_count < kMaxStreamsPerKind) audio_streams[audio_count++] = index;
        if (first_audio < 0) first_audio = index;
        break;
      case AVMEDIA_TYPE_VIDEO:
        if (video_count < kMaxStreamsPerKind) ++video_count;
        if (first_video < 0) first_video = index;
        break;
      // The record file's text stream: FFmpeg's AVI demuxer reports it as a
      // subtitle stream without a codec, other demuxers as a data stream.
      case AVMEDIA_TYPE_DATA:
      case AVMEDIA_TYPE_SUBTITLE:
        text_stream = index;
        break;
      default:
        break;
    }
  }
  // A stream is decoded only when the engine has queues for what it gives.
  if (first_audio >= 0 && audio_ready != nullptr && audio_free != nullptr) {
    audio_format = AudioDecodeCore::output_format_for(input->streams[first_audio]->codecpar);
    open_stream(first_audio);
  }
  if (first_video >= 0 && picture_ready != nullptr && picture_free != nullptr) open_stream(first_video);
  build_text_table();
  if (audio_stream.load() < 0 && video_stream < 0) {
    plat::debug_log("file reader: no stream of the source can be decoded\n");
    return false;
  }
  if (start_position > 0) {
    const int64_t duration_ms = input->duration != AV_NOPTS_VALUE ? input->duration / 1000 : 0;
    const int64_t position_ms = int64_t{start_position} * 1000;
    if (position_ms < duration_ms) {
      if (seek_ms(position_ms) == 0) video_clock = start_position;
    } else {
      plat::debug_log("file reader: start at %lld ms, at or past the end (%lld ms)\n", static_cast<long long>(position_ms),
                      static_cast<long long>(duration_ms));
    }
  }
  return true;
}

bool AvReader::open_stream(int index) {
  if (input == nullptr || index < 0 || index >= static_cast<int>(input->nb_streams)) return false;
  AVStream* stream = input->streams[index];
  const AVCodecParameters* parameters = stream->codecpar;
  if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
    if (!audio.open(parameters, audio_format)) return false;
    stream->discard = AVDISCARD_DEFAULT;
    audio_stream = index;
    return true;
  }
  if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (!video.open(parameters)) return false;
    stream->discard = AVDISCARD_DEFAULT;
    video_ref = stream;
    video_stream = index;
    const double period = av_q2d(freader_frame_period(stream));
    if (period > 0 && period < 10) frame_period = period;
    return true;
  }
  return false;
}

void AvReader::close_stream(int index) {
  if (input == nullptr || index < 0 || index >= static_cast<int>(input->nb_streams)) return;
  input->streams[index]->discard = AVDISCARD_ALL;
  if (index == audio_stream.load()) {
    audio.close();
    audio_stream = -1;
  } else if (index == video_stream) {
    video.close();
    video_ref = nullptr;
    video_stream = -1;
  }
}

void AvReader::arm_io_deadline() {
  if (network_timeout_ms > 0) io_deadline.store(steady_ns() + scaled(network_timeout_ms).count());
}

void avReader_resume(AvReader* r) {
  if (r == nullptr) return;
  bool started = true;
  if (r->video_stream >= 0) {
    started = r->video_thread.start([r](std::stop_token stop) { r->run_video(stop); });
  }
  started = r->reader_thread.start([r](std::stop_token stop) { r->run_reader(stop); }) && started;
  if (!started) PLAT_INTERNAL_ERROR();
}

void avReader_quiet(AvReader* r) {
  if (r == nullptr) return;
  r->stopping = true;
  {
    std::lock_guard<std::recursive_mutex> guard(r->callback_lock);
    r->quiet = true;
  }
  r->video_thread.stop();
}

void avReader_stop(AvReader* r) {
  if (r == nullptr) return;
  r->stopping = true;
  r->video_thread.stop();
  r->reader_thread.stop();
}

AvReader::~AvReader() {
  avReader_stop(this);
  video.close();
  audio.close();
  avformat_close_input(&input);
  io.reset();
  av_packet_free(&packet);
  if (!framebuffer_pool_close(packet_free, packet_ready, kReaderPacketBuffers)) PLAT_INTERNAL_ERROR();
  component.reset();
}

void AvReaderDeleter::operator()(AvReader* reader) const { delete reader; }

void avReader_free(AvReaderPtr& reader) { reader.reset(); }

// ---- Commands ----------------------------------------------------------------

int avReader_call(AvReader* r, unsigned flags, ComponentMessage& message) {
  if (r == nullptr || !r->component) return -1;
  return r->component->call(flags, message);
}

int avReader_config(AvReader* r, ComponentMessage& m) {
  if (r == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  return r->command(m);
}

int AvReader::command(ComponentMessage& m) {
  const auto value = static_cast<int32_t>(m.argument);
  switch (m.command) {
    case kReaderPlayCallback: {
      intptr_t user = 0;
      m.payload.get(&user);
      std::lock_guard<std::recursive_mutex> guard(callback_lock);
      callback1 = reinterpret_cast<PlayDataCallback>(m.argument);
      callback1_user = user;
      return 0;
    }
    case kReaderPlayCallback2: {
      std::lock_guard<std::recursive_mutex> guard(callback_lock);
      callback2 = reinterpret_cast<PlayDataCallback>(m.argument);
      return 0;
    }
    case kReaderPause:
      if (paused.load() == 1) {
        step_box->post(EventMessage{kStepEvent, {}});
      } else {
        paused = 1;
        audio_off = 1;
      }
      return 0;
    case kReaderSound:
      audio_off = value;
      return 0;
    case kReaderResume:
      paused = 0;
      audio_off = 0;
      step_box->post(EventMessage{0, {}});  // the paused video thread looks at its flags at once
      return 0;
    case kReaderSeek:
      return seek_ms(value);
    case kReaderInfo: {
      ReaderInfo info;
      if (m.payload.size() != sizeof info) return -1;
      info.audio_count = audio_count;
      info.video_count = video_count;
      if (input != nullptr && input->duration != AV_NOPTS_VALUE && input->duration > 0) {
        info.total_ms = static_cast<int32_t>(std::min<int64_t>(input->duration / 1000, INT32_MAX));
      }
      info.at_end = at_end.load();
      m.payload.put(info);
      return 0;
    }
    case kReaderSnapBmp:
    case kReaderSnapJpeg: {
      const char* file = m.payload.text();
      if (video_stream < 0 || *file == '\0') return -1;
      return video.snapshot(file, m.command == kReaderSnapBmp ? SnapshotFormat::kBmp : SnapshotFormat::kJpeg) ? 0 : -1;
    }
    case kReaderAudioConnected:
      audio_connected = value;
      return 0;
    case kReaderFastMode: {
      // Only entering or leaving fast play drops what was read ahead: the
      // same mode given again (a speed applied anew, or normal play going
      // to a slow speed) keeps every queued frame.
      const bool change = (fast_mode.exchange(value) != 0) != (value != 0);
      if (!change) return 0;
      const uint8_t dropped = drop_queued_packets();
      if (dropped & kFrameFlushFirst) flush_next = true;
      if (dropped & kFrameEnd) {  // the video thread still drains the decoder
        if (FrameBuffer* mark = framebuffer_take(packet_free)) queue_end_mark(mark);
      }
      if (audio_ready != nullptr) framebuffer_move_all(audio_ready, audio_free);
      ++audio_generation;
      return 0;
    }
    case kReaderKeyFramesOnly:
      key_frames_only = value;
      return 0;
    case kReaderSkipCount:
      skip_count = value;
      return 0;
    case kReaderSelectAudio:
      if (value >= 0 && value < audio_count) {
        audio_select_pending = value;
        ++audio_generation;
      }
      return 0;
    default:
      return -1;
  }
}

// Gives every queued compressed frame back; the control bits they carried.
uint8_t AvReader::drop_queued_packets() {
  uint8_t control = 0;
  while (FrameBuffer* buffer = framebuffer_take(packet_ready)) {
    control |= buffer->control;
    buffer->control = 0;
    framebuffer_put(packet_free, buffer);
  }
  reader_wake.signal();
  return control;
}

int AvReader::seek_ms(int64_t position) {
  const int64_t duration_ms = input->duration != AV_NOPTS_VALUE ? input->duration / 1000 : 0;
  if (position >= duration_ms) {
    return -1;
  }
  const int64_t start = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
  if (avformat_seek_file(input, -1, INT32_MIN, start + position * 1000, INT64_MAX, 0) < 0) {
    plat::debug_log("file reader: the seek failed\n");
    return -1;  // nothing changed: not a success
  }
  drop_queued_packets();
  if (audio_ready != nullptr) framebuffer_move_all(audio_ready, audio_free);
  if (audio_held != nullptr) audio_held->used = 0;
  audio_flush_pending = true;
  ++seek_generation;
  ++audio_generation;
  flush_next = true;
  ended = false;
  at_end = 0;
  last_video_time = static_cast<double>(position) / 1000.0;
  stretch_start = -1.0;
  text_reposition = true;
  {
    // The records of before the seek are not handed over any more.
    std::lock_guard<std::mutex> guard(text_lock);
    texts.clear();
  }
  return 0;
}

// ---- Reader thread -------------------------------------------------------------

FrameBuffer* AvReader::take_packet_buffer(std::stop_token stop) {
  return framebuffer_take_waiting(packet_free, reader_wake, kQueueWaitMs, stop,
                                  [this] { return component->dispatch() == 0; });
}

FrameBuffer* AvReader::take_audio_buffer(std::stop_token stop) {
  return framebuffer_take_waiting(audio_free, reader_wake, kAudioBufferPollMs, stop,
                                  [this] { return component->dispatch() == 0; });
}

void AvReader::run_reader(std::stop_token stop) {
  at_end = 0;
  // Commands given before the thread started all take effect before the
  // first packet.
  for (int pending = 0; pending < 64 && component->dispatch() == 0; ++pending) {
  }
  while (!stop.stop_requested()) {
    component->dispatch();
    apply_audio_changes();
    if (ended) {
      reader_wake.wait_ms(kEndWaitMs, stop);
      continue;
    }
    arm_io_deadline();
    const int read = av_read_frame(input, packet);
    disarm_io_deadline();
    if (read < 0) {
      if (read == AVERROR_EOF) {
        end_of_source(stop);
      } else if (!stop.stop_requested() && !stopping.load()) {
        plat::debug_log("file reader: a read failed (%d)\n", read);
        reader_wake.wait_ms(kReadErrorWaitMs, stop);
      }
      continue;
    }
    route(packet, stop);
    av_packet_unref(packet);
  }
  if (audio_held != nullptr) framebuffer_put(audio_free, audio_held);
  audio_held = nullptr;
}

void AvReader::apply_audio_changes() {
  if (audio_select_pending >= 0) {
    close_stream(audio_stream.load());
    if (!open_stream(audio_streams[audio_select_pending])) PLAT_INTERNAL_ERROR();
    audio_select_pending = -1;
    audio_flush_pending = false;
  }
  if (audio_flush_pending) {
    audio.flush();
    audio_flush_pending = false;
  }
}

void AvReader::route(const AVPacket* p, std::stop_token stop) {
  const int stream = p->stream_index;
  if (stream == audio_stream.load() && audio_count > 0) {
    if (decoding_audio()) {
      SampleCopier copier(*this, audio_generation, stop);
      audio.decode(p, copier);
    }
  } else if (stream == video_stream) {
    queue_video(p, stop);
  } else if (stream == text_stream) {
    hand_text(p);
  }
}

void AvReader::queue_video(const AVPacket* p, std::stop_token stop) {
  const uint32_t generation = seek_generation;
  FrameBuffer* buffer = take_packet_buffer(stop);
  if (buffer == nullptr) return;
  if (generation != seek_generation) {  // a seek came while waiting: the packet is from before it
    framebuffer_put(packet_free, buffer);
    return;
  }
  if (p->size > buffer->capacity || p->size < 0) {
    plat::debug_log("file reader: a video packet of %d bytes does not fit its buffer\n", p->size);
    buffer->used = 0;
  } else {
    if (p->size > 0) std::memcpy(buffer->data, p->data, static_cast<size_t>(p->size));
    buffer->used = p->size;
  }
  buffer->pts = p->dts != AV_NOPTS_VALUE ? static_cast<double>(p->dts) * av_q2d(video_ref->time_base) : 0.0;
  if (p->dts != AV_NOPTS_VALUE) {
    last_video_time = buffer->pts;
    if (stretch_start < 0) stretch_start = buffer->pts;
    // The text records of this time wait before its picture can be shown.
    read_texts_until(buffer->pts);
  }
  buffer->generation = seek_generation;
  buffer->control = flush_next ? kFrameFlushFirst : 0;
  flush_next = false;
  framebuffer_put(packet_ready, buffer);
  video_wake.signal();
}

// A text record the demuxer read. Without video it goes to the callbacks
// at once. With video it waits for the picture of its time: a record
// closes the stretch of video written since the record before it (its
// check value covers that stretch), so its time is that stretch's start.
// An indexed text stream is read by its index instead (read_texts_until):
// FFmpeg's AVI demuxer times a record file's text stream, which has no
// rate, by the frame period, so it hands the text chunks out far ahead of
// their video and, after a seek, from the wrong place.
void AvReader::hand_text(const AVPacket* p) {
  if (!text_table.empty()) return;
  const int32_t length = p->data != nullptr ? std::clamp(p->size, 0, kTextBufferSize) : 0;
  if (video_stream < 0) {
    deliver_text(p->data, length);
    return;
  }
  const double time = stretch_start >= 0 ? stretch_start : last_video_time;
  stretch_start = -1.0;
  queue_text(time, p->data, length);
}

void AvReader::queue_text(double time, const uint8_t* data, int32_t length) {
  PendingText text;
  text.time = time;
  text.generation = seek_generation;
  try {
    if (length > 0) text.data.assign(data, data + length);
    std::lock_guard<std::mutex> guard(text_lock);
    texts.push_back(std::move(text));
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();  // the record is left out
  }
}

// The open: the text records of the demuxer's index, each with the time of
// the stretch of video it closes (from the video's index): the first video
// chunk after the record before it, else the last one before it.
void AvReader::build_text_table() {
  if (text_stream < 0 || video_ref == nullptr) return;
  AVStream* text = input->streams[text_stream];
  const int count = avformat_index_get_entries_count(text);
  const int videos = avformat_index_get_entries_count(video_ref);
  if (count <= 0 || videos <= 0) return;
  const double base = av_q2d(video_ref->time_base);
  const int64_t start = video_ref->start_time != AV_NOPTS_VALUE ? video_ref->start_time : 0;
  const auto video_time = [&](int i) {
    return static_cast<double>(avformat_index_get_entry(video_ref, i)->timestamp - start) * base;
  };
  try {
    text_table.reserve(static_cast<size_t>(count));
    int v = 0;  // the first video entry after the previous record
    int64_t previous = -1;
    for (int i = 0; i < count; ++i) {
      const AVIndexEntry* e = avformat_index_get_entry(text, i);
      if (e == nullptr || e->pos <= previous) continue;
      const int first = v;  // of the stretch the record closes
      while (v < videos && avformat_index_get_entry(video_ref, v)->pos < e->pos) ++v;
      TextEntry entry;
      entry.pos = e->pos;
      entry.size = e->size;
      entry.time = first < v ? video_time(first) : v > 0 ? video_time(v - 1) : 0.0;
      text_table.push_back(entry);
      previous = e->pos;
    }
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    text_table.clear();  // read in the demuxer's order then
  }
  if (!text_table.empty()) text->discard = AVDISCARD_ALL;
}

// The records of the text index whose time has come for a video packet of
// time `pts`, read from the file and queued. After a seek, reading goes on
// from the record whose stretch holds that packet.
void AvReader::read_texts_until(double pts) {
  if (text_table.empty()) return;
  if (text_reposition) {
    text_reposition = false;
    const auto after = std::upper_bound(text_table.begin(), text_table.end(), pts + kTextTimeSlack,
                                        [](double t, const TextEntry& e) { return t < e.time; });
    text_next = after == text_table.begin() ? 0 : static_cast<size_t>(after - text_table.begin() - 1);
  }
  AVIOContext* pb = input->pb;
  uint8_t data[kTextBufferSize];
  for (; text_next < text_table.size() && text_table[text_next].time <= pts + kTextTimeSlack; ++text_next) {
    const TextEntry& e = text_table[text_next];
    const int32_t length = std::clamp(e.size, 0, kTextBufferSize);
    // The demuxer reads on from where it was.
    const int64_t back = avio_tell(pb);
    arm_io_deadline();
    const bool read = avio_seek(pb, e.pos + 8, SEEK_SET) >= 0 && avio_read(pb, data, length) == length;
    const bool returned = avio_seek(pb, back, SEEK_SET) >= 0;
    disarm_io_deadline();
    if (!returned) PLAT_INTERNAL_ERROR();
    if (read) {
      queue_text(e.time, data, length);
    } else {
      plat::debug_log("file reader: the text record at %lld cannot be read\n", static_cast<long long>(e.pos));
    }
  }
}

// Hands one text record to the callbacks (under the callback lock).
void AvReader::deliver_text(const uint8_t* data, int32_t length) {
  std::lock_guard<std::recursive_mutex> guard(callback_lock);
  if (quiet) return;
  if (callback1 != nullptr) {
    if (length > 0) std::memcpy(text_buffer, data, static_cast<size_t>(length));
    callback1(callback1_user, kPlayDataText, text_buffer, kTextBufferSize, length, 0);
  }
  if (callback2 != nullptr && !quiet) {
    if (length > 0) std::memcpy(text_buffer, data, static_cast<size_t>(length));
    callback2(intptr_t{user_word} + 1, kPlayDataText, text_buffer, kTextBufferSize, length, 0);
  }
}

// A picture was shown: the text records of its time and before go to the
// callbacks, in the order read. A picture decoded before a seek (still
// shown after it) hands over none of the records read after the seek; the
// seek itself drops the records read before it.
void AvReader::shown(double pts, uint32_t generation) {
  std::lock_guard<std::recursive_mutex> guard(callback_lock);  // keeps the records in order
  if (quiet) return;
  for (;;) {
    PendingText text;
    bool due = false;
    {
      std::lock_guard<std::mutex> held(text_lock);
      while (!texts.empty() && !due) {
        PendingText& front = texts.front();
        const auto age = static_cast<int32_t>(generation - front.generation);
        if (age < 0 || (age == 0 && front.time > pts + kTextTimeSlack)) break;  // not yet
        if (age == 0) {
          text = std::move(front);
          due = true;
        }
        texts.pop_front();
      }
    }
    if (!due) return;
    deliver_text(text.data.data(), static_cast<int32_t>(text.data.size()));
  }
}

bool AvReader::add_samples(const uint8_t* data, int32_t size, uint32_t generation, std::stop_token stop) {
  while (size > 0) {
    if (audio_held == nullptr) {
      audio_held = take_audio_buffer(stop);
      if (audio_held == nullptr) return false;
      audio_held->used = 0;
    }
    // A seek, a change of stream or fast play while waiting: the rest is stale.
    if (generation != audio_generation) return false;
    const int32_t n = std::min(size, audio_held->capacity - audio_held->used);
    std::memcpy(audio_held->data + audio_held->used, data, static_cast<size_t>(n));
    audio_held->used += n;
    data += n;
    size -= n;
    if (audio_held->used == audio_held->capacity) {
      framebuffer_put(audio_ready, audio_held);
      audio_held = nullptr;
    }
  }
  return true;
}

// The source ended: the samples the audio decoder still holds and the
// half-filled buffer go to the audio output, and an end mark to the video
// thread, which then drains its decoder.
void AvReader::end_of_source(std::stop_token stop) {
  ended = true;
  at_end = 1;
  const uint32_t generation = seek_generation;
  apply_audio_changes();
  if (audio_stream.load() >= 0) {
    if (decoding_audio()) {
      SampleCopier copier(*this, audio_generation, stop);
      audio.drain(copier);
    } else {
      audio.flush();
    }
  }
  if (audio_held != nullptr && audio_held->used > 0 && generation == seek_generation) {
    framebuffer_put(audio_ready, audio_held);
    audio_held = nullptr;
  }
  if (video_stream < 0) return;
  FrameBuffer* mark = take_packet_buffer(stop);
  if (mark == nullptr) return;
  if (generation != seek_generation) {
    framebuffer_put(packet_free, mark);
    return;
  }
  queue_end_mark(mark);
}

void AvReader::queue_end_mark(FrameBuffer* mark) {
  mark->used = 0;
  mark->pts = 0.0;
  mark->generation = seek_generation;
  mark->control = kFrameEnd | (flush_next ? kFrameFlushFirst : 0);
  flush_next = false;
  framebuffer_put(packet_ready, mark);
  video_wake.signal();
}

// ---- Video thread ----------------------------------------------------------------

// While paused, each compressed frame waits for a single step before it is
// taken (so a seek while paused drops what was queued, and the next step
// shows the new position).
void AvReader::run_video(std::stop_token stop) {
  video_stop = stop;
  while (!stop.stop_requested()) {
    if (paused.load() != 0) {
      EventMessage event;
      waiting_for_step = true;
      const bool step = step_box->wait(&event, kStepWaitMs, stop) == 0 && event.code == kStepEvent;
      waiting_for_step = false;
      if (!step) continue;
    }
    FrameBuffer* buffer = framebuffer_take_waiting(packet_ready, video_wake, kQueueWaitMs, stop);
    if (buffer == nullptr) continue;
    process(buffer);
    buffer->control = 0;
    framebuffer_put(packet_free, buffer);
    // The reader refills in bursts: woken when half the pool is free.
    if (q_getnum(packet_free) >= kRefillBuffers) reader_wake.signal();
  }
}

void AvReader::process(FrameBuffer* p) {
  picture_generation = p->generation;
  // A time of 0 means none, except on the first frame after a seek (a seek
  // to the start).
  if (p->control & kFrameFlushFirst) {
    video.flush();
    video_clock = p->pts;
  } else if (p->pts != 0.0) {
    video_clock = p->pts;
  }
  if (p->control & kFrameEnd) {
    marked = false;
    video.drain(*this);
    return;
  }
  const double t = video_clock;
  double delay = frame_period;
  delay += video.last_repeat() * delay * 0.5;
  video_clock += delay;

  const int nal = p->used > 4 ? p->data[4] & 0x1F : 0;
  if (fast_mode.load() != 0 && !avReader_fastKeeps(nal, key_frames_only.load(), skip_count.load(), &key_frame_count)) {
    return;
  }
  if (encrypted != 0 && is_key_nal(nal)) avReader_decipherKeyFrame(p->data, p->used, frame_key.data());
  marked = nal == kNalAccessUnitDelimiter;
  video.decode(p->data, p->used, t, *this);
}

// A decoded picture: into a free picture buffer, on to the display.
void AvReader::picture(const AVFrame* frame, double pts) {
  picture_pending = true;
  framebuffer_put_picture(
      frame, picture_free, picture_ready, video_wake, kQueueWaitMs, video_stop,
      [&](FrameBuffer& buffer) {
        buffer.pts = pts;
        buffer.marked = marked ? 1 : 0;
        buffer.generation = picture_generation;
      },
      picture_notify, picture_notify_context);
  picture_pending = false;
}

// ---- Queries ---------------------------------------------------------------------

void avReader_wakeVideo(void* reader) {
  if (reader != nullptr) static_cast<AvReader*>(reader)->video_wake.signal();
}

void avReader_pictureShown(void* reader, double pts, uint32_t generation) {
  auto* r = static_cast<AvReader*>(reader);
  if (r != nullptr && r->text_stream >= 0) r->shown(pts, generation);  // an RTSP view has no text
}

AudioFormat avReader_audioFormat(const AvReader* r) { return r != nullptr ? r->audio_format : AudioFormat{}; }

bool avReader_hasVideo(const AvReader* r) { return r != nullptr && r->video_stream >= 0; }

ReaderState avReader_state(const AvReader* r) {
  ReaderState s;
  if (r == nullptr) return s;
  s.paused = r->paused.load();
  s.audio_off = r->audio_off.load();
  s.audio_connected = r->audio_connected.load();
  s.fast_mode = r->fast_mode.load();
  s.key_frames_only = r->key_frames_only.load();
  s.skip_count = r->skip_count.load();
  s.at_end = r->at_end.load();
  s.audio_stream = r->audio_stream.load();
  s.waiting_for_step = r->waiting_for_step.load();
  s.picture_pending = r->picture_pending.load();
  s.queued_packets = q_getnum(r->packet_ready);
  return s;
}

}  // namespace sol
