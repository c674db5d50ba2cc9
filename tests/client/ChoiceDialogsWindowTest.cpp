// The record password and log export choice dialogs as an operator answers
// them, under Xvfb with real X input.
#include <gtest/gtest.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "ui/widgets/RecordChoiceDlgs.h"

using namespace std::chrono_literals;

namespace {

// Answers the password and log export choice dialogs with real clicks and typing, then checks the
// returned button and the values the dialog object still holds once it has closed. A test builds a
// dialog, queues steps in an InputScript that shares the fixture's input, and passes both to Run,
// which blocks until a step closes the dialog. Steps look their controls up through In when they
// run, because the dialog is not yet shown while they are queued.
class ChoiceDialogs : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
  }

  template <class Dialog>
  static wxWindow* In(int id) {
    // Null while no such dialog is up; a step may have to wait for the window first.
    auto* d = ShownModal<Dialog>();
    return d != nullptr ? d->FindWindow(id) : nullptr;
  }

  // Runs the dialog modally while the script answers it.
  template <class Dialog>
  int Run(Dialog& dialog, InputScript& script) {
    // Started before ShowModal, which returns only when the dialog closes: the script's own clicks
    // have to close it.
    script.Run();
    const int answer = dialog.ShowModal();
    // The right answer is not enough: a script that timed out or has steps left fails too. EXPECT,
    // since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(script.done() && !script.timed_out()) << "stalled at step " << script.stalled_at();
    return answer;
  }

  XInput input_;
};

TEST_F(ChoiceDialogs, BackupPasswordDefaultsToSavingUnchanged) {
  CBackupPasswordDlg dialog(nullptr);
  EXPECT_EQ(dialog.GetId(), 414);
  InputScript script(input_);
  script.Click([] { return In<CBackupPasswordDlg>(wxID_OK); });
  EXPECT_EQ(Run(dialog, script), wxID_OK);
  EXPECT_EQ(dialog.decipher(), 0);
  EXPECT_EQ(dialog.password(), "");
}

TEST_F(ChoiceDialogs, DecipheringWaitsForAPasswordAndSavingUnchangedDoesNot) {
  CBackupPasswordDlg dialog(nullptr);
  auto edit = [] { return In<CBackupPasswordDlg>(CBackupPasswordDlg::kIdPassword); };
  bool stayed_open = false;
  bool edit_enabled = false;
  InputScript script(input_);
  // Samples the edit before any click, so it records the initial state. The later steps with an
  // empty action only wait, holding back the next click until the edit has followed the chosen
  // button.
  script.Then([&] { return edit() != nullptr; }, [&] { edit_enabled = edit()->IsEnabled(); })
      .Click([] { return In<CBackupPasswordDlg>(CBackupPasswordDlg::kIdDecipher); })
      .Then([&] { return edit()->IsEnabled(); }, [] {})
      .Click([] { return In<CBackupPasswordDlg>(wxID_OK); })
      // OK with an empty password: the dialog stays, the focus on the edit.
      .Then([&] { return edit()->HasFocus(); }, [&] { stayed_open = ShownModal<CBackupPasswordDlg>() != nullptr; })
      .Click([] { return In<CBackupPasswordDlg>(CBackupPasswordDlg::kIdUnchanged); })
      .Then([&] { return !edit()->IsEnabled(); }, [] {})
      .Click([] { return In<CBackupPasswordDlg>(wxID_OK); });
  EXPECT_EQ(Run(dialog, script), wxID_OK);
  EXPECT_FALSE(edit_enabled) << "saving unchanged is chosen at first";
  EXPECT_TRUE(stayed_open);
  EXPECT_EQ(dialog.decipher(), 0) << "1091, then 1092, then OK";

  CBackupPasswordDlg again(nullptr);
  InputScript typed(input_);
  // Deciphering is chosen before typing because the edit starts disabled.
  typed.Click([] { return In<CBackupPasswordDlg>(CBackupPasswordDlg::kIdDecipher); })
      .TypeInto(edit, "abc123")
      .Click([] { return In<CBackupPasswordDlg>(wxID_OK); });
  EXPECT_EQ(Run(again, typed), wxID_OK);
  EXPECT_EQ(again.decipher(), 1);
  EXPECT_EQ(again.password(), "abc123");

  CBackupPasswordDlg cancelled(nullptr);
  InputScript cancel(input_);
  cancel.Click([] { return In<CBackupPasswordDlg>(wxID_CANCEL); });
  EXPECT_EQ(Run(cancelled, cancel), wxID_CANCEL);
}

TEST_F(ChoiceDialogs, LogExportEnciphersUnlessPlainIsChosen) {
  CDecryptLogfileDlg dialog(nullptr);
  EXPECT_EQ(dialog.GetId(), 184);
  EXPECT_EQ(dialog.FindWindow(CDecryptLogfileDlg::kIdGroup)->GetLabel(), "") << "the group box's text is cleared";
  InputScript script(input_);
  script.Click([] { return In<CDecryptLogfileDlg>(wxID_OK); });
  EXPECT_EQ(Run(dialog, script), wxID_OK);
  // The default here is 1, whereas decipher() of the password dialog defaults to 0.
  EXPECT_EQ(dialog.encipher(), 1);

  CDecryptLogfileDlg plain(nullptr);
  InputScript choose(input_);
  // Waits until the button reads as chosen before OK, so that the answer is taken from the new
  // choice.
  choose.Click([] { return In<CDecryptLogfileDlg>(CDecryptLogfileDlg::kIdPlain); })
      .Then([] { return static_cast<wxRadioButton*>(In<CDecryptLogfileDlg>(CDecryptLogfileDlg::kIdPlain))->GetValue(); },
            [] {})
      .Click([] { return In<CDecryptLogfileDlg>(wxID_OK); });
  EXPECT_EQ(Run(plain, choose), wxID_OK);
  EXPECT_EQ(plain.encipher(), 0);

  CDecryptLogfileDlg closed(nullptr);
  InputScript close(input_);
  close.Click([] { return In<CDecryptLogfileDlg>(wxID_CANCEL); });
  EXPECT_EQ(Run(closed, close), wxID_CANCEL);
}

}  // namespace
