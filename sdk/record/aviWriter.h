// The record file writer: RIFF AVI files in the recorders' own layout.
//
//   0   "RIFF", u32 file length - 8, "AVI "
//   12  "LIST", u32 52 + X + 124·V + 102·A + 84·T, "hdrl"
//   24  "avih", u32 40 + X, ten u32 fields of the main header (40 bytes)
//   72  the own data block of X bytes (0 to 2048); its first 64 bytes are
//       the record header (see aviinfo.h)
//       V video stream lists (124 bytes each), A audio stream lists (102
//       bytes each), the text stream list (84 bytes) when T is 1
//       "LIST", u32 movie list size, "movi", then the chunks as written
//       "idx1", u32 16 × chunks, one 16-byte entry per chunk in chunk order
//       {id, flags (0x10 key frame), absolute offset of the chunk's id, size}
//
// Chunk ids are "0", the character '0' + N, then "dc" (video, N = its
// index), "wb" (audio, N = V + its index) or "tx" (text, N = V + A). A chunk
// of odd length n says n + 1 and is followed by one zero byte.
//
// Index entries that do not fit the 8192-byte index buffer go, in whole
// buffers, to a side file named like the record file with the extension
// ".ind"; it is removed when the writer is freed. The file becomes a
// complete record file only when the writer is freed: until then it has the
// sizes and counts of the freshly opened file and no index.
//
// The record file and its side file are written through the file layer
// (platform/FileLayer.h), so a record may be written to a recorder's share
// like a local one. A writer belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sol {

inline constexpr int kAviMaxVideoStreams = 16;
inline constexpr int kAviMaxAudioStreams = 16;
inline constexpr int kAviMaxTextStreams = 1;
inline constexpr size_t kAviOwnDataMax = 2048;
inline constexpr size_t kAviFileNameSize = 260;
// Size of the writer's data and index buffers.
inline constexpr size_t kAviBufferSize = 8192;
inline constexpr size_t kAviIndexEntrySize = 16;
// Offset and length of the file start that ends with the main header.
inline constexpr size_t kAviFileStartSize = 72;
inline constexpr size_t kAviVideoListSize = 124;
inline constexpr size_t kAviAudioListSize = 102;
inline constexpr size_t kAviTextListSize = 84;
inline constexpr uint32_t kAviKeyFrameFlag = 0x10;

struct AviVideoDesc {
  int32_t width = 0;
  int32_t height = 0;
  double frame_rate = 0;
};

struct AviAudioDesc {
  int32_t bytes_per_sample = 0;
  int32_t sample_rate = 0;
  int32_t format_tag = 0;  // low 16 bits used
  int32_t bit_rate = 0;    // bits per second
  int32_t channels = 0;    // low 16 bits used
};

struct AviWriterParams {
  char file_name[kAviFileNameSize] = {};
  int32_t video_count = 0;
  int32_t audio_count = 0;
  int32_t text_count = 0;
  AviVideoDesc video[kAviMaxVideoStreams] = {};
  AviAudioDesc audio[kAviMaxAudioStreams] = {};
  uint8_t own_data[kAviOwnDataMax] = {};
  int32_t own_data_length = 0;
};

enum AviChunkKind : int32_t { kAviChunkVideo = 1, kAviChunkAudio = 2, kAviChunkText = 3 };

struct AviChunkInfo {
  int32_t kind = kAviChunkVideo;
  int32_t stream = 0;     // index within its kind
  int32_t key_frame = 0;  // video only; audio and text chunks are always key frames
};

struct AviWriterContext;

// Creates (truncates) the file and writes the header with all counts and
// lengths 0. None for more than 16 video, 16 audio or 1 text stream, a
// negative count, an empty name or a file that cannot be created (the file
// is then removed). An own data block longer than 2048 bytes is dropped and
// the file written without it. Chunks reach the file through a data buffer
// of `data_buffer` bytes (at least kAviBufferSize); a writer of many
// chunks at once (a copy) takes a larger one, for fewer writes.
AviWriterContext* aviWriter_open(const AviWriterParams& params, size_t data_buffer = kAviBufferSize);

// Appends one chunk and its index entry: `length` when written; -1 for no
// writer, a stream index not below the count of its kind, a negative length
// or missing data, and for a failed file write (the chunk is then neither
// indexed nor counted, and every later chunk fails too). A kind other than
// 1, 2 and 3 writes nothing and answers `length`.
int32_t aviWriter_writeChunk(AviWriterContext* writer, const void* data, int32_t length, const AviChunkInfo& info);

// Finishes the file (index, sizes, counts), closes it, removes the side file
// and frees the writer. 0 when every write of the file succeeded, -1 when
// one failed (now or earlier) or there was no writer.
int32_t aviWriter_free(AviWriterContext* writer);

// Name of the side file of a record file: the extension (from the last "."
// of the file's own name) replaced by ".ind", or ".ind" appended when the
// name has no extension or already ends in ".ind".
std::string avi_side_file_name(const std::string& file_name);

// The chunk id of stream number n and a kind: "0", '0' + n, "dc"/"wb"/"tx".
void avi_chunk_id(int32_t kind, int32_t stream_number, uint8_t* id);

}  // namespace sol
