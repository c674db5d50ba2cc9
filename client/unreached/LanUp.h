// CLanUp: the LAN firmware upgrade dialog (template 178, modeless): the
// operator picks a logged-in recorder (combo 1191, "<sequence>(<display
// name>)", the recorder's address as the entry's data) and a firmware file
// (browse 1180, file edit 1185), and Upgrade (1188) prepares the upgrade
// request for it (LanUpgrade.h). Nothing in the client makes this dialog,
// and the request is built but not sent: there is no transport for it, so
// nothing calls the success and failure handlers, which set the buttons
// and the status text and, on success, append the record of the upgrade to
// UpgradeLog.ini. Close (1042) hides the dialog; Enter and Escape go to the
// focused control and never close it.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "client/unreached/LanUpgrade.h"

class IDeviceList;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class CLanUp : public wxDialog {
 public:
  static constexpr int kTemplate = 178;
  static constexpr int kIdStatus = 1043;
  static constexpr int kIdRecorders = 1191;
  static constexpr int kIdClose = 1042;
  static constexpr int kIdUpgrade = 1188;
  static constexpr int kIdFile = 1185;
  static constexpr int kIdPort = 1184;
  static constexpr int kIdFileLabel = 1131;
  static constexpr int kIdBrowse = 1180;
  static constexpr int kIdInfo = 1316;
  static constexpr size_t kPathBufferSize = 260;

  // Made modeless with the parent; the combo lists the logged-in
  // recorders of the list.
  CLanUp(wxWindow* parent, IDeviceList* list);

  // Fills the combo again and selects its first entry.
  void RefreshRecorders();

  // The end of an upgrade, for the transport to call.
  void OnUpgradeFailed();
  void OnUpgradeSucceeded();

  // The request the last Upgrade prepared.
  const std::optional<LanUpgradeRequest>& Request() const { return request_; }
  uint32_t RecorderAddress() const { return recorder_address_; }
  // The firmware file chosen with the browse button (file system bytes)
  // and its size.
  const std::string& FirmwarePath() const { return firmware_path_; }
  uint32_t FileSize() const { return file_size_; }

 private:
  void FillRecorders();
  void OnBrowse();
  void OnFileChanged();
  void OnUpgrade();
  // The buttons and the status text at the end of an upgrade.
  void EndUpgrade(const char* status_key);

  IDeviceList* list_ = nullptr;
  wxStaticText* status_ = nullptr;
  wxChoice* recorders_ = nullptr;
  wxTextCtrl* file_ = nullptr;
  wxTextCtrl* port_ = nullptr;
  wxStaticText* info_ = nullptr;
  std::string firmware_path_;
  uint32_t recorder_address_ = 0;
  std::array<char, kPathBufferSize> path_buffer_{};
  uint32_t file_size_ = 0;
  std::optional<LanUpgradeRequest> request_;
};
