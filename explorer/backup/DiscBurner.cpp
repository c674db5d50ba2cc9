#include "explorer/backup/DiscBurner.h"

#include <algorithm>
#include <cinttypes>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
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

// A file staged for the burn: its path in the staging folder and its size
// once staged.
struct StagedFile {
  std::string path;
  uintmax_t size = 0;
};

struct BurnState {
  BurnSetup setup;
  std::vector<StagedFile> staged;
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

// A name as xorriso quotes it: runs in single quotes, a single quote itself
// in double quotes.
std::string Unquoted(std::string_view text) {
  std::string name;
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c != '\'' && c != '"') {
      name.push_back(c);
      ++at;
      continue;
    }
    const size_t end = text.find(c, at + 1);
    if (end == std::string_view::npos) return name.append(text.substr(at + 1));
    name.append(text.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return name;
}

// The files of the written disc or image by name with their sizes, read
// back by "xorriso -find / -type f -exec lsdl": a line a file,
// "-rw-r--r--    1 0        0       300000 May  1 08:00 '/name'".
bool ReadBackFiles(const BurnSetup& setup, std::map<std::string, uintmax_t>* files, std::string* why) {
  constexpr size_t kListingBytes = 1 << 20;  // far more than the lines of kBurnMaxStaged files
  const ProgramResult listed = RunProgram(
      {setup.program, "-abort_on", "FAILURE", "-indev", setup.drive, "-find", "/", "-type", "f", "-exec", "lsdl"}, {},
      nullptr, true, kListingBytes);
  if (!listed.ok()) {
    *why = "cannot read back " + setup.drive + ": " + listed.Reason();
    return false;
  }
  std::istringstream lines(listed.errors);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '-') continue;
    // Mode, links, owner, group, size and three date fields; then the name.
    std::istringstream fields(line);
    std::string field[8];
    for (std::string& f : field) fields >> f;
    std::string rest;
    std::getline(fields, rest);
    const size_t quote = rest.find('\'');
    if (quote == std::string::npos) continue;
    std::string name = Unquoted(rest.substr(quote));
    if (!name.empty() && name.front() == '/') name.erase(0, 1);
    (*files)[name] = std::strtoumax(field[4].c_str(), nullptr, 10);
  }
  return true;
}

// The disc holds exactly the staged files, by name and size.
bool DiscHoldsStaged(const BurnSetup& setup, const std::vector<StagedFile>& staged, std::string* why) {
  std::map<std::string, uintmax_t> on_disc;
  if (!ReadBackFiles(setup, &on_disc, why)) return false;
  for (const StagedFile& f : staged) {
    const std::string name(plat::path_title(f.path));
    const auto it = on_disc.find(name);
    if (it == on_disc.end()) {
      *why = setup.drive + " lacks " + name;
      return false;
    }
    if (it->second != f.size) {
      *why = setup.drive + " holds " + std::to_string(it->second) + " bytes of " + name + " for " +
             std::to_string(f.size) + " staged";
      return false;
    }
  }
  if (on_disc.size() != staged.size()) {
    *why = setup.drive + " holds " + std::to_string(on_disc.size()) + " files for " + std::to_string(staged.size()) +
           " staged";
    return false;
  }
  return true;
}

// A name for the staged copy of a file that no file staged before has:
// the file's own, else "name(2).avi", "name(3).avi", ...
std::string FreeStagedName(const std::vector<StagedFile>& staged, const std::string& title) {
  const auto taken = [&staged](const std::string& name) {
    return std::any_of(staged.begin(), staged.end(),
                       [&name](const StagedFile& f) { return plat::path_title(f.path) == name; });
  };
  if (!taken(title)) return title;
  const size_t dot = title.find_last_of('.');
  const bool has_extension = dot != std::string::npos && dot > 0;
  const std::string stem = has_extension ? title.substr(0, dot) : title;
  const std::string extension = has_extension ? title.substr(dot) : std::string();
  for (int n = 2;; ++n) {
    const std::string name = stem + "(" + std::to_string(n) + ")" + extension;
    if (!taken(name)) return name;
  }
}

// Empties the staging folder; the staged files are gone with it.
int ClearStagingLocked(BurnState& state) {
  state.staged.clear();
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
  // Files of one name from different folders stay apart.
  const std::string destination =
      state->setup.staging + "/" + FreeStagedName(state->staged, std::string(plat::path_title(path)));
  // Through the file layer (local and recorder share paths), under a
  // temporary name until the whole file is there.
  if (!CopyFileThroughLayer(path, destination)) {
    LastError() = "cannot stage " + path;
    return -1;
  }
  std::error_code ec;
  const uintmax_t size = fs::file_size(destination, ec);
  if (ec) {
    LastError() = "cannot stage " + path;
    return -1;
  }
  state->staged.push_back({destination, size});
  return 0;
}

int BurnStart() {
  std::unique_lock<std::mutex> guard(Lock());
  BurnState* state = State().get();
  if (state == nullptr) return -1;
  const BurnSetup setup = state->setup;
  const std::vector<StagedFile> staged = state->staged;
  // Nothing staged would make a disc without files.
  if (staged.empty()) {
    LastError() = "nothing staged in " + setup.staging;
    return -1;
  }
  guard.unlock();
  // An ISO 9660 image with Joliet names of exactly the staged files, in one
  // session.
  std::vector<std::string> argv = {setup.program, "-abort_on", "FAILURE", "-outdev", setup.drive, "-joliet", "on"};
  for (const StagedFile& f : staged) {
    argv.insert(argv.end(), {"-map", f.path, std::string("/").append(plat::path_title(f.path))});
  }
  argv.insert(argv.end(), {"-commit", "-end"});
  const ProgramResult run = RunProgram(argv);
  std::string why;
  const bool written = run.ok() && DiscHoldsStaged(setup, staged, &why);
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
  BurnState* state = State().get();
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
  std::vector<std::string> paths;
  if (State()) {
    for (const StagedFile& f : State()->staged) paths.push_back(f.path);
  }
  return paths;
}

std::string BurnLastError() {
  std::lock_guard<std::mutex> guard(Lock());
  return LastError();
}
