// A real FTP server for tests (pyftpdlib, Debian python3-pyftpdlib),
// standing in for a recorder's FTP service: one account whose home (the FTP
// root) is a folder, on one loopback address and port (by default
// 127.0.0.3:21), passive mode on the same address, inside the test's
// network namespace.
//
//   testsupport::FtpServer ftp;               // defaults
//   ASSERT_TRUE(ftp.start()) << ftp.failure();
//   files in ftp.folder() are the FTP root's
#pragma once

#include <cstdint>
#include <string>

#include "support/ServerProcess.h"

namespace testsupport {

class FtpServer {
 public:
  struct Options {
    std::string address = "127.0.0.3";
    uint16_t port = 21;
    std::string user = "uxqjt";
    std::string password = "uxqjt";
    // The FTP root; empty: a folder of the server's own (folder()).
    std::string folder;
  };

  FtpServer() : FtpServer(Options{}) {}
  explicit FtpServer(Options options);
  ~FtpServer() { stop(); }
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  // Whether python3 with pyftpdlib is installed.
  static bool available();

  // Starts the server and waits (up to 30 s) until it takes connections.
  bool start();
  void stop() { process_.stop(); }
  bool running() { return process_.running(); }

  const Options& options() const { return options_; }
  // The FTP root, with a trailing '/'.
  const std::string& folder() const { return folder_; }
  const std::string& failure() const { return failure_; }
  std::string log() const;

 private:
  Options options_;
  ScratchFolder scratch_{"sol-ftpd"};
  std::string folder_;
  std::string failure_;
  ServerProcess process_;
};

}  // namespace testsupport
