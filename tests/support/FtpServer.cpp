#include "support/FtpServer.h"

#include <filesystem>
#include <fstream>

namespace testsupport {
namespace {

// The server: one account, its home as the FTP root, passive mode on the
// control connection's address; a wrong log-on is refused at once (not
// after pyftpdlib's usual delay), so that a client sees the refusal rather
// than its own time-out. The account comes through the environment.
constexpr const char kScript[] = R"(import logging, os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

address, port, home = sys.argv[1], int(sys.argv[2]), sys.argv[3]
logging.basicConfig(level=logging.INFO, stream=sys.stdout)
authorizer = DummyAuthorizer()
authorizer.add_user(os.environ["SOL_FTP_USER"], os.environ["SOL_FTP_PASSWORD"], home, perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = authorizer
handler.auth_failed_timeout = 0  # refuse a wrong log-on at once
server = FTPServer((address, port), handler)
server.serve_forever()
)";

// The system's python, which has the Debian package's module (a python of
// the user's PATH may not).
std::string python() { return find_program("python3", {"/usr/bin", "/bin"}); }

}  // namespace

FtpServer::FtpServer(Options options) : options_(std::move(options)) {
  folder_ = options_.folder.empty() ? scratch_.path() + "root/" : options_.folder;
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
}

bool FtpServer::available() {
  const std::string program = python();
  if (program.empty()) return false;
  ProcessSpec check;
  check.program = program;
  check.args = {"-c", "import pyftpdlib"};
  return run_to_end(check, std::chrono::seconds(30), nullptr) == 0;
}

std::string FtpServer::log() const { return file_text(scratch_.path() + "ftpd.log"); }

bool FtpServer::start() {
  failure_.clear();
  if (!available()) {
    failure_ = "python3 with pyftpdlib is not installed (Debian package python3-pyftpdlib)";
    return false;
  }
  const std::string script = scratch_.path() + "ftpd.py";
  {
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << kScript;
    if (!out.flush()) {
      failure_ = "cannot write " + script;
      return false;
    }
  }
  ProcessSpec spec;
  spec.program = python();
  spec.args = {"-u", script, options_.address, std::to_string(options_.port), folder_};
  spec.extra_env = {"SOL_FTP_USER=" + options_.user, "SOL_FTP_PASSWORD=" + options_.password};
  spec.workdir = scratch_.path();
  spec.log_path = scratch_.path() + "ftpd.log";
  if (!process_.start(spec, &failure_)) return false;
  if (!wait_for_tcp_port(options_.address, options_.port, std::chrono::seconds(30), &process_)) {
    failure_ = "the FTP server did not take connections on " + options_.address + ":" +
               std::to_string(options_.port) + "; log:\n" + log();
    process_.stop();
    return false;
  }
  return true;
}

}  // namespace testsupport
