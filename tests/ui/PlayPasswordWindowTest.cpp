// The record password prompt as an operator answers it, under Xvfb with
// real X input: the typed password and the remember box read back, Escape
// cancelling, the 8-byte limit, and the remembered password updated only on
// OK.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <cstring>

#include "support/WxTestApp.h"
#include "support/XInput.h"
#include "ui/widgets/PlayPasswordDlg.h"

namespace {

// Each test pairs a modal prompt with an input script: the script is built first, Answer starts it
// and then shows the prompt, and the steps find the prompt's controls afresh through the static
// helpers. What a step reads goes into the test's locals, which are checked once the prompt has
// closed.
class PlayPassword : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
  }

  // Gives null while no prompt is up, so a step's condition can poll it before the window appears;
  // Box and Edit pass that null on, as a dynamic_cast of null is null.
  static wxWindow* In(int id) {
    auto* d = ShownModal<CPlayPasswordDlg>();
    return d != nullptr ? d->FindWindow(id) : nullptr;
  }
  static wxCheckBox* Box() { return dynamic_cast<wxCheckBox*>(In(CPlayPasswordDlg::kIdRemember)); }
  static wxTextCtrl* Edit() { return dynamic_cast<wxTextCtrl*>(In(CPlayPasswordDlg::kIdPassword)); }

  // Runs the script while `run` shows the prompt modally.
  template <class Run>
  auto Answer(InputScript& script, Run run) {
    // Has to come before run(), which blocks in the modal loop until the prompt closes.
    script.Run();
    auto result = run();
    EXPECT_TRUE(script.done() && !script.timed_out()) << "stalled at step " << script.stalled_at();
    return result;
  }

  XInput input_;
};

TEST_F(PlayPassword, TheClientsPromptGivesThePasswordAndTheRememberBox) {
  CPlayPasswordDlg prompt(nullptr, CPlayPasswordDlg::kClientTemplate);
  EXPECT_EQ(prompt.GetId(), 175);
  EXPECT_EQ(prompt.FindWindow(CPlayPasswordDlg::kIdPrompt)->GetLabel().utf8_string(), "该文件为加密文件,请输入密码：");
  EXPECT_EQ(prompt.FindWindow(wxID_CANCEL), nullptr) << "no Cancel button";
  bool ticked_at_first = false;
  InputScript script(input_);
  // The tick is read in the first step because the later click clears it. The step before OK waits
  // for the cleared box, so OK is not pressed ahead of that click's effect.
  script.Then([] { return Box() != nullptr; }, [&] { ticked_at_first = Box()->GetValue(); })
      .TypeInto([] { return Edit(); }, "pw12")
      .Click([] { return Box(); })
      .Then([] { return !Box()->GetValue(); }, [] {})
      .Click([] { return In(wxID_OK); });
  EXPECT_EQ(Answer(script, [&] { return prompt.ShowModal(); }), wxID_OK);
  EXPECT_TRUE(ticked_at_first) << "remember is set at construction";
  EXPECT_EQ(prompt.Password(), "pw12");
  EXPECT_FALSE(prompt.Remember());
}

TEST_F(PlayPassword, TheMemoryTakesTheAnswerOnlyOnOk) {
  RecordPasswordMemory memory;
  memory.password = "old";
  memory.remember = false;

  // Escape: nothing changes; the box showed the memory's flag.
  bool ticked = true;
  InputScript escape(input_);
  // ticked starts true, so a false afterwards shows that the step ran and read the memory's flag.
  escape.Then([] { return Box() != nullptr; }, [&] { ticked = Box()->GetValue(); })
      .TypeInto([] { return Edit(); }, "new")
      .Keys({"Escape"});
  EXPECT_FALSE(Answer(escape, [&] { return AskRecordPassword(nullptr, CPlayPasswordDlg::kExplorerTemplate, memory); }));
  EXPECT_FALSE(ticked);
  EXPECT_EQ(memory.password, "old");
  EXPECT_FALSE(memory.remember);

  // The explorer's prompt; ticking the box and Enter confirm. A typed
  // password stops at 8 characters.
  std::string prompt_text;
  InputScript ok(input_);
  // Escape left remember false, so one click ticks the box. That click is not on the edit, hence
  // the click and the wait for focus before typing. Of the nine digits sent, "12345678" must
  // remain.
  ok.Then([] { return Edit() != nullptr; },
          [&] { prompt_text = In(CPlayPasswordDlg::kIdPrompt)->GetLabel().utf8_string(); })
      .Click([] { return Box(); })
      .Then([] { return Box()->GetValue(); }, [] {})
      .Click([] { return Edit(); })
      .Then([] { return Edit()->HasFocus(); }, [this] { input_.Type("123456789"); })
      .Then([] { return Edit()->GetValue() == "12345678"; }, [] {})
      .Keys({"Return"});
  EXPECT_TRUE(Answer(ok, [&] { return AskRecordPassword(nullptr, CPlayPasswordDlg::kExplorerTemplate, memory); }));
  EXPECT_EQ(prompt_text, "该文件为加密播放文件,请输入密码：");
  EXPECT_EQ(memory.password, "12345678");
  EXPECT_TRUE(memory.remember);
}

TEST(RecordPasswordField, PasswordsUpToEightBytesArePaddedLongerOnesRefused) {
  struct Case {
    std::string password;
    bool packed;
    std::string field;
  } cases[] = {
      {"", true, std::string(8, '\0')},
      {"abc", true, std::string("abc") + std::string(5, '\0')},
      {"12345678", true, "12345678"},
      {"123456789", false, std::string(8, '\0')},
      {"\xC3\xDC\xC2\xEB\xC3\xDC\xC2\xEB\xC3", false, std::string(8, '\0')},
  };
  for (const Case& c : cases) {
    uint8_t field[8];
    // The filler exposes bytes left unwritten: "abc" must zero the five after it, and a refused
    // password must zero all eight.
    std::memset(field, 0xEE, sizeof field);
    EXPECT_EQ(PackRecordPassword(c.password, field), c.packed) << c.password;
    // The explicit length keeps zero padding in the comparison and needs no terminator after a
    // full eight bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 8), c.field) << c.password;
  }
}

}  // namespace
