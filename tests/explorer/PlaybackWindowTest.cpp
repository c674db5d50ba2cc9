// The explorer's synchronised playback and play controls with the real
// device library, under Xvfb with real X input: this test program is the
// explorer's host and links its static twin, so it fills the windows'
// found clips and play lists itself (as the day's search does) and reads
// the windows' play states. Record files are written by the record
// fixtures (CIF clips made by ffmpeg); their times are placed on
// 2024-05-01 in the local time zone.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <optional>

#include "explorer/core/ExplorerApp.h"
#include "explorer/core/RecordPassword.h"
#include "explorer/main/MainDialog.h"
#include "explorer/main/SnapshotPreviewDlg.h"
#include "explorer/play/PlayDataLink.h"
#include "platform/IniFile.h"
#include "mirketdll/MirketDll.h"
#include "sdk/device/DvrPlayback.h"
#include "solbrin/NetDvr.h"
#include "support/BetweenEvents.h"
#include "support/ClipBars.h"
#include "support/FaultyFolders.h"
#include "support/ScreenPixels.h"
#include "support/TempFolders.h"
#include "support/WxTestApp.h"
#include "support/XInput.h"
#include "testbed/RecordFixture.h"
#include "ui/widgets/BackupPasswordDlg.h"
#include "ui/widgets/PlayPasswordDlg.h"
#include "ui/widgets/UiText.h"
#include "support/TestPaths.h"
#include "support/OfflineNote.h"

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// 2024-05-01 10:00:00 plus seconds, local time.
std::time_t At(int seconds) { return ClipFieldsTime({2024, 5, 1, 10, 0, 0}) + seconds; }

std::array<int32_t, 6> Fields(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

class ExplorerPlayback : public testing::Test {
 protected:
  // The window mode the host gives the explorer: 1 a borderless window
  // over the host, 0 a captioned window of its own beside the client.
  virtual int Mode() const { return 1; }

  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    offline_note_.emplace(ExplorerOfflineNote());  // the map's note at the first position played
    env_.set("HOME", dir_ / "home");
    env_.set("XDG_CONFIG_HOME", dir_ / "config");
    env_.set("PELMORA_PROGRAM_DIR", dir_ / "host");
    env_.set("GSETTINGS_BACKEND", "memory");
    write_file(dir_ / "host/Language.ini", "[Language]\r\nLanguage=English\r\n");
    write_file(dir_ / "host/PlayerLanguage/English.ini",
               read_file(std::string(SolSourceDir()) + "/resources/PlayerLanguage/English.ini"));
    std::filesystem::create_directories(dir_ / "home/SDFile/SysConfig");
    std::filesystem::create_directories(dir_ / "clips");
    ExplorerRecordPassword() = RecordPasswordMemory{};

    host_ = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(1100, 760));
    new wxPanel(host_);
    host_->Show();
    ASSERT_TRUE(PumpUntil([&] { return host_->IsShownOnScreen(); }));
    for (wxWindow* w : wxTopLevelWindows) before_.insert(w);
    ASSERT_EQ(MIRKETDLL_Init(Mode(), nullptr), 1);
    ASSERT_EQ(MIRKETDLL_ShowWindow(static_cast<wxWindow*>(host_)), 1);
    ASSERT_TRUE(PumpUntil([&] {
      dialog_ = FindDialog();
      return dialog_ != nullptr && dialog_->IsShownOnScreen() && dialog_->SetUpDone();
    }));
    // The file list page's first search of its source (which empties the
    // windows' clips) is over before the test gives the windows theirs; a
    // host without logged-in recorders gives no source to search.
    if (Mode() != 0) {
      ASSERT_TRUE(PumpUntil([&] { return dialog_->SearchCount() >= 1 && !dialog_->SourceWorkRunning(); }));
    }
    dialog_->SetChosenDate(2024, 5, 1);
  }
  void TearDown() override {
    input_.MoveTo(wxPoint(0, 0));
    CloseMessageBoxes();
    if (dialog_ != nullptr) {
      dialog_->LeaveFullScreen();
      dialog_->OnStopButton();
      dialog_->Destroy();
    }
    if (host_ != nullptr) host_->Destroy();
    PumpFor(50ms);
  }

  CMainDialog* FindDialog() const {
    CMainDialog* found = nullptr;
    for (wxWindow* w : wxTopLevelWindows) {
      if (before_.count(w) == 0) {
        if (auto* d = dynamic_cast<CMainDialog*>(w)) found = d;
      }
    }
    return found;
  }

  // A record file of the given length (CIF, 25 frames a second) as a clip
  // from `from` to `from + seconds`.
  // Composite: `streams` video streams in the one file, the header's
  // channel byte `channels`, and the clip's resolution flag 1.
  ClipInfoInDisk Clip(const std::string& name, std::time_t from, int seconds, const std::string& password = "",
                      int streams = 1, uint8_t channels = 0) {
    fixture::RecordSpec spec;
    spec.clip = fixture::ClipSpec::cif(seconds * 25);
    spec.clip.bars = bars_;
    spec.audio = streams > 1;
    spec.password = password;
    spec.video_streams = streams;
    spec.channel_code = channels;
    const std::string path = dir_ / ("clips/" + name + ".avi");
    fixture::write_record(path, spec);
    ClipInfoInDisk clip;
    clip.path = path;
    clip.start = Fields(from);
    clip.end = Fields(from + seconds);
    clip.resolution = streams > 1 ? 1 : 0;
    return clip;
  }
  void SetClips(int window, ClipList clips) {
    dialog_->FoundClips(window) = clips;
    dialog_->PlayList(window) = std::move(clips);
  }

  // What window w's display has presented so far; none while the window
  // plays nothing or has presented nothing yet.
  std::optional<sol::DisplayShownRecord> Shown(int w) const {
    sol::DisplayShownRecord r;
    const int32_t handle = dialog_->PlayHandle(w);
    if (handle <= 0 || !sol::playback_shown(handle, &r) || r.count == 0) return std::nullopt;
    return r;
  }
  int32_t PlayedMs(int w) const {
    int32_t ms = -1;
    NET_DVR_PlayBackControl(dialog_->PlayHandle(w), PLAYBACK_GET_PLAYED_MS, 0, &ms);
    return ms;
  }
  bool AllPlaying() const {
    for (int w = 0; w < 4; ++w) {
      if (dialog_->PlayHandle(w) <= 0 || PlayedMs(w) <= 0) return false;
    }
    return true;
  }
  wxWindow* Control(int id) const { return dialog_->FindWindow(id); }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  std::optional<PassingNote> offline_note_;
  bool bars_ = false;  // clips of still colour bars (support/ClipBars.h)
  wxFrame* host_ = nullptr;
  std::set<wxWindow*> before_;
  CMainDialog* dialog_ = nullptr;
};

TEST_F(ExplorerPlayback, FourWindowsStartInsideTheirClipsAndStayInStepAcrossABoundaryAndAGap) {
  SetClips(0, {Clip("a0", At(0), 4), Clip("a1", At(4), 4)});  // a boundary at :04
  SetClips(1, {Clip("b0", At(0), 8)});
  SetClips(2, {Clip("c0", At(0), 3), Clip("c1", At(6), 2)});  // a gap from :03 to :06
  SetClips(3, {Clip("d0", At(1), 7)});
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(At(1));
  // The windows open on the playback's own thread.
  EXPECT_TRUE(PumpUntil([&] {
    for (int w = 0; w < 4; ++w) {
      if (dialog_->PlayHandle(w) <= 0) return false;
    }
    return true;
  }, 20s));
  for (int w = 0; w < 4; ++w) {
    EXPECT_GT(dialog_->PlayHandle(w), 0) << w;
    EXPECT_EQ(dialog_->WindowState(w).clip, 0) << w;
  }
  EXPECT_EQ(dialog_->PlayStartDay(), ClipFieldsTime({2024, 5, 1, 0, 0, 0}));
  EXPECT_TRUE(Control(CMainDialog::kStop)->IsEnabled());

  // Looked at until the group has played out. The windows stay in step:
  // at the group's start each window opens inside its clip at the play
  // time, and a window that moves on (across the boundary or the gap) opens
  // its next clip from the start once the play time has reached it (at the
  // next tick); the record time of its first picture, as its display
  // presented it, tells where it opened. How far apart the windows'
  // pictures are shown on the screen also depends on how long the opens
  // take one after the other on the playback's thread (longer on a busy
  // machine): the record time of each window's last picture less the media
  // time it was presented at, compared between the windows, is recorded for
  // information.
  std::array<int32_t, 4> checked{};  // the playback whose open was checked, each window
  std::vector<std::string> misplaced;
  double widest = 0;
  // Where each window is is looked at between every two events, since a
  // held-up thread may handle several ticks before the next look below.
  bool a1_played = false, c_dark_in_gap = false, c1_played = false;
  BetweenEvents moves([&] {
    a1_played = a1_played || (dialog_->WindowState(0).clip == 1 && dialog_->PlayHandle(0) > 0);
    const std::time_t now = dialog_->PlayTime();
    c_dark_in_gap = c_dark_in_gap || (now >= At(3) && now < At(6) && dialog_->PlayHandle(2) <= 0);
    c1_played = c1_played || (dialog_->WindowState(2).clip == 1 && dialog_->PlayHandle(2) > 0);
    return a1_played && c_dark_in_gap && c1_played;
  });
  const bool ended = PumpUntil(
      [&] {
        std::vector<double> offsets;
        for (int w = 0; w < 4; ++w) {
          const std::optional<sol::DisplayShownRecord> shown = Shown(w);
          if (!shown) continue;
          const PlayWindowState& state = dialog_->WindowState(w);
          const double first = static_cast<double>(state.clip_start) + shown->first_pts;
          if (checked[static_cast<size_t>(w)] != dialog_->PlayHandle(w)) {
            const bool group_start = checked[static_cast<size_t>(w)] == 0;
            checked[static_cast<size_t>(w)] = dialog_->PlayHandle(w);
            const std::time_t from = group_start ? state.placed_at : state.clip_start;
            if (std::abs(first - static_cast<double>(from)) > 0.02 || state.placed_at < state.clip_start ||
                state.placed_at >= state.clip_end) {
              misplaced.push_back("window " + std::to_string(w) + (group_start ? " at the start" : " moving on") +
                                  ", placed at " +
                                  std::to_string(state.placed_at - At(0)) + " s in its clip from " +
                                  std::to_string(state.clip_start - At(0)) + " s to " +
                                  std::to_string(state.clip_end - At(0)) + " s opened at " +
                                  std::to_string(first - static_cast<double>(At(0))) + " s");
            }
          }
          offsets.push_back(static_cast<double>(state.clip_start) + shown->last_pts -
                            static_cast<double>(shown->last_shown_us) / 1e6);
        }
        if (offsets.size() >= 2) {
          const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
          widest = std::max(widest, *high - *low);
        }
        for (int w = 0; w < 4; ++w) {
          if (dialog_->PlayHandle(w) > 0) return false;
        }
        return dialog_->PlayTime() >= At(8);
      },
      40s);
  EXPECT_TRUE(ended) << "play time " << dialog_->PlayTime() - At(0);
  EXPECT_TRUE(a1_played) << "window 0 moved on to its next clip";
  EXPECT_TRUE(c_dark_in_gap) << "window 2 went dark in its gap";
  EXPECT_TRUE(c1_played) << "window 2 opened its clip after the gap";
  EXPECT_EQ(misplaced, std::vector<std::string>{}) << "a window opened away from the play time";
  EXPECT_NE(checked[3], 0) << "window 3 showed pictures";
  RecordProperty("widest_spread_ms", static_cast<int>(widest * 1000));
}

// At 1/4 X (a picture every 160 ms) on four channels where channel n
// starts n - 1 seconds after the first: each channel opens from its start
// once the play time reaches it (4, 8 and 12 s into the play), and no
// window skips a picture or shows one twice meanwhile, also when the later
// ones open and the speed is applied to every window again. What each
// window's display presented tells it (sol::playback_shown), however late
// the test looks: its pictures, each later than the one before, span the
// record by 40 ms for each picture after the first.
TEST_F(ExplorerPlayback, AtASlowSpeedTheChannelsThatStartLaterOpenInTimeAndNoPictureIsSkipped) {
  for (int w = 0; w < 4; ++w) SetClips(w, {Clip("s" + std::to_string(w), At(w), 4)});
  // Playing (the speed list is enabled then), 1/4 X is chosen; then the
  // group starts again at the first channel's start.
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(At(0));
  ASSERT_TRUE(PumpUntil([&] { return dialog_->PlayHandle(0) > 0; }, 20s));
  auto* speeds = static_cast<wxChoice*>(Control(CMainDialog::kSpeedList));
  InputScript speed(input_);
  PopupAnswer* answer = nullptr;
  speed.Then([] { return true; }, [&] { answer = new PopupAnswer(input_, {"Up", "Up", "Return"}); })
      .Click([&] { return speeds; });
  speed.Run();
  ASSERT_TRUE(PumpUntil([&] { return speed.done() && dialog_->AppliedSpeed() == -2; }, 10s));
  delete answer;
  EXPECT_EQ(speeds->GetStringSelection(), "1/4 X");

  using Clock = std::chrono::steady_clock;
  std::array<sol::DisplayShownRecord, 4> shown{};      // what each window had presented at the last look
  std::array<double, 4> opened_after{-1, -1, -1, -1};  // wall seconds from the play's start
  std::array<std::time_t, 4> opened_at{};              // the play time then
  std::array<std::string, 4> fault;                    // the first picture out of step, each window
  const Clock::time_point start = Clock::now();
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(At(0));
  const bool all_opened = PumpUntil(
      [&] {
        for (int w = 0; w < 4; ++w) {
          const auto i = static_cast<size_t>(w);
          const std::optional<sol::DisplayShownRecord> look = Shown(w);
          if (!look) continue;
          const sol::DisplayShownRecord& r = *look;
          if (opened_after[i] < 0) {
            opened_after[i] = std::chrono::duration<double>(Clock::now() - start).count();
            opened_at[i] = dialog_->PlayTime();
          }
          const double span_ms = (r.last_pts - r.first_pts) * 1000.0;
          const double expected_ms = 40.0 * static_cast<double>(r.count - 1);
          if (fault[i].empty() && (r.not_later != 0 || std::abs(span_ms - expected_ms) > 1.0)) {
            fault[i] = "window " + std::to_string(w) + ": " + std::to_string(r.count) + " pictures from " +
                       std::to_string(r.first_pts) + " s to " + std::to_string(r.last_pts) + " s, " +
                       std::to_string(r.not_later) + " not later than the one before";
          }
          shown[i] = r;
        }
        // Window 3 has shown about two seconds of pictures.
        return shown[3].count >= 12;
      },
      60s);
  ASSERT_TRUE(all_opened) << "play time " << dialog_->PlayTime() - At(0);
  for (int w = 0; w < 4; ++w) {
    const auto i = static_cast<size_t>(w);
    EXPECT_EQ(fault[i], "") << "a picture skipped or shown again";
    EXPECT_GE(shown[i].count, 12u) << "window " << w;
    if (w == 0) continue;
    EXPECT_GE(opened_at[i], At(w)) << "window " << w;
    // 25 pictures a second of play, 160 ms apart (less the first few
    // shown before the speed took hold).
    EXPECT_GE(opened_after[i], 3.0 * w) << "window " << w;
    EXPECT_EQ(dialog_->WindowState(w).clip_start, At(w)) << "from its start";
    EXPECT_LT(shown[i].first_pts, 0.001) << "window " << w << " from its first picture";
  }
}

TEST_F(ExplorerPlayback, PauseStepAndSpeedActOnAllFourWindows) {
  for (int w = 0; w < 4; ++w) SetClips(w, {Clip("p" + std::to_string(w), At(0), 8)});
  // Play: the day's first clips, from their start.
  InputScript play(input_);
  play.Click([&] { return Control(CMainDialog::kPlay); });
  play.Run();
  ASSERT_TRUE(PumpUntil([&] { return play.done() && AllPlaying(); }, 20s));
  // From the clips' start: still inside them however long the start took.
  EXPECT_GE(dialog_->PlayTime(), At(0));
  EXPECT_LT(dialog_->PlayTime(), At(8));

  // Pause: every window stops where it is.
  InputScript pause(input_);
  pause.Click([&] { return Control(CMainDialog::kPlay); });
  pause.Run();
  ASSERT_TRUE(PumpUntil([&] { return pause.done() && dialog_->Paused(); }));
  for (int w = 0; w < 4; ++w) {
    int32_t level = 9;
    bool paused = false;
    ASSERT_TRUE(sol::playback_state(dialog_->PlayHandle(w), &level, &paused));
    EXPECT_TRUE(paused) << w;
  }
  // Once the pictures decoded before the pause are shown, nothing moves.
  ASSERT_TRUE(PumpUntil([&] {
    for (int w = 0; w < 4; ++w) {
      if (!sol::playback_settled(dialog_->PlayHandle(w))) return false;
    }
    return true;
  }));
  std::array<int32_t, 4> held{};
  for (int w = 0; w < 4; ++w) held[static_cast<size_t>(w)] = PlayedMs(w);
  PumpFor(600ms);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(PlayedMs(w), held[static_cast<size_t>(w)]) << w;

  // Step: each press moves every window on by a frame.
  InputScript step(input_);
  step.Click([&] { return Control(CMainDialog::kStep); })
      .Then([] { return true; }, [] {})
      .Click([&] { return Control(CMainDialog::kStep); });
  step.Run();
  EXPECT_TRUE(PumpUntil(
      [&] {
        if (!step.done()) return false;
        for (int w = 0; w < 4; ++w) {
          if (PlayedMs(w) <= held[static_cast<size_t>(w)]) return false;
        }
        return true;
      },
      10s));
  EXPECT_TRUE(dialog_->Paused());

  // Speed "4X" from the list: every window takes level 2 (and plays again).
  InputScript speed(input_);
  PopupAnswer* answer = nullptr;
  speed.Then([] { return true; }, [&] { answer = new PopupAnswer(input_, {"Down", "Down", "Return"}); })
      .Click([&] { return Control(CMainDialog::kSpeedList); });
  speed.Run();
  ASSERT_TRUE(PumpUntil([&] { return speed.done() && dialog_->AppliedSpeed() == 2; }, 10s));
  delete answer;
  EXPECT_EQ(static_cast<wxChoice*>(Control(CMainDialog::kSpeedList))->GetStringSelection(), "4X");
  for (int w = 0; w < 4; ++w) {
    int32_t level = 0;
    bool paused = true;
    ASSERT_TRUE(sol::playback_state(dialog_->PlayHandle(w), &level, &paused));
    EXPECT_EQ(level, 2) << w;
  }

  // Stop: every window stops, the controls wait for the next Play.
  InputScript stop(input_);
  stop.Click([&] { return Control(CMainDialog::kStop); });
  stop.Run();
  ASSERT_TRUE(PumpUntil([&] { return stop.done() && !dialog_->Armed(); }));
  for (int w = 0; w < 4; ++w) EXPECT_EQ(dialog_->PlayHandle(w), 0) << w;
  EXPECT_FALSE(Control(CMainDialog::kStep)->IsEnabled());
}

// Counts the record password prompts that come up.
class PromptCounter : public wxTimer {
 public:
  PromptCounter() { Start(10); }
  int count() const { return count_; }
  void Notify() override {
    CPlayPasswordDlg* shown = ShownModal<CPlayPasswordDlg>();
    if (shown != nullptr && shown != last_) ++count_;
    last_ = shown;
  }

 private:
  int count_ = 0;
  CPlayPasswordDlg* last_ = nullptr;
};

TEST_F(ExplorerPlayback, AnEncryptedClipAsksOnceAndTheNextWithThePasswordPlaysWithoutAsking) {
  SetClips(0, {Clip("e0", At(0), 2, "pw1234"), Clip("e1", At(2), 3, "pw1234")});
  // Escape: the prompt closes and nothing is opened.
  {
    PromptCounter prompts;
    InputScript escape(input_);
    escape.Then([] { return ShownModal<CPlayPasswordDlg>() != nullptr; },
                [this] { input_.FocusTopLevelAt(ShownModal<CPlayPasswordDlg>()->GetScreenRect().GetPosition() +
                                                wxPoint(20, 20)); })
        .Keys({"Escape"});
    escape.Run();
    dialog_->ArmPlayback();
    dialog_->PlayAtTime(At(0));
    ASSERT_TRUE(PumpUntil([&] { return escape.done(); }, 20s));
    EXPECT_EQ(prompts.count(), 1);
    EXPECT_LE(dialog_->PlayHandle(0), 0);
    dialog_->OnStopButton();
  }
  // The password typed once opens the first clip and, remembered, the
  // second when the play time reaches it.
  PromptCounter prompts;
  InputScript answer(input_);
  answer.TypeInto([] { return ShownModal<CPlayPasswordDlg>() != nullptr
                                  ? ShownModal<CPlayPasswordDlg>()->FindWindow(CPlayPasswordDlg::kIdPassword)
                                  : nullptr; },
                  "pw1234")
      .Click([] { return ShownModal<CPlayPasswordDlg>() != nullptr ? ShownModal<CPlayPasswordDlg>()->FindWindow(wxID_OK)
                                                                  : nullptr; });
  answer.Run();
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(At(0));
  ASSERT_TRUE(PumpUntil([&] { return answer.done() && dialog_->PlayHandle(0) > 0; }, 20s));
  ASSERT_TRUE(answer.done() && !answer.timed_out());
  EXPECT_GT(dialog_->PlayHandle(0), 0);
  EXPECT_EQ(ExplorerRecordPassword().password, "pw1234");
  // Its pictures are deciphered and shown: the played time moves on.
  EXPECT_TRUE(PumpUntil([&] { return PlayedMs(0) > 500; }, 20s)) << PlayedMs(0);
  EXPECT_TRUE(PumpUntil([&] { return dialog_->WindowState(0).clip == 1 && dialog_->PlayHandle(0) > 0; }, 20s));
  EXPECT_EQ(prompts.count(), 1);
}

// The video list shows the layout on the screen, also once play has moved
// on to the next recordings, and a layout chosen in it takes effect.
TEST_F(ExplorerPlayback, FullScreenPlacesThePanesInQuartersAndADoubleClickLeavesIt) {
  for (int w = 0; w < 4; ++w) {
    SetClips(w, {Clip("f" + std::to_string(w), At(0), 10), Clip("g" + std::to_string(w), At(12), 20)});
  }
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(At(0));
  ASSERT_TRUE(PumpUntil([&] { return dialog_->PlayHandle(0) > 0; }, 20s));
  InputScript full(input_);
  full.Click([&] { return Control(CMainDialog::kFullScreen); });
  full.Run();
  const wxSize screen = wxGetDisplaySize();
  const wxRect quarter(0, 0, screen.x / 2, screen.y / 2);
  ASSERT_TRUE(PumpUntil([&] { return full.done() && dialog_->Pane(0)->GetScreenRect() == quarter; }, 10s))
      << "pane 0 at " << dialog_->Pane(0)->GetScreenRect().x << "," << dialog_->Pane(0)->GetScreenRect().y << " "
      << dialog_->Pane(0)->GetScreenRect().width << "x" << dialog_->Pane(0)->GetScreenRect().height;
  EXPECT_TRUE(dialog_->InFullScreen());
  EXPECT_EQ(dialog_->Pane(3)->GetScreenRect(),
            wxRect(screen.x / 2 + 1, screen.y / 2 + 1, screen.x - screen.x / 2 - 1, screen.y - screen.y / 2 - 1));
  EXPECT_FALSE(Control(CMainDialog::kStop)->IsShownOnScreen()) << "only the panes show";

  InputScript back(input_);
  back.Then([] { return true; }, [&] { input_.DoubleClick(dialog_->Pane(1)); });
  back.Run();
  ASSERT_TRUE(PumpUntil([&] { return back.done() && !dialog_->InFullScreen() && dialog_->Panes().Enlarged(); }, 10s));
  EXPECT_TRUE(PumpUntil([&] { return Control(CMainDialog::kStop)->IsShownOnScreen(); }));
  EXPECT_EQ(dialog_->Panes().Selected(), 1);
  auto* video = static_cast<wxChoice*>(Control(CMainDialog::kVideoList));
  EXPECT_EQ(video->GetSelection(), 2) << "\"IDS_CAM2\"";

  // Play moves on to the next recordings: pane 1 stays alone, and the list
  // says so.
  ASSERT_TRUE(PumpUntil([&] { return dialog_->WindowState(0).clip == 1 && dialog_->PlayHandle(0) > 0; }, 30s));
  EXPECT_TRUE(dialog_->Panes().Enlarged());
  EXPECT_FALSE(dialog_->Pane(0)->IsShown());
  EXPECT_EQ(video->GetSelection(), 2) << "\"IDS_CAM2\"";

  // "IDS_QUAD" chosen in the list brings the grid back.
  std::vector<std::string> keys(static_cast<size_t>(std::max(video->GetSelection(), 0)), "Up");
  keys.push_back("Return");
  InputScript quad(input_);
  PopupAnswer* answer = nullptr;
  quad.Then([] { return true; }, [&] { answer = new PopupAnswer(input_, keys); })
      .Click([&] { return Control(CMainDialog::kVideoList); });
  quad.Run();
  EXPECT_TRUE(PumpUntil([&] {
    if (!quad.done() || dialog_->Panes().Enlarged()) return false;
    for (int i = 0; i < 4; ++i) {
      if (!dialog_->Pane(i)->IsShownOnScreen()) return false;
    }
    return true;
  }, 20s)) << "the grid of four";
  delete answer;
  EXPECT_EQ(video->GetSelection(), 0);
}

// While the four channels play in the grid, Camera 4 chosen in the video
// list shows pane 4 alone over the video area. It stays so through the next
// group start, where channel 1 (channel n starts n - 1 seconds later) is
// the one window that opens and is selected, and plays channel 4 once its
// recording opens.
TEST_F(ExplorerPlayback, ACameraChosenInTheVideoListStaysThroughTheNextGroupStart) {
  for (int w = 0; w < 4; ++w) {
    SetClips(w, {Clip("v" + std::to_string(w), At(w), 2), Clip("x" + std::to_string(w), At(8 + w), 2)});
  }
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(At(0));
  ASSERT_TRUE(PumpUntil([&] { return dialog_->PlayHandle(0) > 0; }, 20s));
  auto* video = static_cast<wxChoice*>(Control(CMainDialog::kVideoList));
  InputScript choose(input_);
  PopupAnswer* answer = nullptr;
  choose.Then([] { return true; }, [&] { answer = new PopupAnswer(input_, {"Down", "Down", "Down", "Down", "Return"}); })
      .Click([&] { return video; });
  choose.Run();
  ASSERT_TRUE(PumpUntil([&] {
    return choose.done() && video->GetSelection() == 4 && dialog_->Pane(3)->IsShown() && !dialog_->Pane(0)->IsShown();
  }, 20s)) << "chosen " << video->GetSelection();
  delete answer;
  const wxRect whole = dialog_->Pane(3)->GetRect();
  EXPECT_FALSE(dialog_->Panes().Enlarged());

  ASSERT_TRUE(PumpUntil([&] { return dialog_->WindowState(0).clip == 1 && dialog_->PlayHandle(0) > 0; }, 60s))
      << "play time " << dialog_->PlayTime() - At(0);
  EXPECT_EQ(dialog_->Panes().Selected(), 0) << "the window that opened is selected";
  EXPECT_EQ(video->GetSelection(), 4) << "\"IDS_CAM4\"";
  EXPECT_TRUE(dialog_->Pane(3)->IsShown());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(dialog_->Pane(i)->IsShown()) << "pane " << i;

  ASSERT_TRUE(PumpUntil([&] { return dialog_->WindowState(3).clip == 1 && dialog_->PlayHandle(3) > 0; }, 60s))
      << "play time " << dialog_->PlayTime() - At(0);
  EXPECT_TRUE(dialog_->Pane(3)->IsShown());
  EXPECT_EQ(dialog_->Pane(3)->GetRect(), whole);
  EXPECT_EQ(video->GetSelection(), 4);
}

// Beside the client (a captioned window of its own, centred) on an X screen
// without a window manager: full screen covers the screen exactly, and
// Escape or a double click in a pane gives the window back its place and
// size, read from the X server.
class RecorderModePlayback : public ExplorerPlayback {
 protected:
  static constexpr uint32_t kEmptyPane = 0x101010;
  int Mode() const override { return 0; }

  // Full screen by a click on its button: the X window over the whole
  // screen, the panes in its quarters.
  void EnterFullScreen() {
    InputScript full(input_);
    full.Click([&] { return Control(CMainDialog::kFullScreen); });
    full.Run();
    const wxSize screen = wxGetDisplaySize();
    const wxRect last_quarter(screen.x / 2 + 1, screen.y / 2 + 1, screen.x - screen.x / 2 - 1,
                              screen.y - screen.y / 2 - 1);
    ASSERT_TRUE(PumpUntil(
        [&] {
          return full.done() && XGeometryOf(dialog_) == wxRect(wxPoint(0, 0), screen) &&
                 dialog_->Pane(3)->GetScreenRect() == last_quarter;
        },
        10s))
        << Describe(XGeometryOf(dialog_));
    EXPECT_EQ(dialog_->Pane(0)->GetScreenRect(), wxRect(0, 0, screen.x / 2, screen.y / 2));
  }
  static std::string Describe(const wxRect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
           std::to_string(r.y);
  }

  bool ShowsWholeBars(const wxWindow* pane) const { return ShowsWholeClipBars(screen_, pane); }
  // The panes' rectangles and whether each shows the whole picture.
  std::string Panes() const {
    std::string text;
    for (int i = 0; i < 4; ++i) {
      const wxWindow* pane = dialog_->Pane(i);
      text += "pane " + std::to_string(i) + " " + Describe(pane->GetScreenRect()) +
              (pane->IsShownOnScreen() ? (ShowsWholeBars(pane) ? " whole; " : " not whole; ") : " hidden; ");
    }
    return text;
  }

  ScreenPixels screen_;
};

TEST_F(RecorderModePlayback, FullScreenCoversTheScreenAndEscapeOrADoubleClickGivesBackThePlace) {
  for (int w = 0; w < 4; ++w) SetClips(w, {Clip("r" + std::to_string(w), At(0), 20)});
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(At(0));
  ASSERT_TRUE(
      PumpUntil([&] { return XGeometryOf(dialog_).width > 0 && Control(CMainDialog::kStop)->IsShownOnScreen(); }));
  const wxRect former = XGeometryOf(dialog_);
  const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
  ASSERT_TRUE(screen.Contains(former)) << Describe(former);
  const wxRect stop_before = Control(CMainDialog::kStop)->GetScreenRect();

  ASSERT_NO_FATAL_FAILURE(EnterFullScreen());
  ASSERT_TRUE(dialog_->InFullScreen());
  EXPECT_FALSE(Control(CMainDialog::kStop)->IsShownOnScreen());

  // Escape, with the keyboard in the full-screen window.
  InputScript escape(input_);
  escape.Then([&] { return input_.FocusTopLevelAt(wxPoint(screen.width / 4, screen.height / 4)); }, [] {})
      .Then([&] { return wxWindow::FindFocus() != nullptr && dialog_->IsDescendant(wxWindow::FindFocus()); }, [] {})
      .Keys({"Escape"});
  escape.Run();
  ASSERT_TRUE(PumpUntil([&] { return escape.done() && !dialog_->InFullScreen() && XGeometryOf(dialog_) == former; },
                        10s))
      << Describe(XGeometryOf(dialog_));
  EXPECT_TRUE(PumpUntil([&] { return Control(CMainDialog::kStop)->GetScreenRect() == stop_before; }));
  EXPECT_FALSE(dialog_->Panes().Enlarged()) << "Escape only leaves full screen";
  EXPECT_EQ(dialog_->Pane(0)->GetPosition(), Control(CMainDialog::kVideoArea)->GetPosition() + wxPoint(2, 2));

  // The panes lie above the video area again: stopped, each shows its own
  // empty colour, not the area's black.
  InputScript stop(input_);
  stop.Click([&] { return Control(CMainDialog::kStop); });
  stop.Run();
  ASSERT_TRUE(PumpUntil([&] { return stop.done() && dialog_->PlayHandle(0) == 0; }));
  for (int i = 0; i < 4; ++i) {
    const wxRect r = dialog_->Pane(i)->GetScreenRect();
    EXPECT_TRUE(PumpUntil([&] { return screen_.Pixel(r.x + r.width / 2, r.y + r.height / 2) == kEmptyPane; }, 10s))
        << "pane " << i << " shows " << std::hex << screen_.Pixel(r.x + r.width / 2, r.y + r.height / 2);
  }

  // Again, left by a double click in a pane, which then enlarges it.
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(At(0));
  ASSERT_NO_FATAL_FAILURE(EnterFullScreen());
  InputScript back(input_);
  back.Then([] { return true; }, [&] { input_.DoubleClick(dialog_->Pane(2)); });
  back.Run();
  ASSERT_TRUE(PumpUntil([&] { return back.done() && !dialog_->InFullScreen() && XGeometryOf(dialog_) == former; }, 10s))
      << Describe(XGeometryOf(dialog_));
  EXPECT_TRUE(dialog_->Panes().Enlarged());
  EXPECT_TRUE(PumpUntil([&] { return Control(CMainDialog::kStop)->GetScreenRect() == stop_before; }));
  EXPECT_TRUE(screen.Contains(Control(CMainDialog::kSpeedList)->GetScreenRect())) << "the play controls on the screen";
}

// Paused, each pane keeps its picture whole at every size it takes: the
// panes that were hidden while their channels played (Camera 4 alone, then
// the grid again), full screen, a double click that enlarges a pane and
// one that brings the grid back, and the window resized as a window
// manager does. Play stays paused meanwhile: the pictures are the paused
// ones, presented again at each new size.
TEST_F(RecorderModePlayback, APausedPictureFillsItsPaneAtEverySizeAndAPaneShownAgainShowsItsChannel) {
  bars_ = true;
  for (int w = 0; w < 4; ++w) SetClips(w, {Clip("s" + std::to_string(w), At(0), 20)});
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(At(0));
  const auto all_whole = [&] {
    for (int i = 0; i < 4; ++i) {
      if (!ShowsWholeBars(dialog_->Pane(i))) return false;
    }
    return true;
  };
  ASSERT_TRUE(PumpUntil([&] { return AllPlaying() && all_whole(); }, 20s)) << "playing in the grid";

  // Camera 4 alone while the four play, then Pause.
  auto* video = static_cast<wxChoice*>(Control(CMainDialog::kVideoList));
  PopupAnswer* answer = nullptr;
  InputScript camera(input_);
  camera.Then([] { return true; }, [&] { answer = new PopupAnswer(input_, {"Down", "Down", "Down", "Down", "Return"}); })
      .Click([&] { return video; });
  camera.Run();
  ASSERT_TRUE(PumpUntil([&] {
    return camera.done() && video->GetSelection() == 4 && !dialog_->Pane(0)->IsShown() &&
           ShowsWholeBars(dialog_->Pane(3));
  }, 20s)) << "chosen " << video->GetSelection();
  delete answer;
  InputScript pause(input_);
  pause.Click([&] { return Control(CMainDialog::kPlay); });
  pause.Run();
  ASSERT_TRUE(PumpUntil([&] { return pause.done() && dialog_->Paused(); }));

  // The grid: panes 1 to 3 show their channels' last pictures, pane 4 its
  // own at the smaller size.
  InputScript quad(input_);
  quad.Then([] { return true; }, [&] { answer = new PopupAnswer(input_, {"Up", "Up", "Up", "Up", "Return"}); })
      .Click([&] { return video; });
  quad.Run();
  EXPECT_TRUE(PumpUntil([&] { return quad.done() && video->GetSelection() == 0 && all_whole(); }, 20s))
      << Panes();
  delete answer;

  ASSERT_NO_FATAL_FAILURE(EnterFullScreen());
  EXPECT_TRUE(PumpUntil(all_whole)) << "full screen: " << Panes();

  InputScript enlarge(input_);
  enlarge.Then([] { return true; }, [&] { input_.DoubleClick(dialog_->Pane(2)); });
  enlarge.Run();
  ASSERT_TRUE(PumpUntil([&] { return enlarge.done() && !dialog_->InFullScreen() && dialog_->Panes().Enlarged(); }, 10s));
  EXPECT_TRUE(PumpUntil([&] { return ShowsWholeBars(dialog_->Pane(2)); })) << "enlarged: " << Panes();

  InputScript restore(input_);
  restore.Then([] { return true; }, [&] { input_.DoubleClick(dialog_->Pane(2)); });
  restore.Run();
  ASSERT_TRUE(PumpUntil([&] { return restore.done() && !dialog_->Panes().Enlarged(); }, 10s));
  EXPECT_TRUE(PumpUntil(all_whole)) << "the grid again: " << Panes();

  const wxRect former = XGeometryOf(dialog_);
  const wxSize pane_before = dialog_->Pane(0)->GetSize();
  ASSERT_TRUE(input_.ResizeTopLevel(former, former.GetSize() + wxSize(160, 100)));
  EXPECT_TRUE(PumpUntil([&] { return dialog_->Pane(0)->GetSize() != pane_before && all_whole(); }))
      << "resized: " << Panes();

  for (int w = 0; w < 4; ++w) {
    int32_t level = 0;
    bool paused = false;
    ASSERT_TRUE(sol::playback_state(dialog_->PlayHandle(w), &level, &paused));
    EXPECT_TRUE(paused) << w;
  }
}

// Snap shows the snapshot preview (modal): left with Escape, which keeps
// the BMP.
void LeaveThePreview(InputScript& script, XInput& input) {
  script
      .Then([] { return ShownModal<CSnapshotPreviewDlg>() != nullptr; },
            [&input] {
              wxWindow* preview = ShownModal<CSnapshotPreviewDlg>();
              input.FocusTopLevelAt(preview->ClientToScreen(wxPoint(20, 20)));
            })
      .Then(
          [] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus != nullptr && wxGetTopLevelParent(focus) == ShownModal<CSnapshotPreviewDlg>();
          },
          [&input] { input.Key("Escape"); })
      .Then([] { return ShownModal<CSnapshotPreviewDlg>() == nullptr; }, [] {});
}

TEST_F(ExplorerPlayback, SnapWritesTheSelectedWindowsPictureAsBmpAndJpeg) {
  // Long enough to play on while both snapshots and their previews are
  // taken on a loaded machine.
  SetClips(0, {Clip("1_20240501-100000_1101p0_BUS7", At(0), 40)});
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(At(2));
  // Played on from the time asked (a loaded machine starts the clip a
  // while before its position is set).
  ASSERT_TRUE(PumpUntil([&] { return PlayedMs(0) > 2500; }, 10s));
  InputScript snap(input_);
  snap.Click([&] { return Control(CMainDialog::kSnap); });
  LeaveThePreview(snap, input_);
  snap.Run();
  ASSERT_TRUE(PumpUntil([&] { return snap.done() && !dialog_->LastSnapshot().bmp.empty(); }, 60s));
  const CMainDialog::Snapshot& shot = dialog_->LastSnapshot();
  EXPECT_EQ(shot.vehicle, "BUS7");
  EXPECT_GE(shot.time, At(2));
  EXPECT_EQ(shot.bmp.rfind(Explorer().snapshot_root + "/", 0), 0u) << shot.bmp;
  EXPECT_TRUE(std::filesystem::exists(shot.bmp));
  EXPECT_TRUE(std::filesystem::exists(shot.jpeg));
  EXPECT_EQ(read_file(shot.bmp).substr(0, 2), "BM");

  // Snapshot mode: the screen area below the dialog's origin, 1020 x 726
  // at 24 bits.
  std::filesystem::remove(shot.bmp);
  CIniFile(Explorer().settings_file).WriteString("Setting", "SnapMode", "1");
  InputScript grab(input_);
  grab.Click([&] { return Control(CMainDialog::kSnap); });
  LeaveThePreview(grab, input_);
  grab.Run();
  ASSERT_TRUE(PumpUntil([&] { return grab.done() && std::filesystem::exists(dialog_->LastSnapshot().bmp); }, 60s));
  const std::string bmp = read_file(dialog_->LastSnapshot().bmp);
  ASSERT_GE(bmp.size(), 54u);
  const auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bmp[at])) | static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 3])) << 24;
  };
  EXPECT_EQ(u32(18), 1020u);
  EXPECT_EQ(u32(22), 726u);
  EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 24);

  // A snapshot folder that refuses writes: in either mode the failure is
  // told with the picture's path, and no preview opens.
  const std::string root = Explorer().snapshot_root;
  for (const char* mode : {"0", "1"}) {
    CIniFile(Explorer().settings_file).WriteString("Setting", "SnapMode", mode);
    dialog_->ArmPlayback();  // Snap takes a picture while the recording plays
    dialog_->PlayAtTime(At(2));
    ASSERT_TRUE(PumpUntil([&] { return PlayedMs(0) > 500; }, 10s));
    testsupport::ReadOnlyFolder read_only(root);
    ASSERT_TRUE(read_only.ok()) << read_only.failure();
    // The script's own limit ends a stall, which names its step.
    InputScript refused(input_, 60s);
    refused.Click([&] { return Control(CMainDialog::kSnap); }).AnswerMessage();
    refused.Run();
    ASSERT_TRUE(PumpUntil([&] { return refused.done(); }, 90s)) << "mode " << mode;
    ASSERT_FALSE(refused.timed_out()) << "mode " << mode << ", stalled at step " << refused.stalled_at();
    ASSERT_EQ(refused.messages().size(), 1u) << "mode " << mode;
    const std::string told = refused.messages()[0];
    const std::string start = LangUi("IDS_SaveFileFailed").utf8_string() + " " + root + "/";
    EXPECT_EQ(told.rfind(start, 0), 0u) << told;
    EXPECT_TRUE(told.ends_with(".bmp")) << told;
    EXPECT_EQ(ShownModal<CSnapshotPreviewDlg>(), nullptr);
  }
}

// The play-data callback: the followed playback's text frames reach the
// user-interface thread as copies; another playback's do not.
TEST_F(ExplorerPlayback, OnlyTheFollowedPlaybacksTextFramesArePosted) {
  const ClipInfoInDisk first = Clip("t0", At(0), 3);
  const ClipInfoInDisk second = Clip("t1", At(0), 3);
  std::vector<std::pair<int32_t, std::string>> received;
  PlayDataLink link([&](int32_t handle, const std::string& text) { received.emplace_back(handle, text); });
  const int32_t followed = NET_DVR_PlayBackByName(0, first.path.c_str(), reinterpret_cast<uintptr_t>(dialog_->Pane(2)), nullptr);
  const int32_t other = NET_DVR_PlayBackByName(0, second.path.c_str(), reinterpret_cast<uintptr_t>(dialog_->Pane(3)), nullptr);
  ASSERT_GT(followed, 0);
  ASSERT_GT(other, 0);
  link.Link(followed);
  link.Link(other);
  link.Follow(followed);
  // From the start again: the first picture, with its text frame, may
  // have been shown before the links were made.
  NET_DVR_PlayBackControl(followed, PLAYBACK_SEEK_MS, 0, nullptr);
  NET_DVR_PlayBackControl(other, PLAYBACK_SEEK_MS, 0, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return received.size() >= 2; }, 10s));
  link.Unlink(followed);
  link.Unlink(other);
  NET_DVR_StopPlayBack(followed);
  NET_DVR_StopPlayBack(other);
  ASSERT_FALSE(received.empty());
  for (const auto& [handle, text] : received) {
    EXPECT_EQ(handle, followed);
    EXPECT_EQ(text.rfind("$GPRMC,", 0), 0u) << "the GPS sentence from byte 0";
  }
  // Frames posted before the unlink are dropped once it is done.
  const size_t before = received.size();
  PumpFor(300ms);
  EXPECT_EQ(received.size(), before);
}

TEST_F(ExplorerPlayback, SaveAsWritesTheRecordingDecipheredOrAsStored) {
  ExplorerRecordPassword().password = "pw1234";  // remembered: no prompt at the start
  // Long enough that a machine that holds the test up cannot play it to
  // its end before the pause.
  SetClips(0, {Clip("s0", At(0), 60, "pw1234")});
  const std::string source = dialog_->PlayList(0)[0].path;
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(At(0));
  ASSERT_TRUE(PumpUntil([&] { return dialog_->PlayHandle(0) > 0; }, 20s));
  dialog_->OnPlayButton();  // paused: the clip stays the current one while the dialogs are answered
  ASSERT_TRUE(PumpUntil([&] { return dialog_->Paused(); }));
  ASSERT_GT(dialog_->PlayHandle(0), 0) << "the clip still open";
  // The save dialog suggests the recording's name ("s0"), which the typed
  // path replaces.
  std::string suggested, title;
  const auto clear_name = [&](InputScript& script) -> InputScript& {
    // The chooser may still change the name (its filter's extension) a
    // moment after it shows: the keys go again until the entry is empty.
    auto quiet = std::make_shared<int>(0);
    return script.Then([] { return FileChooserEntryText(nullptr); }, [&] {
                         FileChooserEntryText(&suggested);
                         FileChooserTitle(&title);
                       })
        .Then(
            [&, quiet] {
              std::string text;
              if (!FileChooserEntryText(&text)) return false;
              if (text.empty()) return ++*quiet >= 10;
              *quiet = 0;
              input_.Key("End");
              for (size_t i = 0; i < text.size(); ++i) input_.Key("BackSpace");
              return false;
            },
            [] {});
  };
  const auto in = [](int id) {
    return [id]() -> wxWindow* {
      auto* d = ShownModal<CBackupPasswordDlg>();
      return d != nullptr ? d->FindWindow(id) : nullptr;
    };
  };

  // Deciphered: the typed password is checked, the copy is plain.
  InputScript deciphered(input_);
  deciphered
      .ClickUntil(in(CBackupPasswordDlg::kIdDecipher),
                  [&] {
                    wxWindow* password = in(CBackupPasswordDlg::kIdPassword)();
                    return password != nullptr && password->IsEnabled();
                  })
      .TypeInto(in(CBackupPasswordDlg::kIdPassword), "pw1234")
      .Click(in(wxID_OK));
  clear_name(deciphered).AnswerFileChooser(dir_ / "plain", true);
  deciphered.Run();
  dialog_->OnSaveAs();
  ASSERT_TRUE(PumpUntil([&] { return deciphered.done() && !dialog_->SavingAs(); }, 60s) && !deciphered.timed_out())
      << "stalled at step " << deciphered.stalled_at();
  // The name without its folder and extension (GTK's chooser adds the
  // filter's extension to a name without one).
  EXPECT_TRUE(suggested.rfind("s0", 0) == 0) << suggested;
  EXPECT_EQ(title, "Save As") << "the chooser's title";
  RecordHeaderInfo info{};
  ASSERT_EQ(NET_DVR_RecordInfoHeader((dir_ / "plain.avi").c_str(), &info), 1);
  EXPECT_EQ(info.protection, 0);

  // As stored: a byte copy.
  InputScript stored(input_);
  stored.Click(in(wxID_OK));
  clear_name(stored).AnswerFileChooser(dir_ / "stored", true);
  stored.Run();
  dialog_->OnSaveAs();
  ASSERT_TRUE(PumpUntil([&] { return stored.done() && !dialog_->SavingAs(); }, 60s) && !stored.timed_out())
      << "stalled at step " << stored.stalled_at();
  EXPECT_TRUE(read_file(dir_ / "stored.avi") == read_file(source)) << "a byte copy";

  // Into a read-only folder: the failure is shown with the target, and the
  // file already there stays as it was.
  const std::string locked = dir_ / "locked";
  std::filesystem::create_directories(locked);
  write_file(locked + "/kept.avi", "earlier");
  testsupport::ReadOnlyFolder read_only(locked);
  ASSERT_TRUE(read_only.ok()) << read_only.failure();
  InputScript refused(input_);
  refused.Click(in(wxID_OK));
  clear_name(refused).AnswerFileChooser(locked + "/kept", true).AnswerMessage();
  refused.Run();
  dialog_->OnSaveAs();
  ASSERT_TRUE(PumpUntil([&] { return refused.done() && !dialog_->SavingAs(); }, 60s) && !refused.timed_out())
      << "stalled at step " << refused.stalled_at();
  EXPECT_EQ(refused.messages(),
            std::vector<std::string>{LangUi("IDS_SaveFileFailed").utf8_string() + " " + locked + "/kept.avi"});
  EXPECT_EQ(read_file(locked + "/kept.avi"), "earlier");
}

TEST_F(ExplorerPlayback, ACompositeRecordingEnlargesPaneZeroAndIsTheLastWindowOpened) {
  const auto video_items = [&] { return static_cast<wxChoice*>(Control(CMainDialog::kVideoList))->GetCount(); };
  // Four cameras in one file (channel byte 0x0F): the full video list.
  SetClips(0, {Clip("quad", At(0), 4, "", 4, 0x0F)});
  SetClips(1, {Clip("q1", At(0), 4)});
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(At(1));
  ASSERT_TRUE(PumpUntil([&] { return dialog_->PlayHandle(0) > 0; }, 20s));
  EXPECT_EQ(dialog_->PlayHandle(1), 0) << "no window after the composite one is opened";
  EXPECT_TRUE(dialog_->Panes().Enlarged());
  EXPECT_EQ(dialog_->Panes().Selected(), 0);
  EXPECT_TRUE(dialog_->Pane(0)->IsShown());
  EXPECT_FALSE(dialog_->Pane(1)->IsShown());
  EXPECT_EQ(video_items(), 5u);
  dialog_->OnStopButton();

  // Two cameras (channel byte 0x03): the video list offers the two.
  SetClips(0, {Clip("dual", At(0), 4, "", 2, 0x03)});
  SetClips(1, {});
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(At(1));
  ASSERT_TRUE(PumpUntil([&] { return dialog_->PlayHandle(0) > 0; }, 20s));
  EXPECT_EQ(video_items(), 3u);
  // A camera chosen from the list goes to the composite playback (the
  // grid of panes stays as it is).
  InputScript choose(input_);
  PopupAnswer* answer = nullptr;
  choose.Then([] { return true; }, [&] { answer = new PopupAnswer(input_, {"Down", "Down", "Return"}); })
      .Click([&] { return Control(CMainDialog::kVideoList); });
  choose.Run();
  EXPECT_TRUE(PumpUntil([&] {
    return choose.done() && static_cast<wxChoice*>(Control(CMainDialog::kVideoList))->GetSelection() == 2;
  }));
  delete answer;
  EXPECT_TRUE(dialog_->Panes().Enlarged());
  EXPECT_GT(dialog_->PlayHandle(0), 0);
}

}  // namespace
