// Local operators in the window tests of the session lock: accounts written
// to the store, and the steps an operator takes to log in again (the local
// login dialog; the lock prompt that a click runs while the session is
// locked), as real X input.
#pragma once

#include <wx/stattext.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/shell/Accounts.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "client/shell/LoginDlg.h"
#include "platform/Registry.h"

namespace locktest {

// {name, password, level}
using AccountList = std::vector<std::tuple<std::string, std::string, int>>;

// The store's accounts (passwords hashed quickly for the test).
inline void WriteAccounts(const AccountList& accounts) {
  CRegistry reg;
  reg.SetRootKey(RegKey::LocalMachine());
  if (!reg.Open(kAccountKey, true)) return;
  reg.WriteDword("UserCount", static_cast<uint32_t>(accounts.size()));
  for (size_t i = 0; i < accounts.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    reg.WriteString("User" + n, std::get<0>(accounts[i]));
    reg.WriteString("Passwd" + n, HashPassword(std::get<1>(accounts[i]), 1000));
    reg.WriteDword("Level" + n, static_cast<uint32_t>(std::get<2>(accounts[i])));
  }
}

inline wxWindow* InLogin(int id) {
  auto* login = ShownModal<CLoginDlg>();
  return login != nullptr ? login->FindWindow(id) : nullptr;
}

// The login's steps: name and password typed into the login dialog, OK,
// the message of a refused login answered, until the dialog is gone.
inline void TypeLogin(InputScript& script, const std::string& name, const std::string& password, bool refused) {
  script.TypeInto([] { return InLogin(CLoginDlg::kIdName); }, name)
      .TypeInto([] { return InLogin(CLoginDlg::kIdPassword); }, password)
      .Click([] { return InLogin(wxID_OK); });
  if (refused) script.AnswerMessage();
  script.Then([] { return ShownModal<CLoginDlg>() == nullptr; }, [] {});
}

// `click` is input that runs the lock prompt (the session is locked); the
// prompt's "log in" button, then the login. The prompt's text (UTF-8).
inline std::string PromptAndLogIn(XInput& input, const std::function<void()>& click, const std::string& name,
                                  const std::string& password) {
  std::string text;
  InputScript prompt(input);
  prompt
      .Then([] { return ShownModal<CExitMessageBoxDlg>() != nullptr; },
            [&text] {
              text = ShownModal<CExitMessageBoxDlg>()->FindWindow(CExitMessageBoxDlg::kIdText)->GetLabel().utf8_string();
            })
      .Click([] {
        auto* dialog = ShownModal<CExitMessageBoxDlg>();
        return dialog != nullptr ? dialog->FindWindow(wxID_CANCEL) : nullptr;
      });
  TypeLogin(prompt, name, password, false);
  prompt.Run();
  click();
  EXPECT_TRUE(PumpUntil([&] { return prompt.done(); }, std::chrono::seconds(40)));
  EXPECT_FALSE(prompt.timed_out()) << "stalled at step " << prompt.stalled_at();
  return text;
}

}  // namespace locktest
