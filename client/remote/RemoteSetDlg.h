// CRemoteSetDlg: the remote configuration window (dialog 407), created
// hidden by the main frame. The frame hands it the selected recorder and
// shows it; its current page then reads the recorder's configuration.
//
// For now the window has no pages.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>

#include "solbrin/NetDvr.h"

class CRemoteSetDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 407;

  explicit CRemoteSetDlg(wxWindow* parent)
      : wxDialog(parent, kTemplate, wxEmptyString, wxDefaultPosition, wxSize(600, 450)) {
    Centre();
  }

  // The recorder the window configures (display name 8-bit).
  void SetDevice(const std::string& display_name, int channel_count, int32_t login_handle,
                 const DvrDeviceInfo& info) {
    display_name_ = display_name;
    channel_count_ = channel_count;
    login_handle_ = login_handle;
    device_info_ = info;
  }
  int32_t LoginHandle() const { return login_handle_; }
  int ChannelCount() const { return channel_count_; }
  const std::string& DisplayName() const { return display_name_; }

  // The current page reads its configuration from the recorder again.
  void ReloadCurrentPage() {}

 private:
  std::string display_name_;
  int channel_count_ = 0;
  int32_t login_handle_ = 0;
  DvrDeviceInfo device_info_{};
};
