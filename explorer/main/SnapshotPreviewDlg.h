// CSnapshotPreviewDlg: the modal preview after a snapshot of a play pane
// (template 176). It shows the snapshot's JPEG scaled into its picture
// frame and offers Save As (the JPEG or the BMP, by the chosen name's
// extension, by default under SDFile/Image of the snapshot folder), Print
// (the BMP one page wide on the default printer, without a print dialog,
// through the toolkit's printing on the desktop's print system, CUPS) and
// Close (which deletes the temporary BMP). Saving and printing write
// operation-log entries. (Named apart from the client's snapshot viewer,
// with which it shares test programs.)
#pragma once

#include <wx/dialog.h>

#include <ctime>
#include <functional>
#include <string>

class CSnapshotPreviewDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 176;
  enum Control {
    kSaveAs = 1178,
    kPrint = 1179,
    kClose = 1180,
    kPicture = 1181,
  };

  // write_log: the main dialog's operation-log writer (text, recorder).
  CSnapshotPreviewDlg(wxWindow* parent, std::function<void(const std::string&, const std::string&)> write_log);

  // Set by the opener before ShowModal (8-bit texts; file paths).
  std::string name_text;  // the name part of the played recording's file name
  std::string bmp_path;
  std::string jpeg_path;
  std::time_t snapshot_time = 0;

  // The path chosen in the last Save As.
  const std::string& SavePath() const { return save_path_; }

  void SaveAs();
  void Print();

 private:
  void PaintPicture();

  std::function<void(const std::string&, const std::string&)> write_log_;
  std::string save_path_;
};

// The default name of a saved snapshot: "%04d%02d%02d%02d%02d%02d_%s" of
// the snapshot's local time and the name text.
std::string SnapshotSaveName(std::time_t time, const std::string& name_text);
