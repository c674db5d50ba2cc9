#include "explorer/main/MapFeature.h"

#include <algorithm>

#include "explorer/main/CurveCtrl.h"
#include "explorer/main/GsensorLoader.h"
#include "explorer/main/MainDialog.h"
#include "explorer/pages/MapPageDlg.h"
#include "explorer/source/GpsSentence.h"
#include "explorer/source/RouteExport.h"
#include "recordtext/RecordText.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

namespace {

// The chart as the loader fills it.
class ChartOfCurves : public GsensorChart {
 public:
  explicit ChartOfCurves(CCurveCtrl& chart) : chart_(chart) {}
  void ClearData() override { chart_.ClearData(); }
  void AddData(const char* curve, float x, float y) override { chart_.AddData(curve, x, y); }
  void SetLoading(bool loading) override { chart_.SetLoading(loading); }
  void SetDataReady(bool ready) override { chart_.SetDataReady(ready); }
  void Redraw() override { chart_.RedrawLater(); }

 private:
  CCurveCtrl& chart_;
};

constexpr int kLoaderSettleMs = 300;
constexpr int kMapTab = 2;

}  // namespace

MapFeature::~MapFeature() { StopGsensorLoad(); }

// The map tab, after the log tab.
void MapFeature::AddPages(CMainDialog& dialog) {
  dialog_ = &dialog;
  dialog.Tabs()->AddPage(LangUi("IDS_MAP"),
                         [this](wxWindow* parent, int id) {
                           map_page_ = new CExplorerMapDlg(parent, id, [this] { RequestRoute(); });
                           dialog_->Provide<CExplorerMapDlg>(map_page_);
                           return map_page_;
                         },
                         CExplorerMapDlg::kTemplate);
  dialog.Provide<MapFeature>(this);
}

void MapFeature::Start(CMainDialog& dialog) { SetUpCurveChart(dialog); }

// The map tab loads the map page.
void MapFeature::PageChanged(CMainDialog& dialog, int selection) {
  if (map_page_ != nullptr && dialog.Tabs()->GetPage(selection) == map_page_) map_page_->LoadMapPage();
}

void MapFeature::Stop() { StopGsensorLoad(); }

void MapFeature::ClipsFound(CMainDialog&, const ClipList& clips) { LoadGsensorData(clips); }

void MapFeature::DayChosen(CMainDialog&, std::time_t day_start) {
  std::tm local{};
  if (curve_ != nullptr && localtime_r(&day_start, &local) != nullptr) {
    curve_->SetDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  }
}

// The chart in the place of control 8011, hidden, with the three G-sensor
// curves.
void MapFeature::SetUpCurveChart(CMainDialog& dialog) {
  if (curve_ != nullptr) return;
  dialog_ = &dialog;
  wxWindow* place = dialog.FindWindow(CMainDialog::kCurvePlace);
  const wxRect rect = place != nullptr ? place->GetRect() : wxRect(0, 495, 1014, 118);
  if (place != nullptr) {
    dialog.ForgetControl(place);
    place->Destroy();
  }
  curve_ = new CCurveCtrl;
  curve_->Create(rect, &dialog, CMainDialog::kCurvePlace, wxBORDER_SIMPLE | wxTAB_TRAVERSAL);
  curve_->Hide();
  dialog.KeepControl(curve_);
  dialog.Provide<CCurveCtrl>(curve_);
  curve_->SetTickStyle(2);
  curve_->SetMargins(48, 10, 22, 18);
  curve_->AddCurve(kCurveX, 0x0000FF, 0, 1);
  curve_->AddCurve(kCurveY, 0x009300, 0, 1);
  curve_->AddCurve(kCurveZ, 0x00D7FF, 0, 1);
  curve_->SetPlayAtTime([this](std::time_t t, int x) { OnCurveClick(t, x); });
}

// A click in the chart's time area plays every window from its time.
void MapFeature::OnCurveClick(std::time_t t, int x) {
  curve_->SetCursorTime(t);
  curve_->SetClickedX(x);
  dialog_->Group().PlayAt(t, {.fill_lists = true, .clear_stopped = false, .start_day = std::nullopt});
  curve_->SetClicked(true);
  curve_->Refresh(false);
}

// ---- Text data of the played frames ------------------------------------------------------------

void MapFeature::OnGpsData(CMainDialog& dialog, int window, const std::string& text) {
  // The Tessan edition's export button asked for the played clip's route.
  if (route_flag_ && dialog.Edition().tessan && window >= 0 && window < kPlayPaneCount) {
    const PlayWindowState& state = dialog.WindowState(window);
    const ClipList& list = dialog.PlayList(window);
    if (state.clip >= 0 && static_cast<size_t>(state.clip) < list.size()) {
      route_flag_ = false;
      const std::string path = list[static_cast<size_t>(state.clip)].path;
      CMainDialog* owner = &dialog;
      dialog.CallAfter([owner, path] { ReportRouteError(owner, ExportRoute(owner, path, false)); });
    }
  }
  if (!dialog.Armed() || map_page_ == nullptr) return;
  const size_t length = std::min(text.size(), recordtext::kGpsTextSize);
  if (length < 2) return;
  const std::optional<GpsFix> fix = ReadGpsFix(text.data(), length);
  if (!fix) return;
  if (!first_position_seen_) {
    first_position_seen_ = true;
    dialog.Tabs()->SelectPage(kMapTab);
    // Loaded (offline: its message shown) once this frame's handling is
    // over, so that the message's own event loop runs outside it.
    CExplorerMapDlg* page = map_page_;
    dialog.CallAfter([page] { page->LoadMapPage(); });
  }
  map_page_->ShowPosition(*fix);
}

void MapFeature::OnGsensorData(CMainDialog& dialog, int, const std::string& text) {
  if (!dialog.Edition().gsensor_curves || curve_ == nullptr) return;
  const std::optional<std::time_t> t =
      GsensorCursorTime(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!t) return;
  curve_->SetCursorTime(*t);
  curve_->SetClicked(false);
  curve_->Refresh(false);
}

// ---- The G-sensor loader ---------------------------------------------------------------------------

void MapFeature::LoadGsensorData(const ClipList& found) {
  if (dialog_ == nullptr || !dialog_->Edition().gsensor_curves || curve_ == nullptr || found.empty()) return;
  // The loader keeps its own copy of the clips: a later search refills the
  // lists while it reads.
  std::vector<GsensorClip> clips;
  for (const ClipInfoInDisk& clip : found) clips.push_back(GsensorClip{clip.path, clip.start});
  // One loader at a time: the earlier one (whose day is replaced anyway)
  // stops at its next chunk.
  StopGsensorLoad();
  CCurveCtrl* chart = curve_;
  gsensor_loader_ = std::jthread([chart, clips = std::move(clips)](std::stop_token stop) {
    ChartOfCurves target(*chart);
    LoadGsensorCurves(clips, target, stop, kLoaderSettleMs);
  });
}

void MapFeature::StopGsensorLoad() {
  if (!gsensor_loader_.joinable()) return;
  gsensor_loader_.request_stop();
  gsensor_loader_.join();
}
