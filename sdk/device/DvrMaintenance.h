// Maintenance of a recorder: files moved between the caller's disk and the
// recorder's share (DvrShare.h), each followed by one command that tells the
// recorder to act on them.
//
//   export   NET_DVR_GetConfigFile   type 0x0B, then the share's
//            "qo_config.xml" into a local container ("UB KMPL CONFIG")
//   import   NET_DVR_SetConfigFile   a local container checked and deciphered
//            onto the share's "qo_config.xml", then type 0x0C
//   upgrade  NET_DVR_Upgrade         a worker copies the firmware (a "UB
//            FIRMWARE" container, or a plain ".tar" file) onto the share's
//            "update.tar", then sends type 0x0D
//   format   NET_DVR_Format          a worker sends type 0x14 with the disk
//   logs     NET_DVR_GetLogFile      the share's "dvr.log" and "dvrbak.log"
//            into one local file, plain or as a "UB KMPL LOG" container
//
// Requests: types 0x0B, 0x0C and 0x0D are 6 bytes (length field 0); the
// format is 8 bytes (length field 2, the disk as u16 at 6). Answers (the
// request's type | 0x8000) refuse with byte 6 = 1; one shorter than 7
// bytes fails with last error 5. Waits: the record's answer time-out for the
// export, at least kImportAnswerPolls for the import, kWorkerAnswerPolls for
// the upgrade and the format (all scaled, TimeScale.h).
//
// Workers: the upgrade and the format run on worker threads behind handles
// (kinds kHandleUpgrade, kHandleFormat) that the caller polls and must
// close; closing stops the worker (its copy, or its wait for the recorder)
// and joins it. A worker looks its login up by handle, holds the record's
// exchange lock while it waits for the recorder, and so keeps other
// commands on that recorder waiting meanwhile.
//
// Upgrade states: 2 copying or waiting for the recorder, 1 the recorder
// accepted, 3 failed (copy, send, no answer, refusal), 6 the firmware's
// plain bytes do not add up to its header's byte sum (nothing is sent).
// Progress: 1 when the copy starts, copied / to copy x 98 + 1 after every
// block, 100 once the recorder accepted. Format states: 0 running, 1 done,
// -1 failed.
//
// Paths: a login by address uses its recorder's share; a record folder's
// logs are in its root. A record folder has no recorder to tell, so the
// import, upgrade and format refuse it before touching a file (last error
// 10), and its export fails at the send.
//
// FTP mode (sdk/frame/SdkState.h; never set in the system): the log fetch
// reads "dvr.log" and "dvrbak.log", and the upgrade writes "update.tar",
// through the recorder's FTP service instead of its share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sol {

inline constexpr char kConfigFileName[] = "qo_config.xml";
inline constexpr char kFirmwareFileName[] = "update.tar";
inline constexpr char kLogBackupFileName[] = "dvrbak.log";
inline constexpr size_t kMaintenancePathMax = 260;  // longer import paths are refused
inline constexpr int64_t kImportAnswerPolls = 3000;
inline constexpr int64_t kWorkerAnswerPolls = 100000;
inline constexpr size_t kMaintenanceAnswerMin = 7;
inline constexpr size_t kMaintenanceBlockSize = 2048;

enum UpgradeState : int32_t {
  kUpgradeDone = 1,
  kUpgradeRunning = 2,
  kUpgradeFailed = 3,
  kUpgradeSumMismatch = 6,
};

enum FormatState : int32_t {
  kFormatFailed = -1,
  kFormatRunning = 0,
  kFormatDone = 1,
};

using MaintenanceRequest = std::array<uint8_t, 6>;
using FormatRequest = std::array<uint8_t, 8>;
MaintenanceRequest build_maintenance_request(uint16_t type);
FormatRequest build_format_request(uint16_t disk);

// The upgrade's progress after `copied` of `total` bytes (1 to 99).
int32_t upgrade_progress(uint64_t copied, uint64_t total);

}  // namespace sol
