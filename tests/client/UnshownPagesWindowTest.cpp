// The remote configuration window's unshown pages and their dialogs under
// Xvfb with real X input, each page in a frame of the test's own (nothing in
// the client shows them): the system page's password check, the alarm
// linkage dialog's lists, the picture dialog's size rule, the video
// dialog's steps and defaults, the network page's addresses.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/remote/IpAddressCtrl.h"
#include "client/unreached/UnshownPages.h"

using namespace std::chrono_literals;

namespace {

// Drives pages and dialogs with scripted mouse and keyboard input and checks their public fields,
// controls and messages afterwards. A page goes through Host, which puts it in the fixture's frame
// and waits for it to be on screen, and then Run pumps events until its script ends. A dialog
// built in a test works the other way round: the script is started first, and ShowModal then runs
// the event loop in which the script's steps close the dialog. Steps find dialog controls through
// In at the moment they run. Scripts share the one XInput, so they run one after another.
class UnshownPages : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    frame_ = new wxFrame(nullptr, wxID_ANY, "pages", wxPoint(0, 0), wxSize(700, 600));
    frame_->SetSizer(new wxBoxSizer(wxVERTICAL));
  }
  // frame_ is still null when SetUp left before creating it. Destroy on a top-level window only
  // queues the deletion, so events are pumped once more to let it happen before the next test.
  void TearDown() override {
    if (frame_ != nullptr) frame_->Destroy();
    PumpFor(20ms);
  }
  // The page must have been created with frame_ as its parent, which then owns it; the returned
  // pointer is good until TearDown. The wait matters because the clicks are real X input and need
  // a window that is on screen.
  template <class Page>
  Page* Host(Page* page) {
    frame_->GetSizer()->Add(page, 1, wxEXPAND);
    frame_->Layout();
    frame_->Show();
    EXPECT_TRUE(PumpUntil([&] { return page->IsShownOnScreen(); }));
    PumpFor(50ms);
    return page;
  }
  // For scripts on hosted pages, where nothing else runs the event loop. An ASSERT here leaves
  // only this helper, so the test body still goes on after a stalled script.
  void Run(InputScript& script) {
    script.Run();
    ASSERT_TRUE(PumpUntil([&] { return script.done(); }, 40s));
    ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  }
  // Gives null while no such dialog is shown modally, so a step can use it both to wait for the
  // dialog and to find a control in it. It is static, so lambdas can call it without capturing the
  // fixture.
  template <class Dialog>
  static wxWindow* In(int id) {
    auto* d = ShownModal<Dialog>();
    return d != nullptr ? d->FindWindow(id) : nullptr;
  }

  XInput input_;
  wxFrame* frame_ = nullptr;
};

TEST_F(UnshownPages, SystemPageRefusesADifferentRepetitionOnly) {
  auto* page = Host(new CTabSystem1SetDlg(frame_));
  page->standard = 1;
  page->ShowValues();
  auto* password = dynamic_cast<wxTextCtrl*>(page->FindWindow(CTabSystem1SetDlg::kIdPassword));
  auto* repeat = dynamic_cast<wxTextCtrl*>(page->FindWindow(CTabSystem1SetDlg::kIdRepeat));
  EXPECT_EQ(password->GetValue(), "wexlatrim");
  EXPECT_EQ(repeat->GetValue(), "wexlatrim7");
  EXPECT_EQ(dynamic_cast<wxChoice*>(page->FindWindow(CTabSystem1SetDlg::kIdStandard))->GetSelection(), 1);
  // Looks the button up when the step runs; the three scripts below share it.
  const auto save = [page] { return page->FindWindow(CTabSystem1SetDlg::kIdSave); };
  // Both placeholders: no message.
  {
    InputScript script(input_);
    script.Click(save).Then([] { return true; }, [] {});
    Run(script);
    // The click arrives as an X event, so the page gets some more time to handle it before its
    // fields are read.
    PumpFor(200ms);
    EXPECT_TRUE(script.messages().empty());
    EXPECT_EQ(page->password, "wexlatrim");
    EXPECT_EQ(page->pickedTime.size(), 16u) << page->pickedTime;
  }
  // A new password and another repetition: the mismatch message.
  {
    InputScript script(input_);
    // The field is emptied first, as the typed keys would otherwise join the text already in it.
    script.Then([] { return true; }, [password] { password->Clear(); })
        .TypeInto([password] { return password; }, "abc1")
        .Then([] { return true; }, [repeat] { repeat->Clear(); })
        .TypeInto([repeat] { return repeat; }, "abc2")
        .Click(save)
        .AnswerMessage();
    Run(script);
    EXPECT_EQ(script.messages(), std::vector<std::string>{"两次输入的密码不一样,修改密码失败"});
  }
  // The same repetition: accepted.
  {
    InputScript script(input_);
    // Only the repetition is typed again: the password field still holds "abc1" from the block
    // before, as both work on the same page.
    script.Then([] { return true; }, [repeat] { repeat->Clear(); })
        .TypeInto([repeat] { return repeat; }, "abc1")
        .Click(save)
        .Then([] { return true; }, [] {});
    Run(script);
    PumpFor(200ms);
    EXPECT_TRUE(script.messages().empty());
    EXPECT_EQ(page->repeat, "abc1");
  }
}

// The checked positions fit the groups of four channels ordered by size: 1 for off, 4 single
// channels, 6 pairs from index 5, 4 triples from index 11 and 1 for all, 16 together.
TEST_F(UnshownPages, AlarmLinkageDialogOffersSixteenChannelChoices) {
  const auto entries = AlarmContactChannelEntries();
  ASSERT_EQ(entries.size(), 16u);
  EXPECT_EQ(entries[0], "关");
  EXPECT_EQ(entries[5], "通道1,2");
  EXPECT_EQ(entries[11], "通道1,2,3");
  EXPECT_EQ(entries[14], "通道2,3,4");
  EXPECT_EQ(entries[15], "全部");

  // The page's button opens it.
  auto* page = Host(new CTabAlarm1SetDlg(frame_));
  int channels = 0, types = -1;
  InputScript opened(input_);
  opened.Click([page] { return page->FindWindow(CTabAlarm1SetDlg::kIdContact); })
      .Then([] { return In<CAlarmContactDlg>(CAlarmContactDlg::kIdText) != nullptr; }, [&] {
        // The step's condition has already found a control of the open dialog, so these look-ups
        // have a dialog to search. The values are copied out because the dialog is closed before
        // they are checked.
        channels = static_cast<int>(dynamic_cast<wxChoice*>(In<CAlarmContactDlg>(CAlarmContactDlg::kIdChannels))->GetCount());
        types = dynamic_cast<wxChoice*>(In<CAlarmContactDlg>(CAlarmContactDlg::kIdAlarmType))->GetSelection();
      })
      .Click([] { return In<CAlarmContactDlg>(wxID_CANCEL); })
      .Then([] { return ShownModal<CAlarmContactDlg>() == nullptr; }, [] {});
  Run(opened);
  EXPECT_EQ(channels, 16);
  EXPECT_EQ(types, 0);

  // OK reads the text.
  CAlarmContactDlg dialog(frame_);
  InputScript script(input_);
  script.TypeInto([] { return In<CAlarmContactDlg>(CAlarmContactDlg::kIdText); }, "door")
      .Click([] { return In<CAlarmContactDlg>(wxID_OK); });
  // Must come before ShowModal, which does not return until a step of the script closes the
  // dialog.
  script.Run();
  EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  ASSERT_TRUE(script.done() && !script.timed_out()) << "stalled at step " << script.stalled_at();
  EXPECT_EQ(dialog.text, "door");
}

TEST_F(UnshownPages, PictureDialogPicksTheSizeByQuality) {
  CAVSetDlg dialog(frame_, 4);
  auto* size = dynamic_cast<wxChoice*>(dialog.FindWindow(CAVSetDlg::kIdSize));
  auto* quality = dynamic_cast<wxChoice*>(dialog.FindWindow(CAVSetDlg::kIdQuality));
  EXPECT_EQ(dynamic_cast<wxChoice*>(dialog.FindWindow(CAVSetDlg::kIdChannel))->GetCount(), 4u);
  EXPECT_FALSE(dynamic_cast<wxCheckBox*>(dialog.FindWindow(CAVSetDlg::kIdAllChannels))->GetValue());
  InputScript script(input_);
  script.Click([] { return In<CAVSetDlg>(CAVSetDlg::kIdQuality); })
      .Then([this] { return !input_.Popup().IsEmpty(); }, [] {})
      .Keys({"Down", "Down", "Return"})
      .Then([quality, size] { return quality->GetSelection() >= 0 && size->GetSelection() == 0; }, [] {})
      .Then([this] { return input_.Popup().IsEmpty(); }, [] {})
      .Click([] { return In<CAVSetDlg>(CAVSetDlg::kIdQuality); })
      .Then([this] { return !input_.Popup().IsEmpty(); }, [] {})
      .Keys({"Home", "Return"})
      .Then([quality, size] { return quality->GetSelection() == 0 && size->GetSelection() == 1; }, [] {})
      .Click([] { return In<CAVSetDlg>(CAVSetDlg::kIdAllChannels); })
      .Click([] { return In<CAVSetDlg>(wxID_OK); });
  script.Run();
  EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  ASSERT_TRUE(script.done() && !script.timed_out()) << "stalled at step " << script.stalled_at();
  ASSERT_EQ(dialog.channels.size(), 4u);
  for (const auto& c : dialog.channels) {
    EXPECT_EQ(c.quality, 0);
    EXPECT_EQ(c.size, 1) << "2/3D1 for the basic quality, in every channel";
  }
}

TEST_F(UnshownPages, VideoDialogStepsAndDefaults) {
  CVideoSetDlg dialog(frame_, 2, 0);
  auto* brightness = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(CVideoSetDlg::kIdEdits[0]));
  // The first value starts at 2, so one step down gives 1 and the second has to stop at the limit.
  // Channel 1 gets 9s, which differ from the default of 50 and would show a stray write.
  dialog.values[0] = {2, 50, 50, 50};
  dialog.values[1] = {9, 9, 9, 9};
  dialog.Step(0, false);
  EXPECT_EQ(dialog.values[0][0], 1);
  dialog.Step(0, false);
  EXPECT_EQ(dialog.values[0][0], 1) << "never below 1";
  EXPECT_EQ(brightness->GetValue(), "1");
  InputScript script(input_);
  // By now channel 0 holds {1, 50, 50, 50}, so the default button visibly changes just the first
  // value. Waiting for "50" makes sure that the button was handled before Cancel; the values are
  // read from the dialog object afterwards.
  script.Click([] { return In<CVideoSetDlg>(CVideoSetDlg::kIdDefault); })
      .Then([brightness] { return brightness->GetValue() == "50"; }, [] {})
      .Click([] { return In<CVideoSetDlg>(wxID_CANCEL); });
  script.Run();
  dialog.ShowModal();
  ASSERT_TRUE(script.done() && !script.timed_out()) << "stalled at step " << script.stalled_at();
  EXPECT_EQ(dialog.values[0], (std::array<int, 4>{50, 50, 50, 50}));
  EXPECT_EQ(dialog.values[1], (std::array<int, 4>{9, 9, 9, 9})) << "only the shown channel without the box";
}

TEST_F(UnshownPages, NetworkPageSplitsAndJoinsDottedAddresses) {
  auto* page = Host(new CTabNetSetDlg(frame_));
  page->address = "192.168.1.20";
  page->mask = "255.255.255.0";
  page->gateway = "192.168.1.1";
  page->port = "9999";
  page->ShowValues();
  EXPECT_EQ(dynamic_cast<CIPAddressCtrl*>(page->FindWindow(CTabNetSetDlg::kIdAddress))->GetAddress(), 0xC0A80114u);
  dynamic_cast<CIPAddressCtrl*>(page->FindWindow(CTabNetSetDlg::kIdGateway))->SetAddress(0x0A000001);
  InputScript script(input_);
  script.Click([page] { return page->FindWindow(CTabNetSetDlg::kIdSave); })
      .Then([page] { return page->gateway == "10.0.0.1"; }, [] {});
  Run(script);
  EXPECT_EQ(page->address, "192.168.1.20");
  EXPECT_EQ(page->port, "9999");
}

}  // namespace
