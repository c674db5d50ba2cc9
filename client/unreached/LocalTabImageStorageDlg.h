// CLocalTabImageStorageDlg: the storage page (template 321). It lists the
// machine's mounted file systems with their free and total space and lets
// the operator tick those meant for backups, stored in BackupSetup.ini
// (BackupDrives.h) by its Set button; the first ticked is the current
// backup drive. The local settings window gives it no tab: nothing shows
// the page, and nothing reads the stored choice.
#pragma once

#include <wx/panel.h>

#include <string>
#include <vector>

#include "client/unreached/BackupDrives.h"

class wxListCtrl;

class CLocalTabImageStorageDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 321;
  enum ControlId {
    kIdSelectLabel = 1157,
    kIdUseLabel = 1158,
    kIdSet = 1159,
    kIdChoice = 1321,
    kIdSpace = 1350,
  };

  CLocalTabImageStorageDlg(wxWindow* parent, int id = kTemplate);

  wxListCtrl* ChoiceList() const { return choice_; }
  wxListCtrl* SpaceList() const { return space_; }
  // The file systems listed, in the lists' order.
  const std::vector<MountedFileSystem>& FileSystems() const { return file_systems_; }
  // The current backup drive's mount point ("" when none is chosen).
  const std::string& CurrentDrive() const { return current_; }

  // The Set button.
  void SaveChoice();

 private:
  // The space rows, each replaced only when its text differs.
  void ShowSpace();

  std::vector<MountedFileSystem> file_systems_;
  std::vector<std::string> chosen_;
  std::string current_;
  wxListCtrl* choice_ = nullptr;
  wxListCtrl* space_ = nullptr;
};
