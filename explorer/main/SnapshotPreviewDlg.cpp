#include "explorer/main/SnapshotPreviewDlg.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/print.h>
#include <wx/sizer.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "explorer/core/ExplorerApp.h"
#include "platform/FileLayer.h"
#include "ui/core/FileCopy.h"
#include "ui/core/Language.h"
#include "ui/widgets/SnapshotPrint.h"
#include "ui/widgets/UiText.h"

namespace {

std::string ExtensionOf(const std::string& path) {
  const std::string_view name = plat::path_title(path);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

}  // namespace

std::string SnapshotSaveName(std::time_t time, const std::string& name_text) {
  std::tm t{};
  localtime_r(&time, &t);
  char name[64];
  std::snprintf(name, sizeof name, "%04d%02d%02d%02d%02d%02d_", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return name + name_text;
}

CSnapshotPreviewDlg::CSnapshotPreviewDlg(wxWindow* parent,
                                         std::function<void(const std::string&, const std::string&)> write_log)
    : wxDialog(parent, kTemplate, "Snapshot"), write_log_(std::move(write_log)) {
  if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr) wxImage::AddHandler(new wxJPEGHandler);
  auto* picture = new wxPanel(this, kPicture, wxDefaultPosition, wxSize(576, 461));
  picture->SetBackgroundStyle(wxBG_STYLE_PAINT);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, kSaveAs, "Save As"), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, kPrint, "Print"), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, kClose, "Close"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(picture, 1, wxEXPAND | wxALL, 10);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  // 1. The base initialisation, then the translation.
  TranslateDialog(this, kTemplate);
  Centre();

  picture->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintPicture(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveAs(); }, kSaveAs);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Print(); }, kPrint);
  // Escape closes as the close box does (a dialog's cancel).
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) {
      EndModal(wxID_CANCEL);
      return;
    }
    event.Skip();
  });
  // 5. Close deletes the BMP; the JPEG stays. The close box deletes nothing.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    std::error_code ignored;
    if (!bmp_path.empty()) std::filesystem::remove(bmp_path, ignored);
    EndModal(wxID_CANCEL);
  }, kClose);
}

// 2. The JPEG decoded at every paint, scaled into the frame; a file that
// cannot be read leaves the frame undrawn.
void CSnapshotPreviewDlg::PaintPicture() {
  wxWindow* frame = FindWindow(kPicture);
  wxPaintDC dc(frame);
  wxImage image;
  {
    wxLogNull quiet;
    if (jpeg_path.empty() || !std::filesystem::is_regular_file(jpeg_path) ||
        !image.LoadFile(wxString::FromUTF8(jpeg_path), wxBITMAP_TYPE_JPEG) || !image.IsOk()) {
      return;
    }
  }
  const wxSize size = frame->GetClientSize();
  if (size.x <= 0 || size.y <= 0) return;
  dc.DrawBitmap(wxBitmap(image.Scale(size.x, size.y, wxIMAGE_QUALITY_BILINEAR)), 0, 0);
}

void CSnapshotPreviewDlg::SaveAs() {
  const std::string sdfile = Explorer().snapshot_root + "/SDFile";
  const std::string folder = sdfile + "/Image";
  plat::folder_make(sdfile);
  plat::folder_make(folder);
  wxFileDialog dialog(this, FileDialogTitle(wxFD_SAVE), wxString::FromUTF8(folder),
                      FromGbk(SnapshotSaveName(snapshot_time, name_text)),
                      "JPEG Files(*.jpg)|*.jpg|BMP Files(*.bmp)|*.bmp", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return;
  save_path_ = dialog.GetPath().utf8_string();
  if (ExtensionOf(save_path_).empty()) save_path_ += ".jpg";  // the default extension
  const std::string extension = ExtensionOf(save_path_);
  std::string source;
  if (extension == "bmp") {
    source = bmp_path;
  } else if (extension == "jpg") {
    source = jpeg_path;
  } else {
    return;  // any other extension: nothing copied, nothing logged
  }
  // Whole or not at all (a temporary name until complete); a copy that
  // fails is shown and not logged as saved.
  if (!CopyFileThroughLayer(source, save_path_)) {
    ShowSaveFileFailed(save_path_, this);
    return;
  }
  if (write_log_) write_log_(LoadLangString("IDS_SaveSnapPicture").Gbk() + " " + source, name_text);
}

void CSnapshotPreviewDlg::Print() {
  // 1. Logged before printing, also when printing fails.
  if (write_log_) write_log_(LoadLangString("IDS_PrintSnapPicture").Gbk() + " " + bmp_path, name_text);
  // 2. The default printer, without a print dialog.
  if (!HasPrinter()) {
    AppMessageBox("No printer found!", wxOK | wxCENTRE, this);
    return;
  }
  // 4. The bitmap.
  const wxImage image = LoadSnapshotBitmap(bmp_path);
  if (!image.IsOk()) {
    AppMessageBox("Error loading bitmap!", wxOK | wxCENTRE, this);
    return;
  }
  // 3, 5. One page in a document named after the BMP path; the toolkit
  // ends the document after a good page and aborts it otherwise.
  wxPrintDialogData data;
  data.SetMinPage(1);
  data.SetMaxPage(1);
  data.SetFromPage(1);
  data.SetToPage(1);
  wxPrinter printer(&data);
  SnapshotPrintout page(wxString::FromUTF8(bmp_path), image);
  wxLogNull quiet;  // a failure is not reported
  printer.Print(this, &page, false);
}
