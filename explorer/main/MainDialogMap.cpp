// The main dialog's map page, curve chart and G-sensor curves: where the
// played frames' text data goes (the GPS sentence to the map page, the
// first G-sensor sample's time to the chart's cursor), the G-sensor loader
// thread, a click in the chart playing from its time, and the Tessan
// edition's route of the played clip.

#include <algorithm>

#include "explorer/main/CurveCtrl.h"
#include "explorer/main/GsensorLoader.h"
#include "explorer/main/MainDialog.h"
#include "explorer/pages/MapPageDlg.h"
#include "explorer/source/GpsSentence.h"
#include "explorer/source/RouteExport.h"
#include "recordtext/RecordText.h"
#include "ui/widgets/TabSheet.h"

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

// The chart in the place of control 8011, hidden, with the three G-sensor
// curves.
void CMainDialog::SetUpCurveChart() {
  if (curve_ != nullptr) return;
  wxWindow* place = FindWindow(kCurvePlace);
  const wxRect rect = place != nullptr ? place->GetRect() : wxRect(0, 495, 1014, 118);
  if (place != nullptr) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), place), controls_.end());
    place->Destroy();
  }
  curve_ = new CCurveCtrl;
  curve_->Create(rect, this, kCurvePlace, wxBORDER_SIMPLE | wxTAB_TRAVERSAL);
  curve_->Hide();
  controls_.push_back(curve_);
  curve_->SetTickStyle(2);
  curve_->SetMargins(48, 10, 22, 18);
  curve_->AddCurve(kCurveX, 0x0000FF, 0, 1);
  curve_->AddCurve(kCurveY, 0x009300, 0, 1);
  curve_->AddCurve(kCurveZ, 0x00D7FF, 0, 1);
  curve_->SetPlayAtTime([this](std::time_t t, int x) { OnCurveClick(t, x); });
}

// A click in the chart's time area plays every window from its time.
void CMainDialog::OnCurveClick(std::time_t t, int x) {
  FillPlayLists(alarm_only_);
  ArmPlayback();
  curve_->SetCursorTime(t);
  curve_->SetClickedX(x);
  ArmPlayback();
  PlayAtTime(t);
  curve_->SetClicked(true);
  curve_->Refresh(false);
}

// ---- Text data of the played frames ------------------------------------------------------------

void CMainDialog::OnGpsData(int window, const std::string& text) {
  // The Tessan edition's export button asked for the played clip's route.
  if (route_flag_ && edition_.tessan && window >= 0 && window < kPlayPaneCount) {
    const PlayWindowState& state = play_states_[static_cast<size_t>(window)];
    const ClipList& list = PlayList(window);
    if (state.clip >= 0 && static_cast<size_t>(state.clip) < list.size()) {
      route_flag_ = false;
      const std::string path = list[static_cast<size_t>(state.clip)].path;
      CallAfter([this, path] { ReportRouteError(this, ExportRoute(this, path, false)); });
    }
  }
  if (!armed_ || map_page_ == nullptr) return;
  const size_t length = std::min(text.size(), recordtext::kGpsTextSize);
  if (length < 2) return;
  const std::optional<GpsFix> fix = ReadGpsFix(text.data(), length);
  if (!fix) return;
  if (!first_position_seen_) {
    first_position_seen_ = true;
    tabs_->SelectPage(kMapTab);
    // Offline no message here: a modal box raised by a played frame would
    // hold up the playback's handling until answered; the map tab shows it.
    map_page_->LoadMapPage(true);
  }
  map_page_->ShowPosition(*fix);
}

void CMainDialog::OnGsensorData(int, const std::string& text) {
  if (!edition_.gsensor_curves || curve_ == nullptr) return;
  const std::optional<std::time_t> t =
      GsensorCursorTime(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!t) return;
  curve_->SetCursorTime(*t);
  curve_->SetClicked(false);
  curve_->Refresh(false);
}

// ---- The G-sensor loader ---------------------------------------------------------------------------

void CMainDialog::LoadGsensorData() { LoadGsensorData(FoundClips(0)); }

void CMainDialog::LoadGsensorData(const ClipList& found) {
  if (!edition_.gsensor_curves || curve_ == nullptr || found.empty()) return;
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

void CMainDialog::StopGsensorLoad() {
  if (!gsensor_loader_.joinable()) return;
  gsensor_loader_.request_stop();
  gsensor_loader_.join();
}
