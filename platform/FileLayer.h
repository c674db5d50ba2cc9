// The file layer: every file operation of the record tools (record search,
// header access, integrity check, fetch, copies, logs) goes through it.
//
// Paths come in two forms: local POSIX paths ("/media/card/video/...") and
// recorder share paths ("\\a.b.c.d\share\..."). Either separator may name
// the files: "\" and "/" are the same to the layer, so a record folder given
// as "/media/card" may be extended as "/media/card\alarm", and a share path
// may be written "//a.b.c.d/share/...". A path that begins with two
// separators is a share path; every other path is local.
//
// Backends: the local backend serves local paths. Further backends plug in
// by path prefix (register_file_backend); the longest registered prefix
// that matches a path wins, compared without regard to ASCII case and with
// either separator, and only up to a separator or the path's end (so
// "//10.0.0.5/share" serves "\\10.0.0.5\share\video" but not
// "\\10.0.0.5\shared"). A share path that no backend serves fails: it never
// falls through to the local file system. Backends get the path as the
// caller gave it.
//
// Results keep the caller's form: path_join extends a path with the
// separator the path itself uses (see path_separator), so the record search
// hands back share paths with backslashes and local paths with slashes.
//
// Threads: the layer's functions may be called from any thread at the same
// time, and a backend must allow that; a backend registered or removed while
// calls run affects only calls that start afterwards. One LayerFile is used
// by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class EntryKind : uint8_t { kMissing, kFile, kFolder, kOther };

struct FileInfo {
  EntryKind kind = EntryKind::kMissing;
  uint64_t size = 0;
  int64_t modified = 0;  // last write, seconds since 1970
};

struct FolderEntry {
  std::string name;  // without the folder
  EntryKind kind = EntryKind::kOther;
  // Size and time, when the listing tells them: a share's listing does;
  // the local backend looks them up when asked to (ListDetail::kInfo).
  bool info_known = false;
  FileInfo info;
};

enum class ListDetail {
  kNames,  // names and kinds
  kInfo,   // also size and time of each entry, where the backend can tell
};

enum class OpenMode {
  kRead,    // an existing file, for reading
  kCreate,  // for reading and writing, created or emptied
  kUpdate,  // an existing file, for reading and writing, kept as it is
};

// An open file. Reads and writes without an offset use and move the file's
// own position (0 at open).
class LayerFile {
 public:
  virtual ~LayerFile() = default;
  // Up to n bytes; fewer only at the end of the file; -1 on a read error.
  virtual int64_t read(void* data, size_t n) = 0;
  virtual int64_t read_at(void* data, size_t n, uint64_t offset) = 0;
  // All n bytes, or false.
  virtual bool write(const void* data, size_t n) = 0;
  virtual bool write_at(const void* data, size_t n, uint64_t offset) = 0;
  virtual bool seek(uint64_t offset) = 0;
  // The file's length now; -1 when it cannot be told.
  virtual int64_t size() = 0;
  // Cuts the file to `length` bytes (the bytes after it are gone); false
  // when it cannot (also for a backend that cannot cut files).
  virtual bool truncate(uint64_t /*length*/) { return false; }
  // Flushes what was written to stable storage.
  virtual bool flush() = 0;
  // Closes the file: true when everything written is kept. Later calls of
  // any kind fail. The destructor closes a file not closed yet.
  virtual bool close() = 0;
};

class FileBackend {
 public:
  virtual ~FileBackend() = default;
  virtual std::unique_ptr<LayerFile> open(const std::string& path, OpenMode mode) = 0;
  virtual FileInfo info(const std::string& path) = 0;
  // The folder's entries without "." and "..", in the order the backend
  // lists them; false when the folder cannot be listed.
  virtual bool list(const std::string& path, std::vector<FolderEntry>* entries, ListDetail detail) = 0;
  virtual bool make_folder(const std::string& path) = 0;
  // Both paths are served by this backend.
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  virtual bool remove(const std::string& path) = 0;
};

// ---- Operations --------------------------------------------------------------

// Null when the file cannot be opened so.
std::unique_ptr<LayerFile> file_open(std::string_view path, OpenMode mode);
// kind kMissing when nothing of that name can be seen.
FileInfo file_info(std::string_view path);
// Fills `entries` (emptied first).
bool folder_list(std::string_view path, std::vector<FolderEntry>* entries, ListDetail detail = ListDetail::kNames);
// Makes one folder (its parent must exist); false also when it exists.
bool folder_make(std::string_view path);
// Moves a file onto another name (replacing a file there); false when the
// two paths are served by different backends.
bool file_rename(std::string_view from, std::string_view to);
bool file_remove(std::string_view path);

inline bool is_folder_path(std::string_view path) { return file_info(path).kind == EntryKind::kFolder; }

// A file written through the layer under a temporary name beside its target
// ("<target>.tmp-<pid>-<n>") and moved onto the target by commit(), so that
// the target holds the old file or the complete new one, on a share as on
// the local disk. Until commit() the target is left as it was; a file that
// is not committed, or whose writing, flushing, closing or move fails, is
// removed. One thread at a time.
class LayerOutputFile {
 public:
  LayerOutputFile() = default;
  ~LayerOutputFile() { discard(); }
  LayerOutputFile(const LayerOutputFile&) = delete;
  LayerOutputFile& operator=(const LayerOutputFile&) = delete;

  // False for an empty target or when the temporary file cannot be made.
  bool open(std::string_view target);
  bool write(const void* data, size_t size);
  bool write_at(uint64_t offset, const void* data, size_t size);
  bool commit();
  void discard();
  bool is_open() const { return file_ != nullptr; }

 private:
  std::unique_ptr<LayerFile> file_;
  std::string temporary_;
  std::string target_;
};

// ---- Backends ----------------------------------------------------------------

// Serves the paths beginning with `prefix` (given with either separator)
// through the backend; null removes the prefix's backend. An empty prefix
// is refused (the local backend serves what no prefix serves).
bool register_file_backend(std::string_view prefix, std::shared_ptr<FileBackend> backend);

// The local backend, for backends that keep files on the local disk.
std::shared_ptr<FileBackend> local_file_backend();

// ---- Paths -------------------------------------------------------------------

inline bool is_path_separator(char c) { return c == '/' || c == '\\'; }

// True for a path that begins with two separators.
bool is_share_path(std::string_view path);

// The separator a path uses: '\' for a share path written with a leading
// backslash, else the last separator in it, else '/'.
char path_separator(std::string_view path);

// The folder extended by a name, with the folder's separator (none added
// when the folder already ends in a separator).
std::string path_join(std::string_view folder, std::string_view name);

// The name after the last separator of either kind (the whole path when it
// has none).
std::string_view path_title(std::string_view path);

// The path with every '\' turned into '/'.
std::string slash_path(std::string_view path);

}  // namespace plat
