/*
 * Opens record files in demuxer engines, steers them through control codes and starts searches
 * over a login's folders. An open builds parameters, creates the engine and puts it in a shared
 * record whose registry handle the caller keeps. Operations on an open playback go through a
 * PlaybackUse, which counts itself in the record, so a stop first removes the handle, then refuses
 * new uses, waits for running ones and only then closes the engine. The searches share no state
 * with playbacks: they turn a login into a reachable root folder and hand it to the record layer.
 */
#include "sdk/device/DvrPlayback.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "platform/DebugLog.h"
#include "platform/FileLayer.h"
#include "platform/HandleRegistry.h"
#include "sdk/device/DvrRecord.h"
#include "sdk/device/DvrShare.h"
#include "sdk/frame/HandleKinds.h"
#include "sdk/frame/SdkState.h"
#include "sdk/player/playerAudio.h"
#include "platform/LocalTime.h"
#include "sdk/record/RecordSearch.h"
#include "sdk/record/aviinfo.h"

namespace sol {
namespace {

// State of one playback, shared by the registry and every use that runs. The lock guards the
// engine pointer, the use count and the closing flag; it is not held while the engine works, so
// several uses can run at once.
struct PlaybackRecord {
  std::mutex lock;
  // Signalled when the use count falls to zero, which is what end_playback waits for.
  std::condition_variable idle;
  std::unique_ptr<PlayerEngine> engine;
  int32_t users = 0;
  // Set once and never cleared: from then on no new use is granted, even to a caller that looked
  // the record up before its handle was removed.
  bool closing = false;
};

// Every open playback. Made once and never destroyed, like the other
// registries, so that no record outlives it at the end of the process.
plat::HandleRegistry<PlaybackRecord>& playbacks() {
  static auto* registry = new plat::HandleRegistry<PlaybackRecord>(kHandlePlayback);
  return *registry;
}

// Not owned. It is read when open parameters are built, so a change leaves engines that are
// already open on the clock they got.
std::atomic<MediaTime*> g_media_time{nullptr};

// The use of a playback's engine: while it is held the engine is not
// freed; null for an invalid handle and once the playback is stopping.
class PlaybackUse {
 public:
  // The lookup's shared pointer keeps the record alive after its handle is removed. That alone
  // does not keep the engine, so the closing flag is tested and the count raised under one lock;
  // otherwise a stop could slip in between and free the engine.
  explicit PlaybackUse(int32_t handle) : record_(playbacks().lookup(handle)) {
    if (!record_) return;
    std::lock_guard<std::mutex> guard(record_->lock);
    if (record_->closing || !record_->engine) return;
    ++record_->users;
    engine_ = record_->engine.get();
  }
  ~PlaybackUse() {
    // A null engine means the constructor took no count, so none may be given back.
    if (engine_ == nullptr) return;
    std::lock_guard<std::mutex> guard(record_->lock);
    if (--record_->users == 0) record_->idle.notify_all();
  }
  PlaybackUse(const PlaybackUse&) = delete;
  PlaybackUse& operator=(const PlaybackUse&) = delete;
  PlayerEngine* get() const { return engine_; }
  explicit operator bool() const { return engine_ != nullptr; }

 private:
  std::shared_ptr<PlaybackRecord> record_;
  PlayerEngine* engine_ = nullptr;
};

// Ends a playback whose handle was just removed (by the one caller that
// removed it): waits for the uses that run, then closes the engine.
void end_playback(PlaybackRecord& record) {
  std::unique_ptr<PlayerEngine> engine;
  {
    std::unique_lock<std::mutex> held(record.lock);
    // The flag must be set before the wait: the count can then only fall, and a stream of new uses
    // cannot hold up the stop. The calling thread must not hold a use of this playback itself, or
    // the wait would never end.
    record.closing = true;
    record.idle.wait(held, [&] { return record.users == 0; });
    engine = std::move(record.engine);
  }
  // Closed outside the lock, so a call that comes in while the engine shuts down can still take
  // the lock, see the closing flag and fail at once.
  player_close(engine);
}

// Turns the engine's answer, 0 for success, into the interface's 1 for success and 0 for failure.
int32_t as_result(int answer) { return answer == 0 ? 1 : 0; }

// Blocks of four handles that NET_DVR_PlayBackMultipleFile gave out and
// nobody stopped yet; a block is only touched once it is found here.
struct MultiBlocks {
  std::mutex lock;
  std::set<intptr_t> live;
};
MultiBlocks& multi_blocks() {
  static auto* blocks = new MultiBlocks;
  return *blocks;
}

// The folder a login's searches walk: the record folder's root, else the
// recorder's share; empty for an invalid handle or a folder that cannot be
// reached (no last error).
std::string reachable_root(int32_t login, int32_t* login_kind) {
  // The login kind is written only when a root is returned, so callers must check for an empty
  // root before using it.
  auto r = dvr_lookup(login);
  if (!r) return {};
  std::string root = dvr_files_root(*r);
  if (!plat::is_folder_path(root)) {
    plat::debug_log("record search: %s cannot be reached\n", root.c_str());
    return {};
  }
  if (login_kind != nullptr) *login_kind = r->mode;
  return root;
}

// Reads six consecutive values in the order year, month, day, hour, minute, second.
plat::DateTimeFields fields_of(const int32_t* t) { return plat::DateTimeFields{t[0], t[1], t[2], t[3], t[4], t[5]}; }

}  // namespace

PlayerOpenParams playback_open_params(const char* path, SolWindowHandle window, const PlayBackOption* option) {
  PlayerOpenParams p;
  p.window = window;
  p.recorder = 0;
  p.source_kind = kSourceDemuxer;
  // One character more than the limit is kept on purpose: a path that is too long then stays too
  // long, and playback_open refuses it instead of opening a shortened name. A null path becomes
  // empty and is refused there as well.
  p.path = path != nullptr ? std::string(path, strnlen(path, kSourcePathMax + 1)) : std::string();
  p.no_wait = 0;
  p.fixed_streams = 0;
  p.media_time = g_media_time.load();
  if (option != nullptr) {
    p.encrypted = option->encrypted;
    // Only the exact value 1 enciphers the password here; with any other value its bytes are
    // passed on as given.
    if (option->encipherFirst == 1) {
      const DesKey key = encipher_record_password(option->password);
      std::copy(key.begin(), key.end(), p.password.begin());
    } else {
      std::copy(std::begin(option->password), std::end(option->password), p.password.begin());
    }
    p.start_position = option->startPosition;
  }
  return p;
}

int32_t playback_open(const PlayerOpenParams& params) {
  if (params.path.empty() || params.path.size() > kSourcePathMax) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  // The engine is opened before a record or handle exists, so a file that cannot be opened never
  // shows up in the registry. From here each failure has to close the engine itself.
  std::unique_ptr<PlayerEngine> engine = player_open(params);
  if (!engine) {
    plat::debug_log("playback: %s could not be opened\n", params.path.c_str());
    return -1;
  }
  std::shared_ptr<PlaybackRecord> record;
  try {
    record = std::make_shared<PlaybackRecord>();
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    player_close(engine);
    return -1;
  }
  record->engine = std::move(engine);
  // The record owns the engine by now, so the failure path closes it through the record. The
  // registry reports failure as 0, which callers of this function see as -1.
  const int32_t handle = playbacks().add(record);
  if (handle == 0) {
    PLAT_INTERNAL_ERROR();
    player_close(record->engine);
    return -1;
  }
  return handle;
}

int32_t playback_close(int32_t handle) {
  // Removing the handle decides who stops the playback: of two callers with the same handle one
  // gets the record, the other gets 0 and leaves the engine alone.
  auto record = playbacks().remove(handle);
  if (!record) return 0;
  end_playback(*record);
  return 1;
}

void playback_close_all() {
  // Walks a snapshot because each close changes the registry. A playback that someone else stopped
  // meanwhile just gives 0.
  for (auto& [handle, record] : playbacks().snapshot()) playback_close(handle);
}

size_t playback_count() { return playbacks().size(); }

void playback_set_media_time(MediaTime* time) { g_media_time.store(time); }

bool playback_state(int32_t handle, int32_t* speed_level, bool* paused) {
  PlaybackUse use(handle);
  if (!use) return false;
  *speed_level = use.get()->speed_level.load();
  *paused = use.get()->paused.load() != 0;
  return true;
}

bool playback_shown(int32_t handle, DisplayShownRecord* record) {
  PlaybackUse use(handle);
  if (!use || !use.get()->display) return false;
  *record = display_shownRecord(use.get()->display.get());
  return true;
}

bool playback_settled(int32_t handle) {
  PlaybackUse use(handle);
  // A playing engine is never settled, since its next picture may appear at any moment; an engine
  // without a reader gives false too.
  if (!use || !use.get()->reader || use.get()->paused.load() == 0) return false;
  // Every picture buffer is free: none waits on the ready queue, and the
  // display has shown (and taken the time of) the last one it took.
  return avReader_state(use.get()->reader.get()).waiting_for_step &&
         (use.get()->picture_free == nullptr || q_getnum(use.get()->picture_free) == kPictureBuffers);
}

PlaybackReport playback_report(int32_t code, bool info_ok, const PlaybackInfo& info) {
  switch (code) {
    case PLAYBACK_GET_PERCENT: {
      int32_t percent = 0;
      if (info_ok && info.at_end != 0) {
        percent = 100;
      } else if (info_ok && info.total_ms > 0) {
        // Multiplied in 64 bits, because 100 times the played time passes the 32-bit range after
        // about six hours. For example, 30000 ms of 120000 ms gives 25. A total of zero skips the
        // division and leaves 0 percent.
        percent = static_cast<int32_t>(int64_t{info.played_ms} * 100 / info.total_ms);
      }
      return {0, percent};
    }
    case PLAYBACK_GET_PLAYED_MS:
      // The played time is the display's: known also when the reader was
      // too busy to answer in time (its end is not known then).
      if (!info_ok) return {info.played_ms > 0 ? 1 : 0, info.played_ms};
      // Result 2 tells the caller that the end was reached, 1 that the playback is still under
      // way.
      return {info.at_end != 0 ? 2 : 1, info.played_ms};
    case PLAYBACK_GET_TOTAL_MS:
      return {1, info_ok ? info.total_ms : 0};
    default:
      return {0, 0};
  }
}

}  // namespace sol

using namespace sol;

extern "C" {

// ---- Playback ----------------------------------------------------------------------

int32_t NET_DVR_PlayBackByName(int32_t, const char* path, uintptr_t window, const PlayBackOption* option) {
  return playback_open(playback_open_params(path, window, option));
}

int32_t NET_DVR_StopPlayBack(int32_t handle) { return playback_close(handle); }

intptr_t NET_DVR_PlayBackMultipleFile(const MultiPlayRequest* request) {
  if (request == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  // The block starts zeroed, and 0 marks a slot that was not asked for; the clean-up here and the
  // later stop both skip such slots.
  int32_t* block = new (std::nothrow) int32_t[NET_DVR_MULTI_PLAY]();
  if (block == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  for (int i = 0; i < NET_DVR_MULTI_PLAY; ++i) {
    if (request->open[i] != 1) continue;
    block[i] = NET_DVR_PlayBackByName(0, request->paths[i], request->windows[i], &request->options[i]);
    // All or nothing: one file that fails closes the playbacks opened before it. With slots 0 and
    // 1 open and slot 2 failing, both are closed and the block is freed before its address was
    // ever given out.
    if (block[i] == -1) {
      for (int j = 0; j < i; ++j) {
        if (block[j] != 0) playback_close(block[j]);
      }
      delete[] block;
      return -1;
    }
  }
  const auto value = reinterpret_cast<intptr_t>(block);
  std::lock_guard<std::mutex> guard(multi_blocks().lock);
  multi_blocks().live.insert(value);
  return value;
}

void NET_DVR_StopPlayBackMultipleFile(intptr_t value) {
  {
    std::lock_guard<std::mutex> guard(multi_blocks().lock);
    // Erasing the value claims the block, so a second stop with the same value never reads freed
    // memory. The closes below run after this lock is released, because each may wait for running
    // uses.
    if (multi_blocks().live.erase(value) == 0) {
      PLAT_INTERNAL_ERROR();  // not a block of ours, or stopped already
      return;
    }
  }
  int32_t* block = reinterpret_cast<int32_t*>(value);
  for (int i = 0; i < NET_DVR_MULTI_PLAY; ++i) {
    if (block[i] != 0 && block[i] != -1) playback_close(block[i]);
  }
  delete[] block;
}

int32_t NET_DVR_PlayBackControl(int32_t handle, int32_t code, int32_t input, int32_t* output) {
  // Held until the function returns, so the engine stays valid through both the position query and
  // the seek that follows it.
  PlaybackUse use(handle);
  if (!use) return 0;
  PlayerEngine* e = use.get();
  switch (code) {
    case PLAYBACK_PLAY:
    case PLAYBACK_PLAY_AGAIN:
    case PLAYBACK_NORMAL:
      return as_result(player_resume(e));
    case PLAYBACK_PAUSE:
    case PLAYBACK_STEP:
      return as_result(player_pause(e));
    case PLAYBACK_FASTER:
    case PLAYBACK_SLOWER:
      return as_result(player_setSpeed(e, input));
    case PLAYBACK_SOUND_ON:
      // The engine's flag runs the other way round: 0 turns the sound on, 1 turns it off.
      return as_result(player_setSound(e, 0));
    case PLAYBACK_SOUND_OFF:
      return as_result(player_setSound(e, 1));
    case PLAYBACK_SEEK_PERCENT: {
      PlaybackInfo info;
      if (player_getInfo(e, &info) != 0) return 0;
      // Percent to milliseconds, in 64 bits for the product: 25 with a total of 120000 ms seeks to
      // 30000 ms.
      return as_result(player_seek(e, static_cast<int32_t>(int64_t{input} * info.total_ms / 100)));
    }
    case PLAYBACK_GET_PERCENT:
    case PLAYBACK_GET_PLAYED_MS:
    case PLAYBACK_GET_TOTAL_MS: {
      PlaybackInfo info;
      const bool ok = player_getInfo(e, &info) == 0;
      const PlaybackReport report = playback_report(code, ok, info);
      // Written even when the position could not be read, with the value playback_report chooses
      // for that case.
      if (output != nullptr) *output = report.output;
      return report.result;
    }
    case PLAYBACK_SEEK_MS: {
      PlaybackInfo info;
      // A position at or past the end is refused: with a total of 120000 ms, 119999 is the last
      // one accepted.
      if (player_getInfo(e, &info) != 0 || input >= info.total_ms) return 0;
      return as_result(player_seek(e, input));
    }
    case PLAYBACK_AUDIO_STREAM:
      return as_result(player_selectStream(e, input));
    case PLAYBACK_SCALE_MODE:
      return as_result(player_setScaleMode(e, input));
    default:
      return 0;
  }
}

int32_t NET_DVR_SetPlayDataCallBack(int32_t handle, PlayBackDataCallback callback, intptr_t) {
  PlaybackUse use(handle);
  // The engine gets the playback handle along with the callback; the last argument of this
  // function is not used.
  return use ? as_result(player_setPlayCallback(use.get(), callback, handle)) : 0;
}

int32_t NET_DVR_DrawRect(int32_t handle, const int32_t* rect, int32_t flag) {
  PlaybackUse use(handle);
  if (use && rect != nullptr) player_drawRect(use.get(), rect, flag);
  return 1;
}

int32_t NET_DVR_PlayBackCaptureFile(int32_t handle, const char* path) {
  PlaybackUse use(handle);
  return use ? as_result(player_snapBmp(use.get(), path)) : 0;
}

int32_t NET_DVR_PlayBackCaptureJPEGFile(int32_t handle, const char* path) {
  PlaybackUse use(handle);
  return use ? as_result(player_snapJpeg(use.get(), path)) : 0;
}

int32_t NET_DVR_ConnectAudio(int32_t handle) {
  // 0 is never a playback's handle, so it is free to mean a call without an engine; an unknown
  // handle gives -1 instead.
  if (handle == 0) return player_connectAudio(nullptr);
  PlaybackUse use(handle);
  return use ? player_connectAudio(use.get()) : -1;
}

int32_t NET_DVR_DisconnectAudio(int32_t) { return player_disconnectAudio(); }

void NET_DVR_Test(void) { player_test(kTestRecordPath); }

// ---- Record search -------------------------------------------------------------------

int32_t NET_DVR_FindFile_V30(int32_t login, const FileFindCond* cond) {
  if (cond == nullptr) return -1;
  FindFileQuery query;
  // Fills both the root and the login kind of the query.
  query.root = reachable_root(login, &query.login_kind);
  if (query.root.empty()) return -1;
  query.file_type = cond->fileType;
  query.standard_filter = cond->standard;
  plat::LocalClock clock;
  query.start = clock.seconds(fields_of(cond->start));
  query.end = clock.seconds(fields_of(cond->end));
  const int32_t search = findFile_open(query);
  return search != 0 ? search : -1;  // a search that cannot be made
}

int32_t NET_DVR_FindDate(int32_t login, const FindDateCond* cond) {
  int32_t login_kind = 0;
  std::string root = reachable_root(login, &login_kind);
  if (root.empty()) return -1;
  if (login_kind == kModeFolder) clear_ftp_mode();
  // Kind 1 searches the alarm subfolder; a null condition or another kind searches the root
  // itself.
  if (cond != nullptr && cond->kind == 1) root = plat::path_join(root, "alarm");
  const int32_t search = findDate_open(root, login_kind);
  return search != 0 ? search : -1;  // a search that cannot be made
}

int32_t NET_DVR_FindFileByTime(int32_t login, const FileFindTimeCond* cond, FileFindTimeResult* result) {
  if (cond == nullptr || result == nullptr) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  const std::string root = reachable_root(login, nullptr);
  if (root.empty()) return 0;
  const plat::DateTimeFields moment{cond->year, cond->month, cond->day, cond->hour, cond->minute, cond->second};
  // The first folder with a match wins, so an alarm record is preferred to a video record of the
  // same moment, and the root comes last.
  for (const std::string& folder : {plat::path_join(root, "alarm"), plat::path_join(root, "video"), root}) {
    std::string path;
    int32_t offset = 0;
    if (findFile_byTime(moment, folder, &path, &offset) != 1) continue;
    // The result is touched only on a match. Clearing it and copying at most one byte less than
    // its size keeps the path zero-terminated, even when it has to be cut.
    std::memset(result->path, 0, sizeof result->path);
    std::memcpy(result->path, path.data(), std::min(path.size(), sizeof result->path - 1));
    result->offset = offset;
    return 1;
  }
  return 0;
}

}  // extern "C"
