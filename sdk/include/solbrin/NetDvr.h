// Solbrin: the device library's exported interface.
//
// Every export is a plain C function. 32-bit values of the interface are
// int32_t or uint32_t; values that carry a pointer are pointer-sized.
// Handles are positive 32-bit ids that name a live record of one kind.
#pragma once

#include <stdint.h>

#if defined(SOLBRIN_BUILD)
#define SOLBRIN_API __attribute__((visibility("default")))
#else
#define SOLBRIN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Unsolicited events: message code (0x8013 to 0x8017), two values and a
// pointer to a record that stays the library's (copy what you keep).
typedef void (*ExceptionCallback)(uint32_t message, int32_t value1, int32_t value2, void* data);

// ---- Library frame -------------------------------------------------------
SOLBRIN_API int32_t NET_DVR_Init(void);
SOLBRIN_API int32_t NET_DVR_Cleanup(void);
SOLBRIN_API const char* NET_DVR_Get_VersionNumber(void);
SOLBRIN_API int32_t NET_DVR_SetDVRMessageCallBack(int32_t ignored1, int32_t ignored2);
SOLBRIN_API int32_t NET_DVR_SetExceptionCallBack_V30(int32_t ignored1, int32_t ignored2,
                                                     ExceptionCallback callback, void* ignored3);
SOLBRIN_API int32_t NET_DVR_SetPortNumber(int32_t port);
SOLBRIN_API int32_t NET_DVR_GetLastError(void);
SOLBRIN_API int32_t NET_DVR_SetConnectTime(uint32_t ignored, uint32_t tries);
SOLBRIN_API int32_t NET_DVR_SetReconnect(uint32_t ignored, int32_t flag);
SOLBRIN_API const char* NET_DVR_GetErrorMsg(const int32_t* code);

#ifdef __cplusplus
}
#endif
