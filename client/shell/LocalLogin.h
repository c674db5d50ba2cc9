// The local operator's login: the login dialog, the account check, the
// legacy account import and the login entry of the operation log.
#pragma once

#include <string>

#include "ui/core/Language.h"

// Where an older installation left its account file.
inline constexpr const char* kLegacyPasswordFile = "/opt/passwd.ini";

// What the login needs of the user interface.
class LoginUi {
 public:
  virtual ~LoginUi() = default;
  // Runs the login dialog modally; true when it ended with OK, with the
  // typed name and password (8-bit, code page 936).
  virtual bool RunLoginDialog(int mode, std::string& name, std::string& password) = 0;
  // A message box with no owner, an OK button and the given caption.
  virtual void ShowMessage(const LangText& text, const std::string& caption) = 0;
  // Mode 0: takes the single-instance lock "O_MRA_CLIENT" for the life of
  // the process; false when another running instance holds it.
  virtual bool AcquireSingleInstance() = 0;
  // Mode 0: asks the application to quit.
  virtual void PostQuit() = 0;
};

// 1 when the operator logged in (operator name, password and level are
// stored in the process-wide values, and the login entry is written through
// the installed operation-log writer), 0 otherwise, leaving the operator
// values as they were. Both callers pass mode 1;
// mode 0 also offers the language choice, quits the application when the
// login fails and allows one running instance only.
int LocalUserLogin(int mode, LoginUi& ui, const std::string& legacy_file = kLegacyPasswordFile);
