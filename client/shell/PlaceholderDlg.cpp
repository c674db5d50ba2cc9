/*
 * Makes the hidden dialog and, for a nonzero command, registers a handler that captions and shows
 * it.
 */
#include "client/shell/PlaceholderDlg.h"

#include "client/shell/MainFrame.h"
#include "ui/UiText.h"

void PlaceholderFeature::CreatePanes(CMainFrame& frame) {
  dialog_ = new CPlaceholderDlg(&frame, window_.template_id);
  if (window_.command == 0) return;
  frame.AddCommand(window_.command, [this] {
    if (dialog_ == nullptr) return;
    if (window_.caption_key != nullptr) dialog_->SetLabel(LangUi(window_.caption_key));
    dialog_->Show();
  });
}

void PlaceholderFeature::DestroyPanes() {
  if (window_.destroy_before_frame && dialog_ != nullptr) dialog_->Destroy();
  // Cleared either way, so a command arriving later finds null and returns.
  dialog_ = nullptr;
}
