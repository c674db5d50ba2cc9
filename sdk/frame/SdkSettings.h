// Settings of the device library: the built-in keys, which are secrets,
// the accounts of the recorders' file share and FTP service, also secrets,
// the constants of the record integrity check and the size of the network
// receive buffer. One table per kind gives each its name, the environment
// variable that may replace it and its default value. Key and account values
// are never logged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FtpClient.h"
#include "platform/ShareBackend.h"
#include "sdk/util/Des.h"

namespace sol {

enum class KeySetting {
  // DES key of record passwords, protected key frames and the enciphered
  // file container. Environment: SOLBRIN_RECORD_KEY.
  kRecordKey,
  // DES key of the user name and password in the login packet.
  // Environment: SOLBRIN_LOGIN_KEY.
  kLoginKey,
};

// The key's current value: the value set last, else the environment's
// (when it has exactly 8 bytes), else the default.
DesKey key_setting(KeySetting which);
inline DesKey record_key() { return key_setting(KeySetting::kRecordKey); }
inline DesKey login_key() { return key_setting(KeySetting::kLoginKey); }

// Sets a key; false (setting unchanged) unless the value has exactly 8 bytes.
bool set_key_setting(KeySetting which, std::string_view value);

// Forgets values that were set, so that the environment or the default
// holds again.
void reset_key_settings();

// The two constants of the record integrity check (sdk/record/RecordCheck.h).
// Recorders compute their check values with fixed constants of their own;
// the defaults here are ours (what tools/mkrecord and the record fixtures
// write), so a real recorder's files check only once these hold the
// recorder's values. An environment value is a 32-bit number, decimal or
// 0x-prefixed hexadecimal.
enum class CheckSetting {
  // The running check value's starting value. Environment:
  // SOLBRIN_CHECK_START (default 0x52A0C3E1).
  kStartValue,
  // Combined by exclusive-or into every video chunk's sum. Environment:
  // SOLBRIN_CHECK_MIX (default 0x9E3779B9).
  kMixValue,
};

uint32_t check_setting(CheckSetting which);
inline uint32_t check_start_value() { return check_setting(CheckSetting::kStartValue); }
inline uint32_t check_mix_value() { return check_setting(CheckSetting::kMixValue); }
void set_check_setting(CheckSetting which, uint32_t value);
// Forgets values that were set (environment or default again).
void reset_check_settings();

// The accounts the recorders' file share and FTP service are asked for. The
// defaults are the recorders' own (those of platform/ShareBackend.h and
// platform/FtpClient.h); a deployment may give others. An empty environment
// value counts as unset.
enum class AccountSetting {
  kShareUser,      // SOLBRIN_SHARE_USER
  kSharePassword,  // SOLBRIN_SHARE_PASSWORD
  kFtpUser,        // SOLBRIN_FTP_USER
  kFtpPassword,    // SOLBRIN_FTP_PASSWORD
};

std::string account_setting(AccountSetting which);
void set_account_setting(AccountSetting which, std::string_view value);
// Forgets values that were set (environment or default again).
void reset_account_settings();

// The share backend's options and the FTP client's settings with the
// accounts above (everything else at the platform's defaults).
plat::ShareOptions share_options();
plat::FtpSettings ftp_settings();

// The bytes of packets a copy by time writes into one output file before it
// starts the next (sdk/record/RecordCopy.h). Environment:
// SOLBRIN_COPY_SPLIT_BYTES, a number of at least 1 (default 3 GiB,
// 3221225472).
inline constexpr uint64_t kCopySplitBytesDefault = 3221225472u;
uint64_t copy_split_bytes();
// A value of 0 is taken as 1.
void set_copy_split_bytes(uint64_t bytes);
// Forgets a value that was set (environment or default again).
void reset_copy_split_bytes();

// The receive buffer of the library's socket on the SDK port, in bytes: one
// socket takes every datagram of every recorder, and the kernel queues
// them there while the session receive thread waits for a processor (many
// live channels mean many decoding threads competing with it, and the
// recorders send each frame as a burst of datagrams). With CAP_NET_ADMIN
// the library sets it with SO_RCVBUFFORCE, else with SO_RCVBUF, which the
// kernel caps at net.core.rmem_max; what the kernel grants is written to
// the debug log. 0 keeps the kernel's default (net.core.rmem_default).
// Environment: SOLBRIN_RECEIVE_BUFFER, a number of bytes (decimal or
// 0x-prefixed hexadecimal) of at most kReceiveBufferMax. The session
// transport applies it when it starts (NET_DVR_Init).
inline constexpr uint32_t kReceiveBufferDefault = 8u << 20;  // 8 MiB
inline constexpr uint32_t kReceiveBufferMax = 1u << 30;      // 1 GiB
uint32_t receive_buffer_setting();
// Sets the size; false (setting unchanged) above kReceiveBufferMax.
bool set_receive_buffer_setting(uint32_t bytes);
// Forgets a value that was set (environment or default again).
void reset_receive_buffer_setting();

}  // namespace sol
