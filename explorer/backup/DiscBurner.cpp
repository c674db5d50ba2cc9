#include "explorer/backup/DiscBurner.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "explorer/core/ExplorerApp.h"
#include "explorer/backup/BackupPlan.h"
#include "explorer/backup/ChildProgram.h"
#include "platform/FileLayer.h"
#include "platform/IniFile.h"
#include "ui/core/FileCopy.h"

namespace fs = std::filesystem;

namespace {

struct BurnState {
  BurnSetup setup;
  std::vector<std::string> staged;
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::unique_ptr<BurnState>& State() {
  static std::unique_ptr<BurnState> state;
  return state;
}

std::string& LastError() {
  static std::string error;
  return error;
}

// The first drive of "xorriso -devices": lines "0  -dev '/dev/sr0' rwrw-- :  ...".
std::string FirstOpticalDrive(const std::string& program) {
  const ProgramResult listed = RunProgram({program, "-devices"}, {}, nullptr, true);
  const std::string& text = listed.errors;
  const size_t at = text.find("-dev '");
  if (at == std::string::npos) return {};
  const size_t end = text.find('\'', at + 6);
  return end == std::string::npos ? std::string() : text.substr(at + 6, end - at - 6);
}

// The files waiting in the staging folder (temporary names of a copy that
// is still being made, or was cut, are not among them).
size_t StagedFileCount(const std::string& staging) {
  std::error_code ec;
  size_t count = 0;
  for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().filename().string().find(".tmp-") == std::string::npos) ++count;
  }
  return count;
}

// The files the written disc or image holds: "xorriso -find / -type f"
// names one per line ('/name'). Only the end of a long listing is kept,
// so a cut listing only has to name at least one file.
bool DiscHoldsFiles(const BurnSetup& setup, size_t staged, std::string* why) {
  const ProgramResult listed =
      RunProgram({setup.program, "-abort_on", "FAILURE", "-indev", setup.drive, "-find", "/", "-type", "f"}, {},
                 nullptr, true);
  if (!listed.ok()) {
    *why = "cannot read back " + setup.drive + ": " + listed.Reason();
    return false;
  }
  size_t files = 0;
  for (size_t at = 0; at < listed.errors.size();) {
    const size_t end = listed.errors.find('\n', at);
    if (listed.errors.compare(at, 2, "'/") == 0) ++files;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  const bool cut = listed.errors.size() >= 4096;  // RunProgram keeps the last 4096 bytes
  if (files == 0 || (!cut && files < staged)) {
    *why = setup.drive + " holds " + std::to_string(files) + " of " + std::to_string(staged) + " files";
    return false;
  }
  return true;
}

int ClearStagingLocked(const BurnState& state) {
  std::error_code ec;
  fs::directory_iterator it(state.setup.staging, ec);
  if (ec || it == fs::directory_iterator()) return -1;
  EmptyStagingFolder(state.setup.staging);
  return 0;
}

}  // namespace

BurnSetup ExplorerBurnSetup() {
  BurnSetup setup;
  setup.staging = Explorer().documents + "/SDFile/BurnArea";
  setup.drive = CIniFile(Explorer().settings_file).GetString("Setting", "BurnDrive", "");
  return setup;
}

int BurnInit() {
  std::lock_guard<std::mutex> guard(Lock());
  if (State()) return 0;
  auto state = std::make_unique<BurnState>();
  state->setup = ExplorerBurnSetup();
  std::error_code ec;
  fs::create_directories(state->setup.staging, ec);
  if (!fs::is_directory(state->setup.staging, ec)) {
    LastError() = "no staging folder " + state->setup.staging;
    return -1;
  }
  if (state->setup.drive.empty()) state->setup.drive = FirstOpticalDrive(state->setup.program);
  if (state->setup.drive.empty()) {
    LastError() = "no drive";
    return -1;
  }
  State() = std::move(state);
  return 0;
}

int BurnAddFile(const std::string& path) {
  if (BurnInit() != 0) return -1;
  std::lock_guard<std::mutex> guard(Lock());
  BurnState* state = State().get();
  if (state == nullptr || path.size() > kBurnMaxPath) return -1;
  // The list holds so many paths; a further file is not staged.
  if (state->staged.size() >= static_cast<size_t>(kBurnMaxStaged)) return -1;
  const std::string destination = state->setup.staging + "/" + std::string(plat::path_title(path));
  // Through the file layer (local and recorder share paths), under a
  // temporary name until the whole file is there.
  if (!CopyFileThroughLayer(path, destination)) {
    LastError() = "cannot stage " + path;
    return -1;
  }
  state->staged.push_back(destination);
  return 0;
}

int BurnStart() {
  std::unique_lock<std::mutex> guard(Lock());
  BurnState* state = State().get();
  if (state == nullptr) return -1;
  const BurnSetup setup = state->setup;
  // An empty staging folder would make a disc without files.
  const size_t staged = StagedFileCount(setup.staging);
  if (staged == 0) {
    LastError() = "nothing staged in " + setup.staging;
    return -1;
  }
  guard.unlock();
  // An ISO 9660 image with Joliet names of the staging folder's files, in
  // one session.
  const ProgramResult run = RunProgram({setup.program, "-abort_on", "FAILURE", "-outdev", setup.drive, "-joliet",
                                        "on", "-map", setup.staging, "/", "-commit", "-end"});
  std::string why;
  const bool written = run.ok() && DiscHoldsFiles(setup, staged, &why);
  guard.lock();
  if (!written) {
    LastError() = run.ok() ? why : run.Reason();
    return -1;
  }
  state = State().get();
  if (state != nullptr) ClearStagingLocked(*state);
  return 0;
}

int BurnClearStaging() {
  std::lock_guard<std::mutex> guard(Lock());
  const BurnState* state = State().get();
  if (state == nullptr) return -1;
  return ClearStagingLocked(*state);
}

int BurnRelease() {
  std::lock_guard<std::mutex> guard(Lock());
  if (!State()) return -1;
  State().reset();
  return 0;
}

bool BurnStateExists() {
  std::lock_guard<std::mutex> guard(Lock());
  return State() != nullptr;
}

std::string BurnDrive() {
  std::lock_guard<std::mutex> guard(Lock());
  return State() ? State()->setup.drive : std::string();
}

std::vector<std::string> BurnStagedPaths() {
  std::lock_guard<std::mutex> guard(Lock());
  return State() ? State()->staged : std::vector<std::string>();
}

std::string BurnLastError() {
  std::lock_guard<std::mutex> guard(Lock());
  return LastError();
}
