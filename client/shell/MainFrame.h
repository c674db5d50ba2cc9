// CMainFrame: the client's single top-level window.
//
// The frame is made of the client's features (ClientFeature.h), which the
// program gives it. Start-up constructs the object (no window yet), starts
// the device library and then calls CreateFrame, which creates the window:
// the status bar, the translated menus, the pane outlines, the features'
// video panes (laid out at once), the panes around the video area and the
// hidden modeless dialogs of the features, menu 252 and the display mode of
// Net_Display.ini; then the features start, and so do the timers 111
// (selects pane 0 once) and 9000 (the idle lock, every second). A command
// of the menus goes to the handler registered for its id (the frame's own,
// or a feature's). Closing the frame runs the client's shut-down.
//
// The panes are laid out in one of eight grids (1, 4, 6, 7, 9, 10, 13 or 16
// panes) and six display modes; one pane can be zoomed to the whole video
// area. Layout only moves, shows and hides panes: a pane keeps its parent and
// its native window.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "client/shell/ClientFeature.h"
#include "client/shell/LockKeys.h"
#include "client/shell/PaneLayout.h"
#include "client/shell/QuietTimer.h"
#include "client/shell/SessionLock.h"
#include "client/shell/VideoPane.h"

class CCustomStatusBar;
class CImgFrameWnd;
class wxMenu;

class wxApp;

class CMainFrame : public wxFrame, public LivePaneHost, private SessionLockUi {
 public:
  // Timer 111; timer 9000, the idle lock, is a QuietTimer (it ticks for
  // the whole run).
  static constexpr int kTimerFirstSelect = 111;
  static constexpr int kIdleLockPeriodMs = 1000;
  // The status bar's relay-server pane (owner-drawn).
  static constexpr int kServerPane = 1;

  explicit CMainFrame(ClientFeatures features);
  ~CMainFrame() override;
  // The frame's creation; false when the window or its status bar cannot be
  // created.
  bool CreateFrame();

  // ---- What the features give the frame while they create their panes ----
  // The panes of the video area, index 0 to 15.
  void SetVideoPanes(const std::array<VideoAreaPane*, kLivePaneCount>& panes);
  // The panes around the video area, each made at its size and then moved
  // to its place and shown: the side pane right of the video area, the
  // bottom pane below it, the lower side pane at the bottom right; the map
  // pane over the video area, hidden until a display mode shows it.
  wxSize SidePaneSize() const;
  wxSize BottomPaneSize() const;
  wxSize LowerSidePaneSize() const;
  void PlaceSidePane(wxWindow* pane);
  void PlaceBottomPane(wxWindow* pane);
  void PlaceLowerSidePane(wxWindow* pane);
  void PlaceMapPane(FrameMapPane* map);
  // A menu command (or a command of a pane's menu that reaches the frame)
  // and what it does; a later registration of an id replaces the earlier.
  void AddCommand(int command, std::function<void()> handler);
  // The operator levels that may use a window of a feature (as the command
  // that shows it decides). A window without a rule follows its nearest
  // parent's rule; one without either is for every level.
  // While the session is locked the frame's other windows are put away (a
  // shown one hidden, a modal one ended with Cancel); after the next login a
  // hidden window comes back when its rule lets the operator logged in now
  // use it, and is closed otherwise.
  void SetWindowLevels(wxWindow* window, std::function<bool(int level)> may_use);

  // The lists the frame stretches when it is resized, each while its flag is
  // set: two controls of the side pane (to the frame's width less the video
  // area's) and the bottom pane's real-time information, alarm and download
  // lists (to the frame's width; the download list from x 152). The panes
  // register them; the frame's close clears the flags.
  struct Stretched {
    wxWindow* control = nullptr;
    bool enabled = false;
  };
  struct StretchedLists {
    std::array<Stretched, 2> side{};
    std::array<Stretched, 3> bottom{};
  };
  StretchedLists& Lists() { return lists_; }

  // Pane layout.
  void SelectPane(int index);
  void LayoutPanes(int count);
  void DrawPaneFrames();
  void TogglePaneZoom(wxWindow* window, int index);
  // The full-screen toggle (nothing in the client asks for it yet).
  void ToggleFullScreen(wxWindow* window, int index);
  void SetDisplayMode(DisplayMode mode);
  // A layout command: the count laid out; in a mode that shows the map the
  // frame turns to the pictures-maximised mode with that count.
  void ChooseLayout(int count);

  // Commands.
  void ToggleLogin();
  // The idle lock's check (timer 9000).
  void CheckIdleLock();
  // The idle time the lock checks (the display's by default).
  void SetIdleSource(IdleSource* source);
  // Message 1055 as the status bar shows it: the relay-server pane is
  // empty and still while the link is up (1), and says "disconnected",
  // pulsing and bouncing, when it is lost (0).
  void ShowServerLinkState(int state);

  // LivePaneHost: select (window null) or zoom; a pane's full screen.
  void OnLivePaneMessage(wxWindow* window, int index) override;
  void OnPaneFullScreen(bool on) override;

  // State, for the panes and for tests.
  const LayoutValues& Layout() const { return layout_; }
  int CurrentCount() const { return current_count_; }
  int LaidOutCount() const { return laid_out_count_; }
  int SelectedPane() const { return selected_; }
  bool Zoomed() const { return zoomed_; }
  bool FullScreenFlag() const { return full_screen_; }
  int DisplayModeFlag() const { return display_mode_; }  // 0 for none, else the mode's number
  const std::array<PaneRect, kLivePaneCount>& PaneRects() const { return pane_rects_; }
  CImgFrameWnd* PaneOutline(int index) const { return outlines_[static_cast<size_t>(index)].get(); }
  CImgFrameWnd* SelectionOutline() const { return selection_.get(); }
  CCustomStatusBar* StatusBarWindow() const { return status_bar_; }
  wxMenu* SpareMenu() const { return spare_menu_.get(); }

 private:
  // SessionLockUi.
  void ShowSessionLocked(bool locked) override;
  bool LogInAgain() override;

  void PutWindowsAway();
  void BringWindowsBack();
  const std::function<bool(int)>* LevelRuleOf(wxWindow* window) const;
  bool CreateStatusBarPanes();
  void CreateMenus();
  void CreateOutlines();
  void AddFrameCommands();
  void StartDisplayMode();
  void Bindings();
  void MoveWindow(wxWindow* window, const PaneRect& rect);
  void HideAllPanesAndOutlines();
  void ShowMap(DisplayMode mode);
  // The display mode's flag, its tick in the menu and ShowType.
  void MarkDisplayMode(DisplayMode mode);
  // The grid of the pictures-maximised mode: the side pane shown, the map
  // hidden, the count laid out.
  void ShowPictures(int count);
  void OnResized();
  void StretchLists();
  void UpdateKeyIndicators();
  void OnCommand(wxCommandEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnClose(wxCloseEvent& event);

  ClientFeatures features_;
  std::map<int, std::function<void()>> commands_;
  std::map<wxWindow*, std::function<bool(int)>> window_levels_;
  std::vector<wxWeakRef<wxWindow>> put_away_;  // hidden by the session lock, in their order
  CCustomStatusBar* status_bar_ = nullptr;
  std::unique_ptr<LockKeyWatch> lock_keys_;  // the key indicators follow it
  std::array<VideoAreaPane*, kLivePaneCount> panes_{};
  wxWindow* side_ = nullptr;
  wxWindow* bottom_ = nullptr;
  wxWindow* lower_side_ = nullptr;
  FrameMapPane* map_ = nullptr;
  StretchedLists lists_;
  std::array<std::unique_ptr<CImgFrameWnd>, kLivePaneCount> outlines_;
  std::unique_ptr<CImgFrameWnd> selection_;
  std::unique_ptr<wxMenu> spare_menu_;  // menu 252, never shown
  bool full_screen_ = false;
  int display_mode_ = 0;
  std::array<PaneRect, kLivePaneCount> pane_rects_{};
  LayoutValues layout_;
  int current_count_ = 4;
  int laid_out_count_ = 0;
  int selected_ = 0;
  bool zoomed_ = false;
  bool closing_ = false;
  IdleSource* idle_source_ = nullptr;
  wxTimer first_select_timer_;
  QuietTimer idle_timer_;
};

// The program ends with its main frame: the explorer keeps its hidden
// dialog for the process's life, so the frame is never the last window.
void EndAppWithFrame(wxApp& app, CMainFrame* frame);
