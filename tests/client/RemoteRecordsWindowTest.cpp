// The remote file list and the remote playback window against a simulated
// recorder whose share a real smbd serves (one day of whole recordings,
// every second one protected), in the client's frame, with real X input:
// the pane shown in the side pane as the side pane would host it lists the
// day's records, downloads two of them (byte for byte, through the bottom
// pane's download page), plays one in the playback window (its pictures on
// the screen), and a protected one asks for its record password, refusing
// a wrong one. And the motion-JPEG decoder painting into a window.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <jpeglib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "client/ScreenPixels.h"
#include "client/ShellFolders.h"
#include "client/UiAnswers.h"
#include "client/WxTestApp.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/DvrPasswd.h"
#include "client/panes/DownloadList.h"
#include "client/panes/SidePanes.h"
#include "client/shell/AppValues.h"
#include "client/shell/BackupFolder.h"
#include "client/shell/JPGShowDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/PaneRegistry.h"
#include "client/unreached/FileListDlg.h"
#include "client/unreached/JPegDec.h"
#include "client/unreached/RecordChoiceDlgs.h"
#include "client/unreached/RecordPassword.h"
#include "client/unreached/RemotePlayDlg.h"
#include "platform/ShareBackend.h"
#include "solbrin/NetDvr.h"
#include "support/ChildProcess.h"
#include "support/FaultyFolders.h"
#include "support/SmbServer.h"
#include "support/TempFolders.h"
#include "support/UiGaps.h"
#include "support/XInput.h"
#include "testbed/RecorderSim.h"
#include "ui/core/Language.h"
#include "ui/widgets/PlayPasswordDlg.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/UiText.h"
#include "ui/widgets/XScrollBar.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// Colours of a 9 x 9 grid of points inside the window, read from the screen.
std::set<uint32_t> ColoursOf(const ScreenPixels& screen, const wxWindow* w) {
  const wxRect r = w->GetScreenRect();
  std::set<uint32_t> colours;
  for (int j = 1; j <= 9; ++j) {
    for (int i = 1; i <= 9; ++i) colours.insert(screen.Pixel(r.x + r.width * i / 10, r.y + r.height * j / 10));
  }
  return colours;
}

bool ShowsVideo(const wxWindow* w) {
  ScreenPixels screen;
  std::set<uint32_t> colours = ColoursOf(screen, w);
  colours.erase(0x000000);
  return colours.size() >= 4;  // the clip's test pattern, not a uniform fill
}

class RemoteRecordsWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    if (!testsupport::SmbServer::available()) GTEST_SKIP() << "no smbd";
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    env_.set("SOLBRIN_BIND_ADDRESS", "127.0.0.1");
    env_.set("SOLBRIN_BROADCAST_ADDRESS", "127.255.255.255");
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
    ClientRecordPassword() = RecordPasswordMemory{};
  }
  void TearDown() override {
    input_.MoveTo(wxPoint(0, 0));
    CloseMessageBoxes();
    if (frame_ != nullptr) {
      frame_->Close(true);
      frame_ = nullptr;
      PumpFor(20ms);
    }
    if (cleanup_) NET_DVR_Cleanup();
    SetLanguageFilePath("");
  }

  // The frame with a recorder logged in (by a double click in its tree)
  // whose share holds one day of records (30 s each, so that a machine
  // that holds the test up cannot play one to its end before the test's
  // next click); the file list pane shown over the side pane and filled.
  void StartWithRecorder() {
    ASSERT_TRUE(smb_.start()) << smb_.failure();
    const auto made = testsupport::run_child(SOL_MKRECORD,
                                             {"--tree", "--whole", "--seconds", "30", "--date", "20240530", "--days",
                                              "1", "--channels", "1", "--hours", "1", "--files-per-hour", "2",
                                              "--protect-every", "2", "--password", "pw123456", smb_.folder()},
                                             dir_ / "mkrecord.log", 120s);
    ASSERT_TRUE(made.clean()) << made.describe();
    ASSERT_EQ(NET_DVR_Init(), 1);
    cleanup_ = true;
    recorder_ = soltest::RecorderSim::start({});
    ASSERT_TRUE(recorder_);
    write_file(SysConfigFile("DvrList.ini"),
               "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=bus\r\nDVRIPORDOMAIN=127.0.0.2\r\n");
    ASSERT_TRUE(SaveLoginPair("127.0.0.2", "admin", "12345"));
    SetShowLoginDialogOption(0);

    frame_ = new CMainFrame(MakeClientFeatures());
    ASSERT_TRUE(frame_->CreateFrame());
    SetAppMainWindow(frame_);
    frame_->Show();
    IDeviceList* list = Panes().Find<IDeviceList>();
    CDVRListDlg* devices = Panes().Find<CRightDlg>()->DeviceListPane();
    CNetTreeCtrl* tree = devices->Tree();
    node_ = list->NodeListHead();
    ASSERT_NE(node_, nullptr);
    const NodeViewState& view = *devices->Core().ViewOf(*node_);
    ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen() && !tree->TextRect(view.treeItem).IsEmpty(); }));
    const wxRect text = tree->TextRect(view.treeItem);
    input_.DoubleClick(tree->ClientToScreen(text.GetPosition() + wxPoint(4, text.height / 2)));
    ASSERT_TRUE(PumpUntil([&] { return node_->loggedIn != 0; }, 10s));

    pane_ = CFileListDlg::Instance();
    ASSERT_NE(pane_, nullptr) << "the feature made the pane";
    window_ = CRemotePlayDlg::Instance();
    ASSERT_NE(window_, nullptr);
    EXPECT_FALSE(window_->IsShown());
    pane_->Show();
    pane_->Raise();
    pane_->FillRecorderCombo();
    ASSERT_TRUE(PumpUntil([&] { return pane_->IsShownOnScreen() && !pane_->Searching(); }, 60s));
    ASSERT_EQ(pane_->RecorderCombo()->GetCount(), 1u);
    ASSERT_EQ(pane_->DateCombo()->GetCount(), 1u);
    EXPECT_EQ(pane_->DateCombo()->GetStringSelection(), "2024-05-30");
    ASSERT_EQ(pane_->List()->GetItemCount(), 2);
    EXPECT_EQ(pane_->StatusLine()->GetLabel(), "2 files found");
  }

  // The screen point of a row of the file list.
  wxPoint RowPoint(long row) {
    wxRect r;
    pane_->List()->GetItemRect(row, r);
    return pane_->List()->ClientToScreen(r.GetPosition() + wxPoint(8, r.height / 2));
  }
  // A click on the row, once the pointer rests there (the list was just
  // shown over the side pane).
  void ClickRow(long row) {
    input_.HoverOver(pane_->List(), RowPoint(row));
    input_.Click(RowPoint(row));
  }
  void DoubleClickRow(long row) {
    input_.HoverOver(pane_->List(), RowPoint(row));
    input_.DoubleClick(RowPoint(row));
  }
  // The row that shows the record, by whether it is protected.
  long RowOf(bool protected_record) {
    for (long row = 0; row < pane_->List()->GetItemCount(); ++row) {
      const FileFindRecord& r = pane_->Results()[pane_->List()->GetItemData(row)];
      if ((r.protection != 0) == protected_record) return row;
    }
    return -1;
  }
  std::string PathOfRow(long row) { return pane_->Results()[pane_->List()->GetItemData(row)].path; }
  std::string ShareFile(const std::string& remote) {
    // "\\127.0.0.2\share\video\..." on the share is the folder's file.
    std::string rest = remote.substr(remote.find("\\share") + 6);
    for (char& c : rest) c = c == '\\' ? '/' : c;
    return smb_.folder() + rest;
  }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  testsupport::SmbServer smb_;
  std::unique_ptr<soltest::RecorderSim> recorder_;
  CMainFrame* frame_ = nullptr;
  DavirNetNode* node_ = nullptr;
  CFileListDlg* pane_ = nullptr;
  CRemotePlayDlg* window_ = nullptr;
  bool cleanup_ = false;
};

TEST_F(RemoteRecordsWindow, ADayListedTwoFilesDownloadedAndOnePlayed) {
  StartWithRecorder();
  if (HasFatalFailure()) return;
  CSortListCtrl* list = pane_->List();
  const long plain = RowOf(false);
  ASSERT_GE(plain, 0);

  // Both rows selected, the menu's "Download" (its second item). The
  // protected record asks the save choice: saved unchanged.
  ClickRow(0);
  ASSERT_TRUE(PumpUntil([&] { return list->GetSelectedItemCount() == 1; }));
  input_.KeyDown("Control_L");
  ClickRow(1);
  input_.KeyUp("Control_L");
  ASSERT_TRUE(PumpUntil([&] { return list->GetSelectedItemCount() == 2; }));
  InputScript choice(input_, 60s);
  choice.Click([] {
      auto* d = ShownModal<CBackupPasswordDlg>();
      return d != nullptr ? d->FindWindow(CBackupPasswordDlg::kIdUnchanged) : nullptr;
    })
      .Click([] {
        auto* d = ShownModal<CBackupPasswordDlg>();
        return d != nullptr ? d->FindWindow(wxID_OK) : nullptr;
      });
  choice.Run();
  input_.HoverOver(list, RowPoint(1));
  PumpFor(300ms);
  PopupAnswer menu(input_, {"Down", "Down", "Return"});
  input_.Click(RowPoint(1), 3);
  ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
  ASSERT_TRUE(PumpUntil([&] { return choice.done() || choice.timed_out(); }, 60s));
  ASSERT_FALSE(choice.timed_out()) << "stalled at step " << choice.stalled_at();
  ASSERT_TRUE(PumpUntil([&] { return ClientDownloadTasks().CompletedCount() == 2; }, 60s))
      << "completed: " << ClientDownloadTasks().CompletedCount();
  PumpUntil([&] { return pane_->RunningWorkers() == 0; });
  for (const IndexedTask& done : ClientDownloadTasks().Snapshot(kGroupCompleted)) {
    ASSERT_TRUE(fs::exists(done.task.localPath)) << done.task.localPath;
    EXPECT_EQ(fs::path(done.task.localPath).parent_path(), fs::path(BackupRoot() + "/SDFile/Record/20240530"));
    EXPECT_EQ(read_file(done.task.localPath), read_file(ShareFile(done.task.recordPath))) << "byte for byte";
  }
  // The bottom pane's download page lists the completed group.
  CDownloadInfo* page = Panes().Find<CBottomDlg>()->DownloadInfo();
  ASSERT_TRUE(PumpUntil([&] { return page->ListMode() == kGroupCompleted && page->List()->GetItemCount() == 2; }));
  EXPECT_EQ(page->List()->CellText(0, kColumnProgress), "100%");

  // A double click on the plain record plays it in the playback window.
  DoubleClickRow(plain);
  ASSERT_TRUE(PumpUntil([&] { return window_->IsShownOnScreen() && window_->PlayHandle() > 0; }, 20s));
  ASSERT_TRUE(PumpUntil([&] { return window_->PicturesShown() > 2 && ShowsVideo(window_->VideoArea()); }, 30s))
      << "pictures: " << window_->PicturesShown();
  // Pause and Play through the buttons.
  input_.Click(window_->FindWindow(CRemotePlayDlg::kIdPause));
  ASSERT_TRUE(PumpUntil([&] { return window_->Paused(); }));
  input_.Click(window_->FindWindow(CRemotePlayDlg::kIdPlay));
  ASSERT_TRUE(PumpUntil([&] { return !window_->Paused(); }));
  // Stop, then Play plays the list's selected row again.
  input_.Click(window_->FindWindow(CRemotePlayDlg::kIdStop));
  ASSERT_TRUE(PumpUntil([&] { return window_->PlayHandle() == 0; }));
  EXPECT_EQ(window_->SeekBar()->GetScrollPos(), 100);
  input_.Click(window_->FindWindow(CRemotePlayDlg::kIdPlay));
  ASSERT_TRUE(PumpUntil([&] { return window_->PlayHandle() > 0; }, 20s));
  // Paused for the rest, so that the record (30 s) is still open for the
  // snapshot however long a loaded machine takes to get there.
  input_.Click(window_->FindWindow(CRemotePlayDlg::kIdPause));
  ASSERT_TRUE(PumpUntil([&] { return window_->Paused(); }));
  // A double click on the video area: it covers the whole window, the
  // times hidden; another puts it back.
  const wxRect before = window_->VideoArea()->GetRect();
  input_.DoubleClick(window_->VideoArea());
  ASSERT_TRUE(PumpUntil([&] {
    return window_->FullScreen() && window_->VideoArea()->GetSize() == window_->GetClientSize();
  }));
  EXPECT_FALSE(window_->FindWindow(CRemotePlayDlg::kIdPlayed)->IsShown());
  input_.DoubleClick(window_->VideoArea());
  ASSERT_TRUE(PumpUntil([&] { return !window_->FullScreen() && window_->VideoArea()->GetRect() == before; }));
  EXPECT_TRUE(window_->FindWindow(CRemotePlayDlg::kIdPlayed)->IsShown());
  // The total time shows once known.
  ASSERT_TRUE(PumpUntil([&] { return pane_->TotalTimeKnown(); }, 60s));
  EXPECT_NE(window_->FindWindow(CRemotePlayDlg::kIdTotal)->GetLabel(), "00:00");
  // A snapshot into a settings folder that refuses writes: the picture
  // that could not be written is told with its path, and no viewer opens.
  {
    testsupport::ReadOnlyFolder read_only(std::filesystem::path(SysConfigFile("temp.jpg")).parent_path());
    ASSERT_TRUE(read_only.ok()) << read_only.failure();
    InputScript refused(input_);
    refused.Click([&] { return window_->FindWindow(CRemotePlayDlg::kIdSnapshot); }).AnswerMessage();
    refused.Run();
    ASSERT_TRUE(PumpUntil([&] { return refused.done(); }, 30s));
    ASSERT_FALSE(refused.timed_out()) << "stalled at step " << refused.stalled_at();
    EXPECT_EQ(refused.messages(),
              std::vector<std::string>{LangUi("IDS_SaveFileFailed").utf8_string() + " " + SysConfigFile("temp.jpg")});
    EXPECT_EQ(ShownModal<CJPGShowDlg>(), nullptr);
  }
  EXPECT_GT(window_->PlayHandle(), 0) << "the snapshot was taken of an open record";
  // Closing stops the playback and hides the window.
  input_.Click(window_->FindWindow(CRemotePlayDlg::kIdClose));
  ASSERT_TRUE(PumpUntil([&] { return !window_->IsShown(); }));
  EXPECT_EQ(window_->PlayHandle(), 0);
}

TEST_F(RemoteRecordsWindow, AProtectedRecordAsksItsPasswordAndAWrongOneIsRefused) {
  StartWithRecorder();
  if (HasFatalFailure()) return;
  const long locked = RowOf(true);
  ASSERT_GE(locked, 0);
  ClickRow(locked);
  ASSERT_TRUE(PumpUntil([&] { return pane_->List()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == locked; }));

  // Escape closes the prompt: nothing plays, nothing is said.
  InputScript escape(input_, 60s);
  escape.TypeInto([] { return ShownModal<CPlayPasswordDlg>() ? ShownModal<CPlayPasswordDlg>()->FindWindow(1176)
                                                              : nullptr; },
                  "x")
      .Keys({"Escape"})
      .Then([] { return ShownModal<CPlayPasswordDlg>() == nullptr; }, [] {});
  escape.Run();
  DoubleClickRow(locked);
  ASSERT_TRUE(PumpUntil([&] { return escape.done() || escape.timed_out(); }, 60s));
  ASSERT_FALSE(escape.timed_out()) << "stalled at step " << escape.stalled_at();
  PumpFor(200ms);
  EXPECT_EQ(window_->PlayHandle(), 0);
  std::string text;
  wxPoint ok;
  EXPECT_FALSE(ShownMessageBox(&text, &ok)) << text;

  // A wrong password: the message, nothing plays.
  InputScript wrong(input_, 60s);
  wrong.TypeInto([] { return ShownModal<CPlayPasswordDlg>() ? ShownModal<CPlayPasswordDlg>()->FindWindow(1176)
                                                             : nullptr; },
                 "nothere")
      .Click([] {
        auto* d = ShownModal<CPlayPasswordDlg>();
        return d != nullptr ? d->FindWindow(wxID_OK) : nullptr;
      })
      .AnswerMessage();
  wrong.Run();
  DoubleClickRow(locked);
  ASSERT_TRUE(PumpUntil([&] { return wrong.done() || wrong.timed_out(); }, 60s));
  ASSERT_FALSE(wrong.timed_out()) << "stalled at step " << wrong.stalled_at();
  ASSERT_EQ(wrong.messages().size(), 1u);
  EXPECT_EQ(wrong.messages()[0], LangUi("IDS_Play_Password_Error").utf8_string());
  EXPECT_EQ(window_->PlayHandle(), 0);

  // The right one plays, with its pictures deciphered.
  InputScript right(input_, 60s);
  right.TypeInto([] { return ShownModal<CPlayPasswordDlg>() ? ShownModal<CPlayPasswordDlg>()->FindWindow(1176)
                                                             : nullptr; },
                 "pw123456")
      .Click([] {
        auto* d = ShownModal<CPlayPasswordDlg>();
        return d != nullptr ? d->FindWindow(wxID_OK) : nullptr;
      });
  right.Run();
  DoubleClickRow(locked);
  ASSERT_TRUE(PumpUntil([&] { return right.done() || right.timed_out(); }, 60s));
  ASSERT_FALSE(right.timed_out()) << "stalled at step " << right.stalled_at();
  ASSERT_TRUE(PumpUntil([&] { return window_->PlayHandle() > 0; }, 20s));
  ASSERT_TRUE(PumpUntil([&] { return window_->PicturesShown() > 2 && ShowsVideo(window_->VideoArea()); }, 30s))
      << "pictures: " << window_->PicturesShown();
  EXPECT_EQ(ClientRecordPassword().password, "pw123456");

  // Remembered: the next start asks nothing.
  window_->Close();
  ASSERT_TRUE(PumpUntil([&] { return !window_->IsShown(); }));
  DoubleClickRow(locked);
  ASSERT_TRUE(PumpUntil([&] { return window_->PlayHandle() > 0; }, 20s));
  EXPECT_EQ(ShownModal<CPlayPasswordDlg>(), nullptr);
}

// ---- The motion-JPEG decoder in a window --------------------------------------------

std::vector<uint8_t> OneColourJpeg(uint8_t r, uint8_t g, uint8_t b) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = 176;
  info.image_height = 144;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  info.write_JFIF_header = FALSE;
  for (int i = 0; i < 3; ++i) info.comp_info[i].component_id = i;
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(176 * 3);
  for (size_t x = 0; x < 176; ++x) {
    row[x * 3] = r;
    row[x * 3 + 1] = g;
    row[x * 3 + 2] = b;
  }
  while (info.next_scanline < info.image_height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

// The recorder's share server stops answering (its processes stopped)
// while the pane lists the recorder's days: the listing and then the day's
// search wait on the pane's search worker, the pane busy, while the
// user-interface thread is seen answering; the listing still waits when
// the server goes on, and then the day is listed.
TEST_F(RemoteRecordsWindow, DaysListedOverAStalledShareLeaveThePaneAnswering) {
  StartWithRecorder();
  if (HasFatalFailure()) return;
  // A share time-out far away: the stalled call waits for the server.
  plat::ShareOptions share;
  share.timeout = std::chrono::minutes(10);
  ASSERT_TRUE(plat::install_share_backend(share));
  ASSERT_TRUE(smb_.pause());
  testsupport::LetGoLater safety(std::chrono::seconds(30), [&] { smb_.resume(); });
  const auto searching = [this] { return pane_->Searching(); };
  testsupport::UiGaps gaps(searching);
  pane_->FillRecorderCombo();  // as the side pane's tab change asks it
  ASSERT_TRUE(PumpUntil([&] { return smb_.request_waiting(); }, 60s)) << "the listing reached the server";
  EXPECT_TRUE(pane_->Searching());
  EXPECT_EQ(pane_->StatusLine()->GetLabel(), LangUi("IDS_FindingFile"));
  EXPECT_FALSE(pane_->DateCombo()->IsEnabled());
  EXPECT_TRUE(wxIsBusy());
  EXPECT_TRUE(testsupport::AnswersWhileHeld(gaps, searching))
      << "the user-interface thread answered while the server held the listing";
  PumpFor(1500ms);
  EXPECT_TRUE(pane_->Searching()) << "the listing went on without the server";
  ASSERT_TRUE(smb_.resume());
  ASSERT_TRUE(PumpUntil([&] { return !pane_->Searching(); }, 60s));
  EXPECT_EQ(pane_->List()->GetItemCount(), 2);
  EXPECT_EQ(pane_->StatusLine()->GetLabel(), "2 files found");
  EXPECT_TRUE(pane_->DateCombo()->IsEnabled());
  EXPECT_FALSE(wxIsBusy());
  RecordProperty("longest_gap_ms", static_cast<int>(gaps.Longest().count()));
}

TEST(MjpegWindow, FramesFedArePaintedStretchedOverTheWindow) {
  SOL_NEED_WX();
  auto* frame = new wxFrame(nullptr, wxID_ANY, "mjpeg", wxPoint(40, 40), wxSize(500, 400));
  auto* view = new wxWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(480, 360));
  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return view->IsShownOnScreen(); }));
  {
    CJPegDec decoder;
    const std::vector<uint8_t> red = OneColourJpeg(230, 20, 20), blue = OneColourJpeg(20, 20, 230);
    EXPECT_EQ(decoder.InputData(red.data(), red.size()), 1) << "nothing is taken before the start";
    ASSERT_TRUE(decoder.Start(view));
    std::vector<uint8_t> stream = red;
    stream.insert(stream.end(), {0x00, 0x01});
    stream.insert(stream.end(), blue.begin(), blue.end());
    decoder.InputData(stream.data(), stream.size());
    ASSERT_TRUE(PumpUntil([&] { return decoder.DecodedFrames() == 2 && decoder.PicturesShown() == 2; }));
    EXPECT_EQ(decoder.PictureWidth(), 176);
    // The last picture, blue, covers the whole window.
    ASSERT_TRUE(PumpUntil([&] {
      ScreenPixels screen;
      const std::set<uint32_t> colours = ColoursOf(screen, view);
      for (uint32_t c : colours) {
        if ((c & 0xFF) < 180 || ((c >> 16) & 0xFF) > 60) return false;
      }
      return true;
    }));
    // A broken frame is dropped; the picture stays.
    const std::vector<uint8_t> broken{0xFF, 0xD8, 0x00, 0x01, 0xFF, 0xD9};
    decoder.InputData(broken.data(), broken.size());
    PumpFor(100ms);
    EXPECT_EQ(decoder.DecodedFrames(), 2u);
    testsupport::TempFolder dir;
    EXPECT_EQ(decoder.SaveFrame(dir / "none.jpg"), 1) << "the slot at the read index is empty";
    decoder.Stop();
  }
  frame->Destroy();
  PumpFor(20ms);
}

}  // namespace
