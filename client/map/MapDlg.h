// CMapDlg: the map pane (dialog 135), a child of the main frame. It hosts the
// browser (ui/map/MapBrowser.h, control 1010) that shows the map page
// googlemap.htm of the program folder, loaded by the first layout command
// that shows the map while the computer is online (it has a default route;
// offline the message "IDS_NETWORKNOONLINE" and the next layout command
// tries again). It takes GPS positions (message 150; it owns each position
// it is given) and moves the vehicles' markers through the page's move, and
// keeps the page's map as large as the pane through its resize (when the
// pane is sized, 2 seconds after the page is navigated to, and once the page
// has loaded). The device tree follows a recorder through the page's
// setposition. Positions that arrive before the page was loaded are dropped.
#pragma once

#include <wx/panel.h>
#include <wx/timer.h>

#include <memory>
#include <string>

#include "client/devices/DeviceList.h"
#include "client/shell/VideoPane.h"
#include "ui/map/MapBrowser.h"

class wxWebView;
class wxWebViewEvent;

class CMapDlg : public wxPanel, public FrameMapPane, public IMapPane {
 public:
  static constexpr int kTemplate = 135;
  static constexpr int kBrowserId = 1010;
  static constexpr int kResizeTimer = 1;
  static constexpr int kResizeDelayMs = 2000;
  // The browser lies this far up and left of the pane, and this much larger
  // than it, so that the page's margins lie outside the pane.
  static constexpr int kBrowserLeft = -15;
  static constexpr int kBrowserTop = -18;
  static constexpr int kBrowserExtraHeight = 60;
  // No resize call for a pane this wide or narrower.
  static constexpr int kNarrowest = 205;

  explicit CMapDlg(wxWindow* parent);

  // FrameMapPane.
  wxWindow* MapWindow() override { return this; }
  void LoadMapPage() override;

  // IMapPane.
  void PostGpsPosition(std::unique_ptr<GpsPosition> position) override;
  bool MapPageLoaded() const override { return page_loaded_; }
  void SetPosition(int32_t sequence) override;

  // The browser window; null until the page was loaded.
  wxWebView* Browser() const { return browser_.Window(); }
  // Positions handled so far, and the last of them.
  int PositionsReceived() const { return received_; }
  const GpsPosition& LastPosition() const { return last_; }
  // Whether the timed resize is still to come.
  bool ResizeTimerRunning() const { return timer_.IsRunning(); }

 private:
  void OnSize(wxSizeEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnPageLoaded(wxWebViewEvent& event);
  void ResizePage();
  void OnGpsPosition(const GpsPosition& position);
  void PlaceBrowser(int width, int height);

  MapBrowser browser_;
  wxTimer timer_;
  std::string icon_folder_;  // the settings folder: icons are <vehicle id>.bmp there
  bool page_loaded_ = false;
  int received_ = 0;
  GpsPosition last_;
};
