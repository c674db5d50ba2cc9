// The snapshot viewer under Xvfb with real X input: the JPEG shown in its
// picture frame, Save as with the proposed name in the Image folder under
// the backup root (JPEG or BMP by the exact extension, the log entry either
// way), printing without a printer, and Close deleting the shown file.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/ScreenPixels.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/shell/AppValues.h"
#include "client/shell/JPGShowDlg.h"
#include "client/shell/OperLog.h"
#include "client/shell/Snapshot.h"
#include "support/FaultyFolders.h"
#include "support/TempFolders.h"
#include "ui/widgets/UiText.h"

using namespace std::chrono_literals;

namespace {

// One captured log call. Writer drops the call's first argument and its trailing int, so the tests
// can check only these two.
struct Entry {
  std::string recorder;
  std::string text;
};

// Stands in for the operation log while SetOperLogWriter points at it. Entries stay in call order,
// so entries[0] is the first save that was logged.
class Writer : public IOperLogWriter {
 public:
  void WriteOperLog(std::string_view, std::string_view recorder, std::string_view text, int) override {
    // The arguments are views into the caller's memory, so they are copied into strings that
    // outlast the call.
    entries.push_back({std::string(recorder), std::string(text)});
  }
  std::vector<Entry> entries;
};

// Reads the bytes unchanged, so pictures can be compared exactly. A file that can't be opened
// gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SnapshotViewer : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    // wxImage keeps one handler list for the whole process and owns what is added to it. The
    // lookup stops each further test from adding a second JPEG handler; without one, saving the
    // JPEG files below fails.
    if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr) wxImage::AddHandler(new wxJPEGHandler);
    wxImage red(64, 48);
    red.SetRGB(wxRect(0, 0, 64, 48), 220, 0, 0);
    // Three files hold the same red picture: jpeg_ and bmp_ are the sources Save as copies from,
    // shown_ is the one Close deletes. Separate names let a test tell which file was touched.
    jpeg_ = dir_.path() + "temprealjpg1.jpg";
    shown_ = dir_.path() + "temprealjpg.jpg";
    bmp_ = dir_.path() + "temprealbmp.bmp";
    ASSERT_TRUE(red.SaveFile(wxString::FromUTF8(jpeg_), wxBITMAP_TYPE_JPEG));
    ASSERT_TRUE(red.SaveFile(wxString::FromUTF8(shown_), wxBITMAP_TYPE_JPEG));
    ASSERT_TRUE(red.SaveFile(wxString::FromUTF8(bmp_), wxBITMAP_TYPE_BMP));
    // The backup root from Net_Display.ini (a folder that exists).
    std::filesystem::create_directories(dir_.path() + "backup");
    // Shell() is shared by the tests in this process, so it is saved before the first change and
    // put back in TearDown.
    saved_shell_ = Shell();
    Shell().backup_path.clear();
    Shell().net_display_path = dir_.path() + "Net_Display.ini";
    std::ofstream(Shell().net_display_path) << "[Setting]\nBackupPath=" << dir_.path() << "backup\n";
    SetOperLogWriter(&writer_);
  }
  void TearDown() override {
    // The log must let go of writer_ before the fixture, which owns it, is destroyed.
    SetOperLogWriter(nullptr);
    // gtest runs TearDown even when SetUp ended early. Without wx, saved_shell_ was never filled
    // and must not overwrite the shared values.
    if (WxReady()) Shell() = saved_shell_;
  }

  // A viewer as a live pane opens it, 2009-03-04 05:06:07 local time.
  void Fill(CJPGShowDlg& viewer) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 109 and 2 mean March 2009.
    t.tm_year = 109;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 5;
    t.tm_min = 6;
    t.tm_sec = 7;
    // -1 lets mktime work out daylight saving itself, so the time reads back as 05:06:07 in the
    // machine's own zone.
    t.tm_isdst = -1;
    viewer.recorder_name = "BUS12";
    viewer.jpeg_file = jpeg_;
    viewer.bmp_file = bmp_;
    viewer.shown_file = shown_;
    viewer.snapshot_time = static_cast<int64_t>(std::mktime(&t));
    viewer.mode = 1;
  }
  // Gives null while no viewer is shown, so a script step can keep asking until the control
  // exists.
  static wxWindow* In(int id) {
    auto* v = ShownModal<CJPGShowDlg>();
    return v != nullptr ? v->FindWindow(id) : nullptr;
  }
  // The script has to start first, because ShowModal returns only once the dialog ends and the
  // steps act while it is open. Returns the dialog's answer, after checking that the script
  // reached its end without timing out.
  int Run(CJPGShowDlg& viewer, InputScript& script) {
    script.Run();
    const int answer = viewer.ShowModal();
    EXPECT_TRUE(script.done() && !script.timed_out()) << "stalled at step " << script.stalled_at();
    return answer;
  }

  testsupport::TempFolder dir_;
  std::string jpeg_, shown_, bmp_;
  ShellValues saved_shell_;
  Writer writer_;
  XInput input_;
  ScreenPixels pixels_;
};

TEST_F(SnapshotViewer, ShowsTheSnapshotAndSavesItUnderTheBackupRoot) {
  CJPGShowDlg viewer(nullptr);
  EXPECT_EQ(viewer.GetId(), 176);
  Fill(viewer);
  std::vector<std::string> asked;
  // One answer for each Save as click; the empty one plays the user cancelling the file dialog.
  const std::vector<std::string> answers = {"", "shot.jpg", "shot.jpg", "shot.bmp", "shot.JPG"};
  size_t next = 0;
  viewer.choose_save_path = [&](const std::string& folder, const std::string& name) {
    asked.push_back(folder + "|" + name);
    // The index stops at the last answer, so an unexpected sixth call stays in bounds and shows up
    // in the count of asked instead.
    const std::string& answer = answers[std::min(next++, answers.size() - 1)];
    return answer.empty() ? std::string() : folder + "/" + answer;
  };
  uint32_t shown_pixel = 0;
  InputScript script(input_);
  script
      .Then([] { return In(CJPGShowDlg::kIdPicture) != nullptr && In(CJPGShowDlg::kIdPicture)->IsShownOnScreen(); },
            [] {})
      .Then([&] {
              wxWindow* frame = In(CJPGShowDlg::kIdPicture);
              // The middle of the picture frame, turned into screen coordinates because the pixel
              // is read from the screen.
              const wxPoint p = frame->ClientToScreen(wxPoint(frame->GetClientSize().x / 2, frame->GetClientSize().y / 2));
              shown_pixel = pixels_.Pixel(p.x, p.y);
              // JPEG is lossy, so the colour is tested by range. The saved red 220 is 0xDC0000,
              // above 0xA00000, with almost nothing in the low bytes; a grey such as 0xC0C0C0
              // fails, as 0xC0C0 is over 0x4040. As a wait condition, this also gives the picture
              // time to be painted.
              return (shown_pixel & 0xFF0000) > 0xA00000 && (shown_pixel & 0x00FFFF) < 0x004040;
            },
            [] {})
      .Click([] { return In(CJPGShowDlg::kIdSaveAs); })
      .Then([&] { return next == 1; }, [] {})
      .Click([] { return In(CJPGShowDlg::kIdSaveAs); })
      .Then([&] { return next == 2; }, [] {})
      .Click([] { return In(CJPGShowDlg::kIdSaveAs); })
      .Then([&] { return next == 3; }, [] {})
      .Click([] { return In(CJPGShowDlg::kIdSaveAs); })
      .Then([&] { return next == 4; }, [] {})
      .Click([] { return In(CJPGShowDlg::kIdSaveAs); })
      .Then([&] { return next == 5; }, [] {})
      .Then([] { return true; }, [] { ShownModal<CJPGShowDlg>()->EndModal(wxID_CANCEL); });
  EXPECT_EQ(Run(viewer, script), wxID_CANCEL);
  const std::string folder = dir_.path() + "backup/SDFile/Image";
  ASSERT_EQ(asked.size(), 5u);
  // The proposed name is the snapshot time as year to second, an underscore and the recorder name,
  // with no extension.
  EXPECT_EQ(asked[0], folder + "|20090304050607_BUS12");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // Cancelled: nothing, no entry; then the answers "shot.jpg" twice (the
  // first Save as after the cancel), "shot.bmp" and "shot.JPG".
  EXPECT_EQ(ReadAll(folder + "/shot.jpg"), ReadAll(jpeg_));
  EXPECT_EQ(ReadAll(folder + "/shot.bmp"), ReadAll(bmp_));
  EXPECT_FALSE(std::filesystem::exists(folder + "/shot.JPG")) << "the extension is compared exactly";
  // Five dialogs less the cancelled one. shot.JPG counts although no file was written for it.
  ASSERT_EQ(writer_.entries.size(), 4u) << "one entry for every Save as ended with OK";
  EXPECT_EQ(writer_.entries[0].recorder, "BUS12");
  EXPECT_EQ(writer_.entries[3].text, SnapshotSaveLogText(1, "", folder + "/shot.JPG"));
  EXPECT_EQ(viewer.SavePath(), folder + "/shot.JPG");
  EXPECT_TRUE(std::filesystem::exists(shown_)) << "only the Close button deletes the shown file";
}

// A Save as into a read-only Image folder: the failure is shown with the
// path, no log entry is written, and the file already there stays.
TEST_F(SnapshotViewer, ASaveThatFailsIsShownAndNotLogged) {
  const std::string folder = dir_.path() + "backup/SDFile/Image";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/shot.jpg") << "earlier";
  testsupport::ReadOnlyFolder read_only(folder);
  // If the folder could still be written to, the save would succeed and the script would wait for
  // a message that never comes.
  ASSERT_TRUE(read_only.ok()) << read_only.failure();
  CJPGShowDlg viewer(nullptr);
  Fill(viewer);
  viewer.choose_save_path = [](const std::string& chosen_folder, const std::string&) {
    return chosen_folder + "/shot.jpg";
  };
  InputScript script(input_);
  script.Click([] { return In(CJPGShowDlg::kIdSaveAs); })
      .AnswerMessage()
      .Then([] { return true; }, [] { ShownModal<CJPGShowDlg>()->EndModal(wxID_CANCEL); });
  EXPECT_EQ(Run(viewer, script), wxID_CANCEL);
  EXPECT_EQ(script.messages(),
            std::vector<std::string>{LangUi("IDS_SaveFileFailed").utf8_string() + " " + folder + "/shot.jpg"});
  EXPECT_TRUE(writer_.entries.empty()) << "nothing saved, nothing logged";
  // The old content differs from the JPEG's bytes, so even a partial overwrite would be noticed.
  EXPECT_EQ(ReadAll(folder + "/shot.jpg"), "earlier");
}

TEST_F(SnapshotViewer, PrintingWithoutAPrinterSaysSoAndCloseDeletesTheShownFile) {
  // No print server: the one the print system asks is not there (and a
  // machine's own server is never asked).
  setenv("CUPS_SERVER", (dir_.path() + "no-server.sock").c_str(), 1);
  // With a printer present, the click would not lead to the message the script waits for.
  ASSERT_FALSE(HasPrinter());
  CJPGShowDlg viewer(nullptr);
  Fill(viewer);
  InputScript script(input_);
  script.Click([] { return In(CJPGShowDlg::kIdPrint); })
      .AnswerMessage()
      .Click([] { return In(CJPGShowDlg::kIdClose); });
  // Close ends the dialog with the same answer as a cancel.
  EXPECT_EQ(Run(viewer, script), wxID_CANCEL);
  EXPECT_EQ(script.messages(), (std::vector<std::string>{"No printer found!"}));
  EXPECT_TRUE(writer_.entries.empty()) << "nothing printed, nothing logged";
  EXPECT_FALSE(std::filesystem::exists(shown_));
  EXPECT_TRUE(std::filesystem::exists(jpeg_));
  EXPECT_TRUE(std::filesystem::exists(bmp_));
}

TEST(SnapshotRules, NamesAndCopies) {
  // The height is 576/720 of the width, or 0.8: 4960 gives 3968.
  EXPECT_EQ(SnapshotPrintHeight(720), 576);
  EXPECT_EQ(SnapshotPrintHeight(4960), 3968);
  testsupport::TempFolder dir;
  const std::string jpeg = dir.path() + "a.jpg", bmp = dir.path() + "a.bmp";
  std::ofstream(jpeg) << "jpeg";
  std::ofstream(bmp) << "bmp";
  // The target's extension picks the source: .jpg takes the first file, .bmp the second. Any other
  // tried here, or none, returns false.
  EXPECT_TRUE(CopySnapshot(dir.path() + "x.jpg", jpeg, bmp));
  EXPECT_TRUE(CopySnapshot(dir.path() + "x.bmp", jpeg, bmp));
  EXPECT_TRUE(CopySnapshot(dir.path() + "x.jpg", jpeg, bmp)) << "an existing file is replaced";
  EXPECT_FALSE(CopySnapshot(dir.path() + "x.png", jpeg, bmp));
  EXPECT_FALSE(CopySnapshot(dir.path() + "x", jpeg, bmp));
  // The two sources hold different text, which proves the BMP was the one copied.
  EXPECT_EQ(ReadAll(dir.path() + "x.bmp"), "bmp");
}

}  // namespace
