#include "support/SmbServer.h"

#include <arpa/inet.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// smbd cannot change users in a user namespace that denies setgroups (one
// made without root, as `unshare --map-root-user` does).
bool setgroups_denied() {
  std::ifstream in("/proc/self/setgroups");
  std::string word;
  return (in >> word) && word == "deny";
}

// uid_wrapper's preload library, where Debian puts it.
std::string uid_wrapper_library() {
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib/i386-linux-gnu",
                             "/usr/lib64", "/usr/lib"}) {
    const std::string candidate = std::string(folder) + "/libuid_wrapper.so";
    if (::access(candidate.c_str(), R_OK) == 0) return candidate;
  }
  return {};
}

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

SmbServer::SmbServer(Options options) : options_(std::move(options)) {
  folder_ = options_.folder.empty() ? scratch_.path() + "share/" : options_.folder;
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  std::error_code ec;
  fs::create_directories(folder_, ec);
}

SmbServer::~SmbServer() { stop(); }

bool SmbServer::available() { return !find_program("smbd").empty() && !find_program("smbpasswd").empty(); }

std::string SmbServer::share_path(const std::string& rest) const {
  std::string path = "\\\\" + options_.address + "\\" + options_.share;
  if (!rest.empty()) {
    path += '\\';
    for (char c : rest) path += c == '/' ? '\\' : c;
  }
  return path;
}

// smbd names its log after the base name given on its command line.
std::string SmbServer::log() const { return file_text(scratch_.path() + "log.smbd"); }

bool SmbServer::setup() {
  const std::string& root = scratch_.path();
  std::error_code ec;
  for (const char* sub : {"private", "lock", "state", "cache", "pid", "ncalrpc", "usershares"}) {
    fs::create_directories(root + sub, ec);
  }
  // The share's account is the test's own Unix user (root in the test's
  // namespace) under the share's user name.
  const std::string map_path = root + "users.map";
  const std::string conf_path = root + "smb.conf";
  std::string conf =
      "[global]\n"
      "  server role = standalone server\n"
      "  workgroup = WORKGROUP\n"
      "  netbios name = SIMRECORDER\n"
      "  smb ports = 445\n"
      "  interfaces = " + options_.address + "/8\n"
      "  bind interfaces only = yes\n"
      "  disable netbios = yes\n"
      "  private dir = " + root + "private\n"
      "  lock directory = " + root + "lock\n"
      "  state directory = " + root + "state\n"
      "  cache directory = " + root + "cache\n"
      "  pid directory = " + root + "pid\n"
      "  ncalrpc dir = " + root + "ncalrpc\n"
      "  usershare path = " + root + "usershares\n"
      "  usershare max shares = 0\n"
      "  passdb backend = tdbsam:" + root + "private/passdb.tdb\n"
      "  username map = " + map_path + "\n"
      "  map to guest = never\n"
      "  restrict anonymous = 2\n"
      "  log file = " + root + "log.smbd\n"
      "  max log size = 0\n"
      "  log level = 1\n"
      "  load printers = no\n"
      "  printing = bsd\n"
      "  printcap name = /dev/null\n"
      "  disable spoolss = yes\n"
      "  dns proxy = no\n"
      // Without change notification a share is served as soon as smbd takes
      // connections: with it, smbd refuses tree connects (NT_STATUS_NO_MEMORY)
      // until its notify daemon has started, which on a busy machine comes
      // later. Nothing here asks to be notified of changes.
      "  change notify = no\n";
  if (!options_.min_protocol.empty()) conf += "  server min protocol = " + options_.min_protocol + "\n";
  if (!options_.max_protocol.empty()) conf += "  server max protocol = " + options_.max_protocol + "\n";
  conf +=
      "[" + options_.share + "]\n"
      "  path = " + folder_ + "\n"
      "  read only = no\n"
      "  browseable = yes\n"
      "  valid users = root\n";
  if (!write_text(conf_path, conf) || !write_text(map_path, "root = " + options_.user + "\n")) {
    failure_ = "cannot write the server's configuration under " + root;
    return false;
  }
  // The password twice on standard input, as smbpasswd -s reads it; the
  // file is gone again before the server starts.
  const std::string secret_path = root + "password.in";
  if (!write_text(secret_path, options_.password + "\n" + options_.password + "\n")) {
    failure_ = "cannot write " + secret_path;
    return false;
  }
  ProcessSpec add;
  add.program = find_program("smbpasswd");
  add.args = {"-c", conf_path, "-a", "-s", "root"};
  add.workdir = root;
  add.stdin_path = secret_path;
  std::string output;
  const int code = run_to_end(add, std::chrono::seconds(30), &output);
  ::unlink(secret_path.c_str());
  if (code != 0) {
    failure_ = "smbpasswd failed (" + std::to_string(code) + "): " + output;
    return false;
  }
  return true;
}

bool SmbServer::start() {
  failure_.clear();
  if (!available()) {
    failure_ = "smbd or smbpasswd is not installed (Debian package samba)";
    return false;
  }
  if (!set_up_) {
    if (!setup()) return false;
    set_up_ = true;
  }
  ProcessSpec spec;
  spec.program = find_program("smbd");
  // In the foreground; it makes a session and process group of its own
  // (no --no-process-group), so all its processes stop together.
  // Its log goes to the private folder from the start (before it has
  // read the configuration, too).
  spec.args = {"-s", scratch_.path() + "smb.conf", "--foreground", "--debuglevel=1",
               "--log-basename=" + scratch_.path()};
  spec.new_group = false;
  spec.workdir = scratch_.path();
  spec.log_path = scratch_.path() + "smbd.out";
  if (setgroups_denied()) {
    const std::string wrapper = uid_wrapper_library();
    if (wrapper.empty()) {
      failure_ =
          "this user namespace denies setgroups, so smbd needs uid_wrapper (Debian package libuid-wrapper), "
          "which is not installed";
      return false;
    }
    spec.extra_env = {"LD_PRELOAD=" + wrapper, "UID_WRAPPER=1", "UID_WRAPPER_ROOT=1"};
  }
  if (!process_.start(spec, &failure_)) return false;
  if (!wait_for_tcp_port(options_.address, 445, std::chrono::seconds(30), &process_)) {
    failure_ = "smbd did not take connections on " + options_.address + ":445; output:\n" +
               file_text(spec.log_path) + "\nlog:\n" + log();
    process_.stop();
    return false;
  }
  return true;
}

void SmbServer::stop() { process_.stop(); }

bool SmbServer::pause() { return process_.signal_group(SIGSTOP); }

bool SmbServer::resume() { return process_.signal_group(SIGCONT); }

bool SmbServer::request_waiting() const {
  // /proc/net/tcp (of the test's namespace): "sl local rem st tx_queue:rx_queue ...", the local address as the
  // hexadecimal of the address word in memory order and the port. A connection of the server (port 445, 01BD) with
  // bytes in its receive queue holds a request the server has not read; its listening socket counts there the
  // connections it has not taken.
  in_addr address{};
  if (::inet_pton(AF_INET, options_.address.c_str(), &address) != 1) return false;
  char local[32];
  std::snprintf(local, sizeof local, "%08X:01BD", address.s_addr);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, here, there, state, queues;
    if (!(fields >> slot >> here >> there >> state >> queues)) continue;
    const size_t colon = queues.find(':');
    if (here == local && colon != std::string::npos && std::stoul(queues.substr(colon + 1), nullptr, 16) != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace testsupport
