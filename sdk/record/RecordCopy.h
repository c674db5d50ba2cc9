// Record copies: new record files made from existing ones, for backups and
// saved stretches.
//
// - Copy by time: the records of a record folder (a local folder or a
//   recorder's share) whose file type is the condition's channel and that
//   overlap a time range of one day, copied packet by packet into one new
//   record file whose header's start and end are the range. Once the split
//   size (copy_split_bytes() of sdk/frame/SdkSettings.h) of packets went
//   into a file, the file ends behind the next text chunk (any chunk, for
//   records without text) and the next video chunk begins a further file,
//   so that each file's check values cover its own video chunks; a new
//   source record after the split size also begins a further file.
// - Copy of one file: byte for byte, or the stretch between two offsets in
//   milliseconds, packet by packet, the header's times moved to the stretch.
// - Deciphered copy of a protected record (RecordDecipher.h), on the
//   caller's thread.
//
// Packet copies read the movie list chunk by chunk in file order and write
// each chunk with the record writer (aviWriter.h), so the copy keeps the
// source's interleaving (each text chunk behind the video chunks its check
// value covers, so a copy passes the integrity check) and each chunk's
// exact length. FFmpeg's demuxer (through the file layer, LayerAvio.h)
// describes the streams (the writer's parameters), the duration and the
// key-frame index that positions a copy at a moment: the first key frame of
// the first video stream at or after it, else the last one before it. A
// video chunk is a key frame when its fifth byte is an H.264 sequence
// parameter set; audio and text chunks are always key frames. Budgets count
// video chunks; the chunk that passes the budget is still written.
//
// Copies run in worker threads behind file-copy handles (kHandleFileCopy);
// the caller polls the progress and frees the handle with avi_copy_stop.
// Every output file is written as "<name>.part" and moved onto its name
// once complete (the files of a copy by time all at once, when the whole
// copy is complete); a copy that fails leaves nothing under an output name,
// a copy that stops removes its unfinished file (a copy by time keeps the
// files it had finished), and the progress tells a failure
// (NET_DVR_COPY_FAILED) from a success (100). A source record whose chunks
// cannot be read to the end of its movie list fails the copy: a chunk cut
// short by the file's end, or one running past the movie list. A
// recorder's unfinished record (movie list size 0 or 4) is read through its
// whole chunks to the file's end instead, a last chunk cut short left out.
// Every file access goes through the file layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "solbrin/NetDvr.h"

namespace sol {

inline constexpr size_t kCopyPathMax = 260;  // paths of 260 characters or more are refused
inline constexpr int kCopyMaxStreams = 16;
inline constexpr size_t kCopyBlockSize = 8192;         // byte copy
inline constexpr size_t kCopyWriteBuffer = 65536;      // packet copies: the writer's data buffer
inline constexpr size_t kDecryptBlockSize = 2048;      // deciphered copy: reads and writes
inline constexpr size_t kDecryptChunkMax = 262144;     // deciphered copy: largest "00dc" chunk
inline constexpr uint32_t kCopyChunkMax = 16u << 20;   // packet copies: a larger chunk ends the source
inline constexpr char kCopyPartSuffix[] = ".part";

// The name of output file `index` of a copy by time: the destination for
// 0, else the destination with "_%02d" of the index before its extension
// (from the last "." of the file's own name on; none: at the end).
std::string copy_output_name(std::string_view destination, int index);

// Copy by time from a record folder; a file-copy handle with its worker
// running, or 0 (a path of 260 characters or more, no memory, no thread).
// The range is the condition's day with its start and end times in the
// process's local time zone; the output headers carry it as the
// recorder's local fields (the header's own convention).
int32_t avi_copy_bytime_start(std::string_view folder, std::string_view destination, const CopyByTimeCond& cond);
// Copy of one file: byte for byte for the range {0, 0}, else the range.
// A file-copy handle, or 0 as above.
int32_t avi_copy_start(std::string_view source, std::string_view destination, const CopyAviRange& range);
// 0 to 99 while the copy runs, 100 once complete, NET_DVR_COPY_FAILED once
// failed; -1 for an invalid handle.
int32_t avi_copy_progress(int32_t handle);
// Stops a running copy (its unfinished file removed) and frees the handle.
void avi_copy_stop(int32_t handle);

// The deciphered copy: 0 when the destination is complete, -1 otherwise
// (a source that cannot be read, a destination that cannot be written, a
// "00dc" chunk larger than kDecryptChunkMax; nothing is left at the
// destination then). With flag 1 the 8 bytes of `key` are the password as
// typed and are enciphered in place with the record key first.
int avi_decrypt_file(std::string_view source, std::string_view destination, uint8_t* key, int32_t flag);

}  // namespace sol
