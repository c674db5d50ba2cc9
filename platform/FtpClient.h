// A recorder's FTP service, for the libraries' FTP branches (on libcurl):
// probe it (connect, log on, close), fetch a file of the FTP root into a
// file-layer path, read the start of a file in a folder of the root, put a
// file-layer file into the FTP root. Passive mode
// (PASV); the data connection always goes to the address of the control
// connection, whatever address the server's PASV answer names.
//
// The address is an IPv4 address text (or a host name of letters, digits,
// '.', '-'); names in the FTP root are single names (no separator, no
// control character), sent as they stand (8-bit). The account is a setting
// of the caller (defaults: the recorders' own) and is never logged.
//
// Time-outs: connecting, with the greeting and the log-on, is bounded by
// `connect_timeout` (1000 ms, the recorders' probe); after that, an answer
// or a transfer that stalls for `stall_timeout` ends the call.
//
// Any thread may call at any time; each call uses a connection of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

struct FtpSettings {
  std::string user = "uxqjt";
  std::string password = "uxqjt";
  uint16_t port = 21;
  std::chrono::milliseconds connect_timeout{1000};
  std::chrono::milliseconds stall_timeout{10000};
};

// Called as the data go: bytes done and the whole size (0 when the server
// did not tell it); false stops the transfer, which then fails.
using FtpProgress = std::function<bool(uint64_t done, uint64_t total)>;

// Opens a connection, logs on and closes it again: whether that worked.
bool ftp_probe(std::string_view address, const FtpSettings& settings = {});

// Copies the FTP root's file `name` to `destination` (created or emptied
// through the file layer). False when the server, the file or the
// destination fails or the progress callback stops it; the destination is
// then left as far as it was written.
bool ftp_fetch(std::string_view address, std::string_view name, std::string_view destination,
               const FtpSettings& settings = {}, const FtpProgress& progress = {});

// Reads up to `capacity` bytes from the start of the file `name` in the
// folder `folder` of the FTP root (entered first, as its own CWD; empty:
// the root itself) into `buffer`: the bytes read (fewer only for a shorter
// file), or -1 when the server, the folder or the file fails.
int64_t ftp_read_start(std::string_view address, std::string_view folder, std::string_view name, void* buffer,
                       size_t capacity, const FtpSettings& settings = {});

// Copies the file-layer file `source` into the FTP root as `name`
// (replacing a file of that name there).
bool ftp_put(std::string_view address, std::string_view source, std::string_view name,
             const FtpSettings& settings = {}, const FtpProgress& progress = {});

}  // namespace plat
