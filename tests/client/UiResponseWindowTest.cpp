// The user-interface thread keeps answering while the remote configuration
// window waits for a silent or slow recorder: the exchanges run on the
// window's worker, the window shows busy meanwhile, and the results come
// back in the same order of steps.
#include <wx/utils.h>

#include <optional>

#include "client/RemoteWindowFixture.h"
#include "client/UiAnswers.h"
#include "client/remote/SubDlgDeviceCfg.h"
#include "sdk/util/TimeScale.h"
#include "support/UiGaps.h"

namespace remotetest {
namespace {

// The answer time-out of a recorder logged in by its address (1-ms polls,
// under the library's time scale).
constexpr int64_t kAnswerTimeoutMs = 3000;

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
  // The time-out twice the library's, so that the user-interface thread has
  // ample time to be seen answering while the read waits.
  std::optional<sol::ScopedTimeScale> patient(std::in_place, 2.0);
  const auto answer_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(sol::scaled(kAnswerTimeoutMs));
  recorder_->set_reply(soltest::kSimGetConfig, {soltest::ReplyMode::kSilent, {}});
  const size_t reads = recorder_->count(soltest::kSimGetConfig);
  const auto running = [this] { return window_->ExchangeRunning(); };
  testsupport::UiGaps gaps(running);
  bool busy_look = false;
  InputScript load(input_, 90s);
  load.Then(running, [&] { busy_look = !window_->Tabs()->IsEnabled() && wxIsBusy(); }).AnswerMessage();
  load.Run();
  ChooseRemoteSettings();
  ASSERT_TRUE(PumpUntil([&] { return recorder_->count(soltest::kSimGetConfig) > reads || load.done(); }))
      << "the read reached the recorder";
  EXPECT_TRUE(testsupport::AnswersWhileHeld(gaps, running))
      << "the user-interface thread answered while the read waited for the recorder";
  ASSERT_TRUE(PumpUntil([&] { return load.done(); }, 90s));
  ASSERT_FALSE(load.timed_out()) << "stalled at step " << load.stalled_at();
  EXPECT_EQ(load.messages(), std::vector<std::string>{Lang("IDS_GetCFGFail")});
  EXPECT_TRUE(busy_look) << "the busy cursor, the tabs disabled";
  EXPECT_TRUE(window_->Tabs()->IsEnabled());
  EXPECT_GE(window_->LastExchangeTime(), answer_timeout) << "the read waited its whole time-out for the recorder";
  RecordProperty("load_longest_gap_ms", static_cast<int>(gaps.Longest().count()));
  patient.reset();

  // The recorder answers again, late: the Set's records go out on the
  // worker, the first one's answer held until the user-interface thread
  // was seen answering meanwhile, and the result comes back as before. (The
  // library's time-outs ten times longer, so that the hold, not the answer
  // time-out, ends the wait.)
  sol::ScopedTimeScale hold_longer(10.0);
  recorder_->clear_replies();
  recorder_->set_reply(soltest::kSimSetConfig, {soltest::ReplyMode::kAnswer, {}, true});
  testsupport::LetGoLater safety(30s, [this] { recorder_->let_go_answers(); });
  testsupport::UiGaps set_gaps(running);
  InputScript set(input_, 60s);
  set.Click([this] { return window_->PageAt(CRemoteSetDlg::kDevicePage)->FindWindow(CSubDlgDeviceCfg::kIdSet); })
      .AnswerMessage();
  set.Run();
  ASSERT_TRUE(PumpUntil([&] { return recorder_->held_answers() > 0 || set.done(); })) << "the Set's first record";
  EXPECT_TRUE(testsupport::AnswersWhileHeld(set_gaps, running))
      << "the user-interface thread answered while the recorder held the Set's answer";
  recorder_->clear_replies();
  recorder_->let_go_answers();
  ASSERT_TRUE(PumpUntil([&] { return set.done(); }, 60s));
  ASSERT_FALSE(set.timed_out()) << "stalled at step " << set.stalled_at();
  EXPECT_EQ(set.messages(), std::vector<std::string>{Lang("IDS_SetCFGSuccess")});
  RecordProperty("set_longest_gap_ms", static_cast<int>(set_gaps.Longest().count()));
}

}  // namespace
}  // namespace remotetest
