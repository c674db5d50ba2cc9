// CMainFrame: the client's single top-level window.
//
// Start-up constructs the object (no window yet), starts the device library
// and then calls CreateFrame, which creates the window: the status bar, the
// translated menus, the sixteen live panes with their outlines, the side,
// bottom, lower side and map panes and the hidden modeless dialogs (all in
// the pane registry), the display mode of Net_Display.ini, the device
// library's event callback and the timers 111 (selects pane 0 once), 9000
// (the idle lock, every second) and 32771 (LAN discovery, every 5 seconds).
// Closing the frame runs the client's shut-down.
//
// The panes are laid out in one of eight grids (1, 4, 6, 7, 9, 10, 13 or 16
// panes) and six display modes; one pane can be zoomed to the whole video
// area. Layout only moves, shows and hides panes: a pane keeps its parent and
// its native window.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <array>
#include <memory>

#include "client/devices/RealImage.h"
#include "client/shell/PaneLayout.h"
#include "client/shell/SdkEvents.h"
#include "client/shell/SessionLock.h"

class CCustomStatusBar;
class CImgFrameWnd;
class LivePanesUi;
class LiveViewCore;
class wxMenu;
struct DavirNetNode;

class CMainFrame : public wxFrame, public LivePaneHost, public SdkEventTarget, private SessionLockUi {
 public:
  // Timer ids.
  static constexpr int kTimerFirstSelect = 111;
  static constexpr int kTimerIdleLock = 9000;
  static constexpr int kTimerRefresh = 32771;
  static constexpr int kIdleLockPeriodMs = 1000;
  static constexpr int kRefreshPeriodMs = 5000;

  CMainFrame();
  ~CMainFrame() override;
  // The frame's creation; false when the window or its status bar cannot be
  // created.
  bool CreateFrame();

  // Pane layout.
  void SelectPane(int index);
  void LayoutPanes(int count);
  void DrawPaneFrames();
  void TogglePaneZoom(wxWindow* window, int index);
  // The full-screen toggle (nothing in the client asks for it yet).
  void ToggleFullScreen(wxWindow* window, int index);
  void SetDisplayMode(DisplayMode mode);

  // Commands.
  void ToggleLogin();
  void OnRemoteSet();
  void OnExplore();
  // Reloads the recorder list and sets the status bar's pane 1 pulsing.
  void ReloadDvrList();
  // The idle lock's check (timer 9000).
  void CheckIdleLock();
  // The idle time the lock checks (the display's by default).
  void SetIdleSource(IdleSource* source);

  // LivePaneHost: select (window null) or zoom; a pane's full screen.
  void OnLivePaneMessage(wxWindow* window, int index) override;
  void OnPaneFullScreen(bool on) override;

  // SdkEventTarget.
  IDeviceList* DeviceList() override;
  IStatusPane* StatusPane() override;
  ILiveView* LiveView() override;
  bool PostGpsPosition(std::unique_ptr<GpsPosition> position) override;
  // Message 1055: the relay-server link state.
  void OnServerLinkState(const ServerLinkState& state) override;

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

  bool CreateStatusBarPanes();
  void CreateMenus();
  void CreatePanes();
  void PlaceSurroundingPanes();
  void StartDisplayMode();
  void Bindings();
  void MoveWindow(wxWindow* window, const PaneRect& rect);
  void HideAllPanesAndOutlines();
  void ShowMap(DisplayMode mode);
  void OnResized();
  void StretchLists();
  void UpdateKeyIndicators();
  void OnCommand(wxCommandEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnClose(wxCloseEvent& event);

  CCustomStatusBar* status_bar_ = nullptr;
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
  wxTimer idle_timer_;
  wxTimer refresh_timer_;
  std::unique_ptr<LivePanesUi> live_ui_;
  std::unique_ptr<LiveViewCore> live_view_;
};
