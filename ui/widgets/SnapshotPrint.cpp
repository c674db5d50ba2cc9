/*
 * Finds out whether a printer exists, loads and saves snapshot pictures, and draws a picture as a
 * single printed page. Loading and saving keep wxWidgets' own error messages quiet and report
 * failure through the returned image or flag.
 */
#include "ui/widgets/SnapshotPrint.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <wx/dc.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <filesystem>
#include <vector>

#include "platform/FileLayer.h"

namespace {

// Only the desktop's printers, never GTK's "Print to File" (also hidden
// from the print dialog).
void OnlyRealPrinters() {
  // The setting is global to GTK, so one pass per process is enough; it has to precede the first
  // printer enumeration.
  static bool done = false;
  if (done) return;
  done = true;
  GtkSettings* settings = gtk_settings_get_default();
  if (settings != nullptr) g_object_set(settings, "gtk-print-backends", "cups", nullptr);
}

gboolean CountPrinter(GtkPrinter* printer, gpointer data) {
  if (!gtk_printer_is_virtual(printer)) ++*static_cast<int*>(data);
  return FALSE;  // go on
}

}  // namespace

bool HasPrinter() {
  OnlyRealPrinters();
  int printers = 0;
  // The final TRUE makes the call wait until all printers are listed, so the count is complete and
  // the address of the local stays valid for the callback.
  gtk_enumerate_printers(CountPrinter, &printers, nullptr, TRUE);
  return printers > 0;
}

wxImage LoadSnapshotBitmap(const std::string& path) {
  wxImage image;
  wxLogNull quiet;
  if (path.empty() || !std::filesystem::is_regular_file(path) ||
      !image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_BMP) || !image.IsOk()) {
    return wxImage();
  }
  return image;
}

bool SaveSnapshotImage(const wxImage& image, const std::string& path, wxBitmapType type) {
  if (!image.IsOk() || path.empty()) return false;
  // The picture is encoded in memory first, so a failed encoding returns before the output file is
  // opened.
  wxMemoryOutputStream memory;
  {
    wxLogNull quiet;
    if (!image.SaveFile(memory, type)) return false;
  }
  std::vector<char> bytes(memory.GetSize());
  if (!bytes.empty()) memory.CopyTo(bytes.data(), bytes.size());
  plat::LayerOutputFile out;
  return out.open(path) && out.write(bytes.data(), bytes.size()) && out.commit();
}

void SnapshotPrintout::GetPageInfo(int* min_page, int* max_page, int* from, int* to) {
  *min_page = *max_page = *from = *to = 1;
}

bool SnapshotPrintout::OnPrintPage(int) {
  wxDC* dc = GetDC();
  if (dc == nullptr || !image_.IsOk()) return false;
  int width = 0, height = 0;
  dc->GetSize(&width, &height);
  const int picture_height = SnapshotPrintHeight(width);
  if (width <= 0 || picture_height <= 0) return false;
  // Width and height scale separately, so the picture may be stretched. A page 2400 wide gives a
  // height of 1920; a 352x288 image is then scaled by about 6.82 across and 6.67 down.
  dc->SetUserScale(static_cast<double>(width) / image_.GetWidth(),
                   static_cast<double>(picture_height) / image_.GetHeight());
  dc->DrawBitmap(wxBitmap(image_), 0, 0);
  dc->SetUserScale(1, 1);
  return true;
}
