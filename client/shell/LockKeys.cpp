/*
 * Follows the default display's GdkKeymap: its signal only announces a change, and the owner then
 * reads the new state through State().
 */
#include "client/shell/LockKeys.h"

#include <gdk/gdk.h>

LockKeyWatch::LockKeyWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  GdkDisplay* display = gdk_display_get_default();
  GdkKeymap* keymap = display != nullptr ? gdk_keymap_get_for_display(display) : nullptr;
  if (keymap == nullptr) return;
  keymap_ = keymap;
  // GDK keeps a raw pointer to this object, so the destructor has to disconnect the handler and
  // the object can't be copied.
  handler_ = g_signal_connect(keymap, "state-changed", G_CALLBACK(&LockKeyWatch::OnStateChanged), this);
}

LockKeyWatch::~LockKeyWatch() {
  if (keymap_ != nullptr && handler_ != 0) g_signal_handler_disconnect(keymap_, handler_);
}

LockKeyState LockKeyWatch::State() const {
  LockKeyState state;
  if (keymap_ == nullptr) return state;
  auto* keymap = static_cast<GdkKeymap*>(keymap_);
  state.caps = gdk_keymap_get_caps_lock_state(keymap) != FALSE;
  state.num = gdk_keymap_get_num_lock_state(keymap) != FALSE;
  state.scroll = gdk_keymap_get_scroll_lock_state(keymap) != FALSE;
  return state;
}

void LockKeyWatch::OnStateChanged(void*, void* self) {
  auto* watch = static_cast<LockKeyWatch*>(self);
  if (watch->changed_) watch->changed_();
}
