// Solbrin: the recorders' file share for the programs that use the device
// library (C++ only).
//
// The library reaches a recorder's files as share paths
// ("\\a.b.c.d\share\video\...") through its file layer, whose share backend
// it installs at NET_DVR_Init (with its share account settings) and removes
// at NET_DVR_Cleanup. A program that opens share paths itself (the client,
// the explorer) has a file layer of its own (platform/FileLayer.h, linked
// into it): it registers this backend there, so that every share call of the
// process goes to the one backend the library runs. libsmbclient, which the
// backend uses, keeps process-wide state that only one backend may drive.
//
//   std::shared_ptr<plat::FileBackend> share;
//   if (NET_DVR_GetShareBackend(&share)) plat::register_file_backend(plat::kSharePrefix, share);
#pragma once

#include <memory>

#include "solbrin/NetDvr.h"

namespace plat {
class FileBackend;
}

// 1 with *backend set to the running library's share backend; 0 (backend
// emptied) while the library is not started or for a null pointer.
extern "C" SOLBRIN_API int32_t NET_DVR_GetShareBackend(std::shared_ptr<plat::FileBackend>* backend);
