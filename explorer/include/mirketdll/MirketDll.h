// MirketDLL: the recording explorer's exported window interface.
#pragma once

#include <stdint.h>

#if defined(MIRKETDLL_BUILD)
#define MIRKETDLL_API __attribute__((visibility("default")))
#else
#define MIRKETDLL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// mode 0: a captioned window hosted by the caller. The second argument (the
// host's list of recorders) is not read: the explorer learns the recorders
// from NetDvrList.ini, which the host writes before it shows the explorer.
MIRKETDLL_API int32_t MIRKETDLL_Init(int32_t mode, void* host_nodes);
// Shows the explorer; it reads NetDvrList.ini again each time.
MIRKETDLL_API void MIRKETDLL_ShowWindow(void* host_window);
MIRKETDLL_API int32_t MIRKETDLL_UnInit(void);

#ifdef __cplusplus
}
#endif
