// A real Samba file server (smbd) for tests, standing in for a recorder's
// file share: it serves a folder as one share (by default `share`) on
// port 445 of one loopback address (by default 127.0.0.2) to one account
// (by default the recorders' share account), inside the test's network
// namespace. Everything it keeps (configuration, password database, locks,
// state, caches, log) lies in a private folder of its own; no nmbd, no
// winbind, no printing.
//
// The account maps to the Unix user the test runs as (root, in the test's
// namespace), so no system account is needed. Where the namespace is a user
// namespace that forbids setgroups (scripts/netns-run.sh run without root
// uses --map-root-user), smbd runs under uid_wrapper (Debian
// libuid-wrapper), which is what lets it change users there.
//
//   testsupport::SmbServer smb;               // defaults
//   ASSERT_TRUE(smb.start()) << smb.failure();
//   write into smb.folder(), read through smb.share_path("video\\x.avi")
//
// pause()/resume() stop and continue the server's processes (SIGSTOP,
// SIGCONT), so that it keeps its connections but answers nothing;
// request_waiting() tells when a client's request has reached the paused
// server (a call on it is then stalled).
#pragma once

#include <string>

#include "support/ServerProcess.h"

namespace testsupport {

class SmbServer {
 public:
  struct Options {
    std::string address = "127.0.0.2";
    std::string share = "share";
    std::string user = "zq7140";
    std::string password = "wilpa586";
    // The folder served; empty: a folder of the server's own (folder()).
    std::string folder;
    // Protocol range the server speaks; empty: smbd's defaults. "NT1" as
    // both plays an old recorder that knows only the first dialect.
    std::string min_protocol;
    std::string max_protocol;
  };

  SmbServer() : SmbServer(Options{}) {}
  explicit SmbServer(Options options);
  ~SmbServer();
  SmbServer(const SmbServer&) = delete;
  SmbServer& operator=(const SmbServer&) = delete;

  // Whether smbd and smbpasswd are installed.
  static bool available();

  // Sets up and starts the server and waits (up to 30 s) until it takes
  // connections. False when it does not; failure() then tells why.
  bool start();
  void stop();
  bool pause();
  bool resume();
  // Whether a request (or a new connection) waits unread at the server:
  // with the server paused, a client's call on it is in progress and
  // unanswered.
  bool request_waiting() const;
  bool running() { return process_.running(); }
  pid_t pid() const { return process_.pid(); }
  // The server's private folder (configuration, state, log), with a
  // trailing '/'; every smbd process names it on its command line.
  const std::string& private_folder() const { return scratch_.path(); }

  const Options& options() const { return options_; }
  // The served folder, with a trailing '/'.
  const std::string& folder() const { return folder_; }
  // "\\address\share", extended by `rest` ('/' or '\' separated) when given.
  std::string share_path(const std::string& rest = "") const;
  const std::string& failure() const { return failure_; }
  // What smbd wrote (for failure messages).
  std::string log() const;

 private:
  bool setup();

  Options options_;
  ScratchFolder scratch_{"sol-smbd"};
  std::string folder_;
  std::string failure_;
  bool set_up_ = false;
  ServerProcess process_;
};

}  // namespace testsupport
