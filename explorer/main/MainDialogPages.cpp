// The main dialog's snapshot preview of a snapshot just taken.
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "explorer/main/MainDialog.h"
#include "explorer/main/PlayControls.h"
#include "explorer/main/SnapshotPreviewDlg.h"
#include "platform/FileLayer.h"
#include "ui/widgets/SnapshotPrint.h"
#include "ui/widgets/TabSheet.h"

namespace {

// The vehicle text of a recording's file name: the name's last field (up
// to its first '.', at most 15 characters); "" when the name does not fit.
std::string VehicleTextOf(const std::string& path) {
  const std::string name(plat::path_title(path));
  int type = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, d1 = 0, d2 = 0, d3 = 0, d4 = 0;
  char c1 = 0, c2 = 0;
  char vehicle[16] = {0};
  if (std::sscanf(name.c_str(), "%1d_%4d%2d%2d-%2d%2d%2d_%c%1d%1d%1d%c%1d_%15[^.]", &type, &year, &month, &day, &hour,
                  &minute, &second, &c1, &d1, &d2, &d3, &c2, &d4, vehicle) != 14) {
    return {};
  }
  return vehicle;
}

// The snapshot's time from its file name ("%Y%m%d-%H%M%S.bmp", local time).
std::time_t SnapshotTimeOf(const std::string& path) {
  std::tm t{};
  if (std::sscanf(std::string(plat::path_title(path)).c_str(), "%4d%2d%2d-%2d%2d%2d", &t.tm_year, &t.tm_mon,
                  &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec) != 6) {
    return std::time(nullptr);
  }
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

std::string WithExtension(const std::string& path, const char* extension) {
  return std::filesystem::path(path).replace_extension(extension).string();
}

}  // namespace

// ---- The snapshot preview ------------------------------------------------------------------

// path: the snapshot's BMP ("%Y%m%d-%H%M%S.bmp" in the snapshot folder),
// its JPEG beside it. The Snap command's values (the vehicle text of the
// clip's name, the JPEG, the time) are taken when they are this
// snapshot's; otherwise they are read from the path and the selected
// pane's recording.
void CMainDialog::ShowSnapshot(const std::string& path) {
  CSnapshotPreviewDlg preview(this, [this](const std::string& text, const std::string& recorder) {
    WriteOperLog(text, recorder);
  });
  const Snapshot& last = play_controls_->LastSnapshot();
  if (!path.empty() && last.bmp == path) {
    preview.name_text = last.vehicle;
    preview.bmp_path = last.bmp;
    preview.jpeg_path = last.jpeg;
    preview.snapshot_time = last.time;
  } else {
    preview.bmp_path = WithExtension(path, ".bmp");
    preview.jpeg_path = WithExtension(path, ".jpg");
    preview.snapshot_time = SnapshotTimeOf(path);
    const int selected = Panes().Selected();
    if (selected >= 0 && selected < kPlayPaneCount) preview.name_text = VehicleTextOf(group_->CurrentFile(selected));
  }
  // The JPEG is made from the BMP (quality 80) when the snapshot has none.
  if (!std::filesystem::exists(preview.jpeg_path)) {
    wxLogNull quiet;
    wxImage image;
    if (image.LoadFile(wxString::FromUTF8(preview.bmp_path), wxBITMAP_TYPE_BMP) && image.IsOk()) {
      if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr) wxImage::AddHandler(new wxJPEGHandler);
      image.SetOption(wxIMAGE_OPTION_QUALITY, 80);
      // Whole or not at all: a cut JPEG would pass for one next time.
      SaveSnapshotImage(image, preview.jpeg_path, wxBITMAP_TYPE_JPEG);
    }
  }
  preview.ShowModal();
}
