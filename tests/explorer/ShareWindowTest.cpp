// The explorer beside the client over a recorder's file share: a simulated
// recorder logged in by the device library, its disk (a tree of whole
// recordings written by mkrecord, four channels over two days) served by a
// real smbd on the recorder's address. Under Xvfb with real X input, as an
// operator uses it: the day's list, go to time, the timeline's cursor while
// a recording plays, the end of the day's recordings, the play controls on
// four panes, downloads, backups, burning to an image, the record check
// and the G-sensor curves. This program links the explorer and the device
// library statically, so that it can read the main dialog's play state.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/timectrl.h>
#include <wx/utils.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <optional>

#include "explorer/main/CalendarModel.h"
#include "explorer/main/MainDialog.h"
#include "mirketdll/MirketDll.h"
#include "platform/IniFile.h"
#include "platform/ShareBackend.h"
#include "sdk/device/DvrPlayback.h"
#include "sdk/util/Thread.h"
#include "explorer/backup/BackupTimeDlg.h"
#include "explorer/backup/CopyDialogs.h"
#include "explorer/backup/ChildProgram.h"
#include "explorer/main/FileCheckDlg.h"
#include "explorer/main/CurveCtrl.h"
#include "explorer/source/RouteExport.h"
#include "solbrin/NetDvr.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/ScreenPixels.h"
#include "support/SmbServer.h"
#include "support/TempFolders.h"
#include "support/UiGaps.h"
#include "support/WholeTexts.h"
#include "support/WxTestApp.h"
#include "support/XInput.h"
#include "testbed/RecordFixture.h"
#include "testbed/RecorderSim.h"
#include "ui/core/NetDvrList.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/UiText.h"
#include "ui/widgets/WxVideoTarget.h"
#include "support/TestPaths.h"
#include "support/OfflineNote.h"

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

namespace fs = std::filesystem;

// The recorder's disk: 2024-05-30 and 2024-05-31, four channels, four
// recordings of a minute an hour from 08:00, 09:00 and 10:00 (10 minutes
// apart, each channel a second after the one before), 96 recordings in all,
// every fifth an alarm recording; and two recordings of a second on
// 2024-05-29. Made once into the fixture folder (under
// a temporary name, then renamed) and served from there.
constexpr int kRowsADay = 48;
// A minute: the four panes test plays on through pause, step, mute and a
// second window's sound, which a held-up machine makes slow; a recording
// must not play out meanwhile.
constexpr int kRecordSeconds = 60;

fs::path RecorderDisk(const fs::path& log_folder) {
  const fs::path disk = fixture::fixture_dir() / "explorer-share-disk-3";
  if (fs::is_regular_file(disk / ".made")) return disk;
  fs::create_directories(fixture::fixture_dir());
  // One test makes it while the others that start meanwhile wait (the
  // lock goes with its holder, also when that test dies).
  const fs::path lock_file = fixture::fixture_dir() / "explorer-share-disk.lock";
  const int lock = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return {};
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }
  } unlock{lock};
  if (fs::is_regular_file(disk / ".made")) return disk;
  const fs::path staging = fixture::fixture_dir() / ("explorer-share-disk.tmp" + std::to_string(::getpid()));
  fs::remove_all(staging);
  const auto made = testsupport::run_child(
      SOL_MKRECORD,
      {"--tree", "--channel-types", "--whole", "--seconds", std::to_string(kRecordSeconds), "--date", "20240530",
       "--days", "2", "--channels", "4", "--hours", "3", "--files-per-hour", "4", "--alarm-every", "5",
       staging.string()},
      log_folder / "mkrecord.log", 300s);
  if (!made.clean()) return {};
  // And a day of two recordings of a second each (08:00:00 and 08:10:00 of
  // 2024-05-29), shorter than the play progress's tick.
  const auto short_day = testsupport::run_child(
      SOL_MKRECORD,
      {"--tree", "--channel-types", "--whole", "--seconds", "1", "--date", "20240529", "--days", "1", "--channels", "1",
       "--hours", "1", "--files-per-hour", "2", staging.string()},
      log_folder / "mkrecord.log", 300s);
  if (!short_day.clean()) return {};
  write_file(staging / ".made", "1");
  std::error_code ec;
  fs::rename(staging, disk, ec);
  if (ec) fs::remove_all(staging);  // made by another test meanwhile
  return fs::is_regular_file(disk / ".made") ? disk : fs::path();
}

std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

wxRect RowOnScreen(wxListCtrl* list, long row) {
  wxRect r;
  if (!list->GetItemRect(row, r)) return {};
  r.width = std::min(r.width, list->GetClientSize().x);
  return wxRect(list->ClientToScreen(r.GetPosition()), r.GetSize());
}

// A live view of the simulated recorder's first channel in a window of
// the host, beside the explorer: its pictures reach the window through the
// user-interface thread, so they stand still while that thread waits.
class LiveBeside {
 public:
  LiveBeside(wxWindow* parent, soltest::RecorderSim& recorder, int32_t login)
      : window_(new wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(176, 144))),
        target_(std::make_unique<WxVideoTarget>(window_)) {
    soltest::StreamSpec spec;
    auto frames = std::make_shared<std::vector<soltest::StreamFrame>>();
    for (const auto& f : fixture::load_clip(fixture::ClipSpec::cif(50))) frames->push_back({f.data, f.key});
    spec.frames = frames;
    recorder.set_stream(spec);
    window_->Show();
    target_->UpdateSize();
    const ClientInfo info{1, 0, target_->Handle()};
    live_ = NET_DVR_RealPlay(login, &info, 0, 0, 0);
  }
  ~LiveBeside() {
    if (live_ > 0) NET_DVR_StopRealPlay(live_);
    target_.reset();  // before its window
    window_->Destroy();
  }
  bool Playing() const { return live_ > 0; }
  uint64_t Pictures() const { return target_->PicturesShown(); }

 private:
  wxWindow* window_;
  std::unique_ptr<WxVideoTarget> target_;
  int32_t live_ = 0;
};

class ShareExplorer : public testing::Test {
 protected:
  // The edition key of the host folder (none: the standard edition).
  virtual std::string Edition() const { return ""; }

  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok() && screen_.ok(), "cannot be opened or has no XTest extension");
    offline_note_.emplace(ExplorerOfflineNote());  // the map's note at the first position played
    if (!testsupport::SmbServer::available()) GTEST_SKIP() << "no smbd";
    env_.set("HOME", dir_ / "home");
    env_.set("XDG_CONFIG_HOME", dir_ / "config");
    env_.set("PELMORA_PROGRAM_DIR", dir_ / "host");
    env_.set("GSETTINGS_BACKEND", "memory");
    env_.set("SOLBRIN_BIND_ADDRESS", "127.0.0.1");  // beside the simulated recorder on 127.0.0.2
    write_file(dir_ / "host/Language.ini", "[Language]\r\nLanguage=English\r\n");
    write_file(dir_ / "host/PlayerLanguage/English.ini",
               read_file(std::string(SolSourceDir()) + "/resources/PlayerLanguage/English.ini"));
    if (!Edition().empty()) write_file(dir_ / "host/Copyright.ini", "[Setting]\r\nCopyright=" + Edition() + "\r\n");
    fs::create_directories(dir_ / "home/SDFile/SysConfig");
    SearchRefillFlag() = true;
    // The sound device writes what it plays into a file.
    sound_file_ = dir_ / "sound.raw";
    env_.set("SDL_AUDIODRIVER", "disk");
    env_.set("SDL_DISKAUDIOFILE", sound_file_);

    disk_ = RecorderDisk(dir_.path());
    ASSERT_FALSE(disk_.empty()) << "mkrecord failed";
    testsupport::SmbServer::Options share;
    share.folder = disk_;
    smb_ = std::make_unique<testsupport::SmbServer>(share);
    ASSERT_TRUE(smb_->start()) << smb_->failure();
    recorder_ = soltest::RecorderSim::start({});
    ASSERT_TRUE(recorder_);
    ASSERT_EQ(NET_DVR_Init(), 1);
    initialised_ = true;
    DvrDeviceInfo info{};
    login_ = NET_DVR_Login("127.0.0.2", 9999, "admin", "12345", &info, 0);
    ASSERT_GT(login_, 0);
    NetDvrRecord node{};
    SetRecordText(node.dvrId, "BUS-A");
    SetRecordText(node.busName, "V12");
    SetRecordText(node.dvrName, "bus a");
    node.ipAddress = inet_addr("127.0.0.2");
    node.port = 9999;
    node.loginHandle = login_;
    node.loggedIn = 1;
    ASSERT_TRUE(SaveNetDvrList(dir_ / "home/SDFile/SysConfig/NetDvrList.ini", {node}));

    host_ = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(1100, 760));
    new wxPanel(host_);
    host_->Show();
    ASSERT_TRUE(PumpUntil([&] { return host_->IsShownOnScreen(); }));
    for (wxWindow* w : wxTopLevelWindows) before_.insert(w);
    MIRKETDLL_Init(0, nullptr);
    MIRKETDLL_ShowWindow(host_);
    ASSERT_TRUE(PumpUntil([&] {
      for (wxWindow* w : wxTopLevelWindows) {
        if (before_.count(w) == 0 && dynamic_cast<CMainDialog*>(w) != nullptr) dialog_ = static_cast<CMainDialog*>(w);
      }
      return dialog_ != nullptr && dialog_->IsShownOnScreen() && dialog_->SetUpDone();
    }));
    // The recorder is the source and its newest day is listed.
    ASSERT_TRUE(PumpUntil([&] { return dialog_->SourceLogin() == login_ && List()->GetItemCount() == kRowsADay; }, 30s))
        << "source login " << dialog_->SourceLogin() << " of " << login_ << ", " << List()->GetItemCount()
        << " rows; the share server's log:\n"
        << smb_->log();
  }
  void TearDown() override {
    input_.MoveTo(wxPoint(0, 0));
    CloseMessageBoxes();
    if (dialog_ != nullptr) {
      dialog_->OnStopButton();
      dialog_->Destroy();
    }
    if (host_ != nullptr) host_->Destroy();
    PumpFor(50ms);
    if (login_ > 0) NET_DVR_Logout(login_);
    if (initialised_) NET_DVR_Cleanup();
  }

  CSortListCtrl* List() const { return dialog_->FileListPage()->List(); }
  // The status line's text (as one line).
  wxString Status() const {
    return Unwrapped(dialog_->FileListPage()->FindWindow(CTabFileListDlg::kStatus)->GetLabel());
  }
  wxWindow* Control(int id) const { return dialog_->FindWindow(id); }
  wxPoint Middle(wxWindow* w) const { return w->GetScreenRect().GetPosition() + w->GetSize() / 2; }
  void Click(wxWindow* w) {
    const wxPoint at = Middle(w);
    input_.FocusTopLevelAt(at);
    input_.HoverOver(w, at);
    input_.Click(at);
  }
  void DoubleClickRow(long row) {
    const wxRect r = RowOnScreen(List(), row);
    ASSERT_FALSE(r.IsEmpty());
    const wxPoint at(r.x + 60, r.y + r.height / 2);
    input_.FocusTopLevelAt(at);
    input_.HoverOver(List(), at);
    input_.DoubleClick(at);
  }
  // The row of the list whose channel and start read so.
  long RowOf(const std::string& channel, const std::string& start) const {
    for (long i = 0; i < List()->GetItemCount(); ++i) {
      if (List()->CellText(i, 1) == channel && List()->CellText(i, 2) == start) return i;
    }
    return -1;
  }
  // Chooses an item of a drop-down list by keys in its pop-up.
  void ChooseItem(wxChoice* choice, std::vector<std::string> keys) {
    const wxPoint at = Middle(choice);
    input_.FocusTopLevelAt(at);
    input_.HoverOver(choice, at);
    PopupAnswer menu(input_, std::move(keys));
    input_.Click(at);
    ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
    ASSERT_TRUE(PumpUntil([&] { return input_.Popup().IsEmpty(); }));
    PumpFor(300ms);  // the menu lets go of the pointer late
  }
  // The calendar's cursor on the screen: the x of the blue cursor line in
  // the calendar's rows, -1 when none is drawn.
  int CursorXOnScreen() const {
    CCalendarWnd* calendar = dialog_->Calendar();
    const CalendarLayout l = calendar->Layout();
    const wxPoint origin = calendar->ClientToScreen(wxPoint(0, 0));
    // Between the rows: the row frames' grid line at rows top + 14 is grey,
    // the cursor over it blue.
    const int y = l.rows_area.top + 14;
    const std::vector<uint32_t> line = screen_.Area(origin.x + l.x0 - 2, origin.y + y, l.x1 - l.x0 + 5, 1);
    for (size_t i = 0; i < line.size(); ++i) {
      const uint32_t p = line[i];
      if ((p & 0xFF) >= 0xC0 && (p >> 16 & 0xFF) < 0x40 && (p >> 8 & 0xFF) < 0x40) return l.x0 - 2 + static_cast<int>(i);
    }
    return -1;
  }

  // The pane's picture on the screen.
  std::vector<uint32_t> PanePicture(int w) const {
    const wxRect r = dialog_->Pane(w)->GetScreenRect();
    return screen_.Area(r.x, r.y, r.width, r.height);
  }
  // Whether the pane shows a picture: most of it is not the empty pane's
  // colour.
  bool ShowsPicture(int w) const {
    const std::vector<uint32_t> p = PanePicture(w);
    const auto empty = static_cast<size_t>(std::count(p.begin(), p.end(), 0x101010u));
    return !p.empty() && empty < p.size() / 2;
  }
  int32_t PlayedMs(int w) const {
    int32_t ms = -1;
    if (NET_DVR_PlayBackControl(dialog_->PlayHandle(w), PLAYBACK_GET_PLAYED_MS, 0, &ms) != 1) return -1;
    return ms;
  }
  // The sound device's output (SDL's disk driver) from byte `from` on:
  // whether any sample is not silence.
  bool SoundAfter(uintmax_t from) const {
    const std::string bytes = read_file(sound_file_);
    for (size_t i = static_cast<size_t>(from); i < bytes.size(); ++i) {
      if (bytes[i] != 0) return true;
    }
    return false;
  }
  uintmax_t SoundBytes() const {
    std::error_code ec;
    const uintmax_t n = fs::file_size(sound_file_, ec);
    return ec ? 0 : n;
  }
  // A spot on a row, and a click there that marks it.
  wxPoint RowSpot(long row) const {
    const wxRect r = RowOnScreen(List(), row);
    return wxPoint(r.x + 60, r.y + r.height / 2);
  }
  bool ClickRow(long row) {
    return input_.ClickItemUntil(List(), [&] { return RowSpot(row); },
                                [&] { return dialog_->FileListPage()->MarkedRow() == row; });
  }
  // Right click on a row and the menu's entry (Play, Download, Check, Burn,
  // Save GPS data, Refresh: `downs` presses of Down).
  void RowMenu(long row, int downs) {
    List()->EnsureVisible(row);  // scrolled to, as the operator does
    PumpFor(200ms);
    const wxRect r = RowOnScreen(List(), row);
    ASSERT_FALSE(r.IsEmpty());
    const wxPoint at(r.x + 60, r.y + r.height / 2);
    input_.FocusTopLevelAt(at);
    ASSERT_TRUE(ClickRow(row));
    PumpFor(300ms);
    std::vector<std::string> keys(static_cast<size_t>(downs), "Down");
    keys.push_back("Return");
    PopupAnswer menu(input_, keys);
    input_.Click(at, 3);
    ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
    ASSERT_TRUE(PumpUntil([&] { return input_.Popup().IsEmpty(); }));
    PumpFor(300ms);
  }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  std::optional<PassingNote> offline_note_;
  ScreenPixels screen_;
  fs::path disk_;
  std::unique_ptr<testsupport::SmbServer> smb_;
  std::unique_ptr<soltest::RecorderSim> recorder_;
  bool initialised_ = false;
  int32_t login_ = 0;
  std::string sound_file_;
  wxFrame* host_ = nullptr;
  std::set<wxWindow*> before_;
  CMainDialog* dialog_ = nullptr;
};

// ---- The day's list --------------------------------------------------------------------------

TEST_F(ShareExplorer, EachRecordingOfTheDayIsListedOnceWithItsSize) {
  // The newest day first: every recording of 2024-05-31 once, each row
  // its own file, its size the file's.
  std::vector<std::string> rows;
  for (long i = 0; i < List()->GetItemCount(); ++i) {
    rows.push_back(List()->CellText(i, 1).utf8_string() + " " + List()->CellText(i, 2).utf8_string());
  }
  std::set<std::string> distinct(rows.begin(), rows.end());
  EXPECT_EQ(distinct.size(), rows.size()) << "a recording listed twice";
  std::map<std::string, std::string> sizes;  // start "hh:mm:ss" of channel 1 -> size text
  for (const auto& entry : fs::recursive_directory_iterator(disk_)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.rfind("1_20240531-", 0) != 0) continue;
    char size[32];
    std::snprintf(size, sizeof size, "%0.1f M", static_cast<double>(entry.file_size()) / 1024 / 1024);
    sizes[name.substr(11, 2) + ":" + name.substr(13, 2) + ":" + name.substr(15, 2)] = size;
  }
  ASSERT_EQ(sizes.size(), 12u);
  for (const auto& [start, size] : sizes) {
    const long row = RowOf("1", start);
    ASSERT_GE(row, 0) << start;
    EXPECT_EQ(List()->CellText(row, 4).utf8_string(), size) << start;
    EXPECT_NE(size, "0.0 M");
  }
}

// The share's server stops answering (its processes stopped) while a day
// chosen in the date list is searched: the search waits on the source
// worker, the busy cursor shown, the list disabled and the status line
// telling that recordings are being found, while the user-interface thread
// answers (its timer fires while the server holds the search's request); a
// day chosen meanwhile waits its turn. Once the server goes on, the day
// chosen last is listed.
TEST_F(ShareExplorer, ADaySearchedOverAStalledShareLeavesTheWindowAnswering) {
  // A share time-out far away, so that the stalled call waits for the
  // server rather than giving up.
  plat::ShareOptions share;
  share.timeout = std::chrono::minutes(10);
  ASSERT_TRUE(plat::install_share_backend(share));
  auto* dates = dynamic_cast<wxChoice*>(dialog_->FileListPage()->FindWindow(CTabFileListDlg::kDateList));
  ASSERT_EQ(dates->GetString(1), "2024-05-30");
  ASSERT_TRUE(smb_->pause());
  std::atomic<bool> let_go{false};
  testsupport::LetGoLater safety(std::chrono::seconds(30), [&] {
    let_go = true;
    smb_->resume();
  });
  testsupport::UiGaps gaps([this] { return dialog_->SourceWorkRunning(); });
  ChooseItem(dates, {"Down", "Return"});
  ASSERT_TRUE(PumpUntil([&] { return smb_->request_waiting(); }, 60s)) << "the search reached the server";
  EXPECT_TRUE(dialog_->SourceWorkRunning());
  EXPECT_EQ(List()->GetItemCount(), 0);
  EXPECT_FALSE(List()->IsEnabled());
  EXPECT_EQ(Status(), LangUi("IDS_FindingFile"));
  EXPECT_TRUE(wxIsBusy());
  ChooseItem(dates, {"Down", "Return"});  // the 29th, meanwhile
  // The user-interface thread answers while the server holds the request
  // (a thread that waited on it would answer only once the safety let the
  // server go on).
  const int ticks = gaps.Ticks();
  ASSERT_TRUE(PumpUntil([&] { return gaps.Ticks() >= ticks + 3; }, 60s)) << "the user-interface thread waited";
  PumpFor(1500ms);
  EXPECT_FALSE(let_go) << "the user-interface thread waited for the server";
  EXPECT_TRUE(smb_->request_waiting()) << "the server still holds the search's request";
  EXPECT_TRUE(dialog_->SourceWorkRunning()) << "the search went on without the server";
  EXPECT_EQ(List()->GetItemCount(), 0);
  ASSERT_TRUE(smb_->resume());
  ASSERT_TRUE(PumpUntil([&] { return !dialog_->SourceWorkRunning(); }, 60s));
  EXPECT_EQ(dates->GetString(dates->GetSelection()), "2024-05-29");
  EXPECT_EQ(List()->GetItemCount(), 2);
  EXPECT_TRUE(List()->IsEnabled());
  EXPECT_FALSE(wxIsBusy());
  EXPECT_EQ(dialog_->Calendar()->SelectedDay(), 29);
  RecordProperty("longest_gap_ms", static_cast<int>(gaps.Longest().count()));
}

// A playback over a share whose server stops answering (its processes
// stopped, the share's time-out far away, so that a stalled call waits for
// the server rather than giving up), with a live view of the simulated
// recorder beside the explorer.
class StalledPlayback : public ShareExplorer {
 protected:
  void SetUp() override {
    ShareExplorer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    plat::ShareOptions share;
    share.timeout = std::chrono::minutes(10);
    ASSERT_TRUE(plat::install_share_backend(share));
    live_ = std::make_unique<LiveBeside>(host_, *recorder_, login_);
    ASSERT_TRUE(live_->Playing());
    ASSERT_TRUE(PumpUntil([&] { return live_->Pictures() > 5; }, 30s));
  }
  void TearDown() override {
    live_.reset();
    ShareExplorer::TearDown();
  }

  // The server stopped, once the playback's work has reached it: the
  // window shows that the operator waits, nothing plays yet, and the user-
  // interface thread answers meanwhile: its timer fires and the live
  // pictures go on while the server holds the request (a thread that
  // waited on it would do neither before the safety let the server go on).
  void ExpectWaitingOnTheServer(const testsupport::UiGaps& gaps, const std::atomic<bool>& let_go) {
    ASSERT_TRUE(PumpUntil([&] { return smb_->request_waiting(); }, 60s)) << "the playback reached the server";
    const int ticks = gaps.Ticks();
    const uint64_t pictures = live_->Pictures();
    ASSERT_TRUE(PumpUntil([&] { return gaps.Ticks() >= ticks + 3 && live_->Pictures() >= pictures + 3; }, 60s))
        << "the user-interface thread waited: " << gaps.Ticks() - ticks << " timer firings, "
        << live_->Pictures() - pictures << " live pictures";
    EXPECT_FALSE(let_go) << "the user-interface thread waited for the server";
    EXPECT_TRUE(smb_->request_waiting()) << "the server still holds the playback's request";
    EXPECT_TRUE(wxIsBusy()) << "the window shows that the operator waits";
    EXPECT_EQ(dialog_->PlayHandle(0), 0);
  }

  std::unique_ptr<LiveBeside> live_;
};

// A row double-clicked: the header read and the playback's start wait on
// the playback's own thread, the user-interface thread answers every 20 ms;
// once the server goes on, the recording plays.
TEST_F(StalledPlayback, ARowPlayedLeavesTheWindowsAnswering) {
  const long row = RowOf("1", "08:10:00");
  ASSERT_GE(row, 0);
  bool stalled = true;
  ASSERT_TRUE(smb_->pause());
  std::atomic<bool> let_go{false};
  testsupport::LetGoLater safety(std::chrono::seconds(30), [&] {
    let_go = true;
    smb_->resume();
  });
  testsupport::UiGaps gaps([&] { return stalled; });
  DoubleClickRow(row);
  ASSERT_NO_FATAL_FAILURE(ExpectWaitingOnTheServer(gaps, let_go));
  stalled = false;
  ASSERT_TRUE(smb_->resume());
  EXPECT_TRUE(PumpUntil([&] { return dialog_->PlayHandle(0) > 0 && ShowsPicture(0); }, 60s));
  EXPECT_TRUE(PumpUntil([] { return !wxIsBusy(); })) << "the busy cursor goes with the start's result";
  RecordProperty("longest_gap_ms", static_cast<int>(gaps.Longest().count()));
}

// A recording whose file its reader has read to the end: at its end the
// group's stop (closing its source on the stalled share) and the next
// recording's start wait off the user-interface thread, which answers
// every 20 ms; once the server goes on, the next recording plays out and
// the stopped reader has ended.
TEST_F(StalledPlayback, TheEndOfARecordingLeavesTheWindowsAnswering) {
  // 2024-05-29: two recordings of a second, 08:00:00 and 08:10:00.
  auto* dates = dynamic_cast<wxChoice*>(dialog_->FileListPage()->FindWindow(CTabFileListDlg::kDateList));
  ASSERT_EQ(dates->GetString(2), "2024-05-29");
  ChooseItem(dates, {"Down", "Down", "Return"});
  ASSERT_TRUE(PumpUntil([&] { return dates->GetSelection() == 2 && List()->GetItemCount() == 2; }));
  DoubleClickRow(RowOf("1", "08:00:00"));
  ASSERT_TRUE(PumpUntil([&] { return dialog_->PlayHandle(0) > 0; }, 20s));
  // The reader has read the whole file: waited for here without handling
  // events, so that the playback cannot reach the recording's end first.
  const int32_t first = dialog_->PlayHandle(0);
  ASSERT_TRUE(testsupport::eventually([&] {
    int32_t ms = 0;
    return NET_DVR_PlayBackControl(first, PLAYBACK_GET_PLAYED_MS, 0, &ms) == 2;
  }, 20s));

  bool stalled = true;
  ASSERT_TRUE(smb_->pause());
  std::atomic<bool> let_go{false};
  testsupport::LetGoLater safety(std::chrono::seconds(30), [&] {
    let_go = true;
    smb_->resume();
  });
  testsupport::UiGaps gaps([&] { return stalled; });
  ASSERT_TRUE(PumpUntil([&] { return dialog_->PlayTime() >= LocalTime(2024, 5, 29, 8, 10, 0); }, 30s))
      << "the group moved on to the next recording";
  ASSERT_NO_FATAL_FAILURE(ExpectWaitingOnTheServer(gaps, let_go));
  stalled = false;
  ASSERT_TRUE(smb_->resume());
  EXPECT_TRUE(PumpUntil([&] { return !dialog_->Armed(); }, 60s));
  EXPECT_EQ(dialog_->PlayTime(), LocalTime(2024, 5, 29, 8, 10, 2));
  EXPECT_TRUE(sol::wait_left_threads(60s)) << "the stopped reader's close ended";
  RecordProperty("longest_gap_ms", static_cast<int>(gaps.Longest().count()));
}

// A day chosen while the share's server does not answer (its processes
// stopped, the share's time-out short): the search fails and says so, not
// that the day holds no recordings; once the server answers again, a day
// chosen is listed.
TEST_F(ShareExplorer, ADaySearchedWhileTheShareDoesNotAnswerIsToldAsFailed) {
  plat::ShareOptions share;
  share.timeout = std::chrono::seconds(2);
  ASSERT_TRUE(plat::install_share_backend(share));
  auto* dates = dynamic_cast<wxChoice*>(dialog_->FileListPage()->FindWindow(CTabFileListDlg::kDateList));
  ASSERT_EQ(dates->GetString(1), "2024-05-30");
  ASSERT_TRUE(smb_->pause());
  testsupport::LetGoLater safety(std::chrono::seconds(60), [&] { smb_->resume(); });
  ChooseItem(dates, {"Down", "Return"});
  ASSERT_TRUE(PumpUntil([&] { return dates->GetSelection() == 1 && !dialog_->SourceWorkRunning(); }, 60s));
  EXPECT_EQ(Status(), LangUi("IDS_FindFileFail"));
  // Whole, in its lines, inside the page.
  EXPECT_EQ(CutReason(dialog_->FileListPage()->FindWindow(CTabFileListDlg::kStatus),
                      dialog_->FileListPage()->GetScreenRect()),
            "");
  EXPECT_EQ(List()->GetItemCount(), 0);
  EXPECT_TRUE(List()->IsEnabled());
  ASSERT_TRUE(smb_->resume());
  ChooseItem(dates, {"Down", "Return"});  // the 29th
  ASSERT_TRUE(PumpUntil([&] { return dates->GetSelection() == 2 && List()->GetItemCount() == 2; }, 60s)) << Status();
  EXPECT_NE(Status(), LangUi("IDS_FindFileFail"));
}

// ---- Go to time, the timeline, the end of the day ----------------------------------------------

TEST_F(ShareExplorer, GoToTimePlaysTheDayChosenInTheListAtTheTypedTime) {
  // The day before the newest, chosen in the date list: the go-to date
  // follows it, so a typed time and Go play that day.
  auto* dates = dynamic_cast<wxChoice*>(dialog_->FileListPage()->FindWindow(CTabFileListDlg::kDateList));
  ASSERT_EQ(dates->GetString(1), "2024-05-30");
  ChooseItem(dates, {"Down", "Return"});
  ASSERT_TRUE(PumpUntil([&] { return dates->GetSelection() == 1 && List()->GetItemCount() == kRowsADay; }));
  auto* go_date = dynamic_cast<wxDatePickerCtrl*>(dialog_->FileListPage()->FindWindow(CTabFileListDlg::kGoDate));
  auto* go_time = dynamic_cast<wxTimePickerCtrl*>(dialog_->FileListPage()->FindWindow(CTabFileListDlg::kGoTime));
  ASSERT_TRUE(PumpUntil([&] { return go_date->GetValue().IsValid() && go_date->GetValue().GetDay() == 30; }))
      << go_date->GetValue().FormatISODate();
  EXPECT_EQ(go_date->GetValue().FormatISODate(), "2024-05-30");
  // 09:10:05, typed into the time picker's hour field on.
  const wxPoint hours = go_time->GetScreenPosition() + wxPoint(8, go_time->GetSize().y / 2);
  input_.FocusTopLevelAt(hours);
  input_.HoverOver(go_time, hours);
  input_.Click(hours);
  PumpFor(200ms);
  input_.Type("091005");
  ASSERT_TRUE(PumpUntil([&] { return go_time->GetValue().Format("%H:%M:%S") == "09:10:05"; }))
      << go_time->GetValue().Format("%H:%M:%S");
  Click(dialog_->FileListPage()->FindWindow(CTabFileListDlg::kGoToTime));
  ASSERT_TRUE(PumpUntil([&] { return dialog_->Armed() && dialog_->PlayHandle(0) > 0; }, 20s)) << Status();
  EXPECT_GE(dialog_->PlayTime(), LocalTime(2024, 5, 30, 9, 10, 5));
  EXPECT_LT(dialog_->PlayTime(), LocalTime(2024, 5, 30, 9, 10, kRecordSeconds));
  EXPECT_EQ(dialog_->Calendar()->SelectedDay(), 30);
  EXPECT_EQ(dialog_->PlayList(0)[static_cast<size_t>(dialog_->WindowState(0).clip)].start,
            (std::array<int32_t, 6>{2024, 5, 30, 9, 10, 0}));
}

TEST_F(ShareExplorer, TheTimelinesCursorFollowsTheRecordingThatPlays) {
  // Channel 1's 09:20:00 recording of the 31st, played from the list.
  const long row = RowOf("1", "09:20:00");
  ASSERT_GE(row, 0);
  DoubleClickRow(row);
  ASSERT_TRUE(PumpUntil([&] { return dialog_->PlayHandle(0) > 0; }, 20s));
  // Once it has played a few seconds, the cursor stands at the play time
  // on the screen (at the day's scale, a pixel is a few minutes).
  const std::time_t start = LocalTime(2024, 5, 31, 9, 20, 0);
  ASSERT_TRUE(PumpUntil([&] { return dialog_->PlayTime() >= start + 2; }, 30s)) << dialog_->PlayTime() - start;
  CCalendarWnd* calendar = dialog_->Calendar();
  const CalendarLayout l = calendar->Layout();
  const int expected = TimeToX(TimeWindowOf(LocalTime(2024, 5, 31, 0, 0, 0), kZoomDay, 0), l.x0, l.x1, start + 2);
  ASSERT_TRUE(PumpUntil([&] { return std::abs(CursorXOnScreen() - expected) <= 2; }, 10s))
      << CursorXOnScreen() << " " << expected << " (00:00 at " << l.x0 << ")";

  // Zoomed into the 10 minutes from 09:20 (the ruler's fifth slot, then
  // its third), where a second is a few pixels: it moves with the play time.
  const wxPoint origin = calendar->ClientToScreen(wxPoint(0, 0));
  const int slot = 3 * l.cell;
  const int ruler_y = origin.y + l.ruler.top + 8;
  input_.FocusTopLevelAt(wxPoint(origin.x + l.x0 + 4 * slot + slot / 2, ruler_y));
  input_.Click(wxPoint(origin.x + l.x0 + 4 * slot + slot / 2, ruler_y));
  ASSERT_TRUE(PumpUntil([&] { return calendar->ZoomLevel() == kZoomTwoHours; }));
  PumpFor(300ms);
  input_.Click(wxPoint(origin.x + l.x0 + 8 * slot + slot / 2 + 2, ruler_y));
  ASSERT_TRUE(PumpUntil([&] { return calendar->ZoomLevel() == kZoomTenMinutes; }));
  const TimeWindow ten = TimeWindowOf(LocalTime(2024, 5, 31, 0, 0, 0), kZoomTenMinutes, calendar->ZoomOffset());
  ASSERT_EQ(ten.start, start);
  int first = -1;
  ASSERT_TRUE(PumpUntil([&] {
    first = CursorXOnScreen();
    return first > l.x0 && std::abs(first - TimeToX(ten, l.x0, l.x1, dialog_->PlayTime())) <= 1;
  }, 10s)) << first << " x0 " << l.x0 << " x1 " << l.x1 << " play " << dialog_->PlayTime() - start << " cursor "
           << calendar->TimeCursorX();
  ASSERT_TRUE(PumpUntil([&] { return CursorXOnScreen() > first + 2; }, 20s)) << "the cursor stays at " << first;
}

TEST_F(ShareExplorer, OverRecordingsShorterThanATickTheCursorStillFollowsThePlayTime) {
  // 2024-05-29 holds two recordings of a second: each has ended by the
  // progress's first tick after it started.
  auto* dates = dynamic_cast<wxChoice*>(dialog_->FileListPage()->FindWindow(CTabFileListDlg::kDateList));
  ASSERT_EQ(dates->GetString(2), "2024-05-29");
  ChooseItem(dates, {"Down", "Down", "Return"});
  ASSERT_TRUE(PumpUntil([&] { return dates->GetSelection() == 2 && List()->GetItemCount() == 2; }));
  DoubleClickRow(RowOf("1", "08:00:00"));
  ASSERT_TRUE(PumpUntil([&] { return dialog_->Armed(); }));
  // Both played, one after the other; the cursor ends where they ended.
  ASSERT_TRUE(PumpUntil([&] { return !dialog_->Armed(); }, 60s));
  EXPECT_EQ(dialog_->PlayTime(), LocalTime(2024, 5, 29, 8, 10, 2));
  const CalendarLayout l = dialog_->Calendar()->Layout();
  const int expected = TimeToX(TimeWindowOf(LocalTime(2024, 5, 29, 0, 0, 0), kZoomDay, 0), l.x0, l.x1,
                               LocalTime(2024, 5, 29, 8, 10, 2));
  ASSERT_TRUE(PumpUntil([&] { return std::abs(CursorXOnScreen() - expected) <= 2; }, 10s))
      << CursorXOnScreen() << " " << expected << " (00:00 at " << l.x0 << ")";
}

TEST_F(ShareExplorer, WhenTheDaysLastRecordingHasPlayedPlayReadsPlayAndSnapIsOff) {
  auto* play = Control(CMainDialog::kPlay);
  auto* snap = Control(CMainDialog::kSnap);
  const wxRect play_rect = play->GetScreenRect(), snap_rect = snap->GetScreenRect();
  // How the two buttons look before anything plays.
  const std::vector<uint32_t> play_before = screen_.Area(play_rect.x, play_rect.y, play_rect.width, play_rect.height);
  const std::vector<uint32_t> snap_before = screen_.Area(snap_rect.x, snap_rect.y, snap_rect.width, snap_rect.height);
  EXPECT_FALSE(snap->IsEnabled());
  // Channel 4's last recording of the 31st (10:30:03), played at 4X.
  const long row = RowOf("4", "10:30:03");
  ASSERT_GE(row, 0);
  List()->EnsureVisible(row);  // scrolled to, as the operator does
  PumpFor(200ms);
  DoubleClickRow(row);
  ASSERT_TRUE(PumpUntil([&] { return dialog_->PlayHandle(3) > 0; }, 20s));
  EXPECT_EQ(Control(CMainDialog::kPlayLabel)->GetLabel(), "Pause");
  EXPECT_TRUE(snap->IsEnabled());
  EXPECT_NE(screen_.Area(play_rect.x, play_rect.y, play_rect.width, play_rect.height), play_before)
      << "the button shows the pause picture";
  ChooseItem(dynamic_cast<wxChoice*>(Control(CMainDialog::kSpeedList)), {"Down", "Down", "Return"});  // 4X
  ASSERT_TRUE(PumpUntil([&] { return !dialog_->Armed() && dialog_->PlayHandle(3) <= 0; }, 60s))
      << dialog_->PlayTime() - LocalTime(2024, 5, 31, 10, 30, 3);
  // Played out: the buttons look as before the playback.
  ASSERT_TRUE(PumpUntil([&] {
    return screen_.Area(play_rect.x, play_rect.y, play_rect.width, play_rect.height) == play_before &&
           screen_.Area(snap_rect.x, snap_rect.y, snap_rect.width, snap_rect.height) == snap_before;
  }));
  EXPECT_EQ(Control(CMainDialog::kPlayLabel)->GetLabel(), "Play");
  EXPECT_FALSE(snap->IsEnabled());
  // Play starts the day again from its first recording: the play time when
  // the click has armed the playback (at 4X a loaded machine may have
  // played that recording out by the time its window's handle is seen).
  Click(play);
  std::time_t started = 0;
  ASSERT_TRUE(PumpUntil([&] {
    if (started == 0 && dialog_->Armed()) started = dialog_->PlayTime();
    return started != 0 && dialog_->PlayHandle(0) > 0;
  }, 20s));
  EXPECT_EQ(Control(CMainDialog::kPlayLabel)->GetLabel(), "Pause");
  EXPECT_GE(started, LocalTime(2024, 5, 31, 0, 0, 0));
  EXPECT_LT(started, LocalTime(2024, 5, 31, 8, 0, kRecordSeconds));
}

// ---- The play controls on four panes ----------------------------------------------------------

TEST_F(ShareExplorer, FourPanesPlayTogetherAndPauseStepSpeedAndSoundActOnAll) {
  // Channel 1's 08:10:00 recording of the 31st: the four channels' start a
  // second apart, so the four panes play together within three seconds.
  const long row = RowOf("1", "08:10:00");
  ASSERT_GE(row, 0);
  DoubleClickRow(row);
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (int w = 0; w < 4; ++w) {
          if (dialog_->PlayHandle(w) <= 0 || PlayedMs(w) <= 0 || !ShowsPicture(w)) return false;
        }
        return true;
      },
      30s));
  auto* audio = dynamic_cast<wxChoice*>(Control(CMainDialog::kAudioList));
  EXPECT_EQ(audio->GetStringSelection(), "Audio 1") << "the first window's sound";
  // The first window's tone reaches the sound device.
  uintmax_t from = SoundBytes();
  EXPECT_TRUE(PumpUntil([&] { return SoundAfter(from); }, 10s)) << "no sound";

  // Pause: every pane keeps its picture.
  Click(Control(CMainDialog::kPlay));
  ASSERT_TRUE(PumpUntil([&] { return dialog_->Paused(); }));
  for (int w = 0; w < 4; ++w) {
    int32_t level = 9;
    bool paused = false;
    ASSERT_TRUE(sol::playback_state(dialog_->PlayHandle(w), &level, &paused));
    EXPECT_TRUE(paused) << w;
  }
  EXPECT_EQ(Control(CMainDialog::kPlayLabel)->GetLabel(), "Play");
  PumpFor(500ms);
  std::vector<std::vector<uint32_t>> held;
  for (int w = 0; w < 4; ++w) held.push_back(PanePicture(w));
  PumpFor(800ms);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(PanePicture(w), held[static_cast<size_t>(w)]) << "pane " << w << " moved on";

  // Step: every pane moves on by a frame, and stays paused.
  std::array<int32_t, 4> before{};
  for (int w = 0; w < 4; ++w) before[static_cast<size_t>(w)] = PlayedMs(w);
  Click(Control(CMainDialog::kStep));
  PumpFor(200ms);
  Click(Control(CMainDialog::kStep));
  EXPECT_TRUE(PumpUntil(
      [&] {
        for (int w = 0; w < 4; ++w) {
          if (PlayedMs(w) <= before[static_cast<size_t>(w)] || PanePicture(w) == held[static_cast<size_t>(w)]) {
            return false;
          }
        }
        return true;
      },
      10s));
  EXPECT_TRUE(dialog_->Paused());

  // Sound: muted, the device plays silence; the second window's sound
  // chosen, its tone again.
  ChooseItem(audio, {"Up", "Return"});
  ASSERT_EQ(audio->GetStringSelection(), "Mute");
  Click(Control(CMainDialog::kPlay));  // playing again
  // The playback's jobs run in the order posted: once none waits, the
  // mute's has run, and the sound device it closed has written what it
  // took before.
  ASSERT_TRUE(PumpUntil([&] { return !dialog_->Paused() && !dialog_->Group().Port().Busy(); }));
  from = SoundBytes();
  PumpFor(1s);
  EXPECT_FALSE(SoundAfter(from)) << "sound while muted";
  ChooseItem(audio, {"Down", "Down", "Return"});
  ASSERT_EQ(audio->GetStringSelection(), "Audio 2");
  // The device opened again for it (which starts its file afresh) before
  // the file's end is taken.
  ASSERT_TRUE(PumpUntil([&] { return !dialog_->Group().Port().Busy(); }));
  from = SoundBytes();
  EXPECT_TRUE(PumpUntil([&] { return SoundAfter(from); }, 10s)) << "no sound of the second window";

  // Speed: 4X from the list, on every window.
  ChooseItem(dynamic_cast<wxChoice*>(Control(CMainDialog::kSpeedList)), {"Down", "Down", "Return"});
  ASSERT_TRUE(PumpUntil([&] { return dialog_->AppliedSpeed() == 2; }));
  for (int w = 0; w < 4; ++w) {
    if (dialog_->PlayHandle(w) <= 0) continue;  // a window may have played out at 4X
    int32_t level = 0;
    bool paused = true;
    ASSERT_TRUE(sol::playback_state(dialog_->PlayHandle(w), &level, &paused));
    EXPECT_EQ(level, 2) << w;
  }
}

// ---- Downloads, burning, the record check --------------------------------------------------------

TEST_F(ShareExplorer, ARowIsDownloadedBurnedToAnImageAndChecked) {
  const long row = RowOf("2", "09:00:01");
  ASSERT_GE(row, 0);
  FileFindRecord record{};
  ASSERT_TRUE(dialog_->FileListPage()->RowRecord(row, &record));
  const std::string path = record.path;
  const std::string name = path.substr(path.find_last_of('\\') + 1);
  std::string source;
  for (const auto& entry : fs::recursive_directory_iterator(disk_)) {
    if (entry.path().filename() == name) source = entry.path();
  }
  ASSERT_FALSE(source.empty()) << record.path;

  // Download: into the hour's folder under SDFile/Record of the backup
  // folder (the documents folder), byte for byte.
  RowMenu(row, 2);
  const std::string downloaded = dir_ / ("home/SDFile/Record/2024053109/" + name);
  ASSERT_TRUE(PumpUntil([&] {
    std::error_code ec;
    return fs::file_size(downloaded, ec) == fs::file_size(source);
  }, 60s)) << downloaded;
  ASSERT_TRUE(PumpUntil([&] { return read_file(downloaded) == read_file(source); }, 10s));

  // Burn: the row in the burn list, written to an image file.
  const std::string image = dir_ / "disc.iso";
  CIniFile(dir_ / "home/SDFile/SysConfig/Display.ini").WriteString("Setting", "BurnDrive", "stdio:" + image);
  RowMenu(row, 4);
  CBurnDVDDlg* burn = dialog_->Find<DownloadsHost>()->BurnDialog();
  ASSERT_TRUE(PumpUntil([&] { return burn->IsShown() && burn->List()->GetItemCount() == 1; }));
  Click(burn->FindWindow(CBurnDVDDlg::kBurn));
  ASSERT_TRUE(PumpUntil([&] { return !burn->Burning() && fs::exists(image) && !burn->IsShown(); }, 120s));
  const std::string out = dir_ / "out";
  fs::create_directories(out);
  ASSERT_TRUE(RunProgram({"xorriso", "-osirrox", "on", "-indev", "stdio:" + image, "-extract", "/", out}).ok());
  EXPECT_EQ(read_file(out + "/" + name), read_file(source));

  // Check: the recording's check values are sound.
  RowMenu(row, 3);
  CFileCheckDlg* check = dialog_->FileCheckDialog();
  ASSERT_TRUE(PumpUntil([&] { return check->IsShown(); }));
  EXPECT_EQ(check->FileName(), std::string(record.path));
  auto* status = check->FindWindow(CFileCheckDlg::kStatus);
  ASSERT_TRUE(PumpUntil([&] { return status->GetLabel() == "File Integrity Check Completed, No Errors Found!"; }, 60s))
      << status->GetLabel();
  Click(check->FindWindow(CFileCheckDlg::kClose));
  ASSERT_TRUE(PumpUntil([&] { return !check->IsShown(); }));
}

// The menu's Save GPS data on a recording of the recorder's share: the Save
// dialog proposes the recording's own name (not its share path), and a
// message tells where the route went.
TEST_F(ShareExplorer, SaveGpsDataProposesTheRecordingsNameAndTellsWhereTheRouteWent) {
  write_file(dir_ / "host/Route.KML", read_file(std::string(SolSourceDir()) + "/resources/data/Route.KML"));
  const long row = RowOf("2", "09:00:01");
  ASSERT_GE(row, 0);
  FileFindRecord record{};
  ASSERT_TRUE(dialog_->FileListPage()->RowRecord(row, &record));
  const std::string path = record.path;
  ASSERT_EQ(path.rfind("\\\\", 0), 0u) << path;
  const std::string name = path.substr(path.find_last_of('\\') + 1);
  const std::string stem = name.substr(0, name.rfind('.'));

  std::string proposed;
  InputScript save(input_);
  save.Then(
          [&] {
            wxRect where;
            return ShownFileChooser(&where) && FileChooserEntryText(&proposed) && !proposed.empty();
          },
          [] {})
      .AnswerFileChooser("", true)
      .AnswerMessage();
  save.Run();
  RowMenu(row, 5);
  ASSERT_TRUE(PumpUntil([&] { return save.done(); }, 60s))
      << "stalled at step " << save.stalled_at() << ", proposed \"" << proposed << "\"";
  EXPECT_EQ(proposed, stem + ".kml");
  const std::string route = RouteFolder() + "/" + stem + ".kml";
  EXPECT_EQ(save.messages(), std::vector<std::string>{"The route was saved: " + route});
  EXPECT_NE(read_file(route).find("<coordinates>"), std::string::npos);
}

// ---- The G-sensor edition: its curves and the clip backup --------------------------------------------

class GsensorShareExplorer : public ShareExplorer {
 protected:
  std::string Edition() const override { return "G-Sensor"; }
};

TEST_F(GsensorShareExplorer, TheDaysCurvesAreDrawnAndASelectedClipIsBackedUp) {
  // The curve diagram's switch shows the chart with the first window's
  // recordings of the day, read from the share.
  CCurveCtrl* chart = dialog_->Find<CCurveCtrl>();
  ASSERT_NE(chart, nullptr);
  Click(Control(CMainDialog::kSpeedDiagram));
  ASSERT_TRUE(PumpUntil([&] { return chart->IsShownOnScreen() && chart->DataReady(); }, 60s));
  // Its red X curve on the screen.
  ASSERT_TRUE(PumpUntil([&] {
    const wxRect r = chart->GetScreenRect();
    const std::vector<uint32_t> p = screen_.Area(r.x, r.y, r.width, r.height);
    return std::count_if(p.begin(), p.end(), [](uint32_t c) {
             return (c >> 16 & 0xFF) >= 0xC0 && (c >> 8 & 0xFF) < 0x60 && (c & 0xFF) < 0x60;
           }) > 20;
  }, 20s));

  // The copy button backs up the selected row's clip into the backup
  // folder.
  const long row = RowOf("3", "10:20:02");
  ASSERT_GE(row, 0);
  List()->EnsureVisible(row);
  PumpFor(200ms);
  input_.FocusTopLevelAt(RowSpot(row));
  ASSERT_TRUE(ClickRow(row));
  Click(dialog_->FileListPage()->FindWindow(CTabFileListDlg::kCopyButton));
  CBackupTimeDlg* backup = dialog_->Downloads()->BackupDialog();
  ASSERT_TRUE(PumpUntil([&] { return backup->IsShown(); }));
  // A copy of the clip comes to lie under the day's folder of the backup
  // folder, and the dialog's copy ends. (A short copy may start and end
  // within one look, so its end is what is waited for.)
  const auto copied = [&] {
    std::error_code error;  // no folder yet: nothing copied
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "home", error)) {
      const std::string n = entry.path().filename().string();
      if (entry.is_regular_file() && n.rfind("3_20240531-1020", 0) == 0 && n.size() > 4 &&
          n.substr(n.size() - 4) == ".avi" && entry.file_size() > 10000) {
        return true;
      }
    }
    return false;
  };
  ASSERT_FALSE(copied());
  Click(backup->FindWindow(CBackupTimeDlg::kStart));
  EXPECT_TRUE(PumpUntil([&] { return copied() && !backup->Copying(); }, 120s));
}

}  // namespace
