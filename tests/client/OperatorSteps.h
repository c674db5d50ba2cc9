// Local operators in the window tests of the session lock: accounts written
// to the store, and the steps an operator takes to log in again (the local
// login dialog; the lock prompt that a click runs while the session is
// locked), as real X input. A window of the program may come up over the
// login meanwhile (the explorer that the lock put away still plays, and
// its map's note comes at its first position): its clicks are made again.
#pragma once

#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <cstdio>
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
// the message of a refused login answered, until the dialog is gone. A
// click on OK that a window which came up over the dialog took is made
// again. A login refused where it should not be stalls the script at its
// last step (its message box is answered by the script's end).
inline void TypeLogin(InputScript& script, const std::string& name, const std::string& password, bool refused) {
  script.TypeInto([] { return InLogin(CLoginDlg::kIdName); }, name)
      .TypeInto([] { return InLogin(CLoginDlg::kIdPassword); }, password)
      .ClickUntil([] { return InLogin(wxID_OK); },
                  [] { return ShownModal<CLoginDlg>() == nullptr || ShownMessageBox(nullptr, nullptr); });
  if (refused) script.AnswerMessage();
  script.Then([] { return ShownModal<CLoginDlg>() == nullptr && !ShownMessageBox(nullptr, nullptr); }, [] {});
}

// `click` is input that runs the lock prompt (the session is locked); the
// prompt's "log in" button, then the login. A click that brought up no
// prompt is made again, as a person clicks again, while the script waits
// for the prompt. True once the login went through; false, with a failure
// that names the step, when the steps stalled: the caller stops there (the
// session is still locked, and a test that goes on would meet a login no
// one answers). The prompt's text (UTF-8) in *text.
[[nodiscard]] inline bool PromptAndLogIn(XInput& input, const std::function<void()>& click, const std::string& name,
                                         const std::string& password, std::string* text = nullptr) {
  InputScript prompt(input);
  prompt
      .Then([] { return ShownModal<CExitMessageBoxDlg>() != nullptr; },
            [text] {
              if (text == nullptr) return;
              *text = ShownModal<CExitMessageBoxDlg>()->FindWindow(CExitMessageBoxDlg::kIdText)->GetLabel().utf8_string();
            })
      .ClickUntil(
          [] {
            auto* dialog = ShownModal<CExitMessageBoxDlg>();
            return dialog != nullptr ? dialog->FindWindow(wxID_CANCEL) : nullptr;
          },
          [] { return ShownModal<CExitMessageBoxDlg>() == nullptr; });
  TypeLogin(prompt, name, password, false);
  prompt.Run();
  // Once the prompt shows, the prompt and the login run inside this pump
  // (their modal loops), and it returns when the script is through.
  for (int tries = 0; tries < 3 && prompt.stalled_at() == 0 && !prompt.done(); ++tries) {
    if (tries > 0) fprintf(stderr, "PromptAndLogIn: the click brought up no lock prompt; clicking again\n");
    click();
    PumpUntil([&] { return prompt.stalled_at() > 0 || prompt.done(); }, std::chrono::seconds(10));
  }
  if (prompt.Finish()) return true;
  ADD_FAILURE() << "the lock prompt and login stalled at step " << prompt.stalled_at();
  return false;
}

}  // namespace locktest
