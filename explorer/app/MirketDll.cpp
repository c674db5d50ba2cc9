// The explorer library's entry points.
#include "mirketdll/MirketDll.h"

#include "explorer/app/ExplorerNodes.h"
#include "solbrin/NetDvr.h"
#include "ui/LibraryShare.h"

extern "C" {

int32_t MIRKETDLL_Init(int32_t, void*) {
  NET_DVR_Init();
  UseLibraryFileShare();  // recorders' share paths through the library's backend
  return 1;
}

void MIRKETDLL_ShowWindow(void*) { LoadNetDvrList(); }

int32_t MIRKETDLL_UnInit(void) { return 1; }

}  // extern "C"
