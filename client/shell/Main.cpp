// Pelmora, the desktop client.
#include <cstdio>

#include "mirketdll/MirketDll.h"
#include "solbrin/NetDvr.h"

// Any result but 1 from NET_DVR_Init ends the process with exit code 1; otherwise the two
// libraries are stopped in reverse order of starting.
int main() {
  if (NET_DVR_Init() != 1) {
    std::fprintf(stderr, "pelmora: the device library failed to start (error %d)\n", NET_DVR_GetLastError());
    return 1;
  }
  std::printf("pelmora: device library %s started; the client window is not built yet.\n",
              NET_DVR_Get_VersionNumber());
  MIRKETDLL_Init(0, nullptr);
  MIRKETDLL_UnInit();
  NET_DVR_Cleanup();
  return 0;
}
