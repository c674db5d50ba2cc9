// Maintenance of a recorder: configuration export and import, firmware
// upgrade and disk format (workers behind handles), and the log fetch.
#include "sdk/device/DvrMaintenance.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/DebugLog.h"
#include "platform/FileLayer.h"
#include "platform/FtpClient.h"
#include "platform/HandleRegistry.h"
#include "platform/Immortal.h"
#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrExchange.h"
#include "sdk/device/DvrRecord.h"
#include "sdk/device/DvrShare.h"
#include "sdk/frame/HandleKinds.h"
#include "sdk/frame/SdkSettings.h"
#include "sdk/frame/SdkState.h"
#include "sdk/record/RecordWorker.h"
#include "sdk/util/Container.h"
#include "sdk/util/LittleEndian.h"
#include "sdk/util/Util.h"
#include "solbrin/NetDvr.h"

namespace sol {
namespace {

using plat::OpenMode;

// ---- Exchanges ---------------------------------------------------------------------

enum class Answer { kAccepted, kRefused, kFailed };

// One maintenance command and its answer: a failed send or no answer in
// time fails (as does a stop requested on the token); an answer shorter
// than 7 bytes fails with last error 5; byte 6 = 1 refuses.
Answer maintenance_exchange(DvrRecord& record, const uint8_t* request, size_t size, int64_t polls,
                            std::stop_token stop = {}) {
  // The expected answer type is derived from the request itself: type 0x0B at bytes 2 and 3 waits
  // for 0x800B.
  const uint16_t type = get_u16(request + 2);
  uint8_t answer[64];
  int n;
  {
    // The block ends the exchange as soon as the wait is over, so other commands to this recorder
    // need not wait for the evaluation below.
    DvrExchange exchange(record);
    if (exchange.send(request, size) < 1) return Answer::kFailed;
    n = exchange.wait(static_cast<uint16_t>(type | kAnswerFlag), answer, sizeof answer, polls, stop);
  }
  if (n < 0) return Answer::kFailed;
  if (n < static_cast<int>(kMaintenanceAnswerMin)) {
    set_last_error(NET_DVR_ERR_TIMEOUT);
    return Answer::kFailed;
  }
  // Only the value 1 refuses; every other value of byte 6 counts as accepted.
  if (answer[6] == 1) {
    plat::debug_log("maintenance command 0x%x: refused by the recorder\n", unsigned{type});
    return Answer::kRefused;
  }
  return Answer::kAccepted;
}

std::string share_file(const DvrRecord& record, const char* name) {
  return plat::path_join(dvr_share_path(record.ip), name);
}

// A login that has a recorder to tell (a record folder has none): last
// error 10 otherwise, as its sends would give.
bool has_recorder(const DvrRecord& record) {
  if (record.mode == kModeNetwork) return true;
  set_last_error(NET_DVR_ERR_INVALID_LOGIN);
  return false;
}

// ---- Local temporary files (FTP mode) ---------------------------------------------------

// A local file of the process's own, removed with the object.
class TempFile {
 public:
  // mkostemp creates the file and writes its unique name into `pattern`. Only the name is needed,
  // so the descriptor is closed at once. path_ is set last: after a failure it stays empty, the
  // object tests false and the destructor removes nothing.
  TempFile() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "solbrin-XXXXXX").string();
    if (error) return;
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return;
    ::close(fd);
    path_ = std::move(pattern);
  }
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // A copy would hold the same path, and the first of the two to be destroyed would remove the
  // file under the other.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  explicit operator bool() const { return !path_.empty(); }

 private:
  std::string path_;
};

// ---- Upgrade ---------------------------------------------------------------------------

struct UpgradeJob {
  // The login's handle, not its record: the worker looks it up again after the copy and so notices
  // a logout in between.
  int32_t owner = 0;
  // Kept here so that the FTP transfer can address the recorder without the record.
  uint32_t ip = 0;
  bool plain = false;
  std::unique_ptr<plat::LayerFile> source;
  std::unique_ptr<plat::LayerFile> destination;  // the share's update.tar, or the FTP mode's local copy
  std::unique_ptr<TempFile> ftp_copy;            // FTP mode: put as update.tar once complete
  // Plain bytes to write: the header's length for a container, the file size for a plain file.
  uint64_t to_copy = 0;
  uint32_t expected_sum = 0;
  uint32_t device_type = 0;
  uint32_t channel_count = 0;
  DesKey key{};
  // Written by the worker and read by the polling exports from other threads, hence atomic, like
  // progress.
  std::atomic<int32_t> state{kUpgradeRunning};
  std::atomic<int32_t> progress{1};
};

// The worker's function holds its own reference to the job, so the job stays valid for as long as
// either the task or the worker needs it.
struct UpgradeTask {
  std::shared_ptr<UpgradeJob> job;
  WorkerThread thread;
};

plat::HandleRegistry<UpgradeTask>& upgrades() {
  static plat::Immortal<plat::HandleRegistry<UpgradeTask>> registry(kHandleUpgrade);  // see Immortal.h
  return *registry;
}

void upgrade_fails(UpgradeJob& job, const char* why) {
  plat::debug_log("upgrade: %s\n", why);
  job.state = kUpgradeFailed;
}

// Copies the firmware's plain bytes to the destination: false (state 3)
// on a read or write error or a file that ends early; false also when a
// stop ends the copy.
bool copy_firmware(UpgradeJob& job, const std::stop_token& stop, uint32_t* sum) {
  uint8_t block[kMaintenanceBlockSize];
  uint64_t remaining = job.to_copy;
  while (remaining > 0) {
    // Checked once per block, so closing the handle waits for about one block of copying at most.
    // The state stays at running, as the handle is already gone from the registry.
    if (stop.stop_requested()) return false;
    const int64_t n = job.source->read(block, sizeof block);
    if (n < 0) {
      upgrade_fails(job, "cannot read the firmware file");
      return false;
    }
    if (n == 0) {
      upgrade_fails(job, "the firmware file ends before its length");
      return false;
    }
    if (!job.plain) {
      // A short block is the file's last: its bytes decipher in place, the
      // rest of the block is not written.
      std::memset(block + n, 0, sizeof block - static_cast<size_t>(n));
      // The cipher works on whole blocks, which is why a short read is zero-padded above before it
      // gets here.
      decipher_block(job.key.data(), block);
    }
    // Cuts off what follows the firmware's length in the last block. With 5000 bytes to copy, two
    // blocks of 2048 leave 904, so a full third block still writes only 904, and only those enter
    // the byte sum.
    const size_t write = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(n), remaining));
    if (!job.destination->write(block, write)) {
      upgrade_fails(job, "cannot write the recorder's firmware slot");
      return false;
    }
    *sum += byte_sum32(block, write);
    remaining -= write;
    job.progress = upgrade_progress(job.to_copy - remaining, job.to_copy);
  }
  // Buffered data may fail to reach the file only at the close, so the copy counts as complete
  // only after this succeeds.
  if (!job.destination->close()) {
    upgrade_fails(job, "cannot finish the recorder's firmware slot");
    return false;
  }
  return true;
}

// Copies, checks the sum, puts the file by FTP if that mode is on, and only then tells the
// recorder to install. Each step returns early on failure, so the install command is sent only for
// a complete file.
void run_upgrade(UpgradeJob& job, std::stop_token stop) {
  uint32_t sum = 0;
  if (!copy_firmware(job, stop, &sum)) return;
  job.source.reset();
  // A plain file carries no sum to compare. In FTP mode this check comes before the transfer, so a
  // mismatching file never leaves the local copy.
  if (!job.plain && sum != job.expected_sum) {
    plat::debug_log("upgrade: the firmware's bytes do not add up to its byte sum\n");
    job.state = kUpgradeSumMismatch;
    return;
  }
  if (job.ftp_copy &&
      !plat::ftp_put(dvr_address_text(job.ip), job.ftp_copy->path(), kFirmwareFileName, ftp_settings(),
                     [&stop](uint64_t, uint64_t) { return !stop.stop_requested(); })) {
    // A transfer ended by the stop is not reported as a failure; the callback above returns false
    // once a stop is requested.
    if (!stop.stop_requested()) upgrade_fails(job, "cannot put the firmware on the recorder's FTP service");
    return;
  }
  // The copy can take long and the login may have ended meanwhile. The reference obtained here
  // keeps the record alive during the wait for the answer.
  auto r = dvr_lookup(job.owner);
  if (!r) return upgrade_fails(job, "the login ended");
  const MaintenanceRequest request = build_maintenance_request(kCmdInstallFirmware);
  const Answer answer = maintenance_exchange(*r, request.data(), request.size(), kWorkerAnswerPolls, stop);
  if (stop.stop_requested()) return;
  if (answer != Answer::kAccepted) return upgrade_fails(job, "the recorder did not install the firmware");
  // Progress is stored before the state, so a caller that sees state 1 and then asks for the
  // progress gets 100.
  job.progress = 100;
  job.state = kUpgradeDone;
}

// The job of an upgrade with its files open and checked, else null.
std::shared_ptr<UpgradeJob> prepare_upgrade(const DvrRecord& record, int32_t login, const char* path) {
  // Runs on the caller's thread, so a wrong or unreadable file makes NET_DVR_Upgrade itself return
  // -1 instead of showing up later as a failed state.
  auto job = std::make_shared<UpgradeJob>();
  job->owner = login;
  job->ip = record.ip;
  job->plain = is_plain_firmware(path);
  job->key = record_key();
  job->source = plat::file_open(path, OpenMode::kRead);
  if (!job->source) {
    plat::debug_log("upgrade: cannot open %s\n", path);
    return nullptr;
  }
  if (job->plain) {
    const int64_t size = job->source->size();
    if (size < 0) return nullptr;
    job->to_copy = static_cast<uint64_t>(size);
  } else {
    uint8_t block[kContainerBlockSize];
    // Reading the header block also moves the file position past it, so copy_firmware starts right
    // at the firmware's first block.
    if (job->source->read(block, sizeof block) != static_cast<int64_t>(sizeof block)) {
      plat::debug_log("upgrade: %s is shorter than a firmware header\n", path);
      return nullptr;
    }
    decipher_block(job->key.data(), block);
    const std::optional<FirmwareHeader> header = decode_firmware_header(block);
    uint32_t device_type;
    {
      // A login stores device_type under the same lock. The value is copied out, so no lock is
      // held during the checks and file opens below.
      std::lock_guard<std::mutex> guard(record.lock);
      device_type = record.device_type;
    }
    if (!header) {
      plat::debug_log("upgrade: %s is not a firmware file\n", path);
      return nullptr;
    }
    if (header->device_type != device_type) {
      plat::debug_log("upgrade: %s is the firmware of another device type\n", path);
      return nullptr;
    }
    job->to_copy = header->length;
    job->expected_sum = header->byte_sum;
    job->device_type = header->device_type;
    job->channel_count = header->channel_count;
  }
  // The destination is created only after the firmware has passed its checks, so a rejected file
  // leaves the recorder's update.tar as it was.
  if (ftp_mode()) {
    job->ftp_copy = std::make_unique<TempFile>();
    if (!*job->ftp_copy) return nullptr;
    job->destination = plat::file_open(job->ftp_copy->path(), OpenMode::kCreate);
  } else {
    job->destination = plat::file_open(share_file(record, kFirmwareFileName), OpenMode::kCreate);
  }
  if (!job->destination) {
    plat::debug_log("upgrade: cannot open the recorder's firmware slot\n");
    return nullptr;
  }
  return job;
}

// ---- Format ----------------------------------------------------------------------------

struct FormatJob {
  int32_t owner = 0;
  uint16_t disk = 0;
  std::atomic<int32_t> state{kFormatRunning};
};

struct FormatTask {
  std::shared_ptr<FormatJob> job;
  WorkerThread thread;
};

plat::HandleRegistry<FormatTask>& formats() {
  static plat::Immortal<plat::HandleRegistry<FormatTask>> registry(kHandleFormat);  // see Immortal.h
  return *registry;
}

// Makes one exchange and maps its result: a refusal, a failed send and a missing answer all become
// kFormatFailed. After a stop the state is left at running.
void run_format(FormatJob& job, std::stop_token stop) {
  auto r = dvr_lookup(job.owner);
  if (!r) {
    job.state = kFormatFailed;
    return;
  }
  const FormatRequest request = build_format_request(job.disk);
  const Answer answer = maintenance_exchange(*r, request.data(), request.size(), kWorkerAnswerPolls, stop);
  if (stop.stop_requested()) return;
  job.state = answer == Answer::kAccepted ? kFormatDone : kFormatFailed;
}

// ---- Log fetch ---------------------------------------------------------------------------

// Where the log fetch writes: the container, or the plain file.
class LogOutput {
 public:
  explicit LogOutput(bool encipher) : encipher_(encipher), writer_(record_key().data()) {}
  bool open(const char* path) { return encipher_ ? writer_.open(path) : plain_.open(path); }
  // One block: `n` bytes read into a zero-filled block.
  bool write(const uint8_t* block, size_t n) {
    // The container is given the count of real bytes, while the plain file gets the whole block
    // with its padding: a last read of 300 bytes adds 2048 bytes, 1748 of them zero.
    return encipher_ ? writer_.write_block(block, n) : plain_.write(block, kMaintenanceBlockSize);
  }
  bool commit(const RecorderName& name) { return encipher_ ? writer_.commit(kLogTag, name) : plain_.commit(); }

 private:
  // Chosen once at construction; the writer that is not chosen is never opened.
  bool encipher_;
  ContainerWriter writer_;
  plat::LayerOutputFile plain_;
};

// Copies one log in blocks of 2048 bytes (the last one zero-padded).
bool copy_log(plat::LayerFile& source, LogOutput& out) {
  uint8_t block[kMaintenanceBlockSize];
  for (;;) {
    // Cleared on every round, or a short read would be followed by bytes of the block before. A
    // log of 3000 bytes becomes two blocks, so in a plain file the previous log starts at offset
    // 4096.
    std::memset(block, 0, sizeof block);
    const int64_t n = source.read(block, sizeof block);
    if (n < 0) return false;
    if (n == 0) return true;
    if (!out.write(block, static_cast<size_t>(n))) return false;
  }
}

// The log's source file: in FTP mode fetched into a local copy first.
std::unique_ptr<plat::LayerFile> open_log(const DvrRecord& record, const char* name,
                                          std::unique_ptr<TempFile>* ftp_copy) {
  // A record folder reads from its own root even in FTP mode. The temporary file is handed to the
  // caller, since its destructor removes the file and it has to outlive the reading.
  if (record.mode == kModeNetwork && ftp_mode()) {
    *ftp_copy = std::make_unique<TempFile>();
    if (!**ftp_copy || !plat::ftp_fetch(dvr_address_text(record.ip), name, (*ftp_copy)->path(), ftp_settings())) {
      return nullptr;
    }
    return plat::file_open((*ftp_copy)->path(), OpenMode::kRead);
  }
  return plat::file_open(plat::path_join(dvr_files_root(record), name), OpenMode::kRead);
}

int32_t get_log_file(const DvrRecord& record, const char* path, bool encipher) {
  // Declared before the open file, so on every return the file is closed first and its local copy
  // removed afterwards.
  std::unique_ptr<TempFile> log_copy;
  std::unique_ptr<plat::LayerFile> log = open_log(record, kLogFileName, &log_copy);
  if (!log) {
    plat::debug_log("log fetch: the recorder's log cannot be read\n");
    return -1;
  }
  LogOutput out(encipher);
  if (!out.open(path)) {
    plat::debug_log("log fetch: cannot create %s\n", path);
    return -1;
  }
  if (!copy_log(*log, out)) {
    plat::debug_log("log fetch: cannot copy the recorder's log\n");
    return -1;
  }
  log.reset();
  std::unique_ptr<TempFile> backup_copy;
  // The current log comes first, then the previous one. A previous log that cannot be opened is
  // skipped and the fetch still succeeds, but one that fails while being copied fails the whole
  // call.
  if (std::unique_ptr<plat::LayerFile> backup = open_log(record, kLogBackupFileName, &backup_copy)) {
    if (!copy_log(*backup, out)) {
      plat::debug_log("log fetch: cannot copy the recorder's previous log\n");
      return -1;
    }
  } else {
    plat::debug_log("log fetch: the recorder keeps no previous log\n");
  }
  RecorderName name{};
  {
    // The name is copied under the lock and the lock released before commit, so file output does
    // not hold up users of the record.
    std::lock_guard<std::mutex> guard(record.lock);
    std::memcpy(name.data(), record.name.data(), name.size());
  }
  if (!out.commit(name)) {
    plat::debug_log("log fetch: cannot write %s\n", path);
    return -1;
  }
  return 0;
}

}  // namespace

MaintenanceRequest build_maintenance_request(uint16_t type) {
  MaintenanceRequest p{};
  encode_command_header(type, 0, p.data());
  return p;
}

// The disk follows the 6-byte header as the 2 bytes its length field announces; disk 1 is sent as
// 01 00.
FormatRequest build_format_request(uint16_t disk) {
  FormatRequest p{};
  encode_command_header(kCmdFormat, 2, p.data());
  put_u16(p.data() + 6, disk);
  return p;
}

// For 2048 of 5000 bytes, 2048 x 98 / 5000 is 40, so the result is 41; at the end it is 99. The
// min keeps it there if `copied` exceeds `total`, and 100 is left for run_upgrade to set once the
// recorder has accepted.
int32_t upgrade_progress(uint64_t copied, uint64_t total) {
  if (total == 0) return 1;
  return static_cast<int32_t>(std::min<uint64_t>(copied, total) * 98 / total + 1);
}

}  // namespace sol

using namespace sol;

extern "C" {

int32_t NET_DVR_GetConfigFile(int32_t login, const char* path) {
  auto r = dvr_get(login);
  if (!r) return -1;
  if (path == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  const MaintenanceRequest request = build_maintenance_request(kCmdExportConfig);
  // The recorder has to put the file on its share first. Without its acceptance the share may hold
  // an older export, so nothing is read and the caller's file is not touched.
  if (maintenance_exchange(*r, request.data(), request.size(), r->answer_timeout) != Answer::kAccepted) return -1;
  const DesKey key = record_key();
  return file_encipher(share_file(*r, kConfigFileName).c_str(), path, key.data(), kConfigTag.data()) == 0 ? 0 : -1;
}

int32_t NET_DVR_SetConfigFile(int32_t login, const char* path) {
  auto r = dvr_get(login);
  if (!r) return -1;
  // strnlen looks at no more than 261 bytes, enough to tell a path of 260, which is accepted, from
  // a longer one.
  if (path == nullptr || strnlen(path, kMaintenancePathMax + 1) > kMaintenancePathMax) return -1;
  if (!has_recorder(*r)) return -1;
  const DesKey key = record_key();
  // The container is deciphered onto the share before the command, since the recorder reads it
  // from there. A failure returns here and the recorder is never told to import.
  if (file_decipher(path, share_file(*r, kConfigFileName).c_str(), key.data(), kConfigTag.data()) != 0) {
    plat::debug_log("import: %s is no configuration the recorder can take; nothing was sent\n", path);
    return -1;
  }
  const MaintenanceRequest request = build_maintenance_request(kCmdImportConfig);
  // The import gets at least 3000 polls: an answer time-out of 1000 is raised to 3000, one of 5000
  // stays.
  const int64_t polls = std::max<int64_t>(r->answer_timeout, kImportAnswerPolls);
  return maintenance_exchange(*r, request.data(), request.size(), polls) == Answer::kAccepted ? 0 : -1;
}

int32_t NET_DVR_Upgrade(int32_t login, const char* path) {
  auto r = dvr_get(login);
  if (!r) return -1;
  if (path == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  if (!has_recorder(*r)) return -1;
  std::shared_ptr<UpgradeJob> job = prepare_upgrade(*r, login, path);
  if (!job) return -1;
  auto task = std::make_shared<UpgradeTask>();
  task->job = job;
  const int32_t handle = upgrades().add(task);
  if (handle == 0) return -1;
  // The worker captures the job and not the task; holding the task would let the thread keep its
  // own owner alive. The handle is registered first, so a failed start has to remove it again.
  if (!task->thread.start([job](std::stop_token stop) { run_upgrade(*job, stop); }, "dvr-upgrade")) {
    upgrades().remove(handle);
    return -1;
  }
  return handle;
}

int32_t NET_DVR_GetUpgradeState(int32_t handle) {
  auto task = upgrades().lookup(handle);
  return task ? task->job->state.load() : -1;
}

int32_t NET_DVR_GetUpgradeProgress(int32_t handle) {
  auto task = upgrades().lookup(handle);
  return task ? task->job->progress.load() : -1;
}

// Removing the handle first means that no new poll can find the task while its worker is stopped.
// Closing an unknown or already closed handle does nothing and also returns 0.
int32_t NET_DVR_CloseUpgradeHandle(int32_t handle) {
  if (auto task = upgrades().remove(handle)) task->thread.stop();
  return 0;
}

// Failure is 0 here, not -1 as with NET_DVR_Upgrade. The result only says that the worker started;
// the outcome comes from NET_DVR_GetFormatState.
int32_t NET_DVR_Format(int32_t login, uint16_t disk) {
  auto r = dvr_get(login);
  if (!r || !has_recorder(*r)) return 0;
  auto task = std::make_shared<FormatTask>();
  task->job = std::make_shared<FormatJob>();
  task->job->owner = login;
  task->job->disk = disk;
  const int32_t handle = formats().add(task);
  if (handle == 0) return 0;
  std::shared_ptr<FormatJob> job = task->job;
  if (!task->thread.start([job](std::stop_token stop) { run_format(*job, stop); }, "dvr-format")) {
    formats().remove(handle);
    return 0;
  }
  return handle;
}

// -1 stands for a failed format as well as for an unknown handle, so poll only handles that are
// still open.
int32_t NET_DVR_GetFormatState(int32_t handle) {
  auto task = formats().lookup(handle);
  return task ? task->job->state.load() : -1;
}

int32_t NET_DVR_Close_Format(int32_t handle) {
  if (auto task = formats().remove(handle)) task->thread.stop();
  return 0;
}

int32_t NET_DVR_GetLogFile(int32_t login, const char* path, int32_t encipher) {
  auto r = dvr_get(login);
  if (!r) return -1;
  if (path == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  return get_log_file(*r, path, encipher != 0);
}

}  // extern "C"
