// The explorer as a host loads it: this test program is the host (its own
// wx application and a frame), linked with the explorer and device
// libraries as shared libraries, as the client is. Under Xvfb with real X
// input: a record folder made by mkrecord opened through the folder
// browser shows its days; the play panes' grid, selection frames and
// enlarging read back from the screen; and in recorder mode the recorders
// of NetDvrList.ini as sources, one main window shown again.
//
// The explorer's windows are found through the toolkit (ids and classes of
// wx), since the explorer exports only its entry points.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>
#include <optional>

#include "mirketdll/MirketDll.h"
#include "platform/IniFile.h"
#include "solbrin/NetDvr.h"
#include "support/ChildProcess.h"
#include "support/ScreenPixels.h"
#include "support/TempFolders.h"
#include "support/WxTestApp.h"
#include "support/XInput.h"
#include "ui/core/NetDvrList.h"
#include "support/TestPaths.h"
#include "support/OfflineNote.h"

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// The explorer's windows and controls by id.
constexpr int kMainDialog = 8000, kVideoArea = 8030, kVideoList = 8019;
constexpr int kSourceList = 1021, kBrowse = 1068, kDateList = 1020, kStatus = 8018;
constexpr int kAudioList = 8020, kSpeedList = 8021, kMarkBox = 8048, kDownloadInfo = 8034, kTimeDiagram = 8035;
constexpr int kTypeList = 1022;

constexpr uint32_t kPaneColour = 0x101010, kFrameColour = 0xAFC8EB, kSelectionColour = 0xFF0000;

// The GTK file chooser on the screen, if one is: its window.
GtkWindow* ShownFileChooser() {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_mapped(widget)) found = GTK_WINDOW(widget);
  }
  g_list_free(windows);
  return found;
}

wxPoint MiddleOf(GtkWindow* window) {
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
  return {x + gtk_widget_get_allocated_width(GTK_WIDGET(window)) / 2,
          y + gtk_widget_get_allocated_height(GTK_WIDGET(window)) / 2};
}

// The text of the chooser's location entry (the entry that has the focus).
std::string LocationText(GtkWindow* chooser) {
  GtkWidget* focus = chooser != nullptr ? gtk_window_get_focus(chooser) : nullptr;
  return focus != nullptr && GTK_IS_ENTRY(focus) ? gtk_entry_get_text(GTK_ENTRY(focus)) : "";
}

class ExplorerWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    offline_note_.emplace(ExplorerOfflineNote());  // the map's note at the first position played
    env_.set("HOME", dir_ / "home");
    env_.set("XDG_CONFIG_HOME", dir_ / "config");
    env_.set("PELMORA_PROGRAM_DIR", dir_ / "host");
    env_.set("GSETTINGS_BACKEND", "memory");  // the file chooser's settings stay in the process
    write_file(dir_ / "host/Language.ini", "[Language]\r\nLanguage=English\r\n");
    write_file(dir_ / "host/PlayerLanguage/English.ini",
               read_file(std::string(SolSourceDir()) + "/resources/PlayerLanguage/English.ini"));
    std::filesystem::create_directories(dir_ / "home/SDFile/SysConfig");
    // Three days of recordings, as a recorder's card holds them.
    const auto made = testsupport::run_child(SOL_MKRECORD, {"--tree", "--date", "20240530", "--days", "3",
                                                             dir_ / "records"},
                                             dir_ / "mkrecord.log", 60s);
    ASSERT_TRUE(made.clean()) << made.describe();

    host_ = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(1100, 760));
    new wxPanel(host_);
    host_->Show();
    ASSERT_TRUE(PumpUntil([&] { return host_->IsShownOnScreen(); }));
    for (wxWindow* w : wxTopLevelWindows) before_.insert(w);
  }
  void TearDown() override {
    input_.MoveTo(wxPoint(0, 0));
    CloseMessageBoxes();
    // The explorer keeps its window; the host's end would destroy it, as
    // this does for the next test.
    for (wxWindow* w : wxTopLevelWindows) {
      if (before_.count(w) == 0 && w->GetId() == kMainDialog) w->Destroy();
    }
    if (host_ != nullptr) host_->Destroy();
    PumpFor(50ms);
  }

  // The explorer's main window made last since the test began.
  wxDialog* MainDialog() const {
    wxDialog* found = nullptr;
    for (wxWindow* w : wxTopLevelWindows) {
      if (before_.count(w) == 0 && w->GetId() == kMainDialog) found = dynamic_cast<wxDialog*>(w);
    }
    return found;
  }
  template <class T>
  T* Control(int id) const {
    wxDialog* dialog = MainDialog();
    return dialog != nullptr ? dynamic_cast<T*>(dialog->FindWindow(id)) : nullptr;
  }
  // Panes by their window names, "pane0" to "pane3".
  wxWindow* Pane(int index) const {
    wxDialog* dialog = MainDialog();
    return dialog != nullptr ? wxWindow::FindWindowByName(wxString::Format("pane%d", index), dialog) : nullptr;
  }
  // Shown, set up and its file list page filled.
  void WaitForTheExplorer() {
    ASSERT_TRUE(PumpUntil([&] {
      auto* browse = Control<wxButton>(kBrowse);
      auto* source = Control<wxComboBox>(kSourceList);
      return MainDialog() != nullptr && MainDialog()->IsShownOnScreen() && browse != nullptr &&
             source != nullptr && source->GetCount() > 0;
    }));
  }
  std::vector<std::string> Days() const {
    std::vector<std::string> days;
    if (auto* dates = Control<wxChoice>(kDateList)) {
      for (unsigned i = 0; i < dates->GetCount(); ++i) days.push_back(dates->GetString(i).utf8_string());
    }
    std::sort(days.begin(), days.end());
    return days;
  }
  uint32_t Pixel(const wxPoint& p) const { return screen_.Pixel(p.x, p.y); }
  // A point 1 pixel outside the pane's left edge: on its frame.
  wxPoint FramePoint(int index) const {
    const wxRect r = Pane(index)->GetScreenRect();
    return {r.x - 1, r.y + r.height / 2};
  }
  wxPoint Middle(int index) const {
    const wxRect r = Pane(index)->GetScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
  }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  std::optional<PassingNote> offline_note_;
  ScreenPixels screen_;
  wxFrame* host_ = nullptr;
  std::set<wxWindow*> before_;
};

TEST_F(ExplorerWindow, AFolderOpenedThroughTheFolderBrowserShowsItsDays) {
  ASSERT_EQ(MIRKETDLL_Init(1, nullptr), 1);
  ASSERT_EQ(MIRKETDLL_ShowWindow(static_cast<wxWindow*>(host_)), 1);
  WaitForTheExplorer();
  wxDialog* dialog = MainDialog();
  // Folder mode: laid over the host's client area.
  EXPECT_EQ(dialog->GetScreenRect(), wxRect(host_->ClientToScreen(wxPoint(0, 0)), host_->GetClientSize()));
  EXPECT_EQ(Control<wxComboBox>(kSourceList)->GetString(0), "/") << "the drives, the root first";

  const std::string folder = dir_ / "records";
  // The location entry's text, once it stopped changing for a few ticks
  // (its completion comes a moment after the typing).
  std::string last;
  int same = 0;
  const auto settled = [&](const std::string& wanted) {
    const std::string now = LocationText(ShownFileChooser());
    same = now == last ? same + 1 : 0;
    last = now;
    return same >= 5 && (now == wanted || now == wanted + "/");
  };
  InputScript script(input_);
  script.Click([&] { return Control<wxWindow>(kBrowse); })
      .Then([] { return ShownFileChooser() != nullptr; },
            [&] { input_.FocusTopLevelAt(MiddleOf(ShownFileChooser())); })
      // A "/" typed into the chooser opens its location entry, which takes
      // the rest.
      .Then([] { return gtk_window_is_active(ShownFileChooser()); }, [&] { input_.Type("/"); })
      .Then([&] { return settled("/") && last == "/"; }, [&] { input_.Type(folder.substr(1)); })
      // The entry may complete the folder's name with a "/", which would
      // open the folder instead of choosing it: it goes again.
      .Then([&] { return settled(folder); },
            [&] {
              if (last == folder + "/") input_.Key("BackSpace");
            })
      .Then([&] { return settled(folder) && last == folder; }, [&] { input_.Key("Return"); })
      .Then([] { return ShownFileChooser() == nullptr; }, [] {});
  // Should the script run out of time, the chooser (GTK's own dialog) is
  // cancelled too, so the test fails instead of waiting in it.
  wxTimer watchdog;
  watchdog.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
    if (GtkWindow* chooser = ShownFileChooser()) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  });
  watchdog.StartOnce(35000);
  script.Run();
  ASSERT_TRUE(PumpUntil([&] { return script.done() || script.timed_out(); }, 40s));
  watchdog.Stop();
  ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at() << " at \"" << last << "\"";

  ASSERT_TRUE(PumpUntil([&] { return Days().size() == 3; }));
  EXPECT_EQ(Days(), (std::vector<std::string>{"2024-05-30", "2024-05-31", "2024-06-01"}));
  EXPECT_EQ(Control<wxChoice>(kDateList)->GetSelection(), 0);
  EXPECT_EQ(Control<wxComboBox>(kSourceList)->GetValue().utf8_string(), folder);
  // The first day listed is searched: two channels at 08:00 and 09:00.
  EXPECT_TRUE(PumpUntil([&] { return Control<wxStaticText>(kStatus)->GetLabel() == "4 recordings found"; }))
      << Control<wxStaticText>(kStatus)->GetLabel();
  EXPECT_EQ(CIniFile(dir_ / "home/SDFile/SysConfig/Display.ini").GetString("Setting", "Browse Path", ""), folder)
      << "remembered";

  // Folder mode: a further show makes a further window, which starts with
  // the remembered folder.
  ASSERT_EQ(MIRKETDLL_ShowWindow(static_cast<wxWindow*>(host_)), 1);
  ASSERT_NE(MainDialog(), dialog);
  EXPECT_TRUE(dialog->IsShown()) << "the earlier one stays";
  WaitForTheExplorer();
  ASSERT_TRUE(PumpUntil([&] { return Days().size() == 3; }));
  EXPECT_EQ(Control<wxComboBox>(kSourceList)->GetValue().utf8_string(), folder);
}

TEST_F(ExplorerWindow, PanesInAGridWithFramesAPaneSelectedAndEnlargedByThePointer) {
  ASSERT_EQ(MIRKETDLL_Init(1, nullptr), 1);
  ASSERT_EQ(MIRKETDLL_ShowWindow(static_cast<wxWindow*>(host_)), 1);
  WaitForTheExplorer();
  const wxRect area = Control<wxWindow>(kVideoArea)->GetRect();  // in the dialog's client area
  EXPECT_EQ(CIniFile(dir_ / "home/SDFile/SysConfig/Display.ini").GetInt("OUTNUM", "OutNum", 0), 4);

  // Four panes over the video area, 2 pixels apart, in a 2 x 2 grid.
  for (int i = 0; i < 4; ++i) {
    const wxRect r = Pane(i)->GetRect();
    EXPECT_TRUE(Pane(i)->IsShownOnScreen());
    EXPECT_EQ(r.x, area.x + 2 + (i % 2) * (area.width / 2)) << i;
    EXPECT_EQ(r.y, area.y + 2 + (i / 2) * (area.height / 2)) << i;
    EXPECT_EQ(r.width, area.width / 2 - 2);
  }
  ASSERT_TRUE(PumpUntil([&] { return Pixel(Middle(3)) == kPaneColour; }));
  EXPECT_TRUE(PumpUntil([&] { return Pixel(FramePoint(0)) == kSelectionColour; })) << "pane 0 is selected";
  EXPECT_EQ(Pixel(FramePoint(3)), kFrameColour);

  // A click selects pane 3: the red frame goes with it.
  input_.Click(Pane(3));
  EXPECT_TRUE(PumpUntil([&] { return Pixel(FramePoint(3)) == kSelectionColour; }));
  EXPECT_TRUE(PumpUntil([&] { return Pixel(FramePoint(0)) == kFrameColour; }));

  // A double click enlarges it over the whole video area.
  const wxPoint inside = Middle(3);
  ASSERT_TRUE(input_.HoverOver(Pane(3), inside, 30s));
  input_.DoubleClick(inside);
  ASSERT_TRUE(PumpUntil([&] { return Pane(3)->GetSize().x == area.width - 2; }));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Pane(i)->IsShown()) << i;
  EXPECT_EQ(Pane(3)->GetRect(), wxRect(area.x + 2, area.y + 2, area.width - 2, area.height - 2));
  EXPECT_EQ(Control<wxChoice>(kVideoList)->GetSelection(), 4) << "\"IDS_CAM4\"";
  // The screen: the pane where pane 0 was, the red frame along the area.
  EXPECT_TRUE(PumpUntil([&] { return Pixel(Middle(3)) == kPaneColour; }));
  const wxPoint gap = MainDialog()->ClientToScreen(wxPoint(area.x + area.width / 2 + 1, area.y + 20));
  EXPECT_TRUE(PumpUntil([&] { return Pixel(gap) == kPaneColour; })) << "the gap between the grid's panes is covered";
  EXPECT_TRUE(PumpUntil([&] { return Pixel(FramePoint(3)) == kSelectionColour; }));

  // Another double click brings the grid back, "IDS_QUAD" chosen.
  const wxPoint again = Middle(3) + wxPoint(30, 0);
  ASSERT_TRUE(input_.HoverOver(Pane(3), again, 30s));
  input_.DoubleClick(again);
  ASSERT_TRUE(PumpUntil([&] { return Pane(0)->IsShown() && Pane(3)->GetSize().x == area.width / 2 - 2; }));
  EXPECT_EQ(Control<wxChoice>(kVideoList)->GetSelection(), 0);
  EXPECT_TRUE(PumpUntil([&] { return Pixel(FramePoint(3)) == kSelectionColour; }));
  EXPECT_TRUE(PumpUntil([&] { return Pixel(FramePoint(0)) == kFrameColour; }));

  // Closing hides the window and its panes; the window stays for later.
  MIRKETDLL_UnInit();
  EXPECT_FALSE(MainDialog()->IsShown());
  EXPECT_FALSE(Pane(3)->IsShownOnScreen());
  EXPECT_EQ(MIRKETDLL_MoveWindow(10, 10), 1);
}

TEST_F(ExplorerWindow, InRecorderModeTheLoggedInRecordersAreTheSourcesAndOneWindowIsShownAgain) {
  // A login handle that works on the record folder stands for a recorder
  // the host logged in.
  const int32_t login = NET_DVR_Login_Path((dir_ / "records").c_str());
  ASSERT_GT(login, 0);
  NetDvrRecord a{}, b{};
  SetRecordText(a.dvrId, "BUS7");
  a.ipAddress = 0x0200007F;
  a.loggedIn = 1;
  a.loginHandle = login;
  SetRecordText(b.dvrId, "BUS8");
  b.ipAddress = 0x0300007F;
  const std::string list = dir_ / "home/SDFile/SysConfig/NetDvrList.ini";
  ASSERT_TRUE(SaveNetDvrList(list, {a, b}));

  ASSERT_EQ(MIRKETDLL_Init(0, nullptr), 1);
  ASSERT_EQ(MIRKETDLL_ShowWindow(static_cast<wxWindow*>(host_)), 1);
  WaitForTheExplorer();
  wxDialog* dialog = MainDialog();
  EXPECT_EQ(dialog->GetTitle(), "Recording Explorer");
  EXPECT_FALSE(Control<wxWindow>(kBrowse)->IsShown()) << "no folders in recorder mode";
  auto* source = Control<wxComboBox>(kSourceList);
  ASSERT_EQ(source->GetCount(), 1u) << "BUS8 is not logged in";
  EXPECT_EQ(source->GetString(0), "BUS7(127.0.0.2)");
  ASSERT_TRUE(PumpUntil([&] { return Days().size() == 3; }));

  // Closed and shown again: the same window, the sources from the file as
  // it is now.
  b.loggedIn = 1;
  b.loginHandle = login;
  ASSERT_TRUE(SaveNetDvrList(list, {a, b}));
  ASSERT_EQ(MIRKETDLL_UnInit(), 1);
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(MIRKETDLL_ShowWindow(static_cast<wxWindow*>(host_)), 0);
  EXPECT_EQ(MainDialog(), dialog);
  EXPECT_TRUE(dialog->IsShown());
  ASSERT_TRUE(PumpUntil([&] { return source->GetCount() == 2; }));
  EXPECT_EQ(source->GetString(1), "BUS8(127.0.0.3)");
  ASSERT_TRUE(PumpUntil([&] { return Days().size() == 3; }));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Pane(i)->IsShown()) << "arranged again";
}

// On a screen without a window manager: the host's window clicked over the
// explorer (the host raises itself, as a window manager would), then the
// host's command that shows the explorer brings it above the host again.
TEST_F(ExplorerWindow, TheExplorerShownAgainComesAboveTheHostClickedOverIt) {
  auto* panel = dynamic_cast<wxPanel*>(host_->GetChildren().front());
  ASSERT_NE(panel, nullptr);
  auto* show = new wxButton(panel, wxID_ANY, "Video explorer", wxPoint(10, 10));
  show->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { MIRKETDLL_ShowWindow(static_cast<wxWindow*>(host_)); });
  panel->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& event) {
    event.Skip();
    host_->Raise();
  });
  ASSERT_EQ(MIRKETDLL_Init(0, nullptr), 1);
  InputScript open(input_);
  open.Click([&] { return show; });
  open.Run();
  ASSERT_TRUE(PumpUntil([&] { return open.done() && MainDialog() != nullptr && MainDialog()->IsShownOnScreen(); }));
  wxDialog* dialog = MainDialog();
  ASSERT_TRUE(PumpUntil([&] { return StackingPlace(dialog) > StackingPlace(host_); }));

  // A click on the host where the explorer does not cover it.
  const wxPoint beside = panel->ClientToScreen(wxPoint(60, 100));
  ASSERT_FALSE(dialog->GetScreenRect().Contains(beside));
  ASSERT_TRUE(input_.HoverOver(panel, beside, 30s));
  input_.Click(beside);
  ASSERT_TRUE(PumpUntil([&] { return StackingPlace(host_) > StackingPlace(dialog); }));

  InputScript again(input_);
  again.Click([&] { return show; });
  again.Run();
  ASSERT_TRUE(PumpUntil([&] { return again.done(); }));
  EXPECT_TRUE(PumpUntil([&] { return StackingPlace(dialog) > StackingPlace(host_); }))
      << "explorer " << StackingPlace(dialog) << ", host " << StackingPlace(host_);
  EXPECT_EQ(MainDialog(), dialog) << "the same window";
}

// Beside the client: the lists of the play controls and the file list's
// type list are wide enough for their longest texts (the toolkit's lists
// need more room around a text than their places give), and the controls
// of the play row do not cover one another.
TEST_F(ExplorerWindow, TheListsShowTheirWholeTexts) {
  ASSERT_EQ(MIRKETDLL_Init(0, nullptr), 1);
  ASSERT_EQ(MIRKETDLL_ShowWindow(static_cast<wxWindow*>(host_)), 1);
  ASSERT_TRUE(PumpUntil([&] {
    auto* audio = Control<wxChoice>(kAudioList);
    return MainDialog() != nullptr && MainDialog()->IsShownOnScreen() && audio != nullptr &&
           audio->GetSelection() == 1 && Control<wxChoice>(kTypeList) != nullptr;
  }));
  auto* types = Control<wxChoice>(kTypeList);
  EXPECT_EQ(types->GetString(1), "Alarm recordings");
  std::vector<wxWindow*> row;
  for (int id : {kVideoList, kAudioList, kSpeedList, kTypeList}) {
    auto* list = Control<wxChoice>(id);
    ASSERT_NE(list, nullptr) << id;
    EXPECT_GE(list->GetSize().x, list->GetBestSize().x) << id << " cuts its texts";
    if (id != kTypeList) row.push_back(list);
  }
  for (int id : {kMarkBox, kDownloadInfo, kTimeDiagram}) row.push_back(Control<wxWindow>(id));
  for (size_t a = 0; a < row.size(); ++a) {
    for (size_t b = a + 1; b < row.size(); ++b) {
      if (row[a]->IsShown() && row[b]->IsShown()) {
        EXPECT_FALSE(row[a]->GetRect().Intersects(row[b]->GetRect())) << row[a]->GetId() << " and " << row[b]->GetId();
      }
    }
  }
  // Each list's caption stands under it.
  for (const auto& [list, caption] : {std::pair{kVideoList, 8027}, {kAudioList, 8028}, {kSpeedList, 8029}}) {
    EXPECT_EQ(Control<wxWindow>(caption)->GetRect().x, Control<wxWindow>(list)->GetRect().x) << caption;
    EXPECT_EQ(Control<wxWindow>(caption)->GetRect().width, Control<wxWindow>(list)->GetRect().width) << caption;
  }
}

}  // namespace
