// MirketDLL: the recording explorer's exported window interface.
//
// The explorer opens its windows inside its host's process, on the host's
// user-interface thread and in the host's wx application (wxTheApp); every
// export is called on that thread. Host windows are passed as wxWindow
// pointers (void* here, so the header needs no wx). The explorer keeps one
// main window while the process runs: the first MIRKETDLL_ShowWindow makes
// it, MIRKETDLL_UnInit and closing only hide it.
//
// Window modes: 0, a captioned window of its own, centred, beside a host
// that owns logged-in recorders (the host writes them to NetDvrList.ini in
// SDFile/SysConfig of the user's documents folder before each show); any
// other mode, a borderless window laid over the host's client area that
// browses local folders and drives (each show makes a further window).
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

// Stores the mode, reads the settings (Display.ini) and the edition key and
// starts the explorer's log. The second argument (the host's list of
// recorders) is not read. 1.
MIRKETDLL_API int32_t MIRKETDLL_Init(int32_t mode, void* host_nodes);
// Makes and shows the main window (1), or, in mode 0 once it exists, shows
// it again with a fresh list of recorders (0).
MIRKETDLL_API int32_t MIRKETDLL_ShowWindow(void* host_window);
// Moves the main window (screen pixels). 1.
MIRKETDLL_API int32_t MIRKETDLL_MoveWindow(int32_t x, int32_t y);
// Mode 0: centres the main window; otherwise fits it to the host's client
// area. 1.
MIRKETDLL_API int32_t MIRKETDLL_ResizeWindow(void* host_window);
// The folder browser of the file list page. 1.
MIRKETDLL_API int32_t MIRKETDLL_OpenDirectory(void);
// The open-file dialog for one recording. 1.
MIRKETDLL_API int32_t MIRKETDLL_OpenSingleFile(void);
// Saves the recording being played under another name. 1.
MIRKETDLL_API int32_t MIRKETDLL_SaveAsCurrentFile(void);
// Gives the main window the keyboard focus. 1.
MIRKETDLL_API int32_t MIRKETDLL_SetFocus(void);
// Hides the main window and stops playback. 1.
MIRKETDLL_API int32_t MIRKETDLL_UnInit(void);

#ifdef __cplusplus
}
#endif
