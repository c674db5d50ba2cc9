/*
 * Turns pane events and GPS positions into calls that browser_ runs in the map page. LoadMapPage
 * navigates once and arms a one-shot timer; a size event, that timer and the page's loaded event
 * can each send the page a ResizeCall built from the client size at that moment, so the last one
 * to arrive counts. Positions reach the user-interface thread through CallAfter before any member
 * is touched.
 */
#include "client/map/MapDlg.h"

#include <wx/webview.h>

#include "client/map/MapCalls.h"
#include "client/shell/AppValues.h"
#include "ui/core/MapPage.h"
#include "ui/widgets/UiText.h"

CMapDlg::CMapDlg(wxWindow* parent)
    : wxPanel(parent, kTemplate), browser_(this, kBrowserId), timer_(this, kResizeTimer) {
  icon_folder_ = SysConfigFolder();
  Bind(wxEVT_SIZE, &CMapDlg::OnSize, this);
  Bind(wxEVT_TIMER, &CMapDlg::OnTimer, this, kResizeTimer);
  Bind(wxEVT_WEBVIEW_LOADED, &CMapDlg::OnPageLoaded, this, kBrowserId);
  timer_.StartOnce(kResizeDelayMs);
}

// ---- The page ---------------------------------------------------------------------------

void CMapDlg::LoadMapPage() {
  if (page_loaded_) return;
  if (!HasDefaultRoute()) {
    AppMessageBox(LangUi("IDS_NETWORKNOONLINE"), wxOK);
    return;
  }
  browser_.Navigate(MapPageUrl(Shell().program_folder, MapTileSource()));
  const wxSize size = GetClientSize();
  PlaceBrowser(size.x, size.y);
  timer_.StartOnce(kResizeDelayMs);
  // Set once navigation has been asked for, not when the page has finished loading.
  page_loaded_ = true;
}

void CMapDlg::SetPosition(int32_t sequence) { browser_.Run(SetPositionCall(static_cast<int16_t>(sequence))); }

// ---- Size -------------------------------------------------------------------------------

void CMapDlg::OnSize(wxSizeEvent& event) {
  event.Skip();
  const wxSize size = GetClientSize();
  PlaceBrowser(size.x, size.y);
}

void CMapDlg::PlaceBrowser(int width, int height) {
  wxWebView* view = browser_.Window();
  if (view == nullptr) return;
  view->SetSize(kBrowserLeft, kBrowserTop, width + 44, height + kBrowserExtraHeight);
  if (width <= kNarrowest) return;
  // A pane 300 wide gives 344, then 345, and the page is told 305. The one-pixel step changes the
  // view's size even when the pane's has not changed. At 205 the view stays at 249.
  view->SetSize(kBrowserLeft, kBrowserTop, width + 45, height + kBrowserExtraHeight);
  browser_.Run(ResizeCall(static_cast<int16_t>(width + 5), static_cast<int16_t>(height)));
}

void CMapDlg::OnTimer(wxTimerEvent&) {
  timer_.Stop();
  ResizePage();
}

// A page that loaded after the timed resize (a slow machine) never had it:
// it is sized now.
void CMapDlg::OnPageLoaded(wxWebViewEvent&) { ResizePage(); }

void CMapDlg::ResizePage() {
  if (browser_.Window() == nullptr) return;
  const wxSize size = GetClientSize();
  browser_.Run(ResizeCall(static_cast<int16_t>(size.x + 5), static_cast<int16_t>(size.y)));
}

// ---- Positions --------------------------------------------------------------------------

void CMapDlg::PostGpsPosition(std::unique_ptr<GpsPosition> position) {
  if (!position) return;
  // CallAfter copies its functor, which a captured unique_ptr would forbid.
  std::shared_ptr<const GpsPosition> shared(std::move(position));
  CallAfter([this, shared] { OnGpsPosition(*shared); });
}

void CMapDlg::OnGpsPosition(const GpsPosition& position) {
  last_ = position;
  ++received_;
  if (browser_.Window() == nullptr) return;
  if (const auto move = MoveFor(position, icon_folder_)) browser_.Run(MoveCall(*move));
}
