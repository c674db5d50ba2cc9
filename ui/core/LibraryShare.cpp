/*
 * Fetches the device library's share backend and registers it under the share prefix only if the
 * fetch returned 1.
 */
#include "ui/core/LibraryShare.h"

#include <memory>

#include "platform/FileLayer.h"
#include "platform/ShareBackend.h"
#include "solbrin/FileShare.h"

bool UseLibraryFileShare() {
  std::shared_ptr<plat::FileBackend> share;
  return NET_DVR_GetShareBackend(&share) == 1 && plat::register_file_backend(plat::kSharePrefix, share);
}
