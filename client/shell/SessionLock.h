// The session lock: the idle lock that the main frame's timer 9000 checks
// every second, and the log-out / log-in-again command (menu item 32779 and
// the Cancel answer of the session-lock prompt). The locked flag is the
// process-wide Shell().session_locked; while it is set the panes run the
// session-lock prompt instead of acting. User-interface thread only.
#pragma once

#include <cstdint>

// What the lock changes outside the process-wide values.
class SessionLockUi {
 public:
  virtual ~SessionLockUi() = default;
  // Item 32779 reads "log in" and the locked items are greyed (locked), or
  // it reads "log out" and they are enabled again. Locked, the windows
  // other than the main frame are put away; unlocked (after a successful
  // login), they come back as far as the operator logged in now may use
  // them.
  virtual void ShowSessionLocked(bool locked) = 0;
  // The operator's login again (mode 1); true when it succeeded.
  virtual bool LogInAgain() = 0;
};

// How long keyboard and mouse have been left alone.
class IdleSource {
 public:
  virtual ~IdleSource() = default;
  virtual int64_t IdleMilliseconds() = 0;
};

// The display's idle time (plat::idle_milliseconds).
IdleSource& SystemIdleSource();

class SessionLock {
 public:
  SessionLock(SessionLockUi& ui, IdleSource& idle) : ui_(ui), idle_(idle) {}

  // Locks the session once the idle seconds reach Shell().auto_logout_time
  // (and the session is not locked yet), with the auto-logout entry in the
  // operation log. True when it locked.
  bool CheckIdle();

  // Inverts the locked flag first. Unlocked before: the session is locked
  // (log-out entry; Shell().locked_by_logout tells the lock prompt). Locked
  // before: the operator logs in again, and only a successful login unlocks
  // it (the login writes its own entry, once); while the login runs the
  // session counts as unlocked.
  void ToggleLogin();

 private:
  void Lock(const char* log_key, bool logged_out);

  SessionLockUi& ui_;
  IdleSource& idle_;
};
