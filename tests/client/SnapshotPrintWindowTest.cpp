// The snapshot viewer printing one page to a file printer: a private CUPS
// server (cupsd, started by the test in its own folder and namespace) with
// one raw queue whose device is a file; the print dialog answered with its
// Print button through real X input; the file then holds one page, the
// picture across the printable width and 576/720 of it high (measured by
// ghostscript's bounding-box device).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <wx/image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/shell/AppValues.h"
#include "client/shell/JPGShowDlg.h"
#include "client/shell/OperLog.h"
#include "client/shell/Snapshot.h"
#include "support/ServerProcess.h"
#include "support/TempFolders.h"

using namespace std::chrono_literals;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The screen point of the shown print dialog's Print button; false while
// none shows.
bool PrintButton(wxPoint* at) {
  GList* windows = gtk_window_list_toplevels();
  bool found = false;
  for (GList* w = windows; w != nullptr && !found; w = w->next) {
    GtkWidget* window = GTK_WIDGET(w->data);
    if (!GTK_IS_DIALOG(window) || !gtk_widget_get_mapped(window)) continue;
    if (std::string(G_OBJECT_TYPE_NAME(window)) != "GtkPrintUnixDialog") continue;
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
    if (button == nullptr || !gtk_widget_get_mapped(button) || !gtk_widget_is_sensitive(button)) continue;
    GtkAllocation a;
    gtk_widget_get_allocation(button, &a);
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(button), &x, &y);
    *at = wxPoint(x + a.x + a.width / 2, y + a.y + a.height / 2);
    found = true;
  }
  g_list_free(windows);
  return found;
}

struct Writer : IOperLogWriter {
  std::vector<std::string> texts;
  void WriteOperLog(std::string_view, std::string_view, std::string_view text, int) override {
    texts.emplace_back(text);
  }
};

TEST(SnapshotPrint, OnePageAtThePrintersWidthReachesTheFilePrinter) {
  SOL_NEED_WX();
  if (!std::filesystem::exists("/usr/sbin/cupsd") || !std::filesystem::exists("/usr/bin/gs")) {
    GTEST_SKIP() << "no cupsd or ghostscript (scripts/install-deps.sh installs them)";
  }
  testsupport::TempFolder dir;
  const std::string root = dir.path().substr(0, dir.path().size() - 1);
  ::chmod(root.c_str(), 0755);
  for (const char* sub : {"spool", "cache", "state", "log", "tmp"}) std::filesystem::create_directories(root + "/" + sub);
  const std::string output = root + "/page.out";
  const std::string socket = root + "/cups.sock";
  std::ofstream(root + "/cupsd.conf") << "Listen " << socket
                                      << "\nLogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
  // The queue's backend copies the job's document into the output file
  // (a raw queue runs no filter; the server's own file device then writes
  // nothing).
  std::filesystem::create_directories(root + "/bin/backend");
  std::filesystem::create_directory_symlink("/usr/lib/cups/daemon", root + "/bin/daemon");
  {
    std::ofstream backend(root + "/bin/backend/copy");
    backend << "#!/bin/sh\nif [ $# -eq 0 ]; then echo 'direct copy \"Unknown\" \"Copy\"'; exit 0; fi\n"
            << "cat \"$6\" > " << output << ".part && mv " << output << ".part " << output << "\n";
  }
  ::chmod((root + "/bin/backend/copy").c_str(), 0700);  // run as root
  std::ofstream(root + "/cups-files.conf")
      << "ServerRoot " << root << "\nRequestRoot " << root << "/spool\nCacheDir " << root
      << "/cache\nStateDir " << root << "/state\nTempDir " << root << "/tmp\nErrorLog " << root
      << "/log/error_log\nAccessLog " << root << "/log/access_log\nPageLog " << root
      << "/log/page_log\nServerBin " << root << "/bin\nDataDir /usr/share/cups\nUser lp\nGroup lp\nSystemGroup lpadmin\n";
  std::ofstream(root + "/printers.conf") << "<DefaultPrinter FilePrinter>\nInfo File printer\nDeviceURI copy:/"
                                         << "\nState Idle\nType 4\nAccepting Yes\nShared No\n</DefaultPrinter>\n";
  testsupport::ServerProcess cupsd;
  std::string error;
  testsupport::ProcessSpec spec;
  spec.program = "/usr/sbin/cupsd";
  spec.args = {"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"};
  spec.log_path = root + "/log/cupsd.out";
  ASSERT_TRUE(cupsd.start(spec, &error)) << error;
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(socket); }, 10s)) << ReadAll(root + "/log/error_log");
  setenv("CUPS_SERVER", socket.c_str(), 1);
  // The toolkit lists the server's printer once its queries are answered
  // (later on a loaded machine).
  ASSERT_TRUE(PumpUntil([] { return HasPrinter(); }, 30s)) << ReadAll(root + "/log/error_log");

  wxImage blue(80, 60);
  blue.SetRGB(wxRect(0, 0, 80, 60), 0, 0, 200);
  const std::string bmp = dir.path() + "temprealbmp.bmp";
  ASSERT_TRUE(blue.SaveFile(wxString::FromUTF8(bmp), wxBITMAP_TYPE_BMP));
  Writer writer;
  SetOperLogWriter(&writer);
  CJPGShowDlg viewer(nullptr);
  viewer.recorder_name = "BUS12";
  viewer.bmp_file = bmp;
  viewer.mode = 1;
  XInput input;
  wxPoint print;
  InputScript script(input, 60s);
  script.Click([] {
          auto* v = ShownModal<CJPGShowDlg>();
          return v != nullptr ? v->FindWindow(CJPGShowDlg::kIdPrint) : nullptr;
        })
      .Then([&] { return PrintButton(&print); },
            [&] {
              input.FocusTopLevelAt(print);
              input.MoveTo(print);
            })
      .Then([] { return true; }, [&] { input.Click(print); })
      .Then([&] { return !writer.texts.empty(); }, [] { ShownModal<CJPGShowDlg>()->EndModal(wxID_CANCEL); });
  script.Run();
  viewer.ShowModal();
  SetOperLogWriter(nullptr);
  ASSERT_TRUE(script.done() && !script.timed_out()) << "stalled at step " << script.stalled_at();
  ASSERT_EQ(writer.texts.size(), 1u);
  EXPECT_EQ(writer.texts[0], SnapshotPrintLogText(1, ""));
  // The server tells the job completed once its backend has ended, having
  // put the whole document into the output file.
  ASSERT_TRUE(PumpUntil([&] { return Count(ReadAll(root + "/log/error_log"), "] Job completed.") >= 1; }, 60s))
      << ReadAll(root + "/log/error_log");
  EXPECT_EQ(Count(ReadAll(root + "/log/error_log"), "] Job completed."), 1u) << "one job";
  ASSERT_TRUE(std::filesystem::exists(output) && std::filesystem::file_size(output) > 0) << ReadAll(root + "/log/error_log");
  const std::string page = ReadAll(output);
  // GTK's CUPS backend sends the job as PDF or PostScript: one page.
  if (page.rfind("%PDF", 0) == 0) {
    EXPECT_EQ(Count(page, "/Type /Page\n") + Count(page, "/Type /Page ") + Count(page, "/Type /Page>"), 1u);
  } else {
    EXPECT_EQ(page.rfind("%!PS", 0), 0u);
    EXPECT_EQ(Count(page, "%%Page:"), 1u);
  }
  // The marks on the page: the picture from the left edge across the
  // printable width (A4 or Letter, at least 595 points), 576/720 of that high.
  testsupport::ProcessSpec gs;
  gs.program = "/usr/bin/gs";
  gs.args = {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", output};
  std::string marks;
  ASSERT_EQ(testsupport::run_to_end(gs, 60s, &marks), 0) << marks;
  double x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  const size_t at = marks.find("%%HiResBoundingBox:");
  ASSERT_NE(at, std::string::npos) << marks;
  ASSERT_EQ(std::sscanf(marks.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4) << marks;
  EXPECT_NEAR(x0, 0, 1);
  EXPECT_GE(x1, 590);
  EXPECT_NEAR((y1 - y0) / (x1 - x0), 576.0 / 720.0, 0.01);
  unsetenv("CUPS_SERVER");
}

}  // namespace
