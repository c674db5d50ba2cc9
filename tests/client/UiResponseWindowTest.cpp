// The user-interface thread keeps answering while the remote configuration
// window waits for a silent or slow recorder: the exchanges run on the
// window's worker, the window shows busy meanwhile, and the results come
// back in the same order of steps.
#include <wx/utils.h>

#include "client/RemoteWindowFixture.h"
#include "client/remote/SubDlgDeviceCfg.h"
#include "support/UiGaps.h"

namespace remotetest {
namespace {

class UiResponseWindow : public RemoteWindowFixture {
 protected:
  // The tree's menu on the recorder and its "Remote settings", without
  // waiting for the page's reads.
  void ChooseRemoteSettings() {
    const wxPoint at = ItemPoint();
    input_.HoverOver(pane_->Tree(), at);
    std::vector<std::string> keys(Shell().edition_key == "Tessan" ? 4 : 3, "Down");
    keys.push_back("Return");
    PopupAnswer menu(input_, keys);
    input_.Click(at, 3);
    ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
  }
};

TEST_F(UiResponseWindow, ASilentRecorderHoldsOnlyTheRemoteWindowsWorker) {
  StartAndLogIn();
  // Every configuration read goes unanswered: the device page's first read
  // waits the whole answer time-out, then the load ends with its message.
  recorder_->set_reply(soltest::kSimGetConfig, {soltest::ReplyMode::kSilent, {}});
  testsupport::UiGaps gaps([this] { return window_->ExchangeRunning(); });
  bool busy_look = false;
  InputScript load(input_, 90s);
  load.Then([this] { return window_->ExchangeRunning(); },
            [&] { busy_look = !window_->Tabs()->IsEnabled() && wxIsBusy(); })
      .AnswerMessage();
  load.Run();
  ChooseRemoteSettings();
  ASSERT_TRUE(PumpUntil([&] { return load.done(); }, 90s));
  ASSERT_FALSE(load.timed_out()) << "stalled at step " << load.stalled_at();
  EXPECT_EQ(load.messages(), std::vector<std::string>{Lang("IDS_GetCFGFail")});
  EXPECT_TRUE(busy_look) << "the busy cursor, the tabs disabled";
  EXPECT_TRUE(window_->Tabs()->IsEnabled());
  EXPECT_GE(gaps.InFlight(), 2000ms) << "the read waited for the recorder";
  EXPECT_LT(gaps.Longest(), testsupport::kLongestGapAccepted) << "the user-interface thread waited";

  // The recorder answers again, late: the Set's records go out on the
  // worker and the result comes back as before.
  recorder_->clear_replies();
  recorder_->set_reply(soltest::kSimSetConfig, {soltest::ReplyMode::kAnswer, 1500ms});
  testsupport::UiGaps set_gaps([this] { return window_->ExchangeRunning(); });
  InputScript set(input_, 60s);
  set.Click([this] { return window_->PageAt(CRemoteSetDlg::kDevicePage)->FindWindow(CSubDlgDeviceCfg::kIdSet); })
      .AnswerMessage();
  set.Run();
  ASSERT_TRUE(PumpUntil([&] { return set.done(); }, 60s));
  ASSERT_FALSE(set.timed_out()) << "stalled at step " << set.stalled_at();
  EXPECT_EQ(set.messages(), std::vector<std::string>{Lang("IDS_SetCFGSuccess")});
  EXPECT_GE(set_gaps.InFlight(), 1000ms);
  EXPECT_LT(set_gaps.Longest(), testsupport::kLongestGapAccepted);
}

}  // namespace
}  // namespace remotetest
