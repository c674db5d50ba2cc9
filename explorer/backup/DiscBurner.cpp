#include "explorer/backup/DiscBurner.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "explorer/app/ExplorerApp.h"
#include "explorer/backup/BackupPlan.h"
#include "explorer/backup/ChildProgram.h"
#include "platform/FileLayer.h"
#include "platform/IniFile.h"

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

// Copies a listed file into the staging folder through the file layer, so
// that a recording on a recorder's share is staged as one in a local
// folder is; written under a temporary name and renamed when complete.
bool StageFile(const std::string& from, const std::string& to) {
  std::unique_ptr<plat::LayerFile> in = plat::file_open(from, plat::OpenMode::kRead);
  if (!in) return false;
  const std::string part = to + ".part";
  bool ok = false;
  {
    std::unique_ptr<plat::LayerFile> out = plat::file_open(part, plat::OpenMode::kCreate);
    if (!out) return false;
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const int64_t got = in->read(buffer.data(), buffer.size());
      if (got < 0) break;
      if (got == 0) {
        ok = true;
        break;
      }
      if (!out->write(buffer.data(), static_cast<size_t>(got))) break;
    }
    ok = out->close() && ok;
  }
  std::error_code ec;
  if (ok) fs::rename(part, to, ec);
  if (!ok || ec) {
    fs::remove(part, ec);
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
  const std::string destination = state->setup.staging + "/" + FileNameOf(path);
  if (!StageFile(path, destination)) return -1;
  state->staged.push_back(destination);
  return 0;
}

int BurnStart() {
  std::unique_lock<std::mutex> guard(Lock());
  BurnState* state = State().get();
  if (state == nullptr) return -1;
  const BurnSetup setup = state->setup;
  guard.unlock();
  // An ISO 9660 image with Joliet names of the staging folder's files, in
  // one session.
  const ProgramResult run = RunProgram({setup.program, "-abort_on", "FAILURE", "-outdev", setup.drive, "-joliet",
                                        "on", "-map", setup.staging, "/", "-commit", "-end"});
  guard.lock();
  if (!run.ok()) {
    LastError() = run.Reason();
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
