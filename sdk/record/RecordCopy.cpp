#include "sdk/record/RecordCopy.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stop_token>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/DebugLog.h"
#include "platform/FileLayer.h"
#include "platform/HandleRegistry.h"
#include "platform/Immortal.h"
#include "platform/LayerAvio.h"
#include "sdk/frame/HandleKinds.h"
#include "sdk/frame/SdkSettings.h"
#include "platform/LocalTime.h"
#include "sdk/record/RecordDecipher.h"
#include "sdk/record/RecordSearch.h"
#include "sdk/record/RecordWorker.h"
#include "sdk/record/aviWriter.h"
#include "sdk/record/aviinfo.h"
#include "sdk/util/LittleEndian.h"

namespace sol {
namespace {

using plat::OpenMode;

// How much of a source FFmpeg looks at to describe its streams.
constexpr int64_t kCopyProbeBytes = 1 << 20;
constexpr int64_t kCopyProbeSeconds = 2;

void trace(const char* what, std::string_view path, int line) {
  plat::debug_log("record copy: %s: %.*s\n", what, static_cast<int>(path.size()), path.data());
  plat::report_internal_error(__FILE__, line);
}

std::string partial_name(const std::string& name) { return name + kCopyPartSuffix; }

// ---- Handles ---------------------------------------------------------------------

enum CopyEnd : int32_t { kCopyRunning = 0, kCopyComplete = 1, kCopyFailed = -1 };

struct CopyState {
  std::string source;       // copy of one file
  std::string destination;  // both kinds
  std::string folder;       // copy by time
  CopyAviRange range{};
  CopyByTimeCond cond{};
  std::atomic<int32_t> progress{0};  // 0 to 99 while running
  std::atomic<int32_t> done{kCopyRunning};
};

struct FileCopy {
  std::shared_ptr<CopyState> state;
  WorkerThread thread;
};

plat::HandleRegistry<FileCopy>& copies() {
  static plat::Immortal<plat::HandleRegistry<FileCopy>> registry(kHandleFileCopy);  // see Immortal.h
  return *registry;
}

// The running progress never reads 100: that is for a complete copy.
void set_progress(CopyState& s, double percent) {
  if (!(percent > 0)) return;
  s.progress = static_cast<int32_t>(std::min(percent, 99.0));
}

// ---- Output files ------------------------------------------------------------------

// One record file being written under its partial name.
class OutputRecord {
 public:
  ~OutputRecord() { abandon(); }

  // Opens the writer on "<name>.part"; false (reported) when it cannot.
  bool open(const std::string& name, AviWriterParams& params) {
    name_ = name;
    partial_ = partial_name(name);
    if (partial_.size() >= sizeof params.file_name) {
      trace("the output name is too long", partial_, __LINE__);
      return false;
    }
    std::memset(params.file_name, 0, sizeof params.file_name);
    std::memcpy(params.file_name, partial_.data(), partial_.size());
    writer_ = aviWriter_open(params, kCopyWriteBuffer);
    if (writer_ == nullptr) trace("cannot create the output file", partial_, __LINE__);
    return writer_ != nullptr;
  }
  AviWriterContext* writer() const { return writer_; }
  const std::string& name() const { return name_; }
  const std::string& partial() const { return partial_; }

  // Finishes the file under its partial name; false (the partial file
  // removed) when a write failed.
  bool finish() {
    if (writer_ == nullptr) return true;
    if (aviWriter_free(std::exchange(writer_, nullptr)) == 0) return true;
    trace("cannot write the output file", partial_, __LINE__);
    plat::file_remove(partial_);
    return false;
  }

  // Finishes the file and moves it onto its name; false (the partial file
  // removed) when a write or the move failed.
  bool complete() {
    if (writer_ == nullptr) return true;
    if (!finish()) return false;
    return place(partial_, name_);
  }

  // Moves a finished partial file onto its name; false (the partial file
  // removed) when it cannot.
  static bool place(const std::string& partial, const std::string& name) {
    if (plat::file_rename(partial, name)) return true;
    trace("cannot move the output onto its name", partial, __LINE__);
    plat::file_remove(partial);
    return false;
  }

  // Drops an unfinished file.
  void abandon() {
    if (writer_ == nullptr) return;
    aviWriter_free(std::exchange(writer_, nullptr));
    plat::file_remove(partial_);
  }

 private:
  std::string name_;
  std::string partial_;
  AviWriterContext* writer_ = nullptr;
};

// ---- Source records ------------------------------------------------------------------

struct StreamSlot {
  int32_t kind = 0;  // AviChunkKind, 0 not copied
  int32_t index = 0;  // within its kind
};

struct Chunk {
  int32_t stream = 0;  // the id's stream number
  const uint8_t* data = nullptr;  // valid until the reader's next call
  uint32_t length = 0;
  std::vector<uint8_t> own;  // a chunk larger than the reader's buffer
};

// Reads the chunks of a record file's movie list in file order, through a
// read buffer of its own; a chunk that fits the buffer is handed out from
// it, without a copy.
//
// A finished record's chunks must lie whole inside its movie list, and the
// list inside the file: a chunk cut short by the file's end (a record cut
// short) or running past the list's end (a damaged size, which would take
// the chunks behind it along) cannot be read. A recorder's unfinished
// record (its movie list size still 0 or 4, as a recorder leaves it when
// the power goes) has its chunks up to the file's end; a last chunk cut
// short there ends it and is left out.
class MovieReader {
 public:
  static constexpr size_t kBufferSize = 262144;

  bool open(const std::string& path) {
    path_ = path;
    file_ = plat::file_open(path, OpenMode::kRead);
    if (!file_) return false;
    const int64_t size = file_->size();
    if (size < 12) return false;
    file_size_ = static_cast<uint64_t>(size);
    try {
      buffer_.resize(kBufferSize);
    } catch (const std::bad_alloc&) {
      return false;
    }
    size_t got = 0;
    const uint8_t* head = view(0, 12, &got);
    if (head == nullptr || got != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0) {
      return false;
    }
    // The top-level chunks up to "LIST" "movi".
    for (uint64_t at = 12; at + 12 <= file_size_;) {
      head = view(at, 12, &got);
      if (head == nullptr || got != 12) return false;
      const uint32_t size32 = get_u32(head + 4);
      if (std::memcmp(head, "LIST", 4) == 0 && std::memcmp(head + 8, "movi", 4) == 0) {
        movie_start_ = at + 12;
        // An unfinished file says 0 or 4: its chunks run to the file's end.
        unfinished_ = size32 <= 4;
        movie_end_ = unfinished_ ? file_size_ : at + 8 + uint64_t{size32};
        position_ = movie_start_;
        return true;
      }
      at += 8 + uint64_t{size32} + (size32 & 1);
    }
    return false;
  }

  // A finished record whose movie list runs past the file's end: it was
  // cut short, and the chunks behind the cut are missing.
  bool cut_short() const { return !unfinished_ && movie_end_ > file_size_; }

  // Continues at a chunk's id (a key frame found in the index).
  bool seek_chunk(uint64_t at, int32_t stream) {
    size_t got = 0;
    const uint8_t* head = at >= movie_start_ && at + 8 <= movie_end_ ? view(at, 8, &got) : nullptr;
    if (head == nullptr || got != 8 || stream_number(head) != stream) return false;
    position_ = at;
    return true;
  }

  // The next stream chunk: 1 (chunk filled), 0 at the movie list's end
  // (or at an unfinished record's cut last chunk), -1 when the file cannot
  // be read, a chunk is larger than kCopyChunkMax, or a finished record's
  // chunk does not lie whole inside its movie list and the file.
  int next(Chunk* chunk) {
    for (;;) {
      if (position_ >= movie_end_) return 0;
      // Fewer than 8 bytes left in the file's part of the list hold no
      // chunk (in an unfinished record: a last chunk's header cut short).
      if (position_ + 8 > movie_end_ && movie_end_ <= file_size_) return 0;
      size_t got = 0;
      const uint8_t* head = view(position_, 8, &got);
      if (head == nullptr) return broken("cannot read the record");
      if (got < 8) return unfinished_ ? 0 : broken("the record ends inside a chunk's header");
      const uint32_t size = get_u32(head + 4);
      if (std::memcmp(head, "LIST", 4) == 0) {  // a "rec " list: its chunks follow
        position_ += 12;
        continue;
      }
      const int32_t stream = stream_number(head);
      const uint64_t data = position_ + 8;
      if (data + size > movie_end_) {
        if (unfinished_) return 0;  // the last chunk, cut short
        return broken(movie_end_ > file_size_ && data + size > file_size_ ? "the record ends inside a chunk"
                                                                           : "a chunk runs past the movie list");
      }
      position_ = data + size + (size & 1);
      if (stream < 0) continue;  // "JUNK" and other chunks between the streams' ones
      if (size > kCopyChunkMax) return broken("a chunk larger than 16 MiB");
      const size_t length = size;  // whole, inside the list and the file
      chunk->stream = stream;
      if (length <= buffer_.size()) {
        chunk->data = view(data, length, &got);
        if (chunk->data == nullptr || got != length) return broken("cannot read a chunk");
        chunk->length = static_cast<uint32_t>(got);
        return 1;
      }
      try {
        chunk->own.resize(length);
      } catch (const std::bad_alloc&) {
        return broken("no memory for a chunk");
      }
      const int64_t n = file_->read_at(chunk->own.data(), length, data);
      if (n < 0 || static_cast<size_t>(n) != length) return broken("cannot read a chunk");
      chunk->data = chunk->own.data();
      chunk->length = static_cast<uint32_t>(n);
      return 1;
    }
  }

 private:
  // "NNxx" with two decimal digits and two letters: N; else -1.
  static int32_t stream_number(const uint8_t* id) {
    const auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    const auto letter = [](uint8_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    if (!digit(id[0]) || !digit(id[1]) || !letter(id[2]) || !letter(id[3])) return -1;
    return (id[0] - '0') * 10 + (id[1] - '0');
  }

  // The bytes [at, at + n) (n at most the buffer's size) in the buffer,
  // read when they are not there yet: a pointer to them, with *got the
  // bytes there (fewer at the file's end); null on a read error.
  const uint8_t* view(uint64_t at, size_t n, size_t* got) {
    if (at < buffer_at_ || at + n > buffer_at_ + buffer_valid_) {
      const int64_t read = file_->read_at(buffer_.data(), buffer_.size(), at);
      if (read < 0) {
        buffer_valid_ = 0;
        return nullptr;
      }
      buffer_at_ = at;
      buffer_valid_ = static_cast<size_t>(read);
    }
    const size_t offset = static_cast<size_t>(at - buffer_at_);
    *got = std::min(n, buffer_valid_ - offset);
    return buffer_.data() + offset;
  }

  int broken(const char* what) const {
    trace(what, path_, __LINE__);
    return -1;
  }

  std::string path_;
  std::unique_ptr<plat::LayerFile> file_;
  uint64_t file_size_ = 0;
  uint64_t movie_start_ = 0;
  uint64_t movie_end_ = 0;  // a finished record's may lie past the file's end (a cut record)
  bool unfinished_ = false;
  uint64_t position_ = 0;
  std::vector<uint8_t> buffer_;
  uint64_t buffer_at_ = 0;
  size_t buffer_valid_ = 0;
};

// One source record: FFmpeg's description and the chunk reader.
class SourceRecord {
 public:
  enum class Opened { kYes, kNoFile, kNoStreamInfo };

  // Opens the demuxer and the movie list and looks for the stream
  // information (kNoStreamInfo when it cannot be found: the chunks can
  // still be read, but the record cannot be described or positioned).
  Opened open(const std::string& path) {
    path_ = path;
    if (input_.open(path) != 0 || !movie_.open(path)) {
      trace("cannot open the source", path, __LINE__);
      return Opened::kNoFile;
    }
    AVFormatContext* f = input_.format();
    // The streams are described by the file's header; a short look at the
    // packets completes what the decoders tell (the sample format, the
    // frame rate).
    f->probesize = kCopyProbeBytes;
    f->max_analyze_duration = kCopyProbeSeconds * AV_TIME_BASE;
    if (avformat_find_stream_info(f, nullptr) < 0) {
      plat::debug_log("*** error *** %s: could not find codec parameters\n", path.c_str());
      return Opened::kNoStreamInfo;
    }
    return Opened::kYes;
  }

  int stream_count() const { return static_cast<int>(input_.format()->nb_streams); }

  // The stream map and the writer's parameters (not the name, not the own
  // data block). False for more than 16 streams.
  bool describe(StreamSlot* map, AviWriterParams* p) const {
    const AVFormatContext* f = input_.format();
    if (f->nb_streams > static_cast<unsigned>(kCopyMaxStreams)) {
      trace("more than 16 streams", path_, __LINE__);
      return false;
    }
    p->video_count = p->audio_count = p->text_count = 0;
    for (unsigned i = 0; i < f->nb_streams; ++i) {
      const AVStream* st = f->streams[i];
      const AVCodecParameters* c = st->codecpar;
      StreamSlot& slot = map[i];
      switch (c->codec_type) {
        case AVMEDIA_TYPE_VIDEO: {
          slot = {kAviChunkVideo, p->video_count++};
          AviVideoDesc& v = p->video[slot.index];
          v.width = c->width;
          v.height = c->height;
          v.frame_rate = st->r_frame_rate.den != 0 ? av_q2d(st->r_frame_rate) : 0.0;
          break;
        }
        case AVMEDIA_TYPE_AUDIO: {
          slot = {kAviChunkAudio, p->audio_count++};
          AviAudioDesc& a = p->audio[slot.index];
          a.bytes_per_sample = c->format >= 0 && c->format <= 2 ? c->format : 0;
          a.sample_rate = c->sample_rate;
          a.format_tag = static_cast<int32_t>(c->codec_tag);
          a.bit_rate = static_cast<int32_t>(std::clamp<int64_t>(c->bit_rate, 0, INT32_MAX));
          a.channels = c->ch_layout.nb_channels;
          break;
        }
        // The recorders' text stream ("txts") is a subtitle stream to
        // FFmpeg's AVI demuxer.
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_SUBTITLE:
          slot = {kAviChunkText, p->text_count++};
          break;
        default:
          slot = {};
          break;
      }
    }
    return true;
  }

  // The frame rate of the first video stream (0 without one).
  double frame_rate() const {
    const int v = video_stream();
    if (v < 0) return 0;
    const AVRational r = input_.format()->streams[v]->r_frame_rate;
    return r.den != 0 ? av_q2d(r) : 0.0;
  }

  // The duration in ms (0 when unknown).
  int64_t duration_ms() const {
    const int64_t d = input_.format()->duration;
    return d == AV_NOPTS_VALUE || d < 0 ? 0 : d / 1000;
  }

  // Positions the reader at the first key frame of the first video stream
  // at or after `offset_us` from the start, else at the last one before.
  bool seek(int64_t offset_us) {
    const int v = video_stream();
    if (v < 0) return false;
    AVFormatContext* f = input_.format();
    AVStream* st = f->streams[v];
    const int64_t start = f->start_time == AV_NOPTS_VALUE ? 0 : f->start_time;
    const int64_t ts = av_rescale_q(start + offset_us, AV_TIME_BASE_Q, st->time_base);
    const AVIndexEntry* e = avformat_index_get_entry_from_timestamp(st, ts, 0);
    if (e == nullptr) e = avformat_index_get_entry_from_timestamp(st, ts, AVSEEK_FLAG_BACKWARD);
    if (e == nullptr || e->pos < 0) return false;
    // The index tells the chunk's id or its data.
    const uint64_t pos = static_cast<uint64_t>(e->pos);
    return movie_.seek_chunk(pos, v) || (pos >= 8 && movie_.seek_chunk(pos - 8, v));
  }

  int next(Chunk* chunk) { return movie_.next(chunk); }

  // Cut short: FFmpeg's duration covers only the part before the cut.
  bool cut_short() const { return movie_.cut_short(); }

 private:
  int video_stream() const {
    const AVFormatContext* f = input_.format();
    for (unsigned i = 0; i < f->nb_streams; ++i) {
      if (f->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return static_cast<int>(i);
    }
    return -1;
  }

  std::string path_;
  plat::LayerInput input_;
  MovieReader movie_;
};

// An H.264 sequence parameter set as the chunk's first NAL unit.
bool video_key(const Chunk& c) { return c.length > 4 && (c.data[4] & 0x1F) == 7; }

// Writes one chunk by the stream map: 1 written (its kind in *kind), 0
// skipped (a stream not copied), -1 when the write failed.
int write_chunk(AviWriterContext* writer, const StreamSlot* map, int stream_count, const Chunk& c, int32_t* kind) {
  *kind = 0;
  if (c.stream >= stream_count || map[c.stream].kind == 0) {
    plat::debug_log("record copy: a chunk of stream %d, which is not copied\n", c.stream);
    return 0;
  }
  const StreamSlot& slot = map[c.stream];
  AviChunkInfo info{slot.kind, slot.index, 1};
  if (slot.kind == kAviChunkVideo) info.key_frame = video_key(c) ? 1 : 0;
  const int32_t n = aviWriter_writeChunk(writer, c.data, static_cast<int32_t>(c.length), info);
  if (n != static_cast<int32_t>(c.length)) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  *kind = slot.kind;
  return 1;
}

// The source's own data block into the writer's parameters: 0 read (or
// none, with length 0), -2 for a source shorter than 2048 bytes.
int read_own_data(const std::string& path, AviWriterParams* p) {
  const int n = aviinfo_readExtra(path.c_str(), p->own_data, static_cast<int>(kAviOwnDataMax));
  if (n == -2) {
    trace("the source is shorter than 2048 bytes", path, __LINE__);
    return -2;
  }
  p->own_data_length = n > 0 ? n : 0;
  if (n > 0 && n < 16) trace("the own data block is too short for the header's times", path, __LINE__);
  return 0;
}

// ---- Copy by time ------------------------------------------------------------------

class ByTimeCopy {
 public:
  ByTimeCopy(CopyState& s, std::stop_token stop) : s_(s), stop_(std::move(stop)) {}

  // The output files are finished under their partial names and get their
  // names only once the whole copy is complete, so that a failed copy
  // leaves nothing under them; a stopped copy keeps the files it finished.
  void run() {
    const Outcome outcome = copy();
    output_.abandon();  // the unfinished file
    if (search_ != 0) findFile_close(search_);
    const bool placed = outcome != Outcome::kFailed && place_finished();
    if (!placed) remove_finished();
    if (outcome == Outcome::kStopped) return;
    const bool complete = outcome == Outcome::kComplete && placed;
    if (complete) s_.progress = 100;
    s_.done = complete ? kCopyComplete : kCopyFailed;
  }

 private:
  enum State { kFirstRecord, kNewOutput, kCopyPackets, kNextRecord, kFinish };
  enum class Outcome { kComplete, kFailed, kStopped };

  Outcome copy() {
    const CopyByTimeCond& c = s_.cond;
    const plat::DateTimeFields first{c.year, c.month, c.day, c.startHour, c.startMinute, c.startSecond};
    const plat::DateTimeFields last{c.year, c.month, c.day, c.endHour, c.endMinute, c.endSecond};
    q_start_ = clock_.seconds(first);
    q_end_ = clock_.seconds(last);
    // The header keeps the recorder's local fields as seconds read with UTC
    // rules (aviinfo.h).
    header_start_ = static_cast<uint32_t>(plat::utc_seconds(first));
    header_end_ = static_cast<uint32_t>(plat::utc_seconds(last));
    if (!plat::is_folder_path(s_.folder)) {
      trace("no such record folder", s_.folder, __LINE__);
      return Outcome::kFailed;
    }
    FindFileQuery q;
    q.file_type = c.channel;
    q.standard_filter = 0;
    q.start = q_start_;
    q.end = q_end_;
    q.root = s_.folder;
    q.login_kind = 0;
    search_ = findFile_open(q);
    if (search_ == 0) {
      trace("the record folder cannot be searched", s_.folder, __LINE__);
      return Outcome::kFailed;
    }
    FindFileTotals totals;
    findFile_get(search_, &totals);
    total_ = totals.total_size;
    split_ = copy_split_bytes();

    State state = kFirstRecord;
    bool complete = true;
    for (;;) {
      if (stop_.stop_requested()) return Outcome::kStopped;
      switch (state) {
        case kFirstRecord:
          if (!first_record()) return Outcome::kFailed;
          state = kNewOutput;
          break;
        case kNewOutput:
          if (!finish_output() || !new_output()) {
            complete = false;
            state = kFinish;
            break;
          }
          state = kCopyPackets;
          break;
        case kCopyPackets:
          state = copy_packet(&complete);
          break;
        case kNextRecord:
          state = next_record(&complete);
          break;
        case kFinish:
          plat::debug_log("avi_copy_bytime_thread: close avi file\n");
          if (!complete) return Outcome::kFailed;
          return finish_output() ? Outcome::kComplete : Outcome::kFailed;
      }
    }
  }

  // Finishes the output file in use (if any) under its partial name.
  bool finish_output() {
    if (output_.writer() == nullptr) return true;
    if (!output_.finish()) return false;
    finished_.emplace_back(output_.partial(), output_.name());
    return true;
  }

  // Moves the finished files onto their names, in order; false when one
  // cannot be moved (those already moved are removed again).
  bool place_finished() {
    for (size_t i = 0; i < finished_.size(); ++i) {
      if (OutputRecord::place(finished_[i].first, finished_[i].second)) continue;
      for (size_t j = 0; j < i; ++j) plat::file_remove(finished_[j].second);
      finished_.erase(finished_.begin(), finished_.begin() + static_cast<long>(i) + 1);
      return false;
    }
    finished_.clear();
    return true;
  }

  void remove_finished() {
    for (const auto& [partial, name] : finished_) plat::file_remove(partial);
    finished_.clear();
  }

  bool next_found(FileFindRecord* r) { return findFile_next(search_, r) == NET_DVR_FIND_ITEM; }

  bool first_record() {
    FileFindRecord r{};
    if (!next_found(&r)) {
      trace("no record in the range", s_.folder, __LINE__);
      return false;
    }
    const std::string path(r.path, strnlen(r.path, sizeof r.path));
    plat::debug_log("avi_copy_bytime_thread: open src file:[%s]\n", path.c_str());
    if (read_own_data(path, &params_) != 0) return false;
    if (params_.own_data_length >= 16) {
      put_u32(params_.own_data + 8, header_start_);
      put_u32(params_.own_data + 12, header_end_);
    }
    source_ = std::make_unique<SourceRecord>();
    source_path_ = path;
    if (source_->open(path) != SourceRecord::Opened::kYes) return false;
    stream_count_ = source_->stream_count();
    if (!source_->describe(map_, &params_)) return false;
    position(r, path);
    return true;
  }

  bool new_output() {
    const std::string name = copy_output_name(s_.destination, outputs_);
    plat::debug_log("avi_copy_bytime_thread: create dest file:[%s]\n", name.c_str());
    if (!output_.open(name, params_)) return false;
    bytes_in_file_ = 0;
    ++outputs_;
    return true;
  }

  // Positions a record at the range's start and sets its frame budget.
  void position(const FileFindRecord& r, const std::string& path) {
    const int64_t r_start = clock_.seconds({r.start[0], r.start[1], r.start[2], r.start[3], r.start[4], r.start[5]});
    const int64_t r_end = clock_.seconds({r.end[0], r.end[1], r.end[2], r.end[3], r.end[4], r.end[5]});
    if (r_start < q_start_) {
      const int64_t offset = q_start_ - r_start;
      if (offset * 1000 < source_->duration_ms()) {
        if (!source_->seek(offset * 1000000)) trace("cannot position the record", path, __LINE__);
      } else {
        trace("the range starts after the record's end", path, __LINE__);
      }
    }
    budget_ = -1;
    if (r_end > q_end_) {
      const double frames = static_cast<double>(q_end_ - std::max(r_start, q_start_)) * r.frameRate;
      budget_ = static_cast<int64_t>(std::trunc(frames));
    }
    video_frames_ = 0;
  }

  State copy_packet(bool* complete) {
    if (!held_) {
      const int got = source_->next(&chunk_);
      if (got < 0) {
        // The rest of the record would be missing from the copy.
        trace("a record's chunks cannot be read further", source_path_, __LINE__);
        *complete = false;
        return kFinish;
      }
      if (got == 0) {
        source_.reset();
        return kNextRecord;
      }
    }
    held_ = false;
    // A split waits for the next video chunk, which begins the new file.
    if (split_due_ && kind_of(chunk_) == kAviChunkVideo) {
      split_due_ = false;
      held_ = true;
      return kNewOutput;
    }
    int32_t kind = 0;
    const int written = write_chunk(output_.writer(), map_, stream_count_, chunk_, &kind);
    if (written < 0) {
      *complete = false;
      return kFinish;
    }
    if (written == 0) return kCopyPackets;
    if (kind == kAviChunkVideo) ++video_frames_;
    bytes_copied_ += chunk_.length;
    bytes_in_file_ += chunk_.length;
    if (total_ > 0) set_progress(s_, static_cast<double>(bytes_copied_) * 100.0 / total_);
    // Past the split size the file ends behind a text chunk, so that each
    // file's check values cover its own video chunks only.
    if (bytes_in_file_ >= split_ && (kind == kAviChunkText || params_.text_count == 0)) split_due_ = true;
    if (budget_ > 0 && video_frames_ > budget_) {
      source_.reset();
      return kNextRecord;
    }
    return kCopyPackets;
  }

  int32_t kind_of(const Chunk& c) const { return c.stream < stream_count_ ? map_[c.stream].kind : 0; }

  State next_record(bool* complete) {
    FileFindRecord r{};
    if (!next_found(&r)) return kFinish;
    const std::string path(r.path, strnlen(r.path, sizeof r.path));
    plat::debug_log("avi_copy_bytime_thread: open src file:[%s]\n", path.c_str());
    source_ = std::make_unique<SourceRecord>();
    source_path_ = path;
    switch (source_->open(path)) {
      case SourceRecord::Opened::kNoFile:
        *complete = false;
        return kFinish;
      case SourceRecord::Opened::kNoStreamInfo:
        break;  // copied from its start under the budget in force
      case SourceRecord::Opened::kYes:
        position(r, path);
        break;
    }
    // A new record past the split size begins the next file.
    split_due_ = false;
    return bytes_in_file_ >= split_ ? kNewOutput : kCopyPackets;
  }

  CopyState& s_;
  std::stop_token stop_;
  plat::LocalClock clock_;
  int64_t q_start_ = 0;
  int64_t q_end_ = 0;
  uint32_t header_start_ = 0;
  uint32_t header_end_ = 0;
  int32_t search_ = 0;
  double total_ = 0;
  uint64_t split_ = kCopySplitBytesDefault;
  uint64_t bytes_copied_ = 0;
  uint64_t bytes_in_file_ = 0;
  int outputs_ = 0;
  AviWriterParams params_;
  StreamSlot map_[kCopyMaxStreams];
  int stream_count_ = 0;
  std::unique_ptr<SourceRecord> source_;
  std::string source_path_;
  OutputRecord output_;
  std::vector<std::pair<std::string, std::string>> finished_;  // partial file, name
  Chunk chunk_;
  bool held_ = false;       // chunk_ is read and waits to be written
  bool split_due_ = false;  // the next video chunk begins a new file
  int64_t budget_ = -1;
  int64_t video_frames_ = 0;
};

// ---- Copy of one file --------------------------------------------------------------

bool byte_copy(CopyState& s, const std::stop_token& stop) {
  auto source = plat::file_open(s.source, OpenMode::kRead);
  if (!source) {
    trace("cannot open the source", s.source, __LINE__);
    return false;
  }
  const std::string partial = partial_name(s.destination);
  auto out = plat::file_open(partial, OpenMode::kCreate);
  if (!out) {
    trace("cannot create the destination", partial, __LINE__);
    return false;
  }
  const int64_t length = source->size();
  uint8_t block[kCopyBlockSize];
  uint64_t copied = 0;
  bool ok = true;
  while (length < 0 || copied < static_cast<uint64_t>(length)) {
    if (stop.stop_requested()) {
      ok = false;
      break;
    }
    const int64_t n = source->read(block, sizeof block);
    if (n < 0) {
      trace("cannot read the source", s.source, __LINE__);
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!out->write(block, static_cast<size_t>(n))) {
      trace("cannot write the destination", partial, __LINE__);
      ok = false;
      break;
    }
    copied += static_cast<uint64_t>(n);
    if (length > 0) set_progress(s, static_cast<double>(copied) * 100.0 / static_cast<double>(length));
  }
  if (!out->close() && ok) {
    trace("cannot write the destination", partial, __LINE__);
    ok = false;
  }
  if (ok && !plat::file_rename(partial, s.destination)) {
    trace("cannot move the copy onto its name", partial, __LINE__);
    ok = false;
  }
  if (!ok) plat::file_remove(partial);
  return ok;
}

bool range_copy(CopyState& s, const std::stop_token& stop) {
  int32_t start = s.range.start;
  int32_t end = s.range.end;
  AviWriterParams params;
  if (read_own_data(s.source, &params) != 0) return false;
  if (params.own_data_length >= 16 && start >= 0) {
    uint32_t first = get_u32(params.own_data + 8);
    uint32_t last = get_u32(params.own_data + 12);
    if (end > 0) last = first + static_cast<uint32_t>(end / 1000);
    first += static_cast<uint32_t>(start / 1000);
    put_u32(params.own_data + 8, first);
    put_u32(params.own_data + 12, last);
  }
  SourceRecord source;
  if (source.open(s.source) != SourceRecord::Opened::kYes) return false;
  StreamSlot map[kCopyMaxStreams];
  if (!source.describe(map, &params)) return false;
  const int stream_count = source.stream_count();

  const int64_t duration = source.duration_ms();
  // Of a record cut short the demuxer knows the part before the cut only:
  // a range that runs to the end, or past that part, asks for what is
  // missing, and its copy would end at the cut under the range's header.
  if (source.cut_short() && (end <= 0 || end > duration)) {
    trace("the range reaches into the missing part of a record cut short", s.source, __LINE__);
    return false;
  }
  if (start > 0) {
    if (end > 0 && end <= start) {
      trace("the range ends before it starts", s.source, __LINE__);
      return false;
    }
    if (start >= duration) {
      trace("the range starts after the record's end", s.source, __LINE__);
      return false;
    }
    if (end >= duration) end = static_cast<int32_t>(duration);
    if (!source.seek(int64_t{start} * 1000)) {
      trace("cannot position the record", s.source, __LINE__);
      return false;
    }
  }
  const double fps = source.frame_rate();
  double length_ms;  // of the stretch
  int64_t budget = -1;
  if (start >= 0 && end > 0 && end < duration) {
    length_ms = end - start;
    budget = static_cast<int64_t>(std::trunc((end - start) * fps / 1000.0));
  } else if (start >= 0) {
    length_ms = static_cast<double>(duration - start);
    budget = static_cast<int64_t>(std::trunc(static_cast<double>(duration - start) * fps / 1000.0));
  } else {
    length_ms = static_cast<double>(duration);
  }
  const double frame_ms = fps > 0 ? 1000.0 / fps : 0.0;

  OutputRecord output;
  if (!output.open(s.destination, params)) return false;
  Chunk chunk;
  int64_t frames = 0;
  while (!stop.stop_requested()) {
    const int got = source.next(&chunk);
    if (got < 0) {
      trace("the source's chunks cannot be read further", s.source, __LINE__);
      return false;  // the output is abandoned
    }
    if (got == 0) break;
    int32_t kind = 0;
    const int written = write_chunk(output.writer(), map, stream_count, chunk, &kind);
    if (written < 0) return false;
    if (kind != kAviChunkVideo) continue;
    ++frames;
    if (length_ms > 0) set_progress(s, static_cast<double>(frames) * frame_ms * 100.0 / length_ms);
    if (budget > 0 && frames > budget) break;
  }
  if (stop.stop_requested()) return false;
  return output.complete();
}

void run_copy(CopyState& s, const std::stop_token& stop, bool by_time) {
  if (by_time) {
    ByTimeCopy(s, stop).run();
    return;
  }
  const bool whole = s.range.start == 0 && s.range.end == 0;
  const bool complete = whole ? byte_copy(s, stop) : range_copy(s, stop);
  if (stop.stop_requested()) return;
  if (complete) s.progress = 100;
  s.done = complete ? kCopyComplete : kCopyFailed;
}

int32_t start_copy(std::shared_ptr<CopyState> state, bool by_time) {
  std::shared_ptr<FileCopy> copy;
  try {
    copy = std::make_shared<FileCopy>();
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  copy->state = std::move(state);
  const int32_t handle = copies().add(copy);
  if (handle == 0) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  const bool started = copy->thread.start(
      [state = copy->state, by_time](std::stop_token stop) { run_copy(*state, stop, by_time); },
      by_time ? "copy by time" : "record copy");
  if (!started) {
    PLAT_INTERNAL_ERROR();
    copies().remove(handle);
    return 0;
  }
  return handle;
}

bool path_fits(std::string_view path) { return path.size() < kCopyPathMax; }

}  // namespace

std::string copy_output_name(std::string_view destination, int index) {
  std::string name(destination);
  if (index == 0) return name;
  const size_t separator = name.find_last_of("/\\");
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) dot = name.size();
  char number[16];
  std::snprintf(number, sizeof number, "_%02d", index);
  return name.substr(0, dot) + number + name.substr(dot);
}

int32_t avi_copy_bytime_start(std::string_view folder, std::string_view destination, const CopyByTimeCond& cond) {
  if (!path_fits(folder) || !path_fits(destination)) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  std::shared_ptr<CopyState> s;
  try {
    s = std::make_shared<CopyState>();
    s->folder = std::string(folder);
    s->destination = std::string(destination);
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  s->cond = cond;
  return start_copy(std::move(s), true);
}

int32_t avi_copy_start(std::string_view source, std::string_view destination, const CopyAviRange& range) {
  if (!path_fits(source) || !path_fits(destination)) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  std::shared_ptr<CopyState> s;
  try {
    s = std::make_shared<CopyState>();
    s->source = std::string(source);
    s->destination = std::string(destination);
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  s->range = range;
  return start_copy(std::move(s), false);
}

int32_t avi_copy_progress(int32_t handle) {
  const std::shared_ptr<FileCopy> copy = copies().lookup(handle);
  if (!copy) return -1;
  switch (copy->state->done.load()) {
    case kCopyComplete: return 100;
    case kCopyFailed: return NET_DVR_COPY_FAILED;
    default: return std::clamp(copy->state->progress.load(), 0, 99);
  }
}

void avi_copy_stop(int32_t handle) {
  const std::shared_ptr<FileCopy> copy = copies().remove(handle);
  if (!copy) {
    PLAT_INTERNAL_ERROR();
    return;
  }
  copy->thread.stop_or_leave();  // a worker held by a silent share ends by itself
}

int avi_decrypt_file(std::string_view source, std::string_view destination, uint8_t* key, int32_t flag) {
  if (key == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  if (flag == 1) {
    const DesKey record = record_key();
    des_encrypt(record.data(), key, 1);
  }
  RecordDecipher decipher(record_frame_key(key, false), kDecryptChunkMax);
  if (!decipher.allocate()) {
    trace("no memory for the chunk buffer", source, __LINE__);
    return -1;
  }
  auto in = plat::file_open(source, OpenMode::kRead);
  if (!in) {
    trace("cannot open the source", source, __LINE__);
    return -1;
  }
  const std::string name(destination);
  const std::string partial = partial_name(name);
  auto out = plat::file_open(partial, OpenMode::kCreate);
  if (!out) {
    trace("cannot create the destination", partial, __LINE__);
    return -1;
  }
  BufferedOutput buffered(out.get(), kDecryptBlockSize);
  uint8_t block[kDecryptBlockSize];
  uint64_t read_total = 0;
  bool ok = true;
  for (;;) {
    const int64_t n = in->read(block, sizeof block);
    if (n < 0) {
      trace("cannot read the source", source, __LINE__);
      ok = false;
      break;
    }
    if (n == 0) {
      ok = decipher.finish(buffered);
      if (!ok) trace("cannot write the destination", partial, __LINE__);
      break;
    }
    read_total += static_cast<uint64_t>(n);
    const RecordDecipher::Step step = decipher.feed(block, static_cast<size_t>(n), buffered);
    if (step == RecordDecipher::Step::kOk) continue;
    trace(step == RecordDecipher::Step::kWriteFailed ? "cannot write the destination" : "a chunk larger than 262144 bytes",
          step == RecordDecipher::Step::kWriteFailed ? std::string_view(partial) : source, __LINE__);
    ok = false;
    break;
  }
  const int64_t written = out->size();
  if (!out->close() && ok) {
    trace("cannot write the destination", partial, __LINE__);
    ok = false;
  }
  plat::debug_log("dest_total:[%lld], src_total:[%llu], total_read:[%llu], totalFrame:[%llu]\n",
                  static_cast<long long>(written), static_cast<unsigned long long>(read_total),
                  static_cast<unsigned long long>(read_total), static_cast<unsigned long long>(decipher.chunks_examined()));
  if (ok && !plat::file_rename(partial, name)) {
    trace("cannot move the copy onto its name", partial, __LINE__);
    ok = false;
  }
  if (!ok) plat::file_remove(partial);
  return ok ? 0 : -1;
}

}  // namespace sol

// ---- Exports -----------------------------------------------------------------------

extern "C" {

int32_t NET_DVR_CopyAviFile(const char* source, const char* destination, const CopyAviRange* range) {
  if (source == nullptr || destination == nullptr || range == nullptr) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  const CopyAviRange own = *range;  // the caller's record is read once
  return sol::avi_copy_start(source, destination, own);
}

int32_t NET_DVR_GetCopyProgress(int32_t handle) { return sol::avi_copy_progress(handle); }

void NET_DVR_StopCopyAviFile(int32_t handle) { sol::avi_copy_stop(handle); }

int32_t NET_DVR_GetCopyAviFileByTimeProgress(int32_t handle) { return sol::avi_copy_progress(handle); }

void NET_DVR_StopCopyAviFileByTime(int32_t handle) { sol::avi_copy_stop(handle); }

int32_t NET_DVR_DecryptAviFile(const char* source, const char* destination, uint8_t* password, int32_t flag) {
  if (source == nullptr || destination == nullptr) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  return sol::avi_decrypt_file(source, destination, password, flag) == 0 ? 1 : 0;
}

}  // extern "C"
