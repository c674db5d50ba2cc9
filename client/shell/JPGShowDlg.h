// CJPGShowDlg: the modal snapshot viewer (template 176). The opener (a live
// pane's snapshot, a playback's snapshot) fills its values and runs it; it
// shows the snapshot's JPEG, saves it as JPEG or BMP under the backup root's
// Image folder, prints the BMP one page wide on a printer of the desktop's
// print system (GTK printing over CUPS; "Print to File" is not offered), and
// writes each save and print to the operation log. Its Close button deletes
// the shown file; the window's close box and Escape do not.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <functional>
#include <string>

#include "ui/widgets/SnapshotPrint.h"  // HasPrinter

class CJPGShowDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 176;
  enum ControlId {
    kIdSaveAs = 1178,
    kIdPrint = 1179,
    kIdClose = 1180,
    kIdPicture = 1181,
  };

  explicit CJPGShowDlg(wxWindow* parent);

  // Set by the opener before ShowModal (8-bit texts; file paths).
  std::string recorder_name;
  std::string source_caption;  // "" from a live pane
  std::string jpeg_file;       // the source of a save as JPEG
  std::string bmp_file;        // the source of a save as BMP and of printing
  std::string shown_file;      // the JPEG shown; deleted by Close
  int64_t snapshot_time = 0;
  int mode = 1;                // 0 from playback, 1 from a live pane

  // The path chosen in the last Save as ("" until then).
  const std::string& SavePath() const { return save_path_; }

  // The file-save dialog: the chosen path, or "" when cancelled. Tests may
  // put their own answer in its place.
  std::function<std::string(const std::string& folder, const std::string& name)> choose_save_path;

  void SaveAs();
  void Print();

 private:
  std::string save_path_;
};

