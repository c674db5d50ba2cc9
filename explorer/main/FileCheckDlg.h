// CFileCheckDlg: the explorer's record file check (template 183, "File
// Integrity Check"), made once by the main dialog and kept hidden between
// checks. The file-list page's check command gives it a file, shows it and
// starts the check; the device library checks the file on its own thread.
// The dialog shows the progress as a slider and a percentage, one line per
// damaged stretch and a verdict, over the kit's RecordCheckCore
// (ui/core/RecordCheckCore.h) with the explorer's texts: the core copies each
// report on the library's thread, brings it to the user-interface thread
// and drops the reports of a check closed or replaced since. (Named apart
// from the client's CCheckFileDlg, with which it shares test programs.)
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>

#include "ui/core/RecordCheckCore.h"

class wxListBox;
class wxSlider;
class wxStaticText;

class CFileCheckDlg : public wxDialog, private RecordCheckView {
 public:
  static constexpr int kTemplate = 183;
  enum Control {
    kProgress = 1213,
    kDamage = 1214,
    kStatus = 1215,
    kStop = 1216,
    kClose = 1217,
  };

  explicit CFileCheckDlg(wxWindow* parent);
  ~CFileCheckDlg() override;

  // Set by the caller before the check starts (8-bit path).
  void SetFileName(const std::string& path) { core_.SetFilePath(path); }
  const std::string& FileName() const { return core_.FilePath(); }
  // Empties the damage list and starts the library's check of the file;
  // a file the library refuses gives no handle and no report.
  void StartCheck() { core_.StartCheck(); }
  int32_t CheckHandle() const { return core_.Handle(); }

 private:
  void ShowStatus(const std::string& text) override;
  void ShowProgress(int percent) override;
  void AddRange(const std::string& text) override;
  void ClearRanges() override;

  RecordCheckCore core_;
  wxSlider* progress_ = nullptr;
  wxListBox* damage_ = nullptr;
  wxStaticText* status_ = nullptr;
};
