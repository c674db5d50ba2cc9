/*
 * Runs two kinds of background copy behind handles: the fetch of one file, plain or deciphered,
 * and the copy of a folder tree of records. A start call checks the path lengths, registers a
 * handle and gives the worker a shared state; the worker reports through that state, the position
 * and status calls read it, and a stop call removes the handle. Both kinds write under a partial
 * name and rename after a good close. They differ in what an unfinished copy leaves: a fetch
 * removes its partial file, while the tree copy keeps it and continues from its end next time.
 */
#include "sdk/record/RecordFetch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/DebugLog.h"
#include "platform/FileLayer.h"
#include "platform/HandleRegistry.h"
#include "platform/Immortal.h"
#include "sdk/frame/HandleKinds.h"
#include "sdk/record/RecordDecipher.h"
#include "sdk/record/RecordSearch.h"
#include "sdk/record/RecordWorker.h"
#include "sdk/record/aviinfo.h"
#include "sdk/util/LittleEndian.h"

namespace sol {
namespace {

using plat::EntryKind;
using plat::OpenMode;

// The caller passes its own __LINE__, so the report points at the step that failed and not at this
// helper.
void trace(const char* what, const std::string& path, int line) {
  plat::debug_log("record copy: %s: %s\n", what, path.c_str());
  plat::report_internal_error(__FILE__, line);
}

// ---- Fetch -------------------------------------------------------------------------

struct FetchState {
  std::string source;
  std::string destination;
  FetchOptions options;
  // A fraction from 0 to 1, written by the worker and read by getFile_pos on the caller's thread.
  std::atomic<float> progress{0};
  std::atomic<bool> failed{false};
};

// The state is held by a shared pointer of its own because the worker keeps a second one: it can
// still write there after the handle and this struct are gone.
struct FileFetch {
  std::shared_ptr<FetchState> state;
  WorkerThread thread;
};

plat::HandleRegistry<FileFetch>& fetches() {
  static plat::Immortal<plat::HandleRegistry<FileFetch>> registry(kHandleFetch);  // see Immortal.h
  return *registry;
}

struct FetchFiles {
  std::unique_ptr<plat::LayerFile> source;
  std::unique_ptr<plat::LayerFile> destination;
  // The source's size when opened. It only scales the progress; the end of the copy is the read
  // that returns 0.
  int64_t length = 0;
};

std::string partial_of(const FetchState& s) { return s.destination + kPartialSuffix; }

bool open_fetch(FetchState& s, FetchFiles* files) {
  // The source is opened first, so a source that cannot be opened leaves no partial file behind.
  files->source = plat::file_open(s.source, OpenMode::kRead);
  if (!files->source) {
    trace("cannot open the source", s.source, __LINE__);
    s.failed = true;
    return false;
  }
  files->length = files->source->size();
  files->destination = plat::file_open(partial_of(s), OpenMode::kCreate);
  if (!files->destination) {
    trace("cannot create the destination", partial_of(s), __LINE__);
    s.failed = true;
    return false;
  }
  return true;
}

// A fetch that ends without the whole file (a failure, or a stop) leaves
// nothing at its destination: the partial file goes. A failure is kept for
// the position to report.
void abandon_fetch(FetchState& s, FetchFiles& files, bool failed) {
  // The file is closed before it is removed. With no destination open there is no partial file of
  // this fetch to remove.
  if (files.destination) {
    files.destination->close();
    files.destination.reset();
    plat::file_remove(partial_of(s));
  }
  if (failed) s.failed = true;
}

// The progress after a block; the whole (1) only once the destination is
// closed, so that a failing close is never shown as a finished fetch.
void set_progress(FetchState& s, uint64_t done, int64_t length) {
  // An unknown or zero length leaves the progress at 0, and a source that grew past its first size
  // cannot push it over 1. For example, 50 of 200 bytes give 0.25, while 200 of 200 change nothing
  // here.
  if (length <= 0 || done >= static_cast<uint64_t>(length)) return;
  s.progress = static_cast<float>(static_cast<double>(done) / static_cast<double>(length));
}

// The whole file is in the partial file: closed and moved onto the
// destination's name, and only then complete.
void finish_fetch(FetchState& s, FetchFiles& files) {
  const bool closed = files.destination->close();
  files.destination.reset();
  // A failed close skips the rename, so a file whose last bytes may not have been written never
  // gets the final name. The rename comes after the reset, when this fetch no longer holds the
  // file.
  if (!closed || !plat::file_rename(partial_of(s), s.destination)) {
    trace("cannot write the destination", s.destination, __LINE__);
    plat::file_remove(partial_of(s));
    s.failed = true;
    return;
  }
  s.progress = 1.0f;
}

// Returns void so that the workers can report, clean up and leave in a single return statement.
void fail_fetch(FetchState& s, FetchFiles& files, const char* what, const std::string& path, int line) {
  trace(what, path, line);
  abandon_fetch(s, files, true);
}

void plain_fetch_thread(FetchState& s, std::stop_token stop) {
  FetchFiles files;
  if (!open_fetch(s, &files)) return;
  uint8_t block[kFetchBlockSize];
  uint64_t done = 0;
  // A stop is noticed between blocks, so a read that hangs delays it. Leaving the loop this way
  // removes the partial file but does not mark the fetch as failed.
  while (!stop.stop_requested()) {
    const int64_t n = files.source->read(block, sizeof block);
    if (n < 0) return fail_fetch(s, files, "cannot read the source", s.source, __LINE__);
    if (n == 0) return finish_fetch(s, files);
    if (!files.destination->write(block, static_cast<size_t>(n))) {
      return fail_fetch(s, files, "cannot write the destination", s.destination, __LINE__);
    }
    done += static_cast<uint64_t>(n);
    set_progress(s, done, files.length);
  }
  abandon_fetch(s, files, false);
}

void decipher_fetch_thread(FetchState& s, std::stop_token stop) {
  // Only the value 1 asks for the password to be enciphered first; any other value takes the bytes
  // as already in the header's form.
  RecordDecipher decipher(record_frame_key(s.options.password.data(), s.options.encipher_first == 1), kFetchChunkMax);
  // The chunk buffer is made before any file is opened, so running out of memory needs no cleanup
  // on disk.
  if (!decipher.allocate()) {
    trace("no memory for the chunk buffer", s.source, __LINE__);
    s.failed = true;
    return;
  }
  FetchFiles files;
  if (!open_fetch(s, &files)) return;
  {
    // Holds a plain pointer to the destination and writes nothing when destroyed. The failure
    // paths can therefore close and reset the file while this object is still in scope, and what
    // it still buffers is dropped.
    BufferedOutput out(files.destination.get(), kFetchBlockSize);
    uint8_t block[kFetchBlockSize];
    uint64_t done = 0;
    while (!stop.stop_requested()) {
      const int64_t n = files.source->read(block, sizeof block);
      if (n < 0) return fail_fetch(s, files, "cannot read the source", s.source, __LINE__);
      if (n == 0) {
        // Must come before finish_fetch: the last scanned bytes, and a chunk cut short by the end
        // of the source, are still in memory and would be missing from the renamed file.
        if (!decipher.finish(out)) return fail_fetch(s, files, "cannot write the destination", s.destination, __LINE__);
        return finish_fetch(s, files);
      }
      switch (decipher.feed(block, static_cast<size_t>(n), out)) {
        case RecordDecipher::Step::kOk: break;
        case RecordDecipher::Step::kWriteFailed:
          return fail_fetch(s, files, "cannot write the destination", s.destination, __LINE__);
        case RecordDecipher::Step::kChunkTooLarge:
          return fail_fetch(s, files, "a chunk larger than the chunk buffer", s.source, __LINE__);
      }
      // Counts source bytes taken in, not bytes written; part of them may still wait in the chunk
      // or output buffer.
      done += static_cast<uint64_t>(n);
      set_progress(s, done, files.length);
    }
  }
  abandon_fetch(s, files, false);
}

// ---- Tree copy ---------------------------------------------------------------------

struct TreeState {
  std::string source;
  std::string destination;
  std::atomic<bool> done{false};
  std::atomic<bool> failed{false};  // something listed could not be copied
  // Percentage of the current file, not of the whole tree, so it starts again with each file
  // copied. After a copy that ended with a failure it holds NET_DVR_COPY_FAILED instead.
  std::atomic<int32_t> percent{0};
  std::mutex lock;      // the current path
  std::string current;  // destination of the file being copied
};

struct TreeCopy {
  std::shared_ptr<TreeState> state;
  WorkerThread thread;
  std::mutex status_lock;
  std::string status_path;  // the text the last status pointed to
};

plat::HandleRegistry<TreeCopy>& tree_copies() {
  static plat::Immortal<plat::HandleRegistry<TreeCopy>> registry(kHandleFolderCopy);  // see Immortal.h
  return *registry;
}

bool is_avi_name(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view end = name.substr(name.size() - 4);
  // Setting bit 0x20 folds upper case to lower, so ".AVI" and ".avi" both match.
  return end[0] == '.' && (end[1] | 0x20) == 'a' && (end[2] | 0x20) == 'v' && (end[3] | 0x20) == 'i';
}

bool is_copied_folder_name(std::string_view name) {
  // Checks only the length and the first two characters: "2024-05-01" passes with its ten
  // characters, and so would any other name of that length starting with "20".
  return ((name.size() == 10 || name.size() == 11) && name.substr(0, 2) == "20") || is_walked_folder_name(name);
}

int32_t percent_of(uint64_t offset, int64_t length) {
  // An empty source or one of unknown size counts as 100. Otherwise the division rounds down, so
  // 199 of 200 bytes give 99, and the cap covers a source that grew while being copied.
  if (length <= 0) return 100;
  return static_cast<int32_t>(std::min<uint64_t>(offset * 100 / static_cast<uint64_t>(length), 100));
}

// A failure of the copy: reported, and the copy's status tells it at its
// end.
void fail(TreeState& t, const char* what, const std::string& path, int line) {
  trace(what, path, line);
  // The flag is never cleared, and the callers go on with the next entry, so one bad file does not
  // keep the rest of the tree from being copied.
  t.failed = true;
}

// A name the source lists is used in a destination path only when it is
// one plain name: never ".", "..", a name with a separator of either kind
// or an absolute one, so that nothing is written outside the destination.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

void copy_file(TreeState& t, const std::string& from, const std::string& to, const std::stop_token& stop) {
  // Anything under the final name counts, whatever its kind, size or content. Since files get that
  // name only by the rename below, an earlier run's finished files are skipped and a repeated copy
  // does just the remaining work.
  if (plat::file_info(to).kind != EntryKind::kMissing) return;  // copied before: left alone
  auto source = plat::file_open(from, OpenMode::kRead);
  if (!source) return fail(t, "cannot open", from, __LINE__);
  const int64_t length = source->size();
  const std::string partial = to + kPartialSuffix;
  std::unique_ptr<plat::LayerFile> out;
  uint64_t offset = 0;
  const plat::FileInfo existing = plat::file_info(partial);
  if (existing.kind == EntryKind::kFile) {
    out = plat::file_open(partial, OpenMode::kUpdate);
    // The partial file's size is the resume position: with 3000 bytes present of 10000, the
    // percentage starts at 30 and reading goes on at offset 3000. A partial file as long as its
    // source reads 0 bytes at once and is simply renamed.
    offset = existing.size;
    // A partial file longer than its source belongs to another version of
    // the file: start again.
    if (out && length >= 0 && offset > static_cast<uint64_t>(length)) {
      out = plat::file_open(partial, OpenMode::kCreate);
      offset = 0;
    }
  } else {
    out = plat::file_open(partial, OpenMode::kCreate);
  }
  if (!out) return fail(t, "cannot open the partial file", partial, __LINE__);
  {
    std::lock_guard<std::mutex> guard(t.lock);
    // A string cannot be atomic like the other fields, so the lock guards it against
    // copyTree_status reading it meanwhile. It is set once both files are open, so skipped files
    // never show up as current.
    t.current = to;
  }
  t.percent = percent_of(offset, length);
  uint8_t block[kFetchBlockSize];
  uint64_t since_flush = 0;
  for (;;) {
    if (stop.stop_requested()) return;  // the partial file stays for the next copy
    const int64_t n = source->read_at(block, sizeof block, offset);
    // Errors from here on also leave the partial file in place, so a later copy can continue from
    // it.
    if (n < 0) return fail(t, "cannot read", from, __LINE__);
    if (n == 0) break;
    if (!out->write_at(block, static_cast<size_t>(n), offset)) return fail(t, "cannot write", partial, __LINE__);
    offset += static_cast<uint64_t>(n);
    since_flush += static_cast<uint64_t>(n);
    // Limits how much written data waits between two flushes; a flush that fails ends this file as
    // a failed write does.
    if (since_flush >= kCopyFlushBytes) {
      if (!out->flush()) return fail(t, "cannot flush", partial, __LINE__);
      since_flush = 0;
    }
    t.percent = percent_of(offset, length);
  }
  if (!out->close()) return fail(t, "cannot write", partial, __LINE__);
  if (!plat::file_rename(partial, to)) fail(t, "cannot move the partial file onto its name", partial, __LINE__);
}

void copy_folder(TreeState& t, const std::string& from, const std::string& to, const std::stop_token& stop) {
  // Also bounds the recursion, since each level makes the source path longer.
  if (from.size() >= kSearchPathMax) return fail(t, "too deep to be copied", from, __LINE__);
  const plat::FileInfo target = plat::file_info(to);
  // An existing folder is used as it is and a missing one is made; a file or anything else under
  // that name is a failure, and the whole branch is left out.
  if (target.kind != EntryKind::kFolder && (target.kind != EntryKind::kMissing || !plat::folder_make(to))) {
    return fail(t, "cannot make the folder", to, __LINE__);
  }
  std::vector<plat::FolderEntry> entries;
  if (!plat::folder_list(from, &entries, plat::ListDetail::kInfo)) return fail(t, "cannot list", from, __LINE__);
  for (const plat::FolderEntry& e : entries) {
    if (stop.stop_requested()) return;
    if (!plain_name(e.name)) {
      plat::debug_log("tree copy: %s lists \"%s\", which is not a plain name; passed over\n", from.c_str(),
                      e.name.c_str());
      continue;
    }
    if (e.kind == EntryKind::kFile && is_avi_name(e.name)) {
      const std::string file = plat::path_join(from, e.name);
      RecInfo info;
      // A file for which this does not return 0 is passed over without marking the copy as failed.
      // The modification time from the listing is handed on when known, else 0.
      if (getRecInfo(file, &info, 0, e.info_known ? e.info.modified : 0) == 0) {
        copy_file(t, file, plat::path_join(to, e.name), stop);
      }
    } else if (e.kind == EntryKind::kFolder && is_copied_folder_name(e.name)) {
      copy_folder(t, plat::path_join(from, e.name), plat::path_join(to, e.name), stop);
    }
  }
}

// A path of exactly kFetchPathMax characters is still accepted.
bool path_fits(std::string_view path) { return path.size() <= kFetchPathMax; }

}  // namespace

// Reads a 16-byte little-endian record: the decipher flag at 0, the password from 4, the
// encipher-first flag at 12. A null record gives the default options.
FetchOptions decode_fetch_options(const uint8_t* record) {
  FetchOptions o;
  if (record == nullptr) return o;
  o.decipher = static_cast<int32_t>(get_u32(record));
  std::memcpy(o.password.data(), record + 4, o.password.size());
  o.encipher_first = static_cast<int32_t>(get_u32(record + 12));
  return o;
}

// Failure has two values: 0 when there is no memory, -1 for a path too long, no free handle or no
// thread. Callers have to treat both as no fetch.
int32_t getFile_start(std::string_view source, std::string_view destination, const FetchOptions& options) {
  if (!path_fits(source) || !path_fits(destination)) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  std::shared_ptr<FileFetch> fetch;
  try {
    fetch = std::make_shared<FileFetch>();
    fetch->state = std::make_shared<FetchState>();
    fetch->state->source = std::string(source);
    fetch->state->destination = std::string(destination);
    fetch->state->options = options;
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  const int32_t handle = fetches().add(fetch);
  if (handle == 0) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  const bool decipher = options.decipher != 0;
  // The lambda owns the state but not the FileFetch, so the worker's data stays valid after the
  // handle has been removed.
  const bool started = fetch->thread.start(
      [state = fetch->state, decipher](std::stop_token stop) {
        if (decipher) decipher_fetch_thread(*state, stop);
        else plain_fetch_thread(*state, stop);
      },
      "record fetch");
  if (!started) {
    // The handle was registered before the thread started, so it must be taken back or it would
    // stay in the registry with no worker.
    fetches().remove(handle);
    return -1;
  }
  return handle;
}

int32_t getFile_pos(int32_t handle) {
  const std::shared_ptr<FileFetch> fetch = fetches().lookup(handle);
  if (!fetch) return -1;
  // Checked before the progress, which keeps its last value after a failure. Otherwise 0.257
  // becomes 25, rounded down.
  if (fetch->state->failed) return NET_DVR_DOWNLOAD_FAILED;
  const float p = fetch->state->progress;
  return std::clamp(static_cast<int32_t>(p * 100.0f), 0, 100);
}

void getFile_stop(int32_t handle) {
  // Taking the fetch out of the registry first means a second stop with the same handle finds
  // nothing and only reports an error.
  const std::shared_ptr<FileFetch> fetch = fetches().remove(handle);
  if (!fetch) {
    PLAT_INTERNAL_ERROR();
    return;
  }
  fetch->thread.stop_or_leave();  // a worker held by a silent share ends by itself
}

// Unlike getFile_start, each failure here returns 0.
int32_t copyTree_start(std::string_view source, std::string_view destination) {
  if (!path_fits(source) || !path_fits(destination)) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  std::shared_ptr<TreeCopy> copy;
  try {
    copy = std::make_shared<TreeCopy>();
    copy->state = std::make_shared<TreeState>();
    copy->state->source = std::string(source);
    copy->state->destination = std::string(destination);
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  const int32_t handle = tree_copies().add(copy);
  if (handle == 0) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  const bool started = copy->thread.start(
      [state = copy->state](std::stop_token stop) {
        copy_folder(*state, state->source, state->destination, stop);
        // A stopped copy never sets done, as it did not reach the end of the tree.
        if (stop.stop_requested()) return;
        // The failure is in place before the end is seen.
        if (state->failed) state->percent = NET_DVR_COPY_FAILED;
        state->done = true;
      },
      "tree copy");
  if (!started) {
    tree_copies().remove(handle);
    return 0;
  }
  return handle;
}

// Returns -1 and leaves the status untouched for an unknown handle or a null status.
int copyTree_status(int32_t handle, TreeCopyStatus* status) {
  const std::shared_ptr<TreeCopy> copy = tree_copies().lookup(handle);
  if (!copy || status == nullptr) return -1;
  std::lock_guard<std::mutex> guard(copy->status_lock);
  {
    std::lock_guard<std::mutex> current(copy->state->lock);
    // Copied so that the caller's pointer does not follow a string the worker is about to replace.
    // status_lock keeps two status calls from changing the copy at once.
    copy->status_path = copy->state->current;
  }
  // The end first: a copy seen ended shows its final percentage.
  status->done = copy->state->done ? 1 : 0;
  // Valid until the next status call on this handle or until the copy is freed, so a caller who
  // needs the text longer must copy it.
  status->currentPath = copy->status_path.c_str();
  status->percent = copy->state->percent;
  return 0;
}

void copyTree_stop(int32_t handle) {
  const std::shared_ptr<TreeCopy> copy = tree_copies().remove(handle);
  if (!copy) {
    PLAT_INTERNAL_ERROR();
    return;
  }
  copy->thread.stop_or_leave();  // a worker held by a silent share ends by itself
}

}  // namespace sol

// ---- Exports -----------------------------------------------------------------------

extern "C" {

int32_t NET_DVR_GetDownloadPos(int32_t handle) { return sol::getFile_pos(handle); }

void NET_DVR_StopGetFile(int32_t handle) { sol::getFile_stop(handle); }

int32_t NET_DVR_CopyTreeStatus(int32_t handle, TreeCopyStatus* status) {
  // Turns the internal 0 for success and -1 for failure into the interface's 1 and 0.
  return sol::copyTree_status(handle, status) == 0 ? 1 : 0;
}

void NET_DVR_StopCopyTree(int32_t handle) { sol::copyTree_stop(handle); }

}  // extern "C"
