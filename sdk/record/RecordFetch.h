// File fetch and folder-tree copy: worker threads that move record files
// through the file layer (from a recorder's share or a record folder to a
// local folder), with progress polled through their handles.
//
// Fetch: one file, copied in blocks of 8192 bytes into its partial file (the
// destination name with ".ub" appended), which is moved onto the
// destination name once complete; a fetch that fails or stops removes it,
// and a failed fetch reports NET_DVR_DOWNLOAD_FAILED as its position.
// It optionally deciphers a
// protected record on the way: the copy's header says "plain" (the high
// nibble of the `protection` byte at file offset 79 cleared) and every key
// frame of stream 0 (a "00dc" chunk whose fifth data byte is an H.264
// sequence parameter set) has its 256 bytes from data offset 24 deciphered
// with the frame key.
//
// Tree copy: the record folders of a tree ("video", "alarm", "ch1" to "ch4"
// and hour folders, at any depth) and the record files in them whose
// record information is readable (RecordSearch.h), into the same places
// under the destination. A file goes first to its partial file (the
// destination name with ".ub" appended), flushed to disk every MiB, and is
// moved onto its name only when complete; a copy that stops or fails leaves
// the partial file, from whose length the next copy resumes. A file already
// at its destination is never copied again. A copy that could not copy
// everything it should (a folder that cannot be listed or made, a file that
// cannot be read, written or moved onto its name) goes on with the rest and
// ends with the percentage NET_DVR_COPY_FAILED. Only plain names are taken
// from the source's listings: a name that is ".", "..", holds a separator of
// either kind or is absolute is passed over, so that nothing is ever
// written outside the destination.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "solbrin/NetDvr.h"

namespace sol {

inline constexpr size_t kFetchBlockSize = 8192;
inline constexpr size_t kFetchChunkMax = 524288;  // largest video chunk a deciphering fetch takes
inline constexpr uint64_t kCopyFlushBytes = 1048576;
inline constexpr size_t kFetchPathMax = 260;       // longer paths are refused
inline constexpr char kPartialSuffix[] = ".ub";

// The options of a fetch: the first three fields of the playback option
// record (u32 decipher flag, 8-byte record password, u32 encipher-first
// flag: 1 enciphers the password with the record key to make the frame key,
// any other value uses it as it is).
struct FetchOptions {
  int32_t decipher = 0;
  std::array<uint8_t, 8> password{};
  int32_t encipher_first = 0;
};
// From the 16 bytes of the option record.
FetchOptions decode_fetch_options(const uint8_t* record);

// A fetch handle with its worker running; -1 when a path is longer than 260
// characters or the worker cannot be started; 0 when memory is exhausted.
int32_t getFile_start(std::string_view source, std::string_view destination, const FetchOptions& options);
// The progress in percent, 0 to 100 (100: complete at the destination);
// NET_DVR_DOWNLOAD_FAILED for a failed fetch; -1 for an invalid handle.
int32_t getFile_pos(int32_t handle);
// Stops the worker and frees the handle.
void getFile_stop(int32_t handle);

// A tree-copy handle with its worker running, or 0 (a path longer than 260
// characters, no memory, no worker).
int32_t copyTree_start(std::string_view source, std::string_view destination);
// 0 with the status filled (the path text belongs to the handle: valid
// until the next status call on it or its stop; the percentage is
// NET_DVR_COPY_FAILED once a failed copy has ended); -1 for an invalid
// handle or a null status.
int copyTree_status(int32_t handle, TreeCopyStatus* status);
void copyTree_stop(int32_t handle);

}  // namespace sol
