// A file-layer backend that stands in for a recorder's share in tests: it
// serves the paths under its prefix (e.g. "\\127.0.0.9\share") from a local
// folder, lists each folder in reverse name order (a share lists in its own
// order, not the local one) with the entries' size and time, as a share's
// listing gives them, and counts its calls. ScopedFolderShare registers one
// for its lifetime.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileLayer.h"

namespace testsupport {

// A file whose writes go through hooks, for shares that hold or count a
// writer: `before(n)` runs before each write of n bytes (it may wait; false
// fails the write) and `after(n)` after each write that succeeded; all else
// goes to the file as it is.
class WatchedFile : public plat::LayerFile {
 public:
  WatchedFile(std::unique_ptr<plat::LayerFile> file, std::function<bool(size_t)> before,
              std::function<void(size_t)> after = {})
      : file_(std::move(file)), before_(std::move(before)), after_(std::move(after)) {}
  int64_t read(void* d, size_t n) override { return file_->read(d, n); }
  int64_t read_at(void* d, size_t n, uint64_t at) override { return file_->read_at(d, n, at); }
  bool write(const void* d, size_t n) override { return written(n, before(n) && file_->write(d, n)); }
  bool write_at(const void* d, size_t n, uint64_t at) override {
    return written(n, before(n) && file_->write_at(d, n, at));
  }
  bool seek(uint64_t at) override { return file_->seek(at); }
  int64_t size() override { return file_->size(); }
  bool truncate(uint64_t length) override { return file_->truncate(length); }
  bool flush() override { return file_->flush(); }
  bool close() override { return file_->close(); }

 private:
  bool before(size_t n) { return !before_ || before_(n); }
  bool written(size_t n, bool ok) {
    if (ok && after_) after_(n);
    return ok;
  }

  std::unique_ptr<plat::LayerFile> file_;
  std::function<bool(size_t)> before_;
  std::function<void(size_t)> after_;
};

class FolderShare : public plat::FileBackend {
 public:
  FolderShare(std::string prefix, std::string folder) : prefix_(std::move(prefix)), folder_(std::move(folder)) {}

  std::atomic<int> calls{0};

  std::string local(const std::string& path) const {
    return folder_ + plat::slash_path(std::string_view(path).substr(prefix_.size()));
  }
  std::unique_ptr<plat::LayerFile> open(const std::string& path, plat::OpenMode mode) override {
    ++calls;
    return local_backend()->open(local(path), mode);
  }
  plat::FileInfo info(const std::string& path) override {
    ++calls;
    return local_backend()->info(local(path));
  }
  bool list(const std::string& path, std::vector<plat::FolderEntry>* entries, plat::ListDetail) override {
    ++calls;
    if (!local_backend()->list(local(path), entries, plat::ListDetail::kNames)) return false;
    std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name > b.name; });
    for (plat::FolderEntry& e : *entries) {
      e.info = local_backend()->info(local(path) + "/" + e.name);
      e.info_known = true;
    }
    return true;
  }
  bool make_folder(const std::string& path) override {
    ++calls;
    return local_backend()->make_folder(local(path));
  }
  bool rename(const std::string& from, const std::string& to) override {
    ++calls;
    return local_backend()->rename(local(from), local(to));
  }
  bool remove(const std::string& path) override {
    ++calls;
    return local_backend()->remove(local(path));
  }

 private:
  static std::shared_ptr<plat::FileBackend> local_backend() { return plat::local_file_backend(); }
  std::string prefix_;
  std::string folder_;
};

class ScopedFolderShare {
 public:
  ScopedFolderShare(std::string prefix, std::string folder)
      : prefix_(std::move(prefix)), share_(std::make_shared<FolderShare>(prefix_, std::move(folder))) {
    plat::register_file_backend(prefix_, share_);
  }
  ~ScopedFolderShare() { plat::register_file_backend(prefix_, nullptr); }
  ScopedFolderShare(const ScopedFolderShare&) = delete;
  ScopedFolderShare& operator=(const ScopedFolderShare&) = delete;

  FolderShare& share() { return *share_; }

 private:
  std::string prefix_;
  std::shared_ptr<FolderShare> share_;
};

}  // namespace testsupport
