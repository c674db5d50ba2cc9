/*
 * Shows a snapshot and lets the operator save, print or discard it. Three paths are in play:
 * shown_file is what the panel paints and Close deletes, while jpeg_file and bmp_file are the
 * sources for saving, and bmp_file also for printing. This code only reads them, along with the
 * recorder name, time, mode and caption, so they must be set before the dialog is used. A
 * successful save is written to the operation log.
 */
#include "client/shell/JPGShowDlg.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/print.h>
#include <wx/sizer.h>

#include <filesystem>
#include <system_error>

#include "client/shell/AppValues.h"
#include "client/shell/BackupFolder.h"
#include "client/shell/OperLog.h"
#include "client/shell/Snapshot.h"
#include "ui/widgets/SnapshotPrint.h"
#include "ui/widgets/UiText.h"

CJPGShowDlg::CJPGShowDlg(wxWindow* parent) : wxDialog(parent, kTemplate, "Snapshot") {
  // Image handlers are global to the process, so the test keeps a second viewer from adding
  // another one.
  if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr) wxImage::AddHandler(new wxJPEGHandler);
  auto* picture = new wxPanel(this, kIdPicture, wxDefaultPosition, wxSize(590, 472));
  // The paint handler clears the panel itself; this style stops a separate erase beforehand, which
  // would flicker.
  picture->SetBackgroundStyle(wxBG_STYLE_PAINT);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, kIdSaveAs, "Save as"), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, kIdPrint, "Print"), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, kIdClose, "Close"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(picture, 1, wxEXPAND | wxALL, 12);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  SetSizerAndFit(top);
  TranslateDialog(this, kTemplate);
  Centre();

  // Every paint decodes the shown file again; nothing is drawn when it is
  // missing or cannot be decoded.
  picture->Bind(wxEVT_PAINT, [this, picture](wxPaintEvent&) {
    wxPaintDC dc(picture);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    wxImage image;
    if (shown_file.empty() || !std::filesystem::is_regular_file(shown_file)) return;
    {
      // Silences wxWidgets' own error message, which a broken file would otherwise raise at each
      // paint.
      wxLogNull quiet;
      if (!image.LoadFile(wxString::FromUTF8(shown_file), wxBITMAP_TYPE_ANY) || !image.IsOk()) return;
    }
    const wxSize size = picture->GetClientSize();
    // Scale needs a positive width and height, and the panel can shrink to nothing.
    if (size.x <= 0 || size.y <= 0) return;
    // The picture is stretched to fill the panel, without keeping its proportions.
    dc.DrawBitmap(wxBitmap(image.Scale(size.x, size.y, wxIMAGE_QUALITY_BILINEAR)), 0, 0);
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveAs(); }, kIdSaveAs);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Print(); }, kIdPrint);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    std::error_code ec;
    // With the error code a failed delete does not throw, so the dialog still closes.
    if (!shown_file.empty()) std::filesystem::remove(shown_file, ec);
    EndModal(wxID_CANCEL);
  }, kIdClose);
  // Escape closes the viewer as cancelled, keeping the file (as its close
  // box does).
  SetEscapeId(wxID_NONE);
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) {
      EndModal(wxID_CANCEL);
      return;
    }
    // Passes the other keys on; without it Tab and Enter would not reach the buttons.
    event.Skip();
  });

  choose_save_path = [this](const std::string& folder, const std::string& name) -> std::string {
    wxFileDialog dialog(this, FileDialogTitle(wxFD_SAVE), wxString::FromUTF8(folder), FromGbk(name),
                        "JPEG Files(*.jpg)|*.jpg|BMP Files(*.bmp)|*.bmp", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // An empty path stands for cancelled, and SaveAs then leaves without copying or logging.
    if (dialog.ShowModal() != wxID_OK) return {};
    std::string path = dialog.GetPath().utf8_string();
    // The default extension.
    if (std::filesystem::path(path).extension().empty()) path += ".jpg";
    return path;
  };
}

void CJPGShowDlg::SaveAs() {
  const std::string folder = MakeBackupFolder("Image");
  const std::string chosen = choose_save_path(folder, SnapshotDefaultName(snapshot_time, recorder_name));
  if (chosen.empty()) return;
  // Kept in a member because Print puts it into its log text as well.
  save_path_ = chosen;
  bool failed = false;
  CopySnapshot(chosen, jpeg_file, bmp_file, &failed);
  if (failed) {
    // Shown, and not logged as saved.
    ShowSaveFileFailed(chosen, this);
    return;
  }
  OperLogWriter().WriteOperLog(Shell().operator_name, recorder_name,
                               SnapshotSaveLogText(mode, source_caption, save_path_), 0);
}

void CJPGShowDlg::Print() {
  if (!HasPrinter()) {
    AppMessageBox("No printer found!", wxOK | wxCENTRE, this);
    return;
  }
  // Loaded before the print dialog opens, so an unreadable bitmap is reported before the operator
  // chooses a printer.
  const wxImage image = LoadSnapshotBitmap(bmp_file);
  if (!image.IsOk()) {
    AppMessageBox("Error loading bitmap!", wxOK | wxCENTRE, this);
    return;
  }
  wxPrintDialogData data;
  // The job is a single page, so the choices of selection, page range and print to file are
  // switched off.
  data.SetAllPages(true);
  data.EnableSelection(false);
  data.EnablePageNumbers(false);
  data.EnablePrintToFile(false);
  data.SetMinPage(1);
  data.SetMaxPage(1);
  wxPrinter printer(&data);
  SnapshotPrintout printout(wxString::FromUTF8(bmp_file), image);
  if (!printer.Print(this, &printout, true) && wxPrinter::GetLastError() == wxPRINTER_CANCELLED) return;
  OperLogWriter().WriteOperLog(Shell().operator_name, recorder_name, SnapshotPrintLogText(mode, save_path_), 0);
}
