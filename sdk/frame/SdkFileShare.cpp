// The file share layer: the share backend of the file layer, installed with
// the share account settings while the library runs, and handed to the
// programs that use the library (solbrin/FileShare.h).
#include "sdk/frame/SdkFileShare.h"

#include <memory>
#include <mutex>

#include "platform/FileLayer.h"
#include "platform/Immortal.h"
#include "platform/ShareBackend.h"
#include "sdk/frame/SdkSettings.h"
#include "solbrin/FileShare.h"

namespace sol {
namespace {

std::mutex g_share_lock;
plat::Immortal<std::shared_ptr<plat::FileBackend>> g_share;  // under g_share_lock; see Immortal.h

}  // namespace

bool file_share_start() {
  auto backend = plat::make_share_backend(share_options());
  if (!backend || !plat::register_file_backend(plat::kSharePrefix, backend)) return false;
  std::lock_guard<std::mutex> guard(g_share_lock);
  *g_share = std::move(backend);
  return true;
}

void file_share_stop() {
  plat::register_file_backend(plat::kSharePrefix, nullptr);
  std::lock_guard<std::mutex> guard(g_share_lock);
  g_share->reset();  // open files and running calls keep what they use
}

std::shared_ptr<plat::FileBackend> file_share_backend() {
  std::lock_guard<std::mutex> guard(g_share_lock);
  return *g_share;
}

}  // namespace sol

int32_t NET_DVR_GetShareBackend(std::shared_ptr<plat::FileBackend>* backend) {
  if (backend == nullptr) return 0;
  *backend = sol::file_share_backend();
  return *backend ? 1 : 0;
}
