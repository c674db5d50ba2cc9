/*
 * Creates the live panes and the core that works them, and lets the rest of the client find both
 * through the pane registry. The core asks for windows, messages and the frame's selection through
 * PanesUi, which passes each request on and looks the device list up anew at every call.
 */
#include "client/live/LiveFeature.h"

#include "client/devices/DeviceList.h"
#include "client/live/LiveView.h"
#include "client/live/PTZControlDlg.h"
#include "client/live/RealImage.h"
#include "client/shell/MainFrame.h"
#include "client/shell/PaneRegistry.h"
#include "ui/widgets/UiText.h"

// The live panes' surroundings: the panes, the frame's selection and the
// device list.
class LiveFeature::PanesUi final : public LivePanesUi {
 public:
  PanesUi(CMainFrame& frame, const LivePanes& panes) : frame_(frame), panes_(panes) {}
  IDeviceList* LiveDeviceList() override { return Panes().Find<IDeviceList>(); }
  SolWindowHandle PaneWindowHandle(int pane) override { return Pane(pane)->VideoHandle(); }
  void RedrawPane(int pane) override { Pane(pane)->ClearVideo(); }
  int SelectedLivePane() override { return frame_.SelectedPane(); }
  void ShowLiveMessage(const char* key) override { AppMessageBox(LangUi(key)); }
  void ShowPaneConnecting(int pane, bool connecting) override { Pane(pane)->ShowConnecting(connecting); }

 private:
  // An index outside the array throws here, whereas LivePane answers null.
  CRealImage1* Pane(int pane) const { return panes_.pane.at(static_cast<size_t>(pane)); }
  CMainFrame& frame_;
  const LivePanes& panes_;
};

CRealImage1* LivePane(int index) {
  const LivePanes* panes = Panes().Find<LivePanes>();
  if (panes == nullptr || index < 0 || index >= kLivePaneCount) return nullptr;
  return panes->pane[static_cast<size_t>(index)];
}

LiveFeature::LiveFeature() = default;
LiveFeature::~LiveFeature() = default;

void LiveFeature::CreateVideoPanes(CMainFrame& frame) {
  std::array<VideoAreaPane*, kLivePaneCount> video{};
  for (int i = 0; i < kLivePaneCount; ++i) {
    auto* pane = new CRealImage1(&frame, i, &frame);
    pane->Hide();
    panes_.pane[static_cast<size_t>(i)] = pane;
    video[static_cast<size_t>(i)] = pane;
  }
  // Built in order of dependence: PanesUi refers to panes_, filled by now, and the core refers to
  // PanesUi. The members are declared in the same order, so the core is destroyed first.
  ui_ = std::make_unique<PanesUi>(frame, panes_);
  core_ = std::make_unique<LiveViewCore>(*ui_, AppUiPoster());
  PaneRegistry& registry = Panes();
  registry.Provide(&panes_);
  registry.Provide<ILiveView>(core_.get());
  registry.Provide(core_.get());
  frame.SetVideoPanes(video);
}

void LiveFeature::CreatePanes(CMainFrame& frame) { Panes().Provide(new CPTZControlDlg(&frame)); }

void LiveFeature::ShutDown() {
  // The core's work ends before its registry entries go. core_ is null if the panes were never
  // created.
  if (core_) core_->StopWork();
  PaneRegistry& registry = Panes();
  registry.Withdraw<ILiveView>();
  registry.Withdraw<LiveViewCore>();
}
