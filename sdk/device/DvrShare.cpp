// A recorder's file share and FTP service: share paths, the share thread,
// the FTP probe, and the exports that hand a login's folder to the record
// tools (log file name, tree copy, fetch by name).
#include "sdk/device/DvrShare.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/DebugLog.h"
#include "platform/FileLayer.h"
#include "platform/FtpClient.h"
#include "platform/Immortal.h"
#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrExchange.h"
#include "sdk/frame/SdkSettings.h"
#include "sdk/frame/SdkState.h"
#include "sdk/record/RecordCopy.h"
#include "sdk/record/RecordFetch.h"
#include "sdk/util/TimeScale.h"

namespace sol {
namespace {

// What a share thread holds: never its record (see DvrShare.h).
struct ShareTask {
  // An id instead of a pointer: every command looks the record up again, and after a logout simply
  // finds none.
  int32_t handle = 0;
  // Built once, as the record's address never changes after its creation.
  std::string share;
};

// The share threads that run, also those a logout left to end by
// themselves. Never destroyed: such a thread may end while the process
// exits (see Immortal.h).
struct ShareThreads {
  std::mutex lock;
  std::condition_variable ended;
  // Guarded by lock; counts threads from just before their start until their function is done.
  size_t running = 0;
};

ShareThreads& share_threads() {
  static plat::Immortal<ShareThreads> threads;
  return *threads;
}

void share_thread_begins() {
  std::lock_guard<std::mutex> guard(share_threads().lock);
  ++share_threads().running;
}

void share_thread_ends() {
  ShareThreads& t = share_threads();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    --t.running;
  }
  // Notifying after the unlock is possible because the object is never destroyed: a waiter may
  // already have seen 0 and gone on.
  t.ended.notify_all();
}

bool reach_share(const std::string& share) {
  // Asking for the folder also makes the file backend connect, so callers use this for its effect
  // and may ignore the result.
  if (plat::is_folder_path(share)) return true;
  plat::debug_log("share %s cannot be reached\n", share.c_str());
  return false;
}

// One system command on a login handle (the share thread's, which holds no
// record between its commands).
void send_share_command(int32_t handle, const char* text) {
  // dvr_lookup leaves the last error alone. The record is held only for this one command, so a
  // logout between two commands can let it go.
  auto r = dvr_lookup(handle);
  if (r && dvr_system_command(*r, text) != 0) plat::debug_log("share: \"%s\" not done by the recorder\n", text);
}

void run_share_thread(const ShareTask& task, std::stop_token stop) {
  LastErrorMute mute;  // nothing a caller did failed here
  reach_share(task.share);
  while (!stop.stop_requested()) {
    // A handle that is no longer live gives 0, so the loop goes on until it is asked to stop; only
    // the stop token ends this thread.
    if (dvr_check_share(task.handle, stop) == 1) {
      // The file server started again; the backend replaces the connection
      // the restart dropped at its next call.
      if (!sleep_ms(kShareReconnectMs, stop)) return;
      reach_share(task.share);
    }
    // The pause between two checks is kShareCheckWaits times kShareCheckWaitMs, and a stop during
    // any of these waits ends the thread.
    for (int i = 0; i < kShareCheckWaits; ++i) {
      if (!sleep_ms(kShareCheckWaitMs, stop)) return;
    }
  }
}

// The fetch of a record file by name: announces it to a recorder (type
// 0x0F), then starts the fetch.
int32_t get_file_by_name(int32_t login, const char* remote, const char* local, const FetchOptions& options) {
  auto r = dvr_get(login);
  if (!r) return -1;
  if (remote == nullptr || local == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  // The files of a record folder are opened directly; there is no recorder to announce them to.
  if (r->mode == kModeFolder) return getFile_start(remote, local, options);
  RecordHeader header;
  // The header is read from the remote file itself. When that fails, the request goes out without
  // times and the fetch is still tried.
  const bool known = aviinfo_readheader(remote, &header) == 0;
  const PrepareFileRequest request = build_prepare_file(remote, known ? &header : nullptr);
  uint8_t answer[kPacketBufferSize];
  int n;
  {
    // The scope ends the exchange before the fetch starts, so that other commands on the record
    // are not held up by it.
    DvrExchange exchange(*r);
    if (exchange.send(request.data(), request.size()) < 1) plat::debug_log("fetch: the request was not sent\n");
    // Whatever the recorder answers first decides: an answer of another
    // type lets the fetch go on.
    n = exchange.wait(kAnyAnswer, answer, sizeof answer, r->answer_timeout);
  }
  if (n < 0) return -1;  // no answer (last error 5, or 10 once logged out)
  // An answer that is too short counts as no answer and gives the same last error.
  if (n < static_cast<int>(kPrepareAnswerMin)) {
    set_last_error(NET_DVR_ERR_TIMEOUT);
    return -1;
  }
  CommandHeader h{};
  // The expected type is 0x0F with the answer flag, 0x800F. Any other type is logged and does not
  // stop the fetch.
  if (!decode_command_header(answer, static_cast<size_t>(n), &h) || h.type != (kCmdPrepareFile | kAnswerFlag)) {
    plat::debug_log("fetch: an answer of type 0x%x to the prepare request; fetching\n", h.type);
    return getFile_start(remote, local, options);
  }
  // The first byte after the 6-byte header decides: 1 is a refusal, any other value lets the fetch
  // start.
  if (answer[6] == 1) {
    plat::debug_log("fetch: the recorder refused the file\n");
    return -1;
  }
  return getFile_start(remote, local, options);
}

}  // namespace

// ---- Paths -------------------------------------------------------------------------

std::string dvr_address_text(uint32_t ip) {
  // Fits the longest text, 15 characters and the terminator.
  char text[16];
  // The address is in network order, so on a little-endian machine its first number is the lowest
  // byte: 0x04030201 gives 1, 2, 3 and 4 in that order.
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip & 0xFF, (ip >> 8) & 0xFF, (ip >> 16) & 0xFF, ip >> 24);
  return text;
}

std::string dvr_share_path(uint32_t ip) { return "\\\\" + dvr_address_text(ip) + "\\share"; }

// The one place where the two modes differ for the log file and copy exports below: they work on
// the returned root without asking for the mode.
std::string dvr_files_root(const DvrRecord& record) {
  return record.mode == kModeFolder ? record.root_path : dvr_share_path(record.ip);
}

// ---- Share thread ------------------------------------------------------------------

int dvr_connect_share(int32_t handle) {
  std::string share;
  {
    // The record is let go before the share is tried, as that may wait long on a silent server.
    auto r = dvr_lookup(handle);
    if (!r) return -1;
    if (r->mode == kModeFolder) return 0;
    share = dvr_share_path(r->ip);
  }
  return reach_share(share) ? 0 : -1;
}

// Gives 0 when there is nothing to repair: the share answers, the record is a folder or the handle
// is gone. 1 means that a restart was begun, whether or not the recorder confirmed the commands,
// and tells the share thread to connect again.
int dvr_check_share(int32_t handle, std::stop_token stop) {
  std::string share;
  {
    // Not held during the share call, which may wait on a silent server.
    auto r = dvr_lookup(handle);
    if (!r || r->mode == kModeFolder) return 0;
    share = dvr_share_path(r->ip);
  }
  if (plat::is_folder_path(share)) return 0;
  plat::debug_log("share %s cannot be reached: restarting the recorder's file server\n", share.c_str());
  send_share_command(handle, kShareRestartCommands[0]);
  send_share_command(handle, kShareRestartCommands[1]);
  if (!sleep_ms(kShareStopToStartMs, stop)) return 1;
  send_share_command(handle, kShareRestartCommands[2]);
  // The result is not needed: 1 is returned either way, and the share thread's own next wait
  // notices a stop.
  sleep_ms(kShareStartSettleMs, stop);
  return 1;
}

void dvr_start_share_thread(DvrRecord& record) {
  if (record.mode != kModeNetwork) return;
  auto task = std::make_shared<ShareTask>();
  // The handle is copied here, so the record must be registered first; with 0 the thread would
  // never find it.
  task->handle = record.handle.load();
  task->share = dvr_share_path(record.ip);
  // freeNetDevice sets closed before it takes this lock. So either closed is seen here and no
  // thread starts, or freeNetDevice finds the new thread in share_thread and stops it.
  std::lock_guard<std::mutex> guard(record.lock);
  if (record.closed.load() || record.share_thread) return;
  // Counted before the start, so that dvr_wait_share_threads cannot see 0 while a thread is about
  // to run.
  share_thread_begins();
  record.share_thread = thread_start(
      [task](std::stop_token stop) {
        run_share_thread(*task, stop);
        share_thread_ends();
      },
      "dvr-share");
  if (!record.share_thread) {
    // Takes the count back; otherwise the wait for the share threads could never reach 0.
    share_thread_ends();
    PLAT_INTERNAL_ERROR();
  }
}

// Only asks the thread to stop and does not wait for it. The thread object stays in the record for
// freeNetDevice to end, so a repeated call gives 1 again.
int disconnect_from_share_dir(DvrRecord& record) {
  std::lock_guard<std::mutex> guard(record.lock);
  if (!record.share_thread) return 0;
  record.share_thread->request_stop();
  return 1;
}

bool dvr_wait_share_threads(std::chrono::milliseconds timeout) {
  ShareThreads& t = share_threads();
  std::unique_lock<std::mutex> held(t.lock);
  // Returns at once when none runs, and false when the time is up with some still running,
  // including those left behind by a logout.
  return t.ended.wait_for(held, timeout, [&t] { return t.running == 0; });
}

int dvr_system_command(DvrRecord& record, const char* text) {
  const SystemCommandRequest request = build_system_command(text);
  uint8_t answer[kSystemCommandAnswerMax];
  // Held over both send and wait, so that no other command on this record comes in between. For a
  // recorder logged in by address the wait is up to 3000 polls.
  DvrExchange exchange(record);
  if (exchange.send(request.data(), request.size()) < 1) return -1;
  const int n = exchange.wait(kCmdSystemCommand | kAnswerFlag, answer, sizeof answer, record.answer_timeout);
  return system_command_done(answer, n) ? 0 : -1;
}

// ---- FTP ---------------------------------------------------------------------------

void dvr_probe_ftp(const DvrRecord& record) {
  // The mode is one setting for all logins: the first recorder that answers clears it, and later
  // logins skip the probe until it is set again. A failed probe leaves it set.
  if (!ftp_mode()) return;
  if (plat::ftp_probe(dvr_address_text(record.ip), ftp_settings())) {
    clear_ftp_mode();
  } else {
    plat::debug_log("login: the recorder's FTP service cannot be reached\n");
  }
}

// ---- File fetch by name --------------------------------------------------------------

std::string_view prepare_file_name(std::string_view remote_path) {
  // "rec\a.avi" gives "a.avi"; a path without a backslash is returned whole, and one that ends in
  // a backslash gives an empty name. The result points into the argument's text.
  const size_t slash = remote_path.rfind('\\');
  return slash == std::string_view::npos ? remote_path : remote_path.substr(slash + 1);
}

PrepareFileRequest build_prepare_file(std::string_view remote_path, const RecordHeader* header) {
  PrepareFileRequest p{};
  encode_command_header(kCmdPrepareFile, 0, p.data());
  const std::string_view name = prepare_file_name(remote_path);
  // A longer name is cut at kPrepareNameMax; behind a shorter one the zeros of the fresh request
  // remain.
  std::memcpy(p.data() + kPrepareNameOffset, name.data(), std::min(name.size(), kPrepareNameMax));
  if (header != nullptr) {
    uint8_t* at = p.data() + kPrepareTimesOffset;
    // Start and end take six bytes each, twelve in all, with the year counted from 2000 (2024 goes
    // as 24). Without a header these bytes stay zero.
    for (const uint32_t seconds : {header->start_time, header->end_time}) {
      const RecordDateTime t = record_time_fields(seconds);
      for (const int32_t v : {t.year - 2000, t.month, t.day, t.hour, t.minute, t.second}) {
        *at++ = static_cast<uint8_t>(v);
      }
    }
  }
  return p;
}

}  // namespace sol

using namespace sol;

extern "C" {

int32_t NET_DVR_GetLogFileName(int32_t login, char* buffer, int32_t capacity) {
  auto r = dvr_get(login);
  if (!r) return -1;
  // Only the path is put together; nothing is opened, so the file need not exist.
  const std::string path = plat::path_join(dvr_files_root(*r), kLogFileName);
  if (buffer == nullptr || capacity <= 0 || static_cast<size_t>(capacity) < path.size()) return -1;
  std::memset(buffer, 0, static_cast<size_t>(capacity));
  std::memcpy(buffer, path.data(), path.size());
  return 0;
}

int32_t NET_DVR_CopyFile(intptr_t, intptr_t) { return 0; }

int32_t NET_DVR_CopyTree(int32_t login, const char* destination) {
  auto r = dvr_get(login);
  // An invalid login gives -1, while an unreachable source or a missing destination gives 0.
  if (!r) return -1;
  const std::string source = dvr_files_root(*r);
  if (!plat::is_folder_path(source)) {
    plat::debug_log("tree copy: %s cannot be reached\n", source.c_str());
    return 0;
  }
  if (destination == nullptr) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  return copyTree_start(source, destination);
}

int32_t NET_DVR_CopyAviFileByTime(int32_t login, const char* destination, const CopyByTimeCond* cond) {
  auto r = dvr_get(login);
  // Unlike NET_DVR_CopyTree, an invalid login gives 0 here, the same as the other failures.
  if (!r) return 0;
  const std::string source = dvr_files_root(*r);
  if (!plat::is_folder_path(source)) {
    plat::debug_log("copy by time: %s cannot be reached\n", source.c_str());
    return 0;
  }
  if (destination == nullptr || cond == nullptr) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  return avi_copy_bytime_start(source, destination, *cond);
}

int32_t NET_DVR_GetFileByName_V30(int32_t login, const char* remote, const char* local, const uint8_t* option) {
  return get_file_by_name(login, remote, local, decode_fetch_options(option));
}

int32_t NET_DVR_GetFileByName(int32_t login, const char* remote, const char* local) {
  // Same path as the V30 call, with default options in place of the caller's.
  return get_file_by_name(login, remote, local, FetchOptions{});
}

}  // extern "C"
