// The device log viewer under Xvfb with real X input, over a simulated
// recorder logged in through the device tree whose share is a folder
// holding its log, backup log and recordings: the recorder's lines newest
// first with their days, the type and day filters, the page busy (and the
// window answering) while a held read runs, the export through the choice
// dialog and the file chooser with its operation-log entry, refusals for
// level 2, and the recording found for a line's time playing in the remote
// playback window.
#include <wx/frame.h>
#include <wx/stattext.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "client/unreached/RemotePlayDlg.h"
#include "client/unreached/LogListDlg.h"
#include "client/shell/BackupFolder.h"
#include "client/unreached/RecordChoiceDlgs.h"
#include "client/RemoteWindowFixture.h"
#include "support/FolderShare.h"
#include "testbed/RecordFixture.h"
#include "ui/widgets/SortListCtrl.h"

namespace {

using namespace remotetest;
namespace fs = std::filesystem;

constexpr char kShare[] = "\\\\127.0.0.2\\share";

// The recorder's share as a folder whose log opens wait while held.
class HeldShare : public testsupport::FolderShare {
 public:
  using FolderShare::FolderShare;
  void hold() {
    std::lock_guard<std::mutex> guard(lock_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      held_ = false;
    }
    changed_.notify_all();
  }
  bool waiting() {
    std::lock_guard<std::mutex> guard(lock_);
    return waiting_;
  }
  std::unique_ptr<plat::LayerFile> open(const std::string& path, plat::OpenMode mode) override {
    if (plat::path_title(path) == "dvr.log") {
      std::unique_lock<std::mutex> guard(lock_);
      waiting_ = held_;
      changed_.wait_for(guard, std::chrono::seconds(20), [this] { return !held_; });
      waiting_ = false;
    }
    return FolderShare::open(path, mode);
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool held_ = false;
  bool waiting_ = false;
};

class DeviceLogWindow : public RemoteWindowFixture {
 protected:
  void SetUp() override {
    share_ = std::make_shared<HeldShare>(kShare, disk_.path());
    plat::register_file_backend(kShare, share_);
    RemoteWindowFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    recorder_->set_share_folder(disk_.path());
    testsupport::write_file(disk_.path() + "/dvr.log",
                            fixture::log_line("ALARM", 2024, 5, 1, 8, 1, 0, "input 1 on") + "\r\n" +
                                fixture::log_line("SYSTEM", 2024, 5, 2, 9, 0, 0, "restarted") + "\r\n" +
                                "not a log line\r\n" +
                                fixture::log_line("ERROR", 2024, 5, 1, 7, 0, 0, "disk slow") + "\r\n");
    testsupport::write_file(disk_.path() + "/dvrbak.log",
                            fixture::log_line("SYSTEM", 2024, 4, 30, 23, 0, 0, "old start") + "\r\n");
    fixture::TreeSpec spec;
    spec.days = 1;
    spec.channels = 1;
    spec.header_only = false;  // whole records, which play
    fixture::write_record_tree(disk_.path(), spec);
  }
  void TearDown() override {
    share_->release();
    if (host_ != nullptr) {
      host_->Destroy();
      host_ = nullptr;
      PumpFor(20ms);
    }
    RemoteWindowFixture::TearDown();
    plat::register_file_backend(kShare, nullptr);
  }

  // The viewer in a frame of the test's own, as the side pane would hold it,
  // and its recorder list refreshed as the pane's tab click does.
  void OpenViewer() {
    host_ = new wxFrame(nullptr, wxID_ANY, "log", wxPoint(0, 0), wxSize(820, 640));
    viewer_ = new CLogListDlg(host_, wxSize(800, 600), list_);
    host_->Show();
    ASSERT_TRUE(PumpUntil([&] { return viewer_->IsShownOnScreen(); }));
    PumpFor(50ms);
    viewer_->RefreshDeviceList();
    ASSERT_TRUE(PumpUntil([&] { return !viewer_->Busy(); }, 10s));
  }
  wxChoice* Choice(int id) const { return dynamic_cast<wxChoice*>(viewer_->FindWindow(id)); }
  std::string Status() const {
    return Utf8(dynamic_cast<wxStaticText*>(viewer_->FindWindow(CLogListDlg::kIdStatus))->GetLabel());
  }
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> cells;
    for (long i = 0; i < viewer_->List()->GetItemCount(); ++i) cells.push_back(Utf8(viewer_->List()->CellText(i, column)));
    return cells;
  }
  // Picks a list entry by keys as an operator does.
  void Pick(int id, std::vector<std::string> keys, int expected) {
    wxChoice* list = Choice(id);
    InputScript script(input_);
    script.Click([list] { return list; })
        .Then([this] { return !input_.Popup().IsEmpty(); }, [] {})
        .Keys(std::move(keys))
        .Then([list, expected] { return list->GetSelection() == expected; }, [] {});
    RunScript(script);
  }
  // The screen point of a row's time cell.
  wxPoint RowPoint(long row) {
    wxRect r;
    viewer_->List()->GetItemRect(row, r);
    return viewer_->List()->ClientToScreen(wxPoint(r.x + 60, r.y + r.height / 2));
  }

  // A double click on a row, after the pointer rested there.
  void DoubleClickRow(long row) {
    const wxPoint at = RowPoint(row);
    input_.FocusTopLevelAt(at);
    input_.MoveTo(at);
    PumpFor(100ms);
    input_.DoubleClick(at);
  }

  testsupport::TempFolder disk_;
  std::shared_ptr<HeldShare> share_;
  wxFrame* host_ = nullptr;
  CLogListDlg* viewer_ = nullptr;
};

TEST_F(DeviceLogWindow, ListsTheLogNewestFirstAndFiltersByTypeAndDay) {
  StartAndLogIn();
  OpenViewer();
  EXPECT_EQ(Utf8(Choice(CLogListDlg::kIdRecorder)->GetStringSelection()), "127.0.0.2");
  EXPECT_EQ(viewer_->LoginHandle(), node_->loginHandle);
  EXPECT_EQ(viewer_->LogPath(), std::string(kShare) + "\\dvr.log");
  EXPECT_EQ(Column(1), (std::vector<std::string>{"2024-05-02 09:00:00", "2024-05-01 08:01:00", "2024-05-01 07:00:00",
                                                 "2024-04-30 23:00:00"}));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"SYSTEM", "ALARM", "ERROR", "SYSTEM"}));
  EXPECT_EQ(Column(2)[3], "old start");
  wxChoice* dates = Choice(CLogListDlg::kIdDate);
  ASSERT_EQ(dates->GetCount(), 4u);
  EXPECT_EQ(Utf8(dates->GetString(0)), Lang("IDS_ALL_DATE"));
  EXPECT_EQ(Utf8(dates->GetString(1)), "2024-05-02");
  EXPECT_EQ(Utf8(dates->GetString(3)), "2024-04-30");
  EXPECT_EQ(Status(), Utf8(wxString::Format(LangUi("IDS_LIST_SOME_LOG"), 4)));
  for (int id : {CLogListDlg::kIdRecorder, CLogListDlg::kIdDate, CLogListDlg::kIdType, CLogListDlg::kIdExport}) {
    EXPECT_TRUE(viewer_->FindWindow(id)->IsEnabled()) << id;
  }

  // "System" (position 3): the two system lines, in the order read.
  Pick(CLogListDlg::kIdType, {"Down", "Down", "Down", "Return"}, 3);
  EXPECT_EQ(viewer_->TypeFilter(), 3);
  EXPECT_EQ(Column(2), (std::vector<std::string>{"restarted", "old start"}));
  // And the day 2024-05-01: none of them.
  Pick(CLogListDlg::kIdDate, {"Down", "Down", "Return"}, 2);
  EXPECT_TRUE(Column(0).empty());
  EXPECT_EQ(Status(), Lang("IDS_NO_LOG"));
  // Every type on that day.
  Pick(CLogListDlg::kIdType, {"Home", "Return"}, 0);
  EXPECT_EQ(Column(2), (std::vector<std::string>{"input 1 on", "disk slow"}));

  // A new line on the recorder: the list's menu refreshes, every day again.
  testsupport::write_file(disk_.path() + "/dvrbak.log",
                          fixture::log_line("EVENT", 2024, 5, 3, 1, 0, 0, "new day") + "\r\n");
  PopupAnswer menu(input_, {"Down", "Return"});
  input_.Click(viewer_->List(), 3);
  ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
  ASSERT_TRUE(PumpUntil([&] { return viewer_->List()->GetItemCount() == 4 && !viewer_->Busy(); }, 10s));
  EXPECT_EQ(Column(2)[0], "new day");
  EXPECT_EQ(Utf8(dates->GetString(1)), "2024-05-03");

  // Import: the chosen file is kept and the recorder's log read again.
  const std::string other = (fs::path(dir_.path()) / "other.log").lexically_normal().string();
  testsupport::write_file(other, "x");
  InputScript import(input_);
  import.Click([this] { return viewer_->FindWindow(CLogListDlg::kIdImport); }).AnswerFileChooser(other, true);
  RunScript(import);
  ASSERT_TRUE(PumpUntil([&] { return viewer_->ImportPath() == other && !viewer_->Busy(); }, 10s))
      << viewer_->ImportPath() << " " << viewer_->Busy();
  EXPECT_EQ(viewer_->List()->GetItemCount(), 4);
}

TEST_F(DeviceLogWindow, TheWindowAnswersWhileALoadIsHeld) {
  StartAndLogIn();
  share_->hold();
  host_ = new wxFrame(nullptr, wxID_ANY, "log", wxPoint(0, 0), wxSize(820, 640));
  viewer_ = new CLogListDlg(host_, wxSize(800, 600), list_);
  host_->Show();
  ASSERT_TRUE(PumpUntil([&] { return viewer_->IsShownOnScreen(); }));
  viewer_->RefreshDeviceList();
  ASSERT_TRUE(PumpUntil([&] { return share_->waiting(); }));
  EXPECT_TRUE(viewer_->Busy());
  EXPECT_EQ(Status(), Lang("IDS_READING_LOG_FILE"));
  for (int id : {CLogListDlg::kIdRecorder, CLogListDlg::kIdDate, CLogListDlg::kIdType, CLogListDlg::kIdExport}) {
    EXPECT_FALSE(viewer_->FindWindow(id)->IsEnabled()) << id;
  }
  // The window still takes input: the list's menu opens and its refresh is
  // refused while busy.
  PopupAnswer menu(input_, {"Down", "Return"});
  input_.Click(viewer_->List(), 3);
  ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
  PumpFor(100ms);
  EXPECT_TRUE(viewer_->Busy());
  share_->release();
  ASSERT_TRUE(PumpUntil([&] { return !viewer_->Busy(); }, 10s));
  EXPECT_EQ(viewer_->List()->GetItemCount(), 4);
  EXPECT_TRUE(viewer_->FindWindow(CLogListDlg::kIdExport)->IsEnabled());
}

TEST_F(DeviceLogWindow, AHundredThousandLinesAreListed) {
  std::string many;
  std::string newest;
  for (int i = 0; i < 100000; ++i) {
    char time[32];
    std::snprintf(time, sizeof time, "2024-%02d-%02d %02d:%02d:%02d", 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60);
    newest = std::max(newest, std::string(time));
    many += fixture::log_line(i % 2 ? "ALARM" : "EVENT", 2024, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60,
                              "line " + std::to_string(i)) +
            "\r\n";
  }
  testsupport::write_file(disk_.path() + "/dvr.log", many);
  StartAndLogIn();
  host_ = new wxFrame(nullptr, wxID_ANY, "log", wxPoint(0, 0), wxSize(820, 640));
  viewer_ = new CLogListDlg(host_, wxSize(800, 600), list_);
  host_->Show();
  ASSERT_TRUE(PumpUntil([&] { return viewer_->IsShownOnScreen(); }));
  viewer_->RefreshDeviceList();
  ASSERT_TRUE(PumpUntil([&] { return !viewer_->Busy(); }, 120s));
  ASSERT_EQ(viewer_->List()->GetItemCount(), 100001) << "and the backup log's line";
  EXPECT_EQ(Utf8(viewer_->List()->CellText(0, 1)), newest) << "newest first";
}

TEST_F(DeviceLogWindow, ExportsTheLogAndLogsIt) {
  StartAndLogIn();
  OpenViewer();
  wxWindow* button = viewer_->FindWindow(CLogListDlg::kIdExport);
  // Level 2 is refused.
  Shell().operator_level = 2;
  {
    InputScript script(input_);
    script.Click([button] { return button; }).AnswerMessage();
    RunScript(script);
    EXPECT_EQ(script.messages(), std::vector<std::string>{Lang("IDS_Invalidfunction")});
  }
  Shell().operator_level = 1;
  // The save dialog proposes "<date>-<time>_<recorder name>.log" in the
  // backup root's SDFile/Log; Save takes it.
  {
    InputScript script(input_);
    script.Click([button] { return button; })
        .Click([] {
          auto* d = ShownModal<CDecryptLogfileDlg>();
          return d != nullptr ? d->FindWindow(CDecryptLogfileDlg::kIdPlain) : nullptr;
        })
        .Click([] {
          auto* d = ShownModal<CDecryptLogfileDlg>();
          return d != nullptr ? d->FindWindow(wxID_OK) : nullptr;
        })
        .AnswerFileChooser("", true);
    RunScript(script);
  }
  ASSERT_TRUE(PumpUntil([&] { return Status() == Lang("IDS_EXPORT_LOG_FILE_OK"); }));
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(BackupRoot() + "/SDFile/Log")) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string target = files[0].string();
  EXPECT_TRUE(files[0].filename().string().ends_with("_bus.log")) << target;
  const std::string written = testsupport::read_file(target);
  EXPECT_NE(written.find("input 1 on"), std::string::npos) << "a plain export";
  EXPECT_NE(written.find("old start"), std::string::npos);
  const std::vector<std::string> texts = LogTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), LoadLangString("IDS_ExportLogFile").Gbk() + " " + target);

  // The save dialog cancelled after the choice: the entry without a path.
  {
    InputScript script(input_);
    script.Click([button] { return button; })
        .Click([] {
          auto* d = ShownModal<CDecryptLogfileDlg>();
          return d != nullptr ? d->FindWindow(wxID_OK) : nullptr;
        })
        .AnswerFileChooser("", false);
    RunScript(script);
  }
  EXPECT_EQ(LogTexts().back(), LoadLangString("IDS_ExportLogFile").Gbk() + " ");
}

TEST_F(DeviceLogWindow, ADoubleClickFindsTheRecordingOfTheLinesTime) {
  StartAndLogIn();
  OpenViewer();
  ASSERT_EQ(Column(1)[1], "2024-05-01 08:01:00");
  // A line without a recording at its time.
  DoubleClickRow(0);
  ASSERT_TRUE(PumpUntil([&] { return Status() == Lang("IDS_NO_FILE_FOUND"); })) << Status();
  EXPECT_TRUE(viewer_->FoundPath().empty());
  // The alarm line: the record of 08:00 holds it, 65 s from 5 s before its start.
  PumpFor(700ms);
  DoubleClickRow(1);
  ASSERT_TRUE(PumpUntil([&] { return !viewer_->FoundPath().empty(); })) << Status();
  EXPECT_EQ(viewer_->FoundPath().rfind(std::string(kShare) + "\\video\\2024050108\\", 0), 0u) << viewer_->FoundPath();
  EXPECT_EQ(viewer_->FoundOffset(), 65);
  // It plays in the remote playback window.
  CRemotePlayDlg* playback = CRemotePlayDlg::Instance();
  ASSERT_NE(playback, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return playback->IsShownOnScreen() && playback->PlayHandle() > 0; }, 20s));
  EXPECT_EQ(playback->FileName(), viewer_->FoundPath().substr(viewer_->FoundPath().rfind('\\') + 1));
  playback->StopPlayback();
  playback->Hide();
  // Level 2 is refused.
  Shell().operator_level = 2;
  InputScript script(input_);
  // (after the double-click time, so that the clicks start a new double click)
  PumpFor(700ms);
  script.Then([] { return true; }, [this] { DoubleClickRow(1); }).AnswerMessage();
  RunScript(script);
  EXPECT_EQ(script.messages(), std::vector<std::string>{Lang("IDS_Invalidfunction")});
}

}  // namespace
