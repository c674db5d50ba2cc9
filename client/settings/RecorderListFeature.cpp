/*
 * Makes the recorder list window hidden with the frame, shows it on the tree's command and takes
 * it down at the end. One level rule serves both the command and the frame's own handling of the
 * window.
 */
#include "client/settings/RecorderListFeature.h"

#include "client/devices/TreeMenu.h"
#include "client/settings/LocalTabAddDvr.h"
#include "client/settings/SettingsMessages.h"
#include "client/shell/AppValues.h"
#include "client/shell/MainFrame.h"
#include "client/shell/PaneRegistry.h"

void RecorderListFeature::CreatePanes(CMainFrame& frame) {
  window_ = new CLocalTabAddDvr(&frame);
  window_->Hide();
  Panes().Provide(window_);
  frame.AddCommand(kCmdTreeAddDvr, [this] { OnAddDvr(); });
  frame.SetWindowLevels(window_, [](int level) { return MayUseRecorderList(level); });
}

bool RecorderListFeature::MayUseRecorderList(int level) { return level != 3; }

void RecorderListFeature::OnAddDvr() {
  if (!MayUseRecorderList(Shell().operator_level)) {
    ShowSettingsMessage("IDS_Invalidfunction");
    return;
  }
  // Holds for a command that arrives before CreatePanes or after DestroyPanes has cleared the
  // pointer.
  if (window_ == nullptr) return;
  window_->CentreOnParent();
  window_->Show();
  window_->Raise();
}

void RecorderListFeature::ShutDown() { Panes().Withdraw<CLocalTabAddDvr>(); }

// The pointer is cleared so that a second call does nothing.
void RecorderListFeature::DestroyPanes() {
  if (window_ != nullptr) window_->Destroy();
  window_ = nullptr;
}
