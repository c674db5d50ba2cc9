/*
 * Writes an AVI file of video, audio and text chunks, with its index at the end and a header whose
 * sizes and counts are settled last. aviWriter_open writes a first header; aviWriter_writeChunk
 * sends each chunk through the data buffer and notes it in the index buffer, which spills to a
 * side file or, failing that, to memory. aviWriter_free appends the index, rewrites the header in
 * place and deletes the context. The failed flag is never reset: once set, no more chunks are
 * written and the final result is -1. No lock is taken, so calls on one context must not overlap.
 */
#include "sdk/record/aviWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/DebugLog.h"
#include "platform/FileLayer.h"
#include "sdk/util/LittleEndian.h"

namespace sol {

struct AviWriterContext {
  std::string file_name;
  std::string side_name;
  std::unique_ptr<plat::LayerFile> file;
  std::unique_ptr<plat::LayerFile> side;
  bool side_failed = false;  // entries past the side file are kept in memory
  uint64_t side_bytes = 0;   // bytes of whole index buffers in the side file
  std::vector<uint8_t> index_memory;
  std::vector<uint8_t> data;  // the data buffer (kAviBufferSize unless asked otherwise)
  size_t data_fill = 0;
  std::vector<uint8_t> index;  // kAviBufferSize
  size_t index_fill = 0;
  uint64_t entries = 0;
  uint64_t running_length = 0;  // bytes produced - 8, buffered bytes included
  // Starts at 4 for the "movi" word, which the list size counts.
  uint64_t movie_length = 4;
  bool failed = false;

  int32_t video_count = 0;
  int32_t audio_count = 0;
  int32_t text_count = 0;
  AviVideoDesc video[kAviMaxVideoStreams] = {};
  AviAudioDesc audio[kAviMaxAudioStreams] = {};
  uint32_t video_length[kAviMaxVideoStreams] = {};
  uint32_t audio_length[kAviMaxAudioStreams] = {};
  uint32_t total_frames = 0;
  uint8_t own_data[kAviOwnDataMax] = {};
  uint32_t own_length = 0;
};

namespace {

// A double truncated into a u32 field; what does not fit is clamped.
uint32_t truncate_u32(double v) {
  // The negated test also sends NaN to 0, since casting it to an integer would be undefined.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}

uint32_t low32(uint64_t v) { return static_cast<uint32_t>(v); }




// Must agree byte for byte with what encode_header fills in. The counts and own_length do not
// change after opening, so the final header has the length of the first and can replace it without
// touching the chunks behind it. The last 12 bytes are "LIST", its size and "movi".
size_t header_size(const AviWriterContext& w) {
  return kAviFileStartSize + w.own_length + kAviVideoListSize * w.video_count + kAviAudioListSize * w.audio_count +
         kAviTextListSize * w.text_count + 12;
}

// Fills one video stream's list at p. The caller supplies zeroed memory, so each field not set
// here reads as 0.
void encode_video_list(const AviVideoDesc& d, uint32_t length, uint8_t* p) {
  const uint32_t width = static_cast<uint32_t>(d.width);
  const uint32_t height = static_cast<uint32_t>(d.height);
  put_fourcc(p, "LIST");
  put_u32(p + 4, kAviVideoListSize - 8);
  put_fourcc(p + 8, "strl");
  put_fourcc(p + 12, "strh");
  put_u32(p + 16, 56);
  put_fourcc(p + 20, "vids");
  put_fourcc(p + 24, "h264");
  put_u32(p + 40, 1000);                             // scale
  // Rate over scale is the frame rate: 25 frames per second give 25000 over 1000.
  put_u32(p + 44, truncate_u32(d.frame_rate * 1000));  // rate
  put_u32(p + 52, length);
  put_u32(p + 56, 0x100000);  // suggested buffer size
  put_u32(p + 60, 0xFFFFFFFFu);
  put_u32(p + 64, width * height);  // sample size
  put_u16(p + 72, static_cast<uint16_t>(width));
  put_u16(p + 74, static_cast<uint16_t>(height));
  put_fourcc(p + 76, "strf");
  put_u32(p + 80, 40);
  uint8_t* bih = p + 84;
  put_u32(bih, 40);
  put_u32(bih + 4, width);
  put_u32(bih + 8, height);
  put_u16(bih + 12, 1);   // planes
  put_u16(bih + 14, 24);  // bit count
  put_fourcc(bih + 16, "h264");
  put_u32(bih + 20, width * height);
}

void encode_audio_list(const AviAudioDesc& d, uint32_t length, uint8_t* p) {
  put_fourcc(p, "LIST");
  put_u32(p + 4, kAviAudioListSize - 8);
  put_fourcc(p + 8, "strl");
  put_fourcc(p + 12, "strh");
  put_u32(p + 16, 56);
  put_fourcc(p + 20, "auds");
  put_u32(p + 40, 1);  // scale
  put_u32(p + 44, static_cast<uint32_t>(d.sample_rate / 1000));
  put_u32(p + 52, length);
  put_u32(p + 56, 1024);  // suggested buffer size
  put_u32(p + 60, 0xFFFFFFFFu);
  put_fourcc(p + 76, "strf");
  put_u32(p + 80, 18);
  put_u16(p + 84, static_cast<uint16_t>(d.format_tag));
  put_u16(p + 86, static_cast<uint16_t>(d.channels));
  put_u32(p + 88, static_cast<uint32_t>(d.sample_rate));
  put_u32(p + 92, static_cast<uint32_t>(d.bit_rate / 8));
  put_u16(p + 96, 1000);  // block align
  put_u16(p + 98, static_cast<uint16_t>(d.bytes_per_sample * 8));
  put_u16(p + 100, 18);  // extra size
}

void encode_text_list(uint8_t* p) {
  put_fourcc(p, "LIST");
  put_u32(p + 4, kAviTextListSize - 8);
  put_fourcc(p + 8, "strl");
  put_fourcc(p + 12, "strh");
  put_u32(p + 16, 56);
  put_fourcc(p + 20, "txts");
  put_fourcc(p + 76, "strf");
  put_u32(p + 80, 0);
}

// Everything from "RIFF" to the movie list header, with the current sizes
// and counts.
std::vector<uint8_t> encode_header(const AviWriterContext& w) {
  std::vector<uint8_t> out(header_size(w), 0);
  uint8_t* p = out.data();
  const uint32_t lists = kAviVideoListSize * w.video_count + kAviAudioListSize * w.audio_count +
                         kAviTextListSize * w.text_count;
  put_fourcc(p, "RIFF");
  put_u32(p + 4, low32(w.running_length));
  put_fourcc(p + 8, "AVI ");
  put_fourcc(p + 12, "LIST");
  // The 52 is 4 for "hdrl", 8 for the avih chunk head and 40 for its fixed data. The own data
  // block lies inside avih, hence its length both here and in the avih size.
  put_u32(p + 16, 52 + w.own_length + lists);
  put_fourcc(p + 20, "hdrl");
  put_fourcc(p + 24, "avih");
  put_u32(p + 28, 40 + w.own_length);
  const bool video = w.video_count > 0;
  const double rate = video ? w.video[0].frame_rate : 0;
  // Microseconds per frame, 40000 at 25 frames per second; a missing or zero rate gives 0 instead
  // of a division by zero.
  put_u32(p + 32, rate > 0 ? truncate_u32(1000000.0 / rate) : 0);
  put_u32(p + 36, 0xFFFFFFFFu);
  put_u32(p + 40, 0);
  put_u32(p + 44, 0x110);  // has index, interleaved
  put_u32(p + 48, w.total_frames);
  put_u32(p + 52, 0);
  put_u32(p + 56, static_cast<uint32_t>(w.video_count + w.audio_count + w.text_count));
  put_u32(p + 60, 1000000);
  put_u32(p + 64, video ? static_cast<uint32_t>(w.video[0].width) : 0);
  put_u32(p + 68, video ? static_cast<uint32_t>(w.video[0].height) : 0);
  size_t at = kAviFileStartSize;
  std::memcpy(p + at, w.own_data, w.own_length);
  at += w.own_length;
  // Video, audio, then text: aviWriter_writeChunk numbers the streams in this same order, so a
  // chunk id points to the right list.
  for (int i = 0; i < w.video_count; ++i, at += kAviVideoListSize) encode_video_list(w.video[i], w.video_length[i], p + at);
  for (int i = 0; i < w.audio_count; ++i, at += kAviAudioListSize) encode_audio_list(w.audio[i], w.audio_length[i], p + at);
  if (w.text_count > 0) {
    encode_text_list(p + at);
    at += kAviTextListSize;
  }
  put_fourcc(p + at, "LIST");
  put_u32(p + at + 4, low32(w.movie_length));
  put_fourcc(p + at + 8, "movi");
  return out;
}

void fail(AviWriterContext& w, int line) {
  // Logged only while the flag is still clear, so one broken file does not fill the log; the
  // report below is made each time.
  if (!w.failed) plat::debug_log("aviWriter: write to %s failed: %s\n", w.file_name.c_str(), std::strerror(errno));
  w.failed = true;
  plat::report_internal_error(__FILE__, line);
}

bool flush_data(AviWriterContext& w) {
  if (w.failed) return false;
  if (w.data_fill > 0 && !w.file->write(w.data.data(), w.data_fill)) {
    fail(w, __LINE__);
    return false;
  }
  w.data_fill = 0;
  return true;
}

// Appends bytes through the data buffer; false once a file write failed.
bool append(AviWriterContext& w, const uint8_t* p, size_t n) {
  // The buffer is flushed the moment it fills, so there is room at each pass and the loop moves
  // on. With 10 bytes free and 25 to add, 10 fill it, it is flushed, and 15 follow.
  while (n > 0) {
    if (w.failed) return false;
    const size_t room = w.data.size() - w.data_fill;
    const size_t take = n < room ? n : room;
    std::memcpy(w.data.data() + w.data_fill, p, take);
    w.data_fill += take;
    // Counted when buffered, not when written, so that running_length + 8 is the file offset of
    // the next byte.
    w.running_length += take;
    p += take;
    n -= take;
    if (w.data_fill == w.data.size() && !flush_data(w)) return false;
  }
  return !w.failed;
}

// Moves the full index buffer to the side file, or, when the side file
// cannot be written, to memory.
void spill_index(AviWriterContext& w) {
  // The side file is opened only when the first index buffer is full, so a short recording makes
  // none.
  if (!w.side_failed && !w.side) {
    w.side = plat::file_open(w.side_name, plat::OpenMode::kCreate);
    if (!w.side) {
      plat::debug_log("aviWriter: side file %s: %s; the index stays in memory\n", w.side_name.c_str(),
                      std::strerror(errno));
      PLAT_INTERNAL_ERROR();
      w.side_failed = true;
    }
  }
  if (!w.side_failed) {
    if (w.side->write_at(w.index.data(), kAviBufferSize, w.side_bytes)) {
      // Moves on only after a whole write; bytes of a broken one lie past side_bytes and are not
      // read back.
      w.side_bytes += kAviBufferSize;
      w.index_fill = 0;
      return;
    }
    plat::debug_log("aviWriter: side file %s: %s; the index stays in memory\n", w.side_name.c_str(),
                    std::strerror(errno));
    PLAT_INTERNAL_ERROR();
    // Not retried: a later buffer in the side file would be read back ahead of those in memory and
    // put the index out of order.
    w.side_failed = true;
  }
  try {
    w.index_memory.insert(w.index_memory.end(), w.index.begin(), w.index.end());
  } catch (const std::bad_alloc&) {
    plat::debug_log("aviWriter: no memory for the index of %s\n", w.file_name.c_str());
    w.failed = true;
    PLAT_INTERNAL_ERROR();
  }
  w.index_fill = 0;
}

void add_index(AviWriterContext& w, const uint8_t* id, uint32_t flags, uint32_t offset, uint32_t size) {
  uint8_t* e = w.index.data() + w.index_fill;
  std::memcpy(e, id, 4);
  put_u32(e + 4, flags);
  put_u32(e + 8, offset);
  put_u32(e + 12, size);
  w.index_fill += kAviIndexEntrySize;
  ++w.entries;
  // The equality test works only while kAviBufferSize is a multiple of the entry size; otherwise
  // the fill would step over it and run past the buffer.
  if (w.index_fill == kAviBufferSize) spill_index(w);
}

// Writes the index, the rest of the data and the final header. False when
// any write of the file failed, now or before.
bool finish(AviWriterContext& w) {
  uint8_t head[8];
  put_fourcc(head, "idx1");
  put_u32(head + 4, low32(w.entries * kAviIndexEntrySize));
  // The results of these appends are not tested: after a failure each further one does nothing,
  // and the flag decides the return value.
  append(w, head, sizeof head);
  if (w.side_bytes > 0) {
    uint8_t block[2048];
    for (uint64_t at = 0; at < w.side_bytes && !w.failed; at += sizeof block) {
      if (w.side->read_at(block, sizeof block, at) != static_cast<int64_t>(sizeof block)) {
        plat::debug_log("aviWriter: side file %s cannot be read back\n", w.side_name.c_str());
        fail(w, __LINE__);
        break;
      }
      append(w, block, sizeof block);
    }
  }
  append(w, w.index_memory.data(), w.index_memory.size());
  append(w, w.index.data(), w.index_fill);
  flush_data(w);
  // The header is rewritten even after a failure, so that what reached the
  // file is described as far as it can be.
  const std::vector<uint8_t> header = encode_header(w);
  if (!w.file->write_at(header.data(), header.size(), 0)) fail(w, __LINE__);
  return !w.failed;
}

// For calls that cannot be carried out. The failed flag stays as it is, so a bad argument does not
// spoil the file.
int32_t refuse(int line) {
  plat::report_internal_error(__FILE__, line);
  return -1;
}

}  // namespace

std::string avi_side_file_name(const std::string& file_name) {
  const size_t slash = file_name.find_last_of("/\\");
  const size_t dot = file_name.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b/c" becomes "a.b/c.ind", while "a/c.avi"
  // becomes "a/c.ind".
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  // A recording named "c.ind" gets "c.ind.ind", or the side file would overwrite the recording.
  if (!has_extension || file_name.compare(dot, std::string::npos, ".ind") == 0) return file_name + ".ind";
  return file_name.substr(0, dot) + ".ind";
}

void avi_chunk_id(int32_t kind, int32_t stream_number, uint8_t* id) {
  id[0] = '0';
  // One character holds the number, so only 0 to 9 give a digit; video stream 1 gives "01dc".
  id[1] = static_cast<uint8_t>('0' + stream_number);
  const char* tail = kind == kAviChunkVideo ? "dc" : kind == kAviChunkAudio ? "wb" : "tx";
  id[2] = static_cast<uint8_t>(tail[0]);
  id[3] = static_cast<uint8_t>(tail[1]);
}

// Returns a context that the caller owns and must hand to aviWriter_free, or null with nothing
// left allocated.
AviWriterContext* aviWriter_open(const AviWriterParams& params, size_t data_buffer) {
  if (params.video_count < 0 || params.video_count > kAviMaxVideoStreams || params.audio_count < 0 ||
      params.audio_count > kAviMaxAudioStreams || params.text_count < 0 || params.text_count > kAviMaxTextStreams) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  // A length equal to the limit means that no terminating zero was found inside the field.
  const size_t name_length = strnlen(params.file_name, kAviFileNameSize);
  if (name_length == 0 || name_length == kAviFileNameSize) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  auto* w = new (std::nothrow) AviWriterContext;
  if (w == nullptr) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  try {
    w->file_name.assign(params.file_name, name_length);
    w->side_name = avi_side_file_name(w->file_name);
    w->data.assign(std::max(data_buffer, kAviBufferSize), 0);
    w->index.assign(kAviBufferSize, 0);
  } catch (const std::bad_alloc&) {
    delete w;
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  w->video_count = params.video_count;
  w->audio_count = params.audio_count;
  w->text_count = params.text_count;
  std::memcpy(w->video, params.video, sizeof w->video);
  std::memcpy(w->audio, params.audio, sizeof w->audio);
  if (params.own_data_length >= 0 && static_cast<size_t>(params.own_data_length) <= kAviOwnDataMax) {
    w->own_length = static_cast<uint32_t>(params.own_data_length);
    std::memcpy(w->own_data, params.own_data, w->own_length);
  } else {
    plat::debug_log("aviWriter: own data block of %d bytes dropped\n", params.own_data_length);
    PLAT_INTERNAL_ERROR();
  }

  w->file = plat::file_open(w->file_name, plat::OpenMode::kCreate);
  if (!w->file) {
    plat::debug_log("aviWriter: cannot create %s: %s\n", w->file_name.c_str(), std::strerror(errno));
    PLAT_INTERNAL_ERROR();
    delete w;
    return nullptr;
  }
  const size_t size = header_size(*w);
  // Set before encoding, since the header stores it. The header then bypasses append, which would
  // count its bytes a second time.
  w->running_length = size - 8;
  // The header goes straight to the file, so that an unfinished file has
  // the header of the open state.
  const std::vector<uint8_t> header = encode_header(*w);
  if (!w->file->write(header.data(), header.size())) {
    plat::debug_log("aviWriter: cannot write %s: %s\n", w->file_name.c_str(), std::strerror(errno));
    PLAT_INTERNAL_ERROR();
    w->file->close();
    plat::file_remove(w->file_name);
    delete w;
    return nullptr;
  }
  return w;
}

int32_t aviWriter_writeChunk(AviWriterContext* w, const void* data, int32_t length, const AviChunkInfo& info) {
  if (w == nullptr) return refuse(__LINE__);
  int32_t number;
  switch (info.kind) {
    case kAviChunkVideo:
      if (info.stream < 0 || info.stream >= w->video_count) return refuse(__LINE__);
      number = info.stream;
      break;
    case kAviChunkAudio:
      if (info.stream < 0 || info.stream >= w->audio_count) return refuse(__LINE__);
      // With 1 video and 1 audio stream, audio 0 becomes number 1 and text 0 number 2.
      number = w->video_count + info.stream;
      break;
    case kAviChunkText:
      if (info.stream < 0 || info.stream >= w->text_count) return refuse(__LINE__);
      number = w->video_count + w->audio_count + info.stream;
      break;
    default:
      // An unknown kind is passed over: nothing is written, yet the caller gets the same value as
      // on success.
      return length;
  }
  if (length < 0 || (length > 0 && data == nullptr) || w->failed) return refuse(__LINE__);

  // An odd length is rounded up: 5 bytes take 6, the last a zero. Chunk head and index both carry
  // the padded size; the caller gets the plain length back.
  const uint32_t padded = static_cast<uint32_t>(length) + (length & 1);
  // Taken before the appends, which move running_length on.
  const uint64_t offset = w->running_length + 8;  // absolute offset of the chunk's id
  uint8_t head[8];
  avi_chunk_id(info.kind, number, head);
  put_u32(head + 4, padded);
  const uint8_t zero = 0;
  // A chunk that breaks off returns before add_index, so the index names only chunks that were
  // passed on whole.
  if (!append(*w, head, sizeof head) || !append(*w, static_cast<const uint8_t*>(data), static_cast<size_t>(length)) ||
      ((length & 1) && !append(*w, &zero, 1))) {
    return -1;
  }
  const bool key = info.kind != kAviChunkVideo || info.key_frame != 0;
  add_index(*w, head, key ? kAviKeyFrameFlag : 0, low32(offset), padded);
  // The 8 is the chunk head, so 5 bytes of data add 14.
  w->movie_length += 8 + uint64_t{padded};
  if (info.kind == kAviChunkVideo) {
    ++w->total_frames;
    ++w->video_length[info.stream];
  } else if (info.kind == kAviChunkAudio) {
    ++w->audio_length[info.stream];
  }
  return length;
}

// The context is gone after this call, also when it returns -1 for a failed file.
int32_t aviWriter_free(AviWriterContext* w) {
  if (w == nullptr) return refuse(__LINE__);
  finish(*w);
  // finish has read the side file back by now, so it can go.
  if (w->side) {
    w->side->close();
    plat::file_remove(w->side_name);
  }
  if (!w->file->close()) fail(*w, __LINE__);
  // Read after the close, whose own failure counts, and before the delete.
  const bool ok = !w->failed;
  delete w;
  return ok ? 0 : -1;
}

}  // namespace sol
