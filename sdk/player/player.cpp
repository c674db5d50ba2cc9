/*
 * Builds, controls and takes down the two kinds of player engine: one that plays a file or URL
 * through an avReader, and a live one that joins a stream reader, a video decoder and a display.
 * The stages pass buffers through pairs of queues and wake each other by callbacks, so each open
 * function creates queues, stages and callbacks first and starts the threads last. Control calls
 * then become messages: the reader and some display requests are waited for, while other display
 * commands are only posted. Calls that change the play state hold the engine's control mutex,
 * which keeps multi-step changes from mixing. The destructor stops every stage before it frees the
 * first one, and closes the queues at the end.
 */
#include "sdk/player/player.h"

#include <algorithm>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavformat/avformat.h>
}

#include "platform/DebugLog.h"
#include "sdk/player/freader.h"
#include "sdk/media/FrameBuffer.h"
#include "sdk/media/vo.h"
#include "sdk/util/LittleEndian.h"
#include "sdk/util/Thread.h"

namespace sol {
namespace {

constexpr int32_t kFixedAudioRate = 8000;
// Argument of each kDisplayResync command, sent after a seek and on leaving fast play.
constexpr int32_t kResyncLooks = 100;
constexpr int32_t kDisplayZoneRect = 3;  // a display command without a handler

// Gives display_pictureReady the void* signature of the notify hooks. The context registered with
// it must be the engine's Display, as both open functions do.
void display_picture_ready(void* display) { display_pictureReady(static_cast<Display*>(display)); }

// The reader's answer, or -1 (*answered tells whether the reader answered
// in time).
int reader_command(PlayerEngine* e, int32_t command, intptr_t argument, int32_t wait_ms,
                   ComponentPayload* payload = nullptr, bool* answered = nullptr) {
  // Cleared before the reader is looked for, so that an engine without a reader reports "not
  // answered" as well as -1.
  if (answered != nullptr) *answered = false;
  if (!e->reader) return -1;
  ComponentMessage m;
  m.command = command;
  m.argument = argument;
  m.wait_ticks = wait_ms;
  if (payload != nullptr) m.payload = *payload;
  const int result = avReader_call(e->reader.get(), kCallWait, m);
  // The payload goes both ways: what the reader wrote into the message is copied back, which is
  // how player_getInfo receives its numbers.
  if (payload != nullptr) *payload = m.payload;
  if (answered != nullptr) *answered = m.command == kComponentAck;
  return result;
}

// Posts a command; the display carries it out at its next turn.
void display_send(PlayerEngine* e, int32_t command, intptr_t argument) {
  // Without a display, as in a source with sound only, the command is dropped silently, so callers
  // need no check of their own.
  if (e->display) display_post(e->display.get(), command, argument);
}

// A command whose answer is the operation's result.
int display_ask(PlayerEngine* e, int32_t command, intptr_t argument, const ComponentPayload* payload = nullptr) {
  if (!e->display) return -1;
  ComponentMessage m;
  m.command = command;
  m.argument = argument;
  m.wait_ticks = kDisplayAnswerWaitMs;
  if (payload != nullptr) m.payload = *payload;
  return display_post(e->display.get(), m, kCallWait);
}

// Stands in for the probe when the caller asks for fixed streams: one H.264 video stream and one
// mono mu-law audio stream at 8000 Hz. The source is not looked at here, so nothing checks that it
// matches.
void describe_fixed_streams(StreamInfo* s) {
  *s = StreamInfo{};
  s->video_count = 1;
  s->video[0].kind = kStreamVideo;
  s->video[0].index = 0;
  s->video[0].codec_id = AV_CODEC_ID_H264;
  s->audio_count = 1;
  s->audio[0].kind = kStreamAudio;
  s->audio[0].index = 0;
  s->audio[0].codec_id = AV_CODEC_ID_PCM_MULAW;
  s->audio[0].sample_rate = kFixedAudioRate;
  s->audio[0].channels = 1;
}

// Shared by the BMP and JPEG calls. A live engine has its own video decoder, which is asked
// directly; a playback engine sends the path to the reader in the message payload. The result is
// -1 when there is neither, or when the path does not fit.
int snapshot(PlayerEngine* e, int32_t command, const char* path) {
  if (e == nullptr || path == nullptr || std::strlen(path) > kSourcePathMax) return -1;
  if (e->video_decoder) {
    return vdec_snapshot(e->video_decoder.get(), path,
                         command == kReaderSnapBmp ? SnapshotFormat::kBmp : SnapshotFormat::kJpeg);
  }
  ComponentPayload payload;
  if (!e->reader || !payload.set_text(path)) return -1;
  return reader_command(e, command, 0, kReaderSnapWaitMs, &payload);
}

}  // namespace

// ---- Building and freeing ------------------------------------------------------

std::unique_ptr<PlayerEngine> player_open(const PlayerOpenParams& p) {
  // Only the demuxer source is accepted here; live streams go through player_openLive. The path
  // must be non-empty and at most kSourcePathMax bytes long.
  if (p.source_kind != kSourceDemuxer || p.path.empty() || p.path.size() > kSourcePathMax) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  // From here on an early return destroys the partly built engine, so the destructor must cope
  // with members that were never set.
  std::unique_ptr<PlayerEngine> e(new (std::nothrow) PlayerEngine);
  if (!e) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  e->source_kind = kSourceDemuxer;
  // Fixed streams skip the probe, so a source that cannot be opened is not noticed at this point.
  if (p.fixed_streams == 1) {
    describe_fixed_streams(&e->streams);
  } else {
    StreamOpenParams probe;
    probe.kind = kSourceDemuxer;
    probe.path = p.path;
    if (stream_info(probe, &e->streams) != 0) {
      plat::debug_log("player: the source cannot be probed\n");
      return nullptr;
    }
  }
  if (e->streams.video_count == 0 && e->streams.audio_count == 0) {
    plat::debug_log("player: the source has neither video nor audio\n");
    return nullptr;
  }
  e->clock = clock_create(p.media_time);
  if (!e->clock) return nullptr;

  if (e->streams.video_count > 0) {
    e->video_index = 0;
    // The two picture queues start out unlike the audio pair: all picture buffers are put into
    // picture_ready, with size 0, while the audio buffers start in audio_free_queue with their
    // full size. The live engine fills its picture queues the same way.
    e->picture_free = q_open();
    e->picture_ready = q_open();
    if (e->picture_free == nullptr || e->picture_ready == nullptr ||
        !framebuffer_fill(e->picture_ready, kPictureBuffers, kPictureIdBase, 0)) {
      PLAT_INTERNAL_ERROR();
      return nullptr;
    }
    e->display = display_open(p.window, e->picture_free, e->picture_ready, e->clock.get(), p.no_wait == 1);
    if (!e->display) return nullptr;
  }
  if (e->streams.audio_count > 0) {
    e->audio_index = 0;
    e->audio_ready_queue = q_open();
    e->audio_free_queue = q_open();
    if (e->audio_ready_queue == nullptr || e->audio_free_queue == nullptr ||
        !framebuffer_fill(e->audio_free_queue, kAudioBuffers, kAudioIdBase, kAudioBufferSize)) {
      PLAT_INTERNAL_ERROR();
      return nullptr;
    }
  }

  // The reader borrows the queues and the clock as plain pointers; the engine keeps owning them
  // and must outlive the reader's use of them.
  ReaderOpenParams r;
  r.path = p.path;
  r.picture_ready = e->picture_ready;
  r.picture_free = e->picture_free;
  r.audio_ready = e->audio_ready_queue;
  r.audio_free = e->audio_free_queue;
  r.clock = e->clock.get();
  r.encrypted = p.encrypted;
  // The length comes from the destination, so the password array must hold at least as many bytes
  // as frame_key.
  std::memcpy(r.frame_key.data(), p.password.data(), r.frame_key.size());
  r.user_word = p.user_word;
  r.start_position = p.start_position;
  r.network_timeout_ms = p.network_timeout_ms;
  // Reader and display point at each other. The display exists first and is handed to the reader
  // as its notify context; the display's own two callbacks can be set only once the reader exists,
  // and that is done before either is started.
  if (e->display) {
    r.picture_notify = display_picture_ready;
    r.picture_notify_context = e->display.get();
  }
  e->reader = avReader_open(r);
  if (!e->reader) return nullptr;
  if (e->display) {
    display_setReturnNotify(e->display.get(), avReader_wakeVideo, e->reader.get());
    display_setShownNotify(e->display.get(), avReader_pictureShown, e->reader.get());
  }

  // The clock is set to 0 and running before the display starts, and the reader is resumed last,
  // when everything it feeds is in place.
  clock_set(e->clock.get(), kClockWall, 0);
  clock_start(e->clock.get());
  if (e->display) display_start(e->display.get());
  avReader_resume(e->reader.get());
  return e;
}

// Works in three passes: stop all stages, free them, then close the buffer pools. Freeing a stage
// earlier could leave a running one with a dead notify context, and closing a pool earlier would
// take the queues from under their users.
PlayerEngine::~PlayerEngine() {
  // From now on set_audio_connected sends no more commands to the reader, which is about to stop.
  closing = true;
  // A save still running stops before the stream reader and its pool go.
  player_saveStop(this);
  // Producers first, so that no stage waits for one that has stopped.
  avReader_stop(reader.get());
  streamReader_stop(stream_reader.get());
  vdec_stop(video_decoder.get());
  display_stop(display.get());
  arender_release(this);
  avReader_free(reader);
  stream_reader.reset();
  video_decoder.reset();
  display_close(display);
  // The picture and packet pools are closed with the number of buffers they were filled with; the
  // audio pool is closed without a count.
  framebuffer_pool_close(picture_free, picture_ready, kPictureBuffers);
  framebuffer_pool_close(packet_free, packet_ready, kLivePacketBuffers);
  framebuffer_pool_close(audio_free_queue, audio_ready_queue);
}

// The caller's pointer is empty on return, even if the engine is still being taken down in the
// background. An engine without a reader is destroyed right here, on the calling thread.
void player_close(std::unique_ptr<PlayerEngine>& engine) {
  if (!engine) return;
  if (!engine->reader) {
    engine.reset();
    return;
  }
  // At once: nothing more is shown, heard or handed to a play-data
  // callback.
  engine->closing = true;
  avReader_quiet(engine->reader.get());
  display_stop(engine->display.get());
  arender_release(engine.get());
  // The rest on a thread of its own that holds the whole engine: the
  // reader thread may be inside a read of a share whose server is silent,
  // and closing the source waits on that share too. It is waited for the
  // stop grace time, then left to end by itself. (Without a thread the
  // engine goes with the routine, here.)
  std::shared_ptr<PlayerEngine> rest(engine.release());
  // The routine resets its captured pointer itself, which is why it is mutable: the engine's
  // destructor then runs inside the thread and not wherever the finished routine is discarded.
  std::unique_ptr<Thread> closer =
      thread_start([rest = std::move(rest)](std::stop_token) mutable { rest.reset(); }, "player-close");
  thread_stop_or_leave(closer);
}

// Builds the live chain: the stream reader fills packets, the decoder turns them into pictures and
// the display shows them. Each stage wakes the next one, and spent buffers travel back through the
// free queues with a wake-up in the other direction.
std::unique_ptr<PlayerEngine> player_openLive(const LiveOpenParams& p) {
  if (p.source_kind != kSourceNetStream) {
    PLAT_INTERNAL_ERROR();  // a network-stream engine over a demuxer source is not built
    return nullptr;
  }
  std::unique_ptr<PlayerEngine> e(new (std::nothrow) PlayerEngine);
  if (!e) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  e->source_kind = kSourceNetStream;
  e->clock = clock_create(p.media_time);
  if (!e->clock) return nullptr;
  // A recorder's own stream: one H.264 video stream, no sound.
  e->streams = StreamInfo{};
  e->streams.video_count = 1;
  e->streams.video[0].kind = kStreamVideo;
  e->streams.video[0].codec_id = AV_CODEC_ID_H264;
  // The decoder receives this time base below; one unit is 1/25 s, or 40 ms.
  e->streams.video[0].time_base_num = 1;
  e->streams.video[0].time_base_den = 25;
  e->video_index = 0;

  // Packet buffers start in packet_free, ready for the stream reader, whereas the picture buffers
  // again start in picture_ready.
  e->packet_free = q_open();
  e->packet_ready = q_open();
  e->picture_free = q_open();
  e->picture_ready = q_open();
  if (e->packet_free == nullptr || e->packet_ready == nullptr || e->picture_free == nullptr ||
      e->picture_ready == nullptr ||
      !framebuffer_fill(e->packet_free, kLivePacketBuffers, kLivePacketIdBase, kLivePacketBufferSize) ||
      !framebuffer_fill(e->picture_ready, kPictureBuffers, kPictureIdBase, 0)) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  VideoDecoderParams d;
  d.packet_free = e->packet_free;
  d.packet_ready = e->packet_ready;
  d.picture_free = e->picture_free;
  d.picture_ready = e->picture_ready;
  d.clock = e->clock.get();
  d.time_base_num = e->streams.video[0].time_base_num;
  d.time_base_den = e->streams.video[0].time_base_den;
  e->video_decoder = vdec_open(d);
  if (!e->video_decoder) return nullptr;
  // The last argument is fixed to true here, where player_open takes it from the caller's no_wait.
  e->display = display_open(p.window, e->picture_free, e->picture_ready, e->clock.get(), true);
  if (!e->display) return nullptr;

  StreamReaderParams r;
  r.source.kind = p.source_kind;
  r.source.packets = p.packets;
  r.source.channel = p.channel;
  r.source.path = p.path;
  r.packet_free = e->packet_free;
  r.packet_ready = e->packet_ready;
  r.clock = e->clock.get();
  r.live_handle = p.live_handle;
  r.frame_notify = vdec_wake;
  r.frame_notify_context = e->video_decoder.get();
  // Opened after the decoder because it takes the decoder as its notify context. The decoder's
  // link back to the reader therefore has to wait until the reader exists.
  e->stream_reader = streamReader_open(r);
  if (!e->stream_reader) return nullptr;
  // Set before the threads start (they are read without a lock).
  vdec_setNotify(e->video_decoder.get(), display_picture_ready, e->display.get(), streamReader_wake,
                 e->stream_reader.get());
  display_setReturnNotify(e->display.get(), vdec_pictureReturned, e->video_decoder.get());

  // The stages start from the end of the chain: display, decoder, then stream reader, so the first
  // frame finds its consumers already started.
  clock_set(e->clock.get(), kClockWall, 0);
  clock_start(e->clock.get());
  display_start(e->display.get());
  vdec_resume(e->video_decoder.get());
  streamReader_start(e->stream_reader.get());
  return e;
}

// Unlike player_close, this runs the whole destructor on the calling thread and returns only when
// it is done.
void player_closeLive(std::unique_ptr<PlayerEngine>& engine) { engine.reset(); }

// Works for live engines only; a playback engine has no stream reader and gets -1.
int player_setDataCallback(PlayerEngine* e, RealDataCallback callback, intptr_t user) {
  if (e == nullptr || !e->stream_reader) return -1;
  streamReader_setDataCallback(e->stream_reader.get(), callback, user);
  return 0;
}

// The reader's answer comes first when there is one. Otherwise the stream entry is used, with any
// channel count but 1 or 2 turned into 2, so 6 channels become 2. Without an audio stream the
// format is empty.
AudioFormat PlayerEngine::audio_format() {
  if (reader) return avReader_audioFormat(reader.get());
  if (audio_index < 0) return {};
  const StreamEntry& a = streams.audio[audio_index];
  return {a.sample_rate, a.channels == 1 || a.channels == 2 ? a.channels : 2};
}

void PlayerEngine::set_audio_connected(int32_t flag) {
  if (!closing.load()) player_setAudioConnected(this, flag);
}

// ---- Control -------------------------------------------------------------------

int player_pause(PlayerEngine* e) {
  // The reader's answer is not looked at: the engine counts as paused, and the call returns 0,
  // even when the reader did not answer.
  if (e == nullptr) return -1;
  std::lock_guard<std::mutex> guard(e->control);
  display_send(e, kDisplayFreeRun, 1);
  reader_command(e, kReaderPause, 0, kReaderWaitMs);
  arender_pause(e, 1);
  e->paused = 1;
  return 0;
}

// Serves two cases, ending a pause and ending a changed speed, and clears both flags whatever the
// reader answers. The result is that of the reader's resume command, or 0 when there was nothing
// to do.
int player_resume(PlayerEngine* e) {
  if (e == nullptr) return -1;
  std::lock_guard<std::mutex> guard(e->control);
  // A pause taken in fast play is resumed with the reader still fast; a
  // resume after that brings the reader back to every frame.
  const bool reader_fast = e->reader && avReader_state(e->reader.get()).fast_mode != 0;
  if (e->paused.load() == 0 && e->speed_changed.load() == 0 && !reader_fast) return 0;
  // Only a resume without a pause leaves fast play. Example: speed 5, pause, resume keeps the
  // reader fast; a second resume gets here because reader_fast is still set. It then finds
  // speed_level still 5 and asks for a resync, which is why this function does not clear
  // speed_level.
  if (e->paused.load() == 0) {
    reader_command(e, kReaderFastMode, 0, kReaderWaitMs);
    if (e->speed_level.load() > 0) display_send(e, kDisplayResync, kResyncLooks);
  }
  display_send(e, kDisplayFreeRun, 0);
  const int result = reader_command(e, kReaderResume, 0, kReaderWaitMs);
  arender_pause(e, 0);
  e->paused = 0;
  e->speed_changed = 0;
  return result;
}

// A positive level is fast, a negative one slow and 0 normal. Once the level is in range the
// result is 0; answers from the reader are not checked.
int player_setSpeed(PlayerEngine* e, int32_t level) {
  if (e == nullptr || level < kSpeedMin || level > kSpeedMax) return -1;
  std::lock_guard<std::mutex> guard(e->control);
  if (level == 0) {
    reader_command(e, kReaderFastMode, 0, kReaderSpeedWaitMs);
    // Resync is asked for only after fast play. The old level must be read here, before it is set
    // to 0 below.
    if (e->speed_level.load() > 0) display_send(e, kDisplayResync, kResyncLooks);
    display_send(e, kDisplayFreeRun, 0);
    reader_command(e, kReaderResume, 0, kReaderSpeedWaitMs);
    e->speed_changed = 0;
    e->speed_level = 0;
    return 0;
  }
  if (level > 0) {
    // Key frames only, at once (3 and up) or 64 / 128 ms apart (2, 1).
    const int32_t interval = level == 1 ? 128 : level == 2 ? 64 : 0;
    display_send(e, kDisplayFrameInterval, interval);
    display_send(e, kDisplayFreeRun, 1);
    reader_command(e, kReaderFastMode, 1, kReaderSpeedWaitMs);
    // Levels 3 and 4 use fast mode with this flag off. From 5 up the flag is on and a skip count
    // of level - 3 is sent too, so level 5 gives 2.
    reader_command(e, kReaderKeyFramesOnly, level >= 5 ? 1 : 0, kReaderSpeedWaitMs);
    if (level >= 5) reader_command(e, kReaderSkipCount, level - 3, kReaderSpeedWaitMs);
  } else {
    // Every frame, 80 to 640 ms apart.
    reader_command(e, kReaderFastMode, 0, kReaderSpeedWaitMs);
    // The interval doubles with each step down: -1 gives 80 << 0 = 80, -2 gives 160 and -4 gives
    // 640.
    display_send(e, kDisplayFrameInterval, 80 << (-level - 1));
    display_send(e, kDisplayFreeRun, 1);
  }
  e->speed_changed = 1;
  e->speed_level = level;
  return 0;
}

// The reader gets the value as it came, but the audio output pauses only for exactly 1; any other
// value lets it run.
int player_setSound(PlayerEngine* e, int32_t off) {
  if (e == nullptr) return -1;
  std::lock_guard<std::mutex> guard(e->control);
  reader_command(e, kReaderSound, off, kReaderWaitMs);
  arender_pause(e, off == 1 ? 1 : 0);
  return 0;
}

int player_seek(PlayerEngine* e, int32_t position_ms) {
  if (e == nullptr) return -1;
  std::lock_guard<std::mutex> guard(e->control);
  bool answered = false;
  // With no reader, answered stays false, so a resync is still posted to the display although the
  // result is -1.
  const int result = reader_command(e, kReaderSeek, position_ms, kReaderWaitMs, nullptr, &answered);
  // Unless the reader refused: an answer that came late may still be a seek.
  if (result == 0 || !answered) display_send(e, kDisplayResync, kResyncLooks);
  return result;
}

int player_getInfo(PlayerEngine* e, PlaybackInfo* info) {
  if (e == nullptr || info == nullptr) return -1;
  // The display's time is in seconds, so 12.5 becomes 12500. It is stored before the reader is
  // asked and is therefore filled in even when the call then fails.
  info->played_ms = e->display ? static_cast<int32_t>(display_currentTime(e->display.get()) * 1000.0) : 0;
  ComponentPayload payload;
  // An empty ReaderInfo is put in first, so the message carries a payload of the right type for
  // the reader to fill; get then has to succeed before any field is used.
  payload.put(ReaderInfo{});
  ReaderInfo r;
  if (reader_command(e, kReaderInfo, 0, kReaderWaitMs, &payload) != 0 || !payload.get(&r)) return -1;
  info->audio_count = r.audio_count;
  info->video_count = r.video_count;
  info->total_ms = r.total_ms;
  info->at_end = r.at_end;
  return 0;
}

int player_selectStream(PlayerEngine* e, int32_t index) {
  if (e == nullptr) return -1;
  std::lock_guard<std::mutex> guard(e->control);
  // Any failure of the reader is reported as -1, whatever value it returned.
  return reader_command(e, kReaderSelectAudio, index, kReaderWaitMs) == 0 ? 0 : -1;
}

int player_setScaleMode(PlayerEngine* e, int32_t mode) {
  if (e == nullptr) return -1;
  return display_ask(e, kDisplayScaleMode, mode);
}

int player_snapBmp(PlayerEngine* e, const char* path) { return snapshot(e, kReaderSnapBmp, path); }

int player_snapJpeg(PlayerEngine* e, const char* path) { return snapshot(e, kReaderSnapJpeg, path); }

// The function pointer travels as the message's integer argument and the user value in the
// payload. player_setPlayCallbackUser uses a second command that carries no user value.
int player_setPlayCallback(PlayerEngine* e, PlayDataCallback callback, intptr_t user) {
  if (e == nullptr) return -1;
  ComponentPayload payload;
  payload.put(user);
  return reader_command(e, kReaderPlayCallback, reinterpret_cast<intptr_t>(callback), kReaderWaitMs, &payload);
}

int player_setPlayCallbackUser(PlayerEngine* e, PlayDataCallback callback) {
  if (e == nullptr) return -1;
  return reader_command(e, kReaderPlayCallback2, reinterpret_cast<intptr_t>(callback), kReaderWaitMs);
}

// Does not take the control mutex, unlike the commands that change the play state.
int player_setAudioConnected(PlayerEngine* e, int32_t flag) {
  if (e == nullptr) return -1;
  return reader_command(e, kReaderAudioConnected, flag, kReaderWaitMs);
}

// The zone decoder takes bytes, so the eight values are packed as little-endian words: rect8[1]
// lands in bytes 4 to 7. The result is 0 even when there is no engine, display or rectangle and
// nothing is drawn.
int player_drawRect(PlayerEngine* e, const int32_t* rect8, int32_t enable) {
  if (e == nullptr || !e->display || rect8 == nullptr) return 0;
  uint8_t bytes[32];
  for (int i = 0; i < 8; ++i) put_u32(bytes + 4 * i, static_cast<uint32_t>(rect8[i]));
  display_setOverlay(e->display.get(), decode_mask_zones(bytes), enable == 1);
  return 0;
}

// Both values go in the payload as an array of two, and the display's own answer is the result.
int player_drawMotionZone(PlayerEngine* e, int32_t value1, int32_t value2) {
  if (e == nullptr) return -1;
  ComponentPayload payload;
  const int32_t values[2] = {value1, value2};
  payload.put(values);
  return display_ask(e, kDisplayZoneValues, 0, &payload);
}

int player_fillMotionZone(PlayerEngine* e, int32_t value) {
  if (e == nullptr) return -1;
  return display_ask(e, kDisplayZoneFill, value);
}

int player_fillZoneRect(PlayerEngine* e, const int32_t* values5) {
  if (e == nullptr || values5 == nullptr) return -1;
  ComponentPayload payload;
  // Copies 20 bytes, so the caller must pass at least five values.
  payload.set(values5, 5 * sizeof(int32_t));
  return display_ask(e, kDisplayZoneRect, 0, &payload);  // the display answers -1
}

namespace {

// Ignores the pictures themselves and only counts how many the decoder hands over.
struct CountingSink final : PictureSink {
  void picture(const AVFrame*, double) override { ++count; }
  int32_t count = 0;
};

}  // namespace

// Decodes the start of a file without an engine, window or clock. Returns the number of pictures,
// at most kTestPictures, or -1 when the file cannot be opened or has no video stream that can be
// decoded.
int player_test(const char* path) {
  plat::debug_log("player_test-------->\n");
  if (path == nullptr) return -1;
  AVFormatContext* input = nullptr;
  // Holds the file access the input reads through, so it must live until the input is closed at
  // the end of the function.
  std::unique_ptr<plat::LayerAvio> io;
  if (freader_open_input(&input, path, nullptr, &io) != 0) return -1;
  int result = -1;
  AVPacket* packet = av_packet_alloc();
  VideoDecodeCore decoder;
  CountingSink pictures;
  // A failed packet allocation, a failed probe and a missing video stream all become a negative
  // index, so one check below covers them.
  const int stream = packet != nullptr && avformat_find_stream_info(input, nullptr) >= 0
                         ? av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                         : -1;
  if (stream < 0 || !decoder.open(input->streams[stream]->codecpar)) {
    plat::debug_log("Unsupported codec!\n");
  } else {
    while (pictures.count < kTestPictures && av_read_frame(input, packet) >= 0) {
      // Only the count matters, so each packet gets the time 0.0.
      if (packet->stream_index == stream) decoder.decode(packet->data, packet->size, 0.0, pictures);
      av_packet_unref(packet);
    }
    // A decoder can hold pictures back for reordering; at the end of a short file, draining brings
    // out the rest.
    if (pictures.count < kTestPictures) decoder.drain(pictures);
    // One packet or the drain may yield several pictures and overshoot the limit, so the count is
    // capped.
    result = std::min(pictures.count, kTestPictures);
    plat::debug_log("totalFrameNum : [%d]\n", result);
  }
  av_packet_free(&packet);
  avformat_close_input(&input);
  return result;
}

// ---- The engine's save -------------------------------------------------------------

namespace {

// False when the save's file is not whole.
bool release_save(RawSave& save) {
  // The writer goes first because it works on the two queues that are closed next.
  const bool whole = saveWriter_free(save.writer);
  framebuffer_pool_close(save.free, save.ready, kSaveBuffers);
  save.free = save.ready = nullptr;
  return whole;
}

}  // namespace

// Saves the live stream to a file; it needs a stream reader, so a playback engine gets -1. One
// save can run at a time.
int player_saveStart(PlayerEngine* e, const char* path) {
  // The bounded length check never looks further than kSavePathMax bytes, and a path must be
  // shorter than that.
  if (e == nullptr || !e->stream_reader || path == nullptr || strnlen(path, kSavePathMax) >= kSavePathMax) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  std::lock_guard<std::mutex> guard(e->control);
  if (e->raw_save) {
    PLAT_INTERNAL_ERROR();  // a save runs already
    return -1;
  }
  std::unique_ptr<RawSave> save(new (std::nothrow) RawSave);
  if (!save) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  save->writer = saveWriter_open(path);
  if (!save->writer) return -1;
  save->ready = q_open();
  save->free = q_open();
  if (save->ready == nullptr || save->free == nullptr ||
      !framebuffer_fill(save->free, kSaveBuffers, kSaveIdBase, kSaveBufferSize) ||
      !saveWriter_start(save->writer.get(), save->free, save->ready)) {
    PLAT_INTERNAL_ERROR();
    release_save(*save);
    return -1;
  }
  // The stream reader gets the sink only after the pool is filled and the writer has started, so
  // the first frame copied has somewhere to go. The sink keeps plain pointers; moving the
  // unique_ptr below does not move the objects they refer to.
  const SaveSink sink{save->free, save->ready, saveWriter_wake, save->writer.get()};
  streamReader_setSave(e->stream_reader.get(), &sink);
  e->raw_save = std::move(save);
  return 0;
}

// Detaches the stream reader before freeing the writer and its pool. Returns 0 when no save was
// running, and -1 when the finished file is not whole. The destructor calls this too, so the
// control mutex must not be held when an engine is destroyed.
int player_saveStop(PlayerEngine* e) {
  if (e == nullptr) return -1;
  std::lock_guard<std::mutex> guard(e->control);
  // Once this returns, the stream reader copies no frame into the pool.
  if (e->stream_reader) streamReader_setSave(e->stream_reader.get(), nullptr);
  bool whole = true;
  if (e->raw_save) {
    whole = release_save(*e->raw_save);
    e->raw_save.reset();
  }
  return whole ? 0 : -1;
}

}  // namespace sol
