// Printing a snapshot, shared by the client's snapshot viewer and the
// explorer's snapshot preview: whether the desktop has a printer (GTK's
// printers on CUPS; "Print to File" never counts), the snapshot's BMP
// loaded for printing, and the one page that prints it; and the picture
// files a snapshot writes.
#pragma once

#include <wx/image.h>
#include <wx/print.h>

#include <cstdint>
#include <string>

// The printed picture's height for a page width: 576/720 of it.
inline int SnapshotPrintHeight(int width) { return static_cast<int>(static_cast<int64_t>(width) * 576 / 720); }

// True when the desktop offers at least one real printer.
bool HasPrinter();

// The BMP at path (UTF-8); an invalid image when it is missing or does
// not load.
wxImage LoadSnapshotBitmap(const std::string& path);

// Writes the picture in the format to the path (file-system bytes) through
// the file layer, under a temporary name that becomes the path only once
// the whole file is written: false, with an existing file of that name
// left as it was, when it cannot be.
bool SaveSnapshotImage(const wxImage& image, const std::string& path, wxBitmapType type);

// One page: the bitmap stretched to the page's width and
// SnapshotPrintHeight of it high.
class SnapshotPrintout : public wxPrintout {
 public:
  SnapshotPrintout(const wxString& title, const wxImage& image) : wxPrintout(title), image_(image) {}
  bool HasPage(int page) override { return page == 1; }
  void GetPageInfo(int* min_page, int* max_page, int* from, int* to) override;
  bool OnPrintPage(int) override;

 private:
  wxImage image_;
};
