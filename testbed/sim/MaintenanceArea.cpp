/*
 * Carries out maintenance commands against a folder that stands for the recorder's disk, and
 * remembers what was installed, formatted and logged. The core hands four commands to on_command,
 * which looks up the configured reply, lets act do the work and answers with a status byte; log
 * entries take their own path through on_add_log. The disk path is copied under the core's lock
 * and file work runs without it, so slow file access does not stall the core.
 */
#include "testbed/sim/MaintenanceArea.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace soltest::sim {
namespace {

namespace fs = std::filesystem;

constexpr size_t kLogTextAt = 6;
constexpr size_t kLogTextMax = 256;
constexpr size_t kLogKindAt = 262;
constexpr size_t kLogKindMax = 16;
// The fields lie back to back: 6 + 256 = 262 starts the kind, and 262 + 16 = 278 is the status,
// which exists only in the answer.
constexpr size_t kLogStatusAt = 278;

// Stops at the first zero byte, the field's end or the packet's end, so a short packet gives a
// shorter or empty text instead of a read past the buffer.
std::string field_text(const Bytes& bytes, size_t at, size_t max) {
  std::string text;
  for (size_t i = at; i < at + max && i < bytes.size() && bytes[i] != 0; ++i) text += static_cast<char>(bytes[i]);
  return text;
}

// A file that cannot be opened gives no value, while an empty file gives empty bytes; callers
// refuse only the former.
std::optional<Bytes> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const fs::path& path, const std::string& text, bool append) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out << text;
  // Flushing first makes a failed write show in the stream's state, which would otherwise still be
  // waiting in the buffer.
  return static_cast<bool>(out.flush());
}

std::string log_line(const LogEntry& entry) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  char time[32];
  std::strftime(time, sizeof time, "%Y/%m/%d_%H:%M:%S", &t);
  return "<" + entry.kind + ">@" + time + " " + entry.text + "\r\n";
}

}  // namespace

MaintenanceArea::MaintenanceArea(SimCore& core) : core_(core) {
  for (uint16_t type : {kSimExportConfig, kSimImportConfig, kSimInstallFirmware, kSimFormat}) {
    core_.handle(type, [this](const Session& session, const Bytes& bytes) { on_command(session, bytes); });
  }
  core_.handle(kSimAddLog, [this](const Session& session, const Bytes& bytes) { on_add_log(session, bytes); });
}

std::vector<Bytes> MaintenanceArea::installed_firmware() const {
  std::lock_guard<std::mutex> guard(core_.mutex());
  return firmware_;
}

std::vector<uint16_t> MaintenanceArea::formatted_disks() const {
  std::lock_guard<std::mutex> guard(core_.mutex());
  return formats_;
}

std::vector<LogEntry> MaintenanceArea::log_entries() const {
  std::lock_guard<std::mutex> guard(core_.mutex());
  return log_;
}

void MaintenanceArea::clear_locked() {
  firmware_.clear();
  formats_.clear();
  log_.clear();
}

void MaintenanceArea::on_command(const Session& session, const Bytes& bytes) {
  // Reading the type needs no size check here, since the core passes on only packets with a whole
  // header. The four commands share this handler, so the type has to come from the packet.
  const uint16_t type = le16(&bytes[2]);
  const CommandReply reply = core_.reply_for(type);
  if (reply.mode == ReplyMode::kSilent) return;
  std::string disk;
  {
    std::lock_guard<std::mutex> guard(core_.mutex());
    disk = core_.state().share_folder;
  }
  // The mode is tested first, so a reply set to refuse never reaches act and leaves disk and store
  // untouched.
  const bool done = reply.mode == ReplyMode::kAnswer && act(type, bytes, disk);
  char line[64];
  std::snprintf(line, sizeof line, "maintenance 0x%04x%s", unsigned{type}, done ? "" : " refused");
  core_.note(line);
  Bytes answer = packet(type | kSimAnswerFlag, kHeader + 1);
  answer[6] = done ? 0 : 1;
  core_.answer(session, std::move(answer), reply);
}

// Must be called without the core's lock, because several cases take it themselves.
bool MaintenanceArea::act(uint16_t type, const Bytes& bytes, const std::string& disk) {
  const fs::path folder(disk);
  switch (type) {
    case kSimExportConfig: {
      std::string text;
      {
        std::lock_guard<std::mutex> guard(core_.mutex());
        text = core_.state().config.to_xml();
      }
      return disk.empty() || write_file(folder / "qo_config.xml", text, false);
    }
    case kSimImportConfig: {
      if (disk.empty()) return false;
      const std::optional<Bytes> file = read_file(folder / "qo_config.xml");
      if (!file) return false;
      // The file was read before locking; the lock covers just the parsing, which changes the
      // shared store.
      std::lock_guard<std::mutex> guard(core_.mutex());
      return core_.state().config.from_xml(std::string(file->begin(), file->end()));
    }
    case kSimInstallFirmware: {
      if (disk.empty()) return false;
      std::optional<Bytes> file = read_file(folder / "update.tar");
      if (!file) return false;
      std::lock_guard<std::mutex> guard(core_.mutex());
      firmware_.push_back(std::move(*file));
      return true;
    }
    case kSimFormat: {
      // A packet without the two number bytes counts as disk 0.
      const uint16_t number = bytes.size() >= 8 ? le16(&bytes[6]) : 0;
      {
        std::lock_guard<std::mutex> guard(core_.mutex());
        const std::optional<ConfigBytes> info = core_.state().config.get(kCfgGetDeviceInfo);
        // Numbers start at 0, so with a disk count of 2 the numbers 0 and 1 pass and 2 is refused.
        if (!info || number >= (*info)[2]) return false;
      }
      if (!disk.empty()) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) fs::remove_all(entry.path(), error);
        if (error) return false;
      }
      std::lock_guard<std::mutex> guard(core_.mutex());
      formats_.push_back(number);
      return true;
    }
    default:
      return false;
  }
}

void MaintenanceArea::on_add_log(const Session& session, const Bytes& bytes) {
  const CommandReply reply = core_.reply_for(kSimAddLog);
  if (reply.mode == ReplyMode::kSilent) return;
  const LogEntry entry{field_text(bytes, kLogKindAt, kLogKindMax), field_text(bytes, kLogTextAt, kLogTextMax)};
  bool done = reply.mode == ReplyMode::kAnswer;
  std::string disk;
  if (done) {
    std::lock_guard<std::mutex> guard(core_.mutex());
    // The entry is kept before the file is written, so a failed write answers with status 1
    // although log_entries() still shows the entry.
    log_.push_back(entry);
    disk = core_.state().share_folder;
  }
  if (done && !disk.empty()) done = write_file(fs::path(disk) / "dvr.log", log_line(entry), true);
  core_.note("log entry \"" + entry.text + "\"" + (done ? "" : " refused"));
  Bytes answer = packet(kSimAddLog | kSimAnswerFlag, kLogStatusAt + 1);
  // Echoes the raw bytes 6 to 277 as far as the request reaches, including those behind a
  // terminating zero, and does so for a refused entry too.
  for (size_t i = kLogTextAt; i < kLogStatusAt && i < bytes.size(); ++i) answer[i] = bytes[i];
  answer[kLogStatusAt] = done ? 0 : 1;
  core_.answer(session, std::move(answer), reply);
}

}  // namespace soltest::sim
