#include "client/shell/LocalLogin.h"

#include "client/shell/Accounts.h"
#include "client/shell/AppValues.h"
#include "client/shell/OperLog.h"

namespace {
constexpr const char* kLoginCaption = "OMRA";
}

int LocalUserLogin(int mode, LoginUi& ui, const std::string& legacy_file) {
  ImportLegacyPasswordFile(legacy_file);
  std::string name, password;
  if (!ui.RunLoginDialog(mode, name, password)) {
    if (mode == 0) ui.PostQuit();
    return 0;
  }
  // The operator of the session changes only with a login that succeeds:
  // what a refused attempt typed stays in the dialog.
  const int32_t level = CheckLocalUser(name, password);
  if (level < 0) {
    // A damaged account store lets nobody in, and says so.
    ui.ShowMessage(LoadLangString(level == kAccountsUnreadable ? "IDS_User_AccountsDamaged" : "IDS_User_PasswordError"),
                   kLoginCaption);
    if (mode == 0) ui.PostQuit();
    return 0;
  }
  if (mode == 0 && !ui.AcquireSingleInstance()) {
    ui.ShowMessage(LoadLangString("IDS_Program_Running"), kLoginCaption);
    return 0;
  }
  ShellValues& shell = Shell();
  shell.operator_name = name;
  shell.operator_password = password;
  shell.operator_level = level;
  // Through the installed writer: the file before the device list exists,
  // also its rows afterwards.
  LogOperation("", FormatLangText(LoadLangString("IDS_User_LoginOK"), {shell.operator_name}).Gbk());
  return 1;
}
