// The keyboard's lock keys (Caps Lock, Num Lock, Scroll Lock) as the
// display's keyboard state holds them, and a call on the user-interface
// thread each time that state changes. The state comes with the display's
// own keyboard events, so reading it costs no round trip to the X server
// and nothing needs to poll it. Without a display every key reads off.
#pragma once

#include <functional>

struct LockKeyState {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

class LockKeyWatch {
 public:
  explicit LockKeyWatch(std::function<void()> changed);
  ~LockKeyWatch();
  LockKeyWatch(const LockKeyWatch&) = delete;
  LockKeyWatch& operator=(const LockKeyWatch&) = delete;

  LockKeyState State() const;

 private:
  static void OnStateChanged(void* keymap, void* self);

  std::function<void()> changed_;
  void* keymap_ = nullptr;  // the display's GdkKeymap
  unsigned long handler_ = 0;
};
