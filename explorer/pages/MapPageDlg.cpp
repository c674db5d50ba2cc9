/*
 * Shows positions as text and on a web map. LoadMapPage brings the page into the browser once;
 * ShowPosition fills the three labels for each fix and, when the browser has a window, runs a
 * script call that moves the map. OnSize keeps the controls, the browser and the page in
 * proportion. browser_rect_ and reference_ carry the layout between calls, even while the browser
 * has no window yet.
 */
#include "explorer/pages/MapPageDlg.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/webview.h>

#include <cstdio>

#include "explorer/core/ExplorerApp.h"
#include "platform/IniFile.h"
#include "ui/core/MapPage.h"
#include "ui/widgets/UiText.h"

namespace {

// The tile source of the map page: [Map] TileUrl of OtherSet.ini in the
// settings folder (the client's setting), else the default.
std::string ExplorerMapTiles() {
  const std::string tiles = CIniFile(ExplorerSysConfigFolder() + "OtherSet.ini").GetString("Map", "TileUrl", "");
  return tiles.empty() ? std::string(kDefaultMapTiles) : tiles;
}

}  // namespace

// Only the exact text "1" selects miles; an empty or different text means kilometres.
bool SpeedInMiles(const std::string& speed_unit) { return speed_unit == "1"; }

CExplorerMapDlg::CExplorerMapDlg(wxWindow* parent, int id, std::function<void()> on_export)
    : wxPanel(parent, id, wxDefaultPosition, wxSize(kDesignWidth, kDesignHeight)),
      browser_(this, kBrowserId),
      on_export_(std::move(on_export)) {
  SetLabel(LangUi("IDS_MapShow"));
  browser_rect_ = wxRect(0, 0, 360, 420);
  new wxStaticBox(this, wxID_ANY, LangUi("IDS_INFORMATION"), wxPoint(5, 425), wxSize(350, 120));
  new wxStaticText(this, kLatitude, LangUi("IDS_LATITUDE"), wxPoint(30, 455), wxSize(140, 30), wxST_NO_AUTORESIZE);
  new wxStaticText(this, kLongitude, LangUi("IDS_LONGITUDE"), wxPoint(200, 455), wxSize(140, 30),
                   wxST_NO_AUTORESIZE);
  new wxStaticText(this, kSpeed, LangUi("IDS_SPEED"), wxPoint(30, 505), wxSize(140, 30), wxST_NO_AUTORESIZE);
  auto* button = new wxButton(this, kExportButton, "Export GPS Data", wxPoint(200, 505), wxSize(120, 30));
  button->Hide();
  button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (on_export_) on_export_();
  });
  reference_ = wxSize(kDesignWidth, kDesignHeight);
  Bind(wxEVT_SIZE, &CExplorerMapDlg::OnSize, this);
}

void CExplorerMapDlg::LoadMapPage() {
  if (page_loaded_) return;
  if (!HasDefaultRoute()) {
    // Returning before page_loaded_ is raised lets the next call try again once there is a
    // network.
    AppMessageBox(LangUi("IDS_NETWORKNOONLINE"), wxOK | wxCENTRE, this);
    return;
  }
  std::string folder = Explorer().host_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  browser_.Navigate(MapPageUrl(folder, ExplorerMapTiles()));
  if (wxWebView* view = browser_.Window()) view->SetSize(browser_rect_);
  page_loaded_ = true;
  if (Explorer().edition().tessan) FindWindow(kExportButton)->Show();
}

void CExplorerMapDlg::ShowPosition(const GpsFix& fix) {
  const bool miles = SpeedInMiles(Explorer().speed_unit);
  const double speed = fix.knots * (miles ? kExplorerMphPerKnot : kExplorerKmhPerKnot);
  const wxString unit = LangUi(miles ? "IDS_MPH" : "IDS_KPH");
  FindWindow(kLongitude)->SetLabel(wxString::Format("%s:%0.6f", LangUi("IDS_LONGITUDE"), fix.longitude));
  FindWindow(kLatitude)->SetLabel(wxString::Format("%s:%0.6f", LangUi("IDS_LATITUDE"), fix.latitude));
  FindWindow(kSpeed)->SetLabel(wxString::Format("%s:%3.1f%s", LangUi("IDS_SPEED"), speed, unit));
  // The labels above show each fix, while one with both coordinates 0 leaves the map where it is.
  // A fix on the equator, with latitude 0 and longitude 10, still moves it.
  if (fix.latitude == 0 && fix.longitude == 0) return;
  if (browser_.Window() == nullptr) return;
  MapMove move;
  move.latitude = fix.latitude;
  move.longitude = fix.longitude;
  move.index = -1;
  char text[32];
  // A speed of 12.34 becomes "12.3", and the unit text follows without an added blank.
  std::snprintf(text, sizeof text, "%3.1f", speed);
  move.speed = text + unit.utf8_string();
  move.count = 0;
  last_speed_ = move.speed;
  ++moves_;
  browser_.Run(MoveCall(move));
}

wxRect CExplorerMapDlg::Scaled(const wxRect& r, float fx, float fy) const {
  return {static_cast<int>(static_cast<float>(r.x) * fx), static_cast<int>(static_cast<float>(r.y) * fy),
          static_cast<int>(static_cast<float>(r.width) * fx), static_cast<int>(static_cast<float>(r.height) * fy)};
}

void CExplorerMapDlg::OnSize(wxSizeEvent& event) {
  event.Skip();
  const wxSize size = GetClientSize();
  // A width up to kNarrowest is ignored and reference_ stays, so the next factor is still taken
  // from the last accepted size.
  if (size.x <= kNarrowest || size.y <= 0) return;
  if (browser_.Window() != nullptr) {
    browser_.Run(ResizeCall(static_cast<int16_t>(size.x + 15), static_cast<int16_t>(size.y)));
  }
  if (size == reference_) return;
  const float fx = static_cast<float>(size.x) / static_cast<float>(reference_.x);
  const float fy = static_cast<float>(size.y) / static_cast<float>(reference_.y);
  for (wxWindow* child : GetChildren()) {
    // The browser's view gets its place from browser_rect_ below, so scaling it here as well would
    // work from a second, separately rounded rectangle.
    if (child == browser_.Window()) continue;
    child->SetSize(Scaled(child->GetRect(), fx, fy));
  }
  // This is scaled even without a view, so that LoadMapPage can later place the view to fit the
  // current page size.
  browser_rect_ = Scaled(browser_rect_, fx, fy);
  if (wxWebView* view = browser_.Window()) view->SetSize(browser_rect_);
  reference_ = size;
}
