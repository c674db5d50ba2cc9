// CCheckFileDlg: the record file check window (template 183, "Check"; not
// translated): a slider and a percentage for the progress, a list of the
// damaged stretches and the verdict, over the kit's RecordCheckCore
// (ui/core/RecordCheckCore.h) with the client's texts.
// The main frame makes it once, hidden and modeless (CheckFileFeature); an
// opener sets the file path, shows it and calls StartCheck. "Stop",
// "Close" and the window's close box end the check and hide the window.
// Nothing in the client opens it yet.
#pragma once

#include <wx/dialog.h>

#include "client/shell/ClientFeature.h"
#include "ui/core/RecordCheckCore.h"

class wxListBox;
class wxSlider;
class wxStaticText;

class CCheckFileDlg : public wxDialog, private RecordCheckView {
 public:
  static constexpr int kTemplate = 183;
  enum ControlId {
    kIdProgress = 1213,
    kIdRanges = 1214,
    kIdStatus = 1215,
    kIdStop = 1216,
    kIdClose = 1217,
  };

  explicit CCheckFileDlg(wxWindow* parent);
  ~CCheckFileDlg() override;

  void SetFilePath(std::string path) { core_.SetFilePath(std::move(path)); }
  bool StartCheck() { return core_.StartCheck(); }
  RecordCheckCore& Core() { return core_; }

 private:
  void ShowStatus(const std::string& text) override;
  void ShowProgress(int percent) override;
  void AddRange(const std::string& text) override;
  void ClearRanges() override;
  void EndCheck();

  RecordCheckCore core_;
  wxSlider* progress_ = nullptr;
  wxStaticText* status_ = nullptr;
  wxListBox* ranges_ = nullptr;
};

// The check window as a feature of the main frame: made hidden with the
// frame, in the pane registry; its reports reach it through the
// application's poster until the frame's close.
class CheckFileFeature final : public ClientFeature {
 public:
  void CreatePanes(CMainFrame& frame) override;
  void Stop() override;
  void ShutDown() override;

 private:
  CCheckFileDlg* dialog_ = nullptr;
};
