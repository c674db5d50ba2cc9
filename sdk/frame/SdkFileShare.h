// The layer of NET_DVR_Init that installs the file layer's share backend
// (platform/ShareBackend.h) with the share account settings, so that share
// paths reach the recorders' file shares; NET_DVR_Cleanup removes it.
#pragma once

#include <memory>

namespace plat {
class FileBackend;
}

namespace sol {

bool file_share_start();
void file_share_stop();
// The installed backend, or null while the layer is stopped.
std::shared_ptr<plat::FileBackend> file_share_backend();

}  // namespace sol
