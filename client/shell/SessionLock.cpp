#include "client/shell/SessionLock.h"

#include "client/shell/AppValues.h"
#include "client/shell/OperLog.h"
#include "platform/IdleTime.h"
#include "ui/core/Language.h"

namespace {

class DisplayIdle final : public IdleSource {
 public:
  int64_t IdleMilliseconds() override { return plat::idle_milliseconds(); }
};

// The entry of the operation log for the key's text with the operator's name.
void LogOperator(const char* key) {
  LogOperation("", FormatLangGbk(key, {Shell().operator_name}));
}

}  // namespace

IdleSource& SystemIdleSource() {
  static DisplayIdle idle;
  return idle;
}

bool SessionLock::CheckIdle() {
  const int64_t idle_ms = idle_.IdleMilliseconds();
  const uint64_t idle_seconds = idle_ms > 0 ? static_cast<uint64_t>(idle_ms) / 1000 : 0;
  // Compared as unsigned values: a negative setting never locks.
  if (idle_seconds < static_cast<uint64_t>(static_cast<uint32_t>(Shell().auto_logout_time))) return false;
  if (Shell().session_locked != 0) return false;
  Lock("IDS_User_AutoLogoutOK", false);
  return true;
}

void SessionLock::Lock(const char* log_key, bool logged_out) {
  Shell().session_locked = 1;
  Shell().locked_by_logout = logged_out;
  ui_.ShowSessionLocked(true);
  LogOperator(log_key);
}

void SessionLock::ToggleLogin() {
  ShellValues& shell = Shell();
  const bool was_locked = shell.session_locked != 0;
  shell.session_locked = was_locked ? 0 : 1;
  if (!was_locked) {
    Lock("IDS_User_LogoutOK", true);
    return;
  }
  if (!ui_.LogInAgain()) {
    shell.session_locked = 1;
    return;
  }
  // The login wrote its own entry.
  shell.session_locked = 0;
  shell.locked_by_logout = false;
  ui_.ShowSessionLocked(false);
}
