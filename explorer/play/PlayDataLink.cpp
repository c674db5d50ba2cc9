#include "explorer/play/PlayDataLink.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "solbrin/NetDvr.h"
#include "ui/widgets/UiText.h"

namespace {

constexpr int32_t kTextFrame = 6;
constexpr int32_t kMaxFrame = 2048;

// The linked playbacks and their links, for every main window. Never
// destroyed: a playback port left to stop its playbacks by itself (a share
// that does not answer) may unlink them while the program ends.
std::mutex& TableLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<int32_t, PlayDataLink*>& Table() {
  static auto* table = new std::map<int32_t, PlayDataLink*>;
  return *table;
}

}  // namespace

PlayDataLink::PlayDataLink(std::function<void(int32_t, const std::string&)> receive) : receive_(std::move(receive)) {}

PlayDataLink::~PlayDataLink() {
  std::lock_guard<std::mutex> guard(TableLock());
  for (auto it = Table().begin(); it != Table().end();) {
    it = it->second == this ? Table().erase(it) : std::next(it);
  }
}

void PlayDataLink::Detach() {
  followed_.store(0);
  receive_ = nullptr;
}

void PlayDataLink::Link(int32_t handle) {
  if (handle <= 0) return;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    Table()[handle] = this;
  }
  NET_DVR_SetPlayDataCallBack(handle, &PlayDataLink::Callback, 0);
}

void PlayDataLink::Unlink(int32_t handle) {
  if (handle <= 0) return;
  NET_DVR_SetPlayDataCallBack(handle, nullptr, 0);
  std::lock_guard<std::mutex> guard(TableLock());
  auto it = Table().find(handle);
  if (it != Table().end() && it->second == this) Table().erase(it);
}

void PlayDataLink::Callback(intptr_t handle, int32_t type, uint8_t* buffer, int32_t, int32_t length, int32_t) {
  if (type != kTextFrame || buffer == nullptr || length <= 0) return;
  const auto id = static_cast<int32_t>(handle);
  {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Table().find(id);
    if (it == Table().end() || it->second->followed_.load() != id) return;
  }
  std::string text(reinterpret_cast<const char*>(buffer), static_cast<size_t>(std::min(length, kMaxFrame)));
  AppUiPoster().Post([id, text = std::move(text)] {
    // The receiver is taken under the table's lock: a link that goes on
    // another thread (the playback port's) is out of the table first.
    std::function<void(int32_t, const std::string&)> receive;
    {
      std::lock_guard<std::mutex> guard(TableLock());
      auto it = Table().find(id);
      if (it != Table().end()) receive = it->second->receive_;
    }
    if (receive) receive(id, text);
  });
}
