// CFileCheckDlg: the explorer's record file check (template 183, "File
// Integrity Check"), made once by the main dialog and kept hidden between
// checks. The file-list page's check command gives it a file, shows it and
// starts the check; the device library checks the file on its own thread
// and reports through CheckFileCallback. The dialog shows the progress as a
// slider and a percentage, one line per damaged stretch and a verdict.
//
// The callback runs on the library's check thread: it copies the report
// (a damaged stretch's numbers live in the library's check record, which
// the library overwrites with the next stretch and frees when the check is
// closed) and queues it to the dialog, so the controls change only on the
// user-interface thread. Reports of a check closed or replaced since are
// dropped. (Named apart from the client's CCheckFileDlg, with which it
// shares test programs.)
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>

class wxListBox;
class wxSlider;
class wxStaticText;

// One report of the library, copied on its thread.
struct FileCheckReport {
  int32_t kind = 0;  // 0 finished, 1 failed, 2 damaged stretch, 3 progress
  int32_t handle = 0;
  intptr_t value = 0;
  uint32_t from = 0, to = 0;  // kind 2: the stretch
};

class CFileCheckDlg : public wxDialog {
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
  void SetFileName(const std::string& path) { file_name_ = path; }
  const std::string& FileName() const { return file_name_; }
  // Empties the damage list and starts the library's check of the file;
  // a file the library refuses gives no handle and no report.
  void StartCheck();
  int32_t CheckHandle() const { return handle_; }

  // A report, on the user-interface thread (the library's through
  // CheckFileCallback).
  void OnCheckProgress(const FileCheckReport& report);

 private:
  void CloseCheck();
  void Dismiss();

  std::string file_name_;
  int32_t handle_ = 0;
  wxSlider* progress_ = nullptr;
  wxListBox* damage_ = nullptr;
  wxStaticText* status_ = nullptr;
};

// The check's callback (RecordCheckCallback), on the library's thread:
// copies the report and queues it to the dialog the main dialog holds;
// nothing when there is none.
void CheckFileCallback(int32_t kind, int32_t check_handle, intptr_t value);
// The line of a damaged stretch.
std::string DamageLine(uint32_t from, uint32_t to);
