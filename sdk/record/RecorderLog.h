// Recorder logs, read line by line through the file layer: plain text, or
// the library's enciphered container with the tag "UB KMPL LOG"
// (sdk/util/Container.h), whose header block carries the vehicle id at
// offset 24 and whose byte sum is checked when the log is opened.
//
// Lines end with CR LF; a well-formed line reads
//   "<" kind ">" anything "@" time " " message
// with a kind of 1 to 16 characters, a time "YYYY/MM/DD_hh:mm:ss" (fields
// that do not read are 0) and a non-empty message; other lines are passed
// over. Lines are kept up to 2047 characters; a longer one is reported and
// dropped. A CR not followed by LF stays in the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "solbrin/NetDvr.h"

namespace sol {

inline constexpr size_t kLogBlockSize = 2048;
inline constexpr size_t kLogLineSize = 2048;
inline constexpr size_t kCarIdSize = 16;

// A log handle, or 0 when the file cannot be opened or an enciphered log's
// byte sum does not match (or its length is not whole blocks).
int32_t findLog_open(const char* path);
// NET_DVR_FIND_ITEM with the next well-formed line; NET_DVR_FIND_END at the
// end of the file (also after a read error, which is reported); -1 for an
// invalid handle or a null entry.
int32_t findLog_next(int32_t handle, DvrLogEntry* entry);
void findLog_close(int32_t handle);
// 0 with the 16-byte vehicle id copied; -1 for an invalid handle, a null
// destination or a size below 16.
int32_t getCarId(int32_t handle, char* destination, int32_t size);

// Reads one line (without its CR LF) in the log line form; false when it
// does not read so.
bool parse_log_line(std::string_view line, DvrLogEntry* entry);

}  // namespace sol
