// A file-layer backend that stands in for a recorder's share in tests: it
// serves the paths under its prefix (e.g. "\\127.0.0.9\share") from a local
// folder, lists each folder in reverse name order (a share lists in its own
// order, not the local one) with the entries' size and time, as a share's
// listing gives them, and counts its calls. ScopedFolderShare registers one
// for its lifetime.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileLayer.h"

namespace testsupport {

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
