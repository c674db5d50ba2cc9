/*
 * Routes file operations to the backend whose prefix fits the path best, with a POSIX backend for
 * local paths that no prefix claims. An operation looks up its backend in a table guarded by a
 * shared mutex, lets go of the lock and then makes the call with the caller's path unchanged.
 * LayerOutputFile is built on these same operations: open, writes, then commit, with discard as
 * the way back from a failure. The local backend turns backslashes into slashes before it hands a
 * path to the system.
 */
#include "platform/FileLayer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "platform/FileIo.h"
#include "platform/Immortal.h"

namespace plat {
namespace {

// ---- Local backend -----------------------------------------------------------

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

FileInfo info_of(const struct stat& st) {
  FileInfo info;
  info.kind = kind_of(st.st_mode);
  info.size = static_cast<uint64_t>(st.st_size);
  info.modified = static_cast<int64_t>(st.st_mtim.tv_sec);
  return info;
}

// Keeps its own position and uses only positioned reads and writes, so read_at and write_at leave
// position_ alone and the kernel's file offset plays no part. After close fd_ is -1 and each
// method reports failure.
class LocalFile final : public LayerFile {
 public:
  explicit LocalFile(int fd) : fd_(fd) {}
  ~LocalFile() override { close(); }

  int64_t read(void* data, size_t n) override {
    const int64_t got = read_at(data, n, position_);
    if (got > 0) position_ += static_cast<uint64_t>(got);
    return got;
  }
  int64_t read_at(void* data, size_t n, uint64_t offset) override {
    if (fd_ < 0) return -1;
    return plat::read_at(fd_, data, n, offset);
  }
  bool write(const void* data, size_t n) override {
    if (!write_at(data, n, position_)) return false;
    position_ += n;
    return true;
  }
  bool write_at(const void* data, size_t n, uint64_t offset) override {
    return fd_ >= 0 && write_all_at(fd_, data, n, offset);
  }
  bool seek(uint64_t offset) override {
    if (fd_ < 0) return false;
    position_ = offset;
    return true;
  }
  int64_t size() override {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
  }
  bool truncate(uint64_t length) override {
    if (fd_ < 0) return false;
    int r;
    do {
      r = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (r != 0 && errno == EINTR);
    return r == 0;
  }
  bool flush() override { return fd_ >= 0 && ::fsync(fd_) == 0; }
  bool close() override {
    if (fd_ < 0) return false;
    // fd_ is cleared before the close, so the destructor or a second call cannot close a
    // descriptor number that has since been reused.
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }

 private:
  int fd_;
  uint64_t position_ = 0;
};

class LocalBackend final : public FileBackend {
 public:
  std::unique_ptr<LayerFile> open(const std::string& path, OpenMode mode) override {
    const std::string local = slash_path(path);
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kRead: flags |= O_RDONLY; break;
      case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
      case OpenMode::kUpdate: flags |= O_RDWR; break;
    }
    int fd;
    do {
      fd = ::open(local.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    struct stat st {};
    // A folder opens for reading without an error, so it has to be refused here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<LocalFile>(fd);
  }

  FileInfo info(const std::string& path) override {
    struct stat st {};
    if (::stat(slash_path(path).c_str(), &st) != 0) return {};
    return info_of(st);
  }

  bool list(const std::string& path, std::vector<FolderEntry>* entries, ListDetail detail) override {
    DIR* dir = ::opendir(slash_path(path).c_str());
    if (dir == nullptr) return false;
    const int dir_fd = ::dirfd(dir);
    bool ok = true;
    for (;;) {
      // readdir returns null both at the end and on an error; only errno tells them apart, so it
      // is cleared before each call.
      errno = 0;
      const dirent* e = ::readdir(dir);
      if (e == nullptr) {
        ok = errno == 0;
        break;
      }
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      FolderEntry entry;
      entry.name = name;
      if (detail == ListDetail::kInfo) {
        // Looked up beside the folder: no walk of the whole path again.
        struct stat st {};
        // Flags of 0 follow symbolic links, so a link is listed with its target's size and kind. A
        // dangling link becomes kMissing but stays in the list.
        if (::fstatat(dir_fd, e->d_name, &st, 0) == 0) {
          entry.info = info_of(st);
          entry.info_known = true;
          entry.kind = entry.info.kind;
        } else {
          entry.kind = EntryKind::kMissing;
        }
      } else if (e->d_type == DT_REG) {
        entry.kind = EntryKind::kFile;
      } else if (e->d_type == DT_DIR) {
        entry.kind = EntryKind::kFolder;
      } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        // d_type does not tell what a link points to, and some file systems leave it unknown, so
        // only these entries cost a stat in a listing of names.
        struct stat st {};
        entry.kind = ::fstatat(dir_fd, e->d_name, &st, 0) == 0 ? kind_of(st.st_mode) : EntryKind::kMissing;
      } else {
        entry.kind = EntryKind::kOther;
      }
      entries->push_back(std::move(entry));
    }
    ::closedir(dir);
    return ok;
  }

  bool make_folder(const std::string& path) override { return ::mkdir(slash_path(path).c_str(), 0777) == 0; }

  bool rename(const std::string& from, const std::string& to) override {
    return ::rename(slash_path(from).c_str(), slash_path(to).c_str()) == 0;
  }

  // remove() unlinks a file and also deletes a folder, provided it is empty.
  bool remove(const std::string& path) override { return ::remove(slash_path(path).c_str()) == 0; }
};

// ---- Backend table -------------------------------------------------------------

struct Mount {
  std::string prefix;  // with '/' separators, no trailing separator unless all separators
  std::shared_ptr<FileBackend> backend;
};

struct Table {
  std::shared_mutex lock;
  std::vector<Mount> mounts;
};

// Never destroyed (Immortal.h): library threads may read files while the
// process ends.
Table& table() {
  static Immortal<Table> t;
  return *t;
}

char fold(char c) {
  if (c == '\\') return '/';
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

bool prefix_matches(std::string_view prefix, std::string_view path) {
  if (prefix.size() > path.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (fold(prefix[i]) != fold(path[i])) return false;
  }
  // Prefix "/mnt/a" serves "/mnt/a/b", where path[6] is a separator, but not "/mnt/ab", where it
  // is 'b'. The sizes are compared first because an equally long path has no such character;
  // back() needs a prefix that is not empty.
  return prefix.size() == path.size() || is_path_separator(prefix.back()) || is_path_separator(path[prefix.size()]);
}

// Turns "\\srv\video\" into "//srv/video", but keeps "/" and "//" whole, so that "//" can serve
// every share path.
std::string normal_prefix(std::string_view prefix) {
  std::string p = slash_path(prefix);
  while (p.size() > 1 && p.back() == '/' && p[p.size() - 2] != '/') p.pop_back();
  return p;
}

// A NUL would end the path early once c_str() hands it to the system, and a different file would
// be reached.
bool usable(std::string_view path) { return !path.empty() && path.find('\0') == std::string_view::npos; }

// The backend that serves the path; null when none does.
std::shared_ptr<FileBackend> backend_for(std::string_view path) {
  if (!usable(path)) return nullptr;
  {
    Table& t = table();
    // The lock covers only the search. The returned shared_ptr keeps the backend alive during the
    // caller's operation, even when its prefix is removed meanwhile.
    std::shared_lock<std::shared_mutex> guard(t.lock);
    const Mount* best = nullptr;
    for (const Mount& m : t.mounts) {
      // With "/a" and "/a/b" registered, "/a/b/c" matches both and the longer one wins. Table
      // order does not matter, since no two mounts have prefixes that are equal apart from case.
      if (prefix_matches(m.prefix, path) && (best == nullptr || m.prefix.size() > best->prefix.size())) best = &m;
    }
    if (best != nullptr) return best->backend;
  }
  if (is_share_path(path)) return nullptr;
  return local_file_backend();
}

}  // namespace

// ---- Operations ------------------------------------------------------------------

std::unique_ptr<LayerFile> file_open(std::string_view path, OpenMode mode) {
  const std::shared_ptr<FileBackend> b = backend_for(path);
  return b ? b->open(std::string(path), mode) : nullptr;
}

FileInfo file_info(std::string_view path) {
  const std::shared_ptr<FileBackend> b = backend_for(path);
  return b ? b->info(std::string(path)) : FileInfo{};
}

bool folder_list(std::string_view path, std::vector<FolderEntry>* entries, ListDetail detail) {
  if (entries == nullptr) return false;
  entries->clear();
  const std::shared_ptr<FileBackend> b = backend_for(path);
  return b && b->list(std::string(path), entries, detail);
}

bool folder_make(std::string_view path) {
  const std::shared_ptr<FileBackend> b = backend_for(path);
  return b && b->make_folder(std::string(path));
}

bool file_rename(std::string_view from, std::string_view to) {
  const std::shared_ptr<FileBackend> b = backend_for(from);
  // Compares backend objects and not prefixes, so a move between two prefixes works when both were
  // registered with the same backend.
  if (!b || backend_for(to) != b) return false;
  return b->rename(std::string(from), std::string(to));
}

bool file_remove(std::string_view path) {
  const std::shared_ptr<FileBackend> b = backend_for(path);
  return b && b->remove(std::string(path));
}

// ---- Output files ------------------------------------------------------------------

bool LayerOutputFile::open(std::string_view target) {
  discard();
  if (target.empty()) return false;
  // Shared by all instances, so two threads writing the same target get different names, such as
  // "r.kml.tmp-41-7" and "r.kml.tmp-41-8" in process 41.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = std::string(target) + ".tmp-" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter.fetch_add(1));
    if (file_info(name).kind != EntryKind::kMissing) continue;  // someone else's
    file_ = file_open(name, OpenMode::kCreate);
    if (!file_) return false;
    temporary_ = std::move(name);
    target_ = std::string(target);
    return true;
  }
  return false;
}

bool LayerOutputFile::write(const void* data, size_t size) {
  if (file_ && file_->write(data, size)) return true;
  // This leaves file_ null, so later writes and commit() fail too, and a caller may check commit()
  // alone.
  discard();
  return false;
}

bool LayerOutputFile::write_at(uint64_t offset, const void* data, size_t size) {
  if (file_ && file_->write_at(data, size, offset)) return true;
  discard();
  return false;
}

bool LayerOutputFile::commit() {
  if (!file_) return false;
  // The move waits for a successful flush and close. file_ is reset before it, so after a failure
  // discard() has only the temporary file to remove.
  const bool flushed = file_->flush();
  const bool closed = file_->close();
  file_.reset();
  if (flushed && closed && file_rename(temporary_, target_)) {
    temporary_.clear();
    return true;
  }
  discard();
  return false;
}

void LayerOutputFile::discard() {
  if (file_) {
    file_->close();
    file_.reset();
  }
  if (!temporary_.empty()) {
    file_remove(temporary_);
    temporary_.clear();
  }
}

bool register_file_backend(std::string_view prefix, std::shared_ptr<FileBackend> backend) {
  if (!usable(prefix)) return false;
  const std::string p = normal_prefix(prefix);
  Table& t = table();
  std::unique_lock<std::shared_mutex> guard(t.lock);
  for (auto it = t.mounts.begin(); it != t.mounts.end(); ++it) {
    // Equal length plus a match means the same prefix apart from case, so registering "/mnt"
    // replaces the backend of "/MNT" and adds no second mount.
    if (it->prefix.size() == p.size() && prefix_matches(it->prefix, p)) {
      if (backend) it->backend = std::move(backend);
      else t.mounts.erase(it);
      return true;
    }
  }
  // Removing a prefix that has no backend changes nothing and still returns true.
  if (backend) t.mounts.push_back(Mount{p, std::move(backend)});
  return true;
}

std::shared_ptr<FileBackend> local_file_backend() {
  static const Immortal<std::shared_ptr<FileBackend>> local(std::make_shared<LocalBackend>());  // see Immortal.h
  return *local;
}

// ---- Paths -------------------------------------------------------------------------

bool is_share_path(std::string_view path) {
  return path.size() >= 2 && is_path_separator(path[0]) && is_path_separator(path[1]);
}

char path_separator(std::string_view path) {
  // The leading backslash decides even when later separators are slashes: "\\srv/video" is
  // extended with a backslash.
  if (is_share_path(path) && path[0] == '\\') return '\\';
  const size_t last = path.find_last_of("/\\");
  return last == std::string_view::npos ? '/' : path[last];
}

std::string path_join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder gets a separator too, so joining it with "a" gives "/a".
  if (out.empty() || !is_path_separator(out.back())) out += path_separator(folder);
  out += name;
  return out;
}

std::string_view path_title(std::string_view path) {
  const size_t last = path.find_last_of("/\\");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string slash_path(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

}  // namespace plat
