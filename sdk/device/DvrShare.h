// A recorder's file share and FTP service, as the device layer uses them.
//
// A recorder offers its recordings and logs as a file share named "share"
// on its own address ("\\a.b.c.d\share", served through the file layer's
// share backend, platform/ShareBackend.h); a record-folder login uses its
// root path instead. Every login by address runs a share thread that keeps
// the share reachable: it connects once, then every 10 s tests the share
// and, when it cannot be reached, restarts the recorder's file server with
// three system commands (type 0x0A) and connects again. The share backend
// holds no connection of a login's own (one connection per recorder share
// for the whole process, tested before each reuse and replaced when gone),
// so connecting is reaching the share, and nothing is left to cancel when
// the share thread ends.
//
// The share thread holds only its own task (login handle, share path), not
// the record: it looks the record up for each command, runs with its last
// errors muted (its failures are no caller's), and a logout waits for it at
// most the stop grace time (Thread::stop_or_leave): a share call waiting on
// a silent server cannot be interrupted, and the thread then ends by itself
// once the call returns. The device layer's stop waits for such threads.
//
// FTP: only in FTP mode (sdk/frame/SdkState.h), which nothing in the library
// sets, a direct login probes the recorder's FTP service and clears the mode
// when the probe gets through.
//
// The exports here hand a login's folder (dvr_files_root) to the record
// tools: NET_DVR_GetLogFileName, NET_DVR_CopyTree, NET_DVR_CopyAviFileByTime,
// NET_DVR_GetFileByName(_V30).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "sdk/device/DvrRecord.h"
#include "sdk/record/aviinfo.h"

namespace sol {

// ---- Paths -------------------------------------------------------------------------

inline constexpr char kLogFileName[] = "dvr.log";

// "a.b.c.d" of an address in network order (first octet in the low byte).
std::string dvr_address_text(uint32_t ip);
// "\\a.b.c.d\share".
std::string dvr_share_path(uint32_t ip);
// Where a login's files are: a record folder's root path, else the
// recorder's share.
std::string dvr_files_root(const DvrRecord& record);

// ---- Share thread ------------------------------------------------------------------

// The waits of the share thread (ms, scaled): between two tests (ten waits
// of 1000), after the stop command, after the start command, and before
// connecting again after a restart.
inline constexpr int kShareCheckWaits = 10;
inline constexpr int64_t kShareCheckWaitMs = 1000;
inline constexpr int64_t kShareStopToStartMs = 2000;
inline constexpr int64_t kShareStartSettleMs = 5000;
inline constexpr int64_t kShareReconnectMs = 1000;

// The recorder's file-server restart, as system commands in this order (the
// stop-to-start wait after the second).
inline constexpr const char* kShareRestartCommands[] = {
    "rm -f  /usr/local/samba/private/*.tdb",
    "/qodvr/usrbin/samba.sh stop",
    "/qodvr/usrbin/samba.sh start",
};

// Reaches the login's share: 0 reached, -1 not (noted in the debug log). A
// record folder is never connected: 0.
int dvr_connect_share(int32_t handle);
// Tests the login's share; when it cannot be reached, sends the restart
// commands with their waits (a stop request cuts the waits short) and
// answers 1. 0 for a reachable share, a record folder or an invalid handle.
int dvr_check_share(int32_t handle, std::stop_token stop = {});
// Starts the record's share thread (network records only; once).
void dvr_start_share_thread(DvrRecord& record);
// Asks the record's share thread to stop (freeNetDevice then waits for it,
// at most the stop grace time). 1 when there was one, else 0.
int disconnect_from_share_dir(DvrRecord& record);
// Waits (up to `timeout`) until no share thread runs, also none that a
// logout left to end by itself. False when one still runs.
bool dvr_wait_share_threads(std::chrono::milliseconds timeout);

// Sends a system command (type 0x0A) and waits for its answer with the
// record's answer time-out: 0 when the recorder accepted it, else -1.
int dvr_system_command(DvrRecord& record, const char* text);

// ---- FTP ---------------------------------------------------------------------------

// In FTP mode, probes the recorder's FTP service (connect, log on, close)
// and clears the mode when that works; a failure is only noted. Outside FTP
// mode nothing is done.
void dvr_probe_ftp(const DvrRecord& record);

// ---- File fetch by name --------------------------------------------------------------

// The request that prepares a record file for fetching (type 0x0F, 274
// bytes): header with length field 0; bytes 6-261 the file's name (the part
// of the remote path after its last backslash, or the whole path when it has
// none, cut to 256 bytes, zero-padded); bytes 262-273 the recording's start
// and end as year - 2000, month, day, hour, minute, second (one byte each,
// start first), zeros when the header is not given. Its answer (type
// 0x800F) refuses with byte 6 = 1.
inline constexpr size_t kPrepareFileSize = 274;
inline constexpr size_t kPrepareNameOffset = 6;
inline constexpr size_t kPrepareNameMax = 256;
inline constexpr size_t kPrepareTimesOffset = 262;
inline constexpr size_t kPrepareAnswerMin = 7;
using PrepareFileRequest = std::array<uint8_t, kPrepareFileSize>;
std::string_view prepare_file_name(std::string_view remote_path);
PrepareFileRequest build_prepare_file(std::string_view remote_path, const RecordHeader* header);

}  // namespace sol
