// The client as its program runs it (the application object's start-up,
// the shared device library, the frame's close and the end of the process
// without NET_DVR_Cleanup), driven to the state in which closing it used to
// crash: a recorder logged in and four live panes showing its channels.
// The caller runs the simulated recorder (announcing itself on the LAN,
// streaming) and sets the user folders, the library's addresses and the
// display; see ClientExitTest.cpp.
//
// Prints "live panes open: N" before it closes the frame through the exit
// command; exit code 0 when the process ended cleanly, 3 when a step before
// the close failed.
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/DvrPasswd.h"
#include "client/devices/NetTreeCtrl.h"
#include "client/live/LiveFeature.h"
#include "client/live/LiveView.h"
#include "client/live/RealImage.h"
#include "client/panes/SidePanes.h"
#include "client/shell/AppValues.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/PaneRegistry.h"
#include "client/shell/StartUp.h"
#include "solbrin/NetDvr.h"
#include "testbed/Patience.h"
#include "ui/widgets/UiText.h"

namespace {

using namespace std::chrono_literals;

int g_result = 0;

// The operator's login dialog answered with OK and empty fields: the
// administrator, while no account exists.
class AcceptingLoginUi : public LoginUi {
 public:
  bool RunLoginDialog(int, std::string& name, std::string& password) override {
    name.clear();
    password.clear();
    return true;
  }
  void ShowMessage(const LangText& text, const std::string&) override {
    std::fprintf(stderr, "message: %s\n", text.Utf8().c_str());
  }
  bool AcquireSingleInstance() override { return true; }
  void PostQuit() override {}
};

// Each step ends as soon as it is done. All the steps share one budget of
// time that counts (testbed/Patience.h), which the caller gives in
// SOL_EXIT_HOST_STEPS_SECONDS (default 60) and keeps within its own limit
// for the whole run.
soltest::PatientDeadline& StepsBudget() {
  static soltest::PatientDeadline budget([] {
    const char* given = std::getenv("SOL_EXIT_HOST_STEPS_SECONDS");
    const long seconds = given != nullptr ? std::strtol(given, nullptr, 10) : 0;
    return std::chrono::nanoseconds(std::chrono::seconds(seconds > 0 ? seconds : 60));
  }());
  return budget;
}

bool PumpUntil(const std::function<bool()>& done) {
  for (;;) {
    wxYield();
    wxTheApp->ProcessPendingEvents();
    if (done()) return true;
    if (StepsBudget().Passed()) return false;
    std::this_thread::sleep_for(5ms);
  }
}

// Runs the event loop for a while (a pause, not a bound).
void PumpFor(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < until) {
    wxYield();
    wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(5ms);
  }
}

// A double click on a tree item's text, as the tree's own handler gets it.
void DoubleClickText(CNetTreeCtrl* tree, TreeItemHandle item) {
  const wxRect text = tree->TextRect(item);
  wxMouseEvent click(wxEVT_LEFT_DCLICK);
  click.SetPosition(text.GetPosition() + wxPoint(4, text.height / 2));
  click.SetEventObject(tree);
  tree->GetEventHandler()->ProcessEvent(click);
}

// The explorer's main dialog (its template number).
constexpr int kExplorerTemplate = 8000;

class ExitHostApp : public wxApp {
 public:
  // As the client's application object starts.
  bool OnInit() override {
    AcceptingLoginUi login;
    if (!StartUpBeforeWindows(login)) return false;
    Shell().profile_key = kProfileKey;
    frame_ = new CMainFrame(MakeClientFeatures());
    NET_DVR_Init();
    if (!frame_->CreateFrame()) {
      delete frame_;
      return false;
    }
    SetTopWindow(frame_);
    SetAppMainWindow(frame_);
    EndAppWithFrame(*this, frame_);
    frame_->Show();
    frame_->Update();
    CallAfter([this] { Run(); });
    return true;
  }

 private:
  void Fail(const char* step) {
    std::fprintf(stderr, "step failed: %s\n", step);
    g_result = 3;
    Exit();
  }

  // Exit command of the frame's menu, as its menu item delivers it.
  void Exit() {
    wxCommandEvent exit(wxEVT_MENU, MenuItemId(kCmdAppExit));
    exit.SetEventObject(frame_);
    frame_->GetEventHandler()->AddPendingEvent(exit);
  }

  void Run() {
    // The recorder announces itself; its login uses the saved pair without
    // the dialog.
    SaveLoginPair("127.0.0.2", "admin", "12345");
    SetShowLoginDialogOption(0);
    IDeviceList* list = Panes().Find<IDeviceList>();
    if (!PumpUntil([&] { return list->NodeListHead() != nullptr; })) return Fail("recorder found");
    DavirNetNode& node = *list->NodeListHead();
    CDVRListDlg* list_pane = Panes().Find<CRightDlg>()->DeviceListPane();
    CNetTreeCtrl* tree = list_pane->Tree();
    const NodeViewState& view = *list_pane->Core().ViewOf(node);
    DoubleClickText(tree, view.treeItem);
    if (!PumpUntil([&] { return node.loggedIn == 1 && view.channelItems[3] != nullptr; })) return Fail("login");
    tree->Refresh();
    PumpFor(50ms);
    for (int channel = 0; channel < 4; ++channel) DoubleClickText(tree, view.channelItems[channel]);
    int open = 0;
    for (int pane = 0; pane < 4; ++pane) {
      CRealImage1* image = LivePane(pane);
      if (PumpUntil([&] { return image->Video().PicturesShown() > 2; })) ++open;
    }
    std::printf("live panes open: %d\n", open);
    // The explorer opened from the menu: its dialog stays, hidden, after
    // the frame has gone.
    wxCommandEvent explore(wxEVT_MENU, MenuItemId(kCmdExplore));
    explore.SetEventObject(frame_);
    frame_->GetEventHandler()->ProcessEvent(explore);
    const auto explorer_shown = [] {
      for (wxWindow* w : wxTopLevelWindows) {
        if (w->GetId() == kExplorerTemplate && w->IsShown()) return true;
      }
      return false;
    };
    if (PumpUntil(explorer_shown)) std::printf("explorer shown\n");
    std::fflush(stdout);
    Exit();
  }

  CMainFrame* frame_ = nullptr;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(ExitHostApp);

int main(int argc, char** argv) {
  setenv("GDK_BACKEND", "x11", 1);
  const int result = wxEntry(argc, argv);
  return g_result != 0 ? g_result : result;
}
