// Pelmora, the desktop client: the application object and its start-up.
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <cstdlib>

#include "client/app/ClientFeatures.h"
#include "client/shell/AppValues.h"
#include "client/shell/LoginDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/StartUp.h"
#include "platform/IdleTime.h"
#include "solbrin/NetDvr.h"
#include "ui/core/LibraryShare.h"
#include "ui/map/MapBrowser.h"
#include "ui/widgets/UiText.h"
#include "ui/core/UiWorker.h"

namespace {
bool g_login_failed = false;
}

class CPelmoraApp : public wxApp {
 public:
  bool OnInit() override {
    WxLoginUi login;
    if (!StartUpBeforeWindows(login)) {
      g_login_failed = true;
      return false;
    }
    Shell().profile_key = kProfileKey;
    auto* frame = new CMainFrame(MakeClientFeatures());
    NET_DVR_Init();  // its result is not needed: device calls report their own errors
    UseLibraryFileShare();  // recorders' share paths through the library's backend
    if (!frame->CreateFrame()) {
      delete frame;
      return false;
    }
    SetTopWindow(frame);
    SetAppMainWindow(frame);
    EndAppWithFrame(*this, frame);
    frame->Show();
    frame->Update();
    return true;
  }

  // Keyboard and mouse input counts for the idle time.
  int FilterEvent(wxEvent& event) override {
    const wxEventType t = event.GetEventType();
    if (t == wxEVT_KEY_DOWN || t == wxEVT_LEFT_DOWN || t == wxEVT_RIGHT_DOWN || t == wxEVT_MIDDLE_DOWN ||
        t == wxEVT_MOTION || t == wxEVT_MOUSEWHEEL) {
      plat::note_user_input();
    }
    return Event_Skip;
  }
};

wxIMPLEMENT_APP_NO_MAIN(CPelmoraApp);

int main(int argc, char** argv) {
  // Video panes need native X11 windows.
  setenv("GDK_BACKEND", "x11", 1);
  UseMapBrowserRenderer();
  const int result = wxEntry(argc, argv);
  // A window's worker whose window has gone may still wait on a recorder, a
  // share or a name server: its job ends by itself, within their time-outs.
  // The process waits for such jobs, a bounded time, before it ends.
  WaitForUiJobs(std::chrono::seconds(10));
  return g_login_failed ? 0 : result;
}
