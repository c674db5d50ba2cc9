// The recorders' file share in the file layer: a backend on libsmbclient
// that serves share paths ("\\a.b.c.d\share\video\...", either separator)
// as smb://a.b.c.d/share/video/... .
//
// Registration: one backend serves every share path, under the generic
// prefix of two separators (kSharePrefix), since the account is the same
// for every recorder and a recorder's address is known only at its login.
// install_share_backend() registers it; a backend registered under a longer
// prefix (a test's stand-in for one share) still wins for its paths.
//
// Paths: the first component is the server (letters, digits, '.', '-',
// '_'), the second the share; a path without both is refused. Names are
// 8-bit GBK texts, as everywhere in the libraries; the backend converts
// them to and from the server's Unicode names (a listed name that GBK
// cannot write is left out of the listing).
//
// Credentials: the account the server is asked for; the defaults are the
// recorders' own, and the device library's settings may replace them. They
// are never logged. No anonymous or guest fall-back: wrong credentials
// fail.
//
// Threads: every recorder share (server and share name) has a libsmbclient
// context of its own, made at its first call, and so its own connection
// and its own lock: calls on one share take turns, calls on different
// shares run at once, and a call waiting on a silent share holds back no
// call to another. Any number of threads may call the layer at once (the
// share threads, workers, player readers, callers' threads). Each context
// keeps its connection, tests it before using it again (an echo after it
// was idle) and connects again when it is gone, so a restarted file server
// is reached again by the next call. Open files keep their share's context
// alive after their backend was removed.
//
// libsmbclient allows calls on different contexts at once only with its
// thread functions, which the backend installs before its first call into
// it (the backend is the process's only user of Samba's libraries). Some
// of its state stays process-wide, and one process-wide lock guards it:
// contexts are made and freed under it, and after libsmbclient was built
// (or built again, once its last context was freed) calls take it too
// until one call has completed, since the first session fills process-wide
// tables. So the very first call of the process, when its server is
// silent, holds back the others for its time-out. Where the thread
// functions cannot be installed, every call takes that lock and share
// calls of the whole process take turns.
//
// Time-outs: every wait on the server (connecting, and each answer) ends
// after `timeout`; a call on a server that stops answering then fails. A
// call may wait more than once (connect, log on, open the share, then the
// request), so its whole time is a small multiple of `timeout`, and while
// it waits other calls on the same share wait for its lock.
//
// Open files: reads and writes go to the server at once and are answered
// by it, so flush() has nothing left to send. SIGPIPE from a connection the
// server dropped is kept from the process during every call.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileLayer.h"

namespace plat {

struct ShareCredentials {
  std::string user = "zq7140";
  std::string password = "wilpa586";
  std::string workgroup;  // empty: libsmbclient's default
};

struct ShareOptions {
  ShareCredentials credentials;
  std::chrono::milliseconds timeout{5000};
  // The dialects offered. A recorder's file server may speak only the
  // first one (NT1), which a modern client refuses unless asked; the range
  // is process-wide in libsmbclient, so the last backend made sets it.
  std::string min_protocol = "NT1";
  std::string max_protocol = "SMB3";
};

inline constexpr std::string_view kSharePrefix = "\\\\";

std::shared_ptr<FileBackend> make_share_backend(ShareOptions options = {});

// Registers a share backend made with these options for every share path,
// replacing the one registered before. Calls already running finish on the
// backend they started with.
bool install_share_backend(ShareOptions options = {});
void remove_share_backend();

// The smb:// address of a share path, with its names converted and
// escaped; empty for a path the backend refuses.
std::string share_url(std::string_view path);

}  // namespace plat
