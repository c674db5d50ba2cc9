// A modeless dialog that the main frame creates hidden for a window the
// client does not have yet (the recorder list page, remote playback,
// upgrade and file check dialogs). It has the window's template number as its id and an empty
// body.
#pragma once

#include <wx/dialog.h>

#include "client/shell/ClientFeature.h"

class CPlaceholderDlg : public wxDialog {
 public:
  CPlaceholderDlg(wxWindow* parent, int template_id, const wxString& caption = wxEmptyString)
      : wxDialog(parent, template_id, caption, wxDefaultPosition, wxSize(400, 300)) {
    Centre();
  }
};

// Such a window as a feature of the frame, until the feature that builds
// the window replaces it: made hidden with the frame; with a command, the
// command shows it with the caption of a language key; it goes before the
// frame or with it.
class PlaceholderFeature final : public ClientFeature {
 public:
  struct Window {
    int template_id = 0;
    int command = 0;                    // 0: none
    const char* caption_key = nullptr;  // the caption the command gives it
    bool destroy_before_frame = false;
  };
  explicit PlaceholderFeature(Window window) : window_(window) {}

  void CreatePanes(CMainFrame& frame) override;
  void DestroyPanes() override;
  CPlaceholderDlg* Dialog() const { return dialog_; }

 private:
  Window window_;
  CPlaceholderDlg* dialog_ = nullptr;
};
