// CExplorerMapDlg: the explorer's map page (page template 135, the third
// tab of the main dialog). It shows where the vehicle was while a recording
// plays: the map page googlemap.htm of the host folder in the kit's map
// browser (the client's map pane shows the same page with the same
// browser), with the plain marker at the position of the followed play
// window's last GPS sentence, and the longitude, latitude and speed of it
// in three labels under the map.
//
// The page is loaded once, by the map tab or by the first good sentence,
// and only while the computer is online (the kit's connection test, as the
// client's pane does); offline the message "IDS_NETWORKNOONLINE" and the
// next try loads it. The button "Export GPS Data" (8052) is shown in the
// Tessan edition once the page is loaded; it asks the main dialog for the
// played clip's route. User-interface thread only.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <string>

#include "explorer/source/GpsSentence.h"
#include "ui/map/MapBrowser.h"

class wxWebView;

class CExplorerMapDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 135;
  static constexpr int kBrowserId = 1047;
  static constexpr int kLongitude = 1050;
  static constexpr int kLatitude = 1051;
  static constexpr int kSpeed = 1052;
  static constexpr int kExportButton = 8052;
  // The page's size as designed: the controls' places are scaled from it.
  static constexpr int kDesignWidth = 360;
  static constexpr int kDesignHeight = 550;
  // No resize call for a page this wide or narrower.
  static constexpr int kNarrowest = 205;

  // on_export: the export button's command.
  CExplorerMapDlg(wxWindow* parent, int id, std::function<void()> on_export);

  // Loads the map page, once; offline shows the message and loads nothing.
  void LoadMapPage();
  bool MapPageLoaded() const { return page_loaded_; }
  // Shows a position: the labels, and the plain marker unless latitude and
  // longitude are both 0 or the page is not loaded.
  void ShowPosition(const GpsFix& fix);

  // The browser window; null until the page was loaded.
  wxWebView* Browser() const { return browser_.Window(); }
  // The speed label's text and the speed text the last move gave the page.
  std::string LastSpeedText() const { return last_speed_; }
  int MovesSent() const { return moves_; }

 private:
  void OnSize(wxSizeEvent& event);
  wxRect Scaled(const wxRect& r, float fx, float fy) const;

  MapBrowser browser_;
  std::function<void()> on_export_;
  wxRect browser_rect_;  // where the browser lies (it is made on the first load)
  wxSize reference_;     // the client size the controls were last placed for
  bool page_loaded_ = false;
  std::string last_speed_;
  int moves_ = 0;
};

// Kilometres per hour and miles per hour in one knot, as the map page
// counts them.
inline constexpr double kExplorerKmhPerKnot = 1.851949;
inline constexpr double kExplorerMphPerKnot = 1.150779;
// Speed setting ([Setting] SpeedUnit of Display.ini): "1" miles per hour,
// anything else kilometres per hour.
bool SpeedInMiles(const std::string& speed_unit);
