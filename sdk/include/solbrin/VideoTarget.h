// Solbrin: video targets.
//
// The device library never touches windows. A window that is to show video
// (a live pane, a playback pane) is named by a window handle: a
// pointer-sized value chosen by the window's owner, passed unchanged in
// ClientInfo and in the playback calls. Before such a call the owner
// registers a video target under that handle; the library's threads (a
// player's display, a live view's decoder) then hand it every finished
// picture, already scaled to the target's
// current size in the scale mode in force, with mosaic zones applied. Each
// picture is handed over once: the library does not present it again while
// no new picture comes, so the owner repaints exposed parts of the window
// from the copy it keeps. When the drawing area changes size, or is shown
// again after it had nothing to draw into, the owner calls
// NET_DVR_VideoTargetChanged: a player drawing into the window then
// presents its last picture again at the new size, so a paused or stalled
// picture follows the window.
//
// Both callbacks run on library threads, never on the owner's user-interface
// thread:
// - get_size answers the size of the drawing area in pixels from values the
//   owner keeps (for example atomics updated by its resize handler); it must
//   not touch a window. A width or height of 0 or below means "nothing to
//   draw into" and the picture is skipped.
// - present receives a picture of width x height pixels, packed 32-bit
//   pixels with the bytes B, G, R, A in this order (alpha 255; the layout of
//   a little-endian cairo ARGB32 or RGB24 surface), `stride` bytes per row.
//   The pixels are valid only during the call: the owner copies them, posts
//   the copy to its user-interface thread and paints it there. present must
//   not wait for the user-interface thread (which may be the one
//   unregistering the target).
//
// After NET_DVR_UnregisterVideoTarget returns, no call of that target is
// running or will start, so the owner may destroy the window and the
// context right after it. Registering a handle that already has a target
// replaces that target with the same guarantee for the old one.
// Registrations do not depend on NET_DVR_Init and outlive NET_DVR_Cleanup.
#pragma once

#include <stdint.h>

#include "solbrin/NetDvr.h"

#ifdef __cplusplus
extern "C" {
#endif

// A window handle: the owner's pointer-sized name of a window.
typedef uintptr_t SolWindowHandle;

typedef struct SolVideoTarget {
  void* context;  // handed to both callbacks
  void (*get_size)(void* context, int32_t* width, int32_t* height);
  void (*present)(void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
} SolVideoTarget;

// Registers a copy of the target under the window handle. 1 on success;
// 0 for a handle of 0, a null target or a target without both callbacks.
SOLBRIN_API int32_t NET_DVR_RegisterVideoTarget(SolWindowHandle window, const SolVideoTarget* target);

// Removes the target of the window handle; returns once no call of it is
// running. 1 when a target was removed, 0 when none was registered.
SOLBRIN_API int32_t NET_DVR_UnregisterVideoTarget(SolWindowHandle window);

// Tells the players drawing into the window that its target's size (as
// get_size answers it) changed: each presents its last picture again at
// that size, soon and on its own thread, unless it did so already. Any
// thread; it does not wait for a player. 1, or 0 for a handle of 0.
SOLBRIN_API int32_t NET_DVR_VideoTargetChanged(SolWindowHandle window);

#ifdef __cplusplus
}
#endif
