/*
 * Runs wx inside a googletest program and lets tests drive it without a main loop. A global
 * environment starts wx before the first test and shuts it down after the last, and g_wx_ready
 * records whether that start succeeded. Tests then turn the event loop by hand with PumpUntil or
 * PumpFor, while Mouse and PressButton pass made-up events straight to a window's handlers.
 */
#include "support/WxTestApp.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <cstdlib>
#include <thread>

#include "ui/map/MapBrowser.h"
#include "testbed/Patience.h"

namespace {

// Stays false when DISPLAY is unset or wx fails to start; the pump functions and TearDown then
// leave wx alone.
bool g_wx_ready = false;

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_str().data(), line)
      << "wx assertion in " << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
      << msg.utf8_str().data();
}

class WxEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) return;
    UseMapBrowserRenderer();  // as the client does before its threads start
    static char name[] = "window_test";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp());
    // CallOnInit runs only if wxEntryStart succeeded, since the application object is not usable
    // before that.
    g_wx_ready = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    // From here on a wx assertion counts as a failure of the running test, reported at the place
    // that asserted.
    if (g_wx_ready) wxSetAssertHandler(FailOnAssert);
  }
  void TearDown() override {
    if (!g_wx_ready) return;
    // OnExit comes first because wxEntryCleanup destroys the application object.
    wxTheApp->OnExit();
    wxEntryCleanup();
  }
};

// Registered during static initialisation, hence before main runs the tests; googletest owns the
// environment and deletes it.
const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new WxEnvironment);

}  // namespace

bool WxReady() { return g_wx_ready; }

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // Without wx (a window test that failed or skipped at its start) there
  // is no event loop: a fixture's tear-down pumps nothing.
  if (!g_wx_ready) return done();
  soltest::PatientDeadline deadline(timeout);
  for (;;) {
    wxYield();
    wxTheApp->ProcessPendingEvents();
    // Asked after the events are handled and before the deadline, so even a timeout of zero gives
    // one round and one check.
    if (done()) return true;
    if (deadline.Passed()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void PumpFor(std::chrono::milliseconds time) {
  if (!g_wx_ready) return;
  // Measured on the plain steady clock, unlike PumpUntil's deadline; at least one round of events
  // is handled whatever the time.
  const auto until = std::chrono::steady_clock::now() + time;
  for (;;) {
    wxYield();
    wxTheApp->ProcessPendingEvents();
    if (std::chrono::steady_clock::now() > until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Mouse(wxWindow* w, wxEventType type) {
  wxMouseEvent event(type);
  event.SetEventObject(w);
  event.SetPosition(wxPoint(5, 5));
  // The handlers run before this returns, and the real pointer does not move.
  w->GetEventHandler()->ProcessEvent(event);
}

void PressButton(wxWindow* dialog, int id) {
  // The id must belong to a window inside the dialog, as the result is used unchecked.
  wxWindow* button = dialog->FindWindow(id);
  wxCommandEvent press(wxEVT_BUTTON, id);
  press.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(press);
}
