// CRealImage1: one of the sixteen live panes (index 0 to 15), a child
// window of the main frame. The frame only moves, shows and hides a pane
// (it never gives it another parent), so the pane's native window stays the
// one its video target is registered under.
//
// The pane is the video target of the live view it shows (WxVideoTarget):
// the device library's pictures, converted on its thread, are put on the
// pane's X window by the user-interface thread, black where there is none. A click selects the pane, a double click zooms
// it (or restores the grid): the pane tells its host synchronously. While
// the session is locked a click still selects, but a double or right click
// runs the session-lock prompt instead. A right click selects the pane and
// opens its menu (close, snapshot, PTZ, full screen), whose commands work
// on the pane's slot in the live view (LiveViewCore, from the pane registry).
//
// Full screen keeps the parent too: the host takes the frame to full
// screen and the pane covers the frame's whole client area, above its
// siblings, until the command or Escape brings it back to its place.
#pragma once

#include <wx/timer.h>

#include <cstdint>
#include <memory>
#include <string>

#include "client/shell/VideoPane.h"
#include "ui/widgets/WxVideoTarget.h"

class CRealImage1 : public VideoAreaPane {
 public:
  static constexpr int kTemplate = 132;
  static constexpr int kSnapshotCopyDelayMs = 300;

  CRealImage1(wxWindow* parent, int index, LivePaneHost* host);
  ~CRealImage1() override;

  int PaneIndex() const { return index_; }
  // A pane whose flag is set (or that shows a picture) is repainted at once
  // when the layout moves it.
  bool RepaintFlag() const override { return repaint_ || video_->HasPicture(); }
  void SetRepaintFlag(bool on) { repaint_ = on; }

  // The handle that names the pane's video target (ClientInfo's window).
  SolWindowHandle VideoHandle() const { return video_->Handle(); }
  WxVideoTarget& Video() { return *video_; }
  // Back to black: the pane shows no channel any more.
  void ClearVideo();
  // While a live view is being opened in it, the pane says so ("connecting"
  // over black) until its first picture comes.
  void ShowConnecting(bool connecting);
  bool ShowsConnecting() const { return connecting_; }

  // Commands of the pane menu (menu 158).
  void RunPaneCommand(int command);
  bool FullScreen() const override { return full_screen_; }
  void ToggleFullScreen() override;

 protected:
  // What a click does while the session is not locked.
  virtual void OnSelectClick();
  virtual void OnZoomClick();

 private:
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnMenu(wxCommandEvent& event);
  // After the JPEG's copy: the snapshot viewer, modally.
  void ShowSnapshot();

  int index_;
  LivePaneHost* host_;
  bool repaint_ = false;
  bool connecting_ = false;
  bool full_screen_ = false;
  wxRect saved_rect_;  // the pane's place before it went full screen
  wxTimer snapshot_timer_;
  // The snapshot being taken: the recorder's display name and the time.
  std::string snapshot_name_;
  int64_t snapshot_time_ = 0;
  std::unique_ptr<WxVideoTarget> video_;
};
