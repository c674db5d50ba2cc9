// The explorer's copies, disc burning, clip backup and clip backup batch as
// an operator drives them, under Xvfb with real X input: the backup of an
// encrypted clip asks its record password, deciphers, converts to MPEG with
// the system's ffmpeg and notes the name before conversion in BackUp.ini;
// the batch backs up a second row by itself once the first is done; the
// burn dialog writes its list to an image file through xorriso; the copy
// dialog copies rows of two days into two dated folders with "100%".
//
// The dialogs are the explorer's own (its static twin), driven through
// their windows; the device library is the real one.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "explorer/app/ExplorerFeatures.h"
#include "explorer/core/ExplorerApp.h"
#include "explorer/backup/BackupTimeDlg.h"
#include "explorer/backup/ChildProgram.h"
#include "explorer/backup/CopyDialogs.h"
#include "explorer/backup/DiscBurner.h"
#include "explorer/backup/FileListDownloads.h"
#include "explorer/backup/SelectBackupDlgs.h"
#include "explorer/main/MainDialog.h"
#include "platform/IniFile.h"
#include "solbrin/NetDvr.h"
#include "support/FaultyFolders.h"
#include "support/SmbServer.h"
#include "support/TempFolders.h"
#include "support/WxTestApp.h"
#include "support/XInput.h"
#include "testbed/RecordFixture.h"
#include "ui/core/Language.h"
#include "ui/core/LibraryShare.h"
#include "ui/widgets/PlayPasswordDlg.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/UiText.h"
#include "support/TestPaths.h"
#include "support/OfflineNote.h"

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::TempFolder;
namespace fs = std::filesystem;

namespace {

// A recording of 2 s (50 frames) named as a recorder names it.
std::string WriteRecording(const std::string& folder, int file_type, int day, int hour, const std::string& password) {
  // The clip is 50 CIF frames, and the callers that describe it as a clip give it the two seconds
  // after the full hour. An empty password makes a plain record and also drops the encrypted mark
  // from the file name, so name and content agree.
  fixture::RecordSpec spec;
  spec.clip = fixture::ClipSpec::cif(50);
  spec.password = password;
  spec.file_type = static_cast<uint8_t>(file_type);
  // 2024-05-<day> <hour>:00:00 taken as the recorder's local time.
  spec.start_time = 1714521600u + static_cast<uint32_t>((day - 1) * 86400 + hour * 3600);
  // Callers name folders that need not exist yet. A folder that is already there is no error, so
  // two recordings can go into the same one.
  fs::create_directories(folder);
  // Type, day and hour come from the arguments while the rest of the name is fixed, so two calls
  // with the same three values and the same kind of password give the same file name. Tests that
  // need both files put them in different folders.
  const std::string path =
      folder + "/" + fixture::record_name(file_type, 2024, 5, day, hour, 0, 0, 1, !password.empty(), "BUS1");
  fixture::write_record(path, spec);
  return path;
}

// Builds the row a search would have listed for a recording, with the clip's times, size and shown
// texts. The file must already exist under this path, because fs::file_size throws for a missing
// one. Day and hour must be those given to WriteRecording, since the tests work out expected
// folder and file names from r.start.
ListedRow RowOf(const std::string& path, int day, int hour, int row) {
  ListedRow listed;
  listed.row = row;
  FileFindRecord& r = listed.record;
  std::snprintf(r.path, sizeof r.path, "%s", path.c_str());
  // The order is year, month, day, hour, minute, second. Tests read start[2] as the day and
  // start[3] as the hour.
  const int32_t start[6] = {2024, 5, day, hour, 0, 0};
  const int32_t end[6] = {2024, 5, day, hour, 0, 2};
  std::memcpy(r.start, start, sizeof start);
  std::memcpy(r.end, end, sizeof end);
  r.fileSize = static_cast<uint32_t>(fs::file_size(path));
  // Four characters stand before the plate on purpose: the copy dialog shows the text from the
  // fifth character, so "1234BUS1" is listed as "BUS1".
  std::snprintf(r.busNumber, sizeof r.busNumber, "%s", "1234BUS1");
  r.fileType = 1;
  char time[16];
  std::snprintf(time, sizeof time, "%02d:00:00", hour);
  char end_time[16];
  std::snprintf(end_time, sizeof end_time, "%02d:00:02", hour);
  listed.columns = {"BUS1", "1", time, end_time};
  return listed;
}

// Gives each test its own temporary folder, a fresh set of explorer settings and an X input
// connection. The settings live in the global Explorer(), which is why they are set to defaults
// both before and after a test: a backup root or settings file left over from one test would send
// the next one's files elsewhere.
class BackupWindows : public testing::Test {
 protected:
  void SetUp() override {
    // These two checks come first because the rest of the set-up and the tests themselves open
    // windows and send real input to them.
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    offline_note_.emplace(ExplorerOfflineNote());  // the map's note at the first position played
    ASSERT_EQ(NET_DVR_Init(), 1);
    Explorer() = ExplorerSettings{};
    Explorer().documents = dir_ / "docs";
    Explorer().settings_file = dir_ / "docs/Display.ini";
    Explorer().backup_root = root_;
    fs::create_directories(dir_ / "docs");
    fs::create_directories(root_);
    // The tests compare messages and labels with LangUi texts, so the language file has to be
    // chosen before a dialog is built.
    SetLanguageFilePath(std::string(SolSourceDir()) + "/resources/PlayerLanguage/English.ini");
  }
  void TearDown() override {
    // Message boxes a failed test left open are closed first, before the burner and the settings
    // behind them are let go.
    CloseMessageBoxes();
    BurnRelease();
    SetLanguageFilePath("");
    Explorer() = ExplorerSettings{};
  }

  TempFolder dir_;
  // Built from dir_, so it must be declared after it. The space in the name is carried into the
  // paths of the backups, including the converter's output path, which has to arrive there as one
  // argument.
  std::string root_ = dir_ / "backup root";
  XInput input_;
  std::optional<PassingNote> offline_note_;
};

// The main dialog's part for the backup dialogs.
struct TestOwner : BackupOwner {
  // One entry per log call, as "text|recorder", so a test can count the calls as well as search
  // their text.
  std::vector<std::string> log;
  // Keeps the password the prompt accepted; the deciphering test reads it back from here.
  RecordPasswordMemory memory;
  // Set when a backup has ended and the batch may take its next row. Tests reset it before a
  // backup so that an earlier end cannot be taken for the one they wait for.
  NextFileEvent next_file;
  void WriteOperLog(const std::string& text, const std::string& recorder) override {
    log.push_back(text + "|" + recorder);
  }
  // Goes to the real note writer, so the tests check the BackUp.ini found on disk and not a
  // recorded call.
  bool WriteBackupInfo(const std::string& path, const std::string& note) override {
    return WriteBackupNote(path, note);
  }
  CalendarDay ChosenDay() const override { return {2024, 5, 1}; }
  // Shows the real password prompt, which the scripts then fill in. An empty optional means that
  // no password was obtained, which is different from an empty password text.
  std::optional<std::string> AskRecordPassword(wxWindow* parent) override {
    if (!::AskRecordPassword(parent, CPlayPasswordDlg::kExplorerTemplate, memory)) return std::nullopt;
    return memory.password;
  }
  NextFileEvent& NextFile() override { return next_file; }
};

// Looks the prompt up anew on each call and gives null while it is not on screen. The scripts are
// written before the prompt exists, so they pass this as a function and wait for it to find the
// control, instead of holding a pointer.
wxWindow* PromptControl(int id) {
  auto* d = ShownModal<CPlayPasswordDlg>();
  return d != nullptr ? d->FindWindow(id) : nullptr;
}

// Follows one clip through the whole chain: the prompt, deciphering to a "_d.avi" file, conversion
// to "_d.mpg", then the note and the log entry. The checks afterwards look at what is left on
// disk, because the file between the two steps must be gone while its name lives on in the note.
TEST_F(BackupWindows, AnEncryptedClipIsDecipheredConvertedAndNoted) {
  const std::string source = WriteRecording(dir_ / "records", 2, 1, 9, "pw42");
  // Stored before the clip is filled in, since clip.format is read back from the same place
  // further down.
  WriteFormatConvert(root_, kFormatMpegProgram);
  TestOwner owner;
  auto* dialog = new CBackupTimeDlg(nullptr, owner);
  BackupClip clip;
  clip.source = source;
  clip.plate = "BUS1";
  clip.day = {2024, 5, 1};
  clip.clip_start = {9, 0, 0};
  clip.clip_end = {9, 0, 2};
  clip.encrypted = true;
  clip.format = ReadFormatConvert(root_);
  dialog->Prepare(clip);
  dialog->Show();
  owner.next_file.Reset();

  // Run starts the steps and returns; they are carried out while PumpUntil handles events. The
  // controls are therefore given as functions, looked up when their step is due.
  InputScript script(input_, 60s);
  script.TypeInto([dialog] { return dialog->FindWindow(CBackupTimeDlg::kNote); }, "first note")
      .Click([dialog] { return dialog->FindWindow(CBackupTimeDlg::kStart); })
      .TypeInto([] { return PromptControl(CPlayPasswordDlg::kIdPassword); }, "pw42")
      .Click([] { return PromptControl(wxID_OK); });
  script.Run();
  // The script is done as soon as OK is clicked, long before the conversion ends, so the wait also
  // asks for the copy to be over and the batch event to be set. Its 90 s reach past the script's
  // own 60 s to leave room for ffmpeg.
  ASSERT_TRUE(PumpUntil([&] { return script.done() && !dialog->Copying() && owner.next_file.IsSet(); }, 90s))
      << "stalled at step " << script.stalled_at();

  // 09:00:00 -> "9" + "0000": the hour is not zero-padded.
  const std::string name = fs::path(source).filename().string();
  // The recorder's name has two characters, then a time stamp of 15 such as "20240501-090000", so
  // the rest starts at 2 + 15 = 17. The new stamp "20240501-90000" is one shorter. The length size
  // - 17 - 4 also cuts the four characters of the extension, because "_d" goes in front of it.
  const std::string stem = name.substr(0, 2) + "20240501-90000" + name.substr(17, name.size() - 17 - 4);
  const std::string folder = root_ + "/20240501";
  EXPECT_TRUE(fs::is_regular_file(folder + "/" + stem + "_d.mpg")) << stem;
  EXPECT_FALSE(fs::exists(folder + "/" + stem + "_d.avi")) << "only the converted file stays";
  // ffmpeg reads the file through and throws the result away, so a success means it found a
  // playable file and not just one with the right name. With -nostdin it does not wait for
  // keyboard input.
  const ProgramResult probe = RunProgram({"ffmpeg", "-nostdin", "-i", folder + "/" + stem + "_d.mpg", "-f", "null", "-"});
  EXPECT_TRUE(probe.ok()) << probe.Reason();
  const CIniFile notes(folder + "/BackUp.ini");
  EXPECT_EQ(notes.GetString("FILE01", "FILENAME", ""), stem + "_d.avi") << "the name before conversion";
  EXPECT_EQ(notes.GetString("FILE01", "FILEBACKUPINFO", ""), "first note");
  ASSERT_EQ(owner.log.size(), 1u);
  // The entry must carry the new name's stem; the words around it are left open, as they belong to
  // the log.
  EXPECT_NE(owner.log[0].find(stem), std::string::npos);
  EXPECT_EQ(owner.memory.password, "pw42");
  // Nothing stays in the staging folders.
  std::error_code ec;
  // With an error code given, a staging folder that does not exist yields an empty range instead
  // of an exception, so both a removed folder and an empty one pass. Empty subfolders are allowed
  // to remain.
  for (const auto& entry : fs::recursive_directory_iterator(root_ + "/SDFile/BackupStaging", ec)) {
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  }
  EXPECT_EQ(dialog->FindWindow(CBackupTimeDlg::kStatus)->GetLabel(), LangUi("IDS_BackupInfo_End"));
  EXPECT_TRUE(dialog->FindWindow(CBackupTimeDlg::kStart)->IsEnabled());
  dialog->Destroy();
}

// The prompt itself takes any text; the refusal comes as a message after OK. The script therefore
// answers one more box than it does for the right password, and the dialog must then stand idle
// with nothing noted.
TEST_F(BackupWindows, AWrongPasswordCopiesNothing) {
  const std::string source = WriteRecording(dir_ / "records", 2, 1, 9, "pw42");
  TestOwner owner;
  auto* dialog = new CBackupTimeDlg(nullptr, owner);
  BackupClip clip;
  clip.source = source;
  clip.day = {2024, 5, 1};
  clip.clip_start = {9, 0, 0};
  clip.clip_end = {9, 0, 2};
  clip.encrypted = true;
  dialog->Prepare(clip);
  dialog->Show();
  InputScript script(input_);
  script.Click([dialog] { return dialog->FindWindow(CBackupTimeDlg::kStart); })
      .TypeInto([] { return PromptControl(CPlayPasswordDlg::kIdPassword); }, "nope")
      .Click([] { return PromptControl(wxID_OK); })
      .AnswerMessage();
  script.Run();
  ASSERT_TRUE(PumpUntil([&] { return script.done(); }, 30s)) << "stalled at step " << script.stalled_at();
  EXPECT_EQ(script.messages(), std::vector<std::string>{LangUi("IDS_Play_Password_Error").utf8_string()});
  EXPECT_EQ(dialog->FindWindow(CBackupTimeDlg::kStatus)->GetLabel(), LangUi("IDS_BackupInfo_PWDErr"));
  EXPECT_FALSE(dialog->Copying());
  EXPECT_FALSE(fs::exists(root_ + "/20240501/BackUp.ini"));
  dialog->Destroy();
}

// The times match a recording written for day 1, hour 9: 09:00:00 to 09:00:02 on 2024-05-01. A
// source written for another hour would not fit the clip described here.
BackupClip ClipOf(const std::string& source, bool encrypted, int format) {
  BackupClip clip;
  clip.source = source;
  clip.plate = "BUS1";
  clip.day = {2024, 5, 1};
  clip.clip_start = {9, 0, 0};
  clip.clip_end = {9, 0, 2};
  clip.encrypted = encrypted;
  clip.format = format;
  return clip;
}

// A converter that fails half-way (a real program): it leaves a cut output
// and exits with an error.
std::string FailingConverter(const std::string& folder) {
  const std::string program = folder + "/cutting-converter";
  // The loop walks through the arguments and leaves the last one in $last, which is where ffmpeg's
  // command line has its output file. The script writes three bytes there and exits with 1, so the
  // caller meets both a partial output and a failure code.
  testsupport::write_file(program, "#!/bin/sh\nfor last; do :; done\nprintf cut > \"$last\"\nexit 1\n");
  // A written file is not executable by itself; without this the converter would fail to start,
  // which is a different case from failing half-way.
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

// A conversion that fails leaves an earlier backup of the same name as it
// was (the output replaces it only once complete).
TEST_F(BackupWindows, AFailedConversionKeepsTheEarlierBackupOfThatName) {
  const std::string source = WriteRecording(dir_ / "records", 2, 1, 9, "");
  const std::string name = fs::path(source).filename().string();
  // The name this backup will take: a plain clip gets no "_d", and substr(17) keeps the extension,
  // since conversion to an AVI does not change it. Only with exactly this name do the old file and
  // the new output meet.
  const std::string earlier = root_ + "/20240501/" + name.substr(0, 2) + "20240501-90000" + name.substr(17);
  fs::create_directories(root_ + "/20240501");
  testsupport::write_file(earlier, "the earlier backup");
  TestOwner owner;
  auto* dialog = new CBackupTimeDlg(nullptr, owner);
  dialog->SetConverter(FailingConverter(dir_.path()));
  WriteFormatConvert(root_, kFormatMpeg4Avi);
  dialog->Prepare(ClipOf(source, false, kFormatMpeg4Avi));
  dialog->Show();
  InputScript script(input_, 60s);
  script.Click([dialog] { return dialog->FindWindow(CBackupTimeDlg::kStart); }).AnswerMessage();
  script.Run();
  ASSERT_TRUE(PumpUntil([&] { return script.done() && !dialog->Copying(); }, 60s))
      << "stalled at step " << script.stalled_at();
  ASSERT_EQ(script.messages().size(), 1u);
  // rfind with position 0 can match at the very start only, so a result of 0 means "begins with".
  // The text after the prefix is not fixed here. The same test is used further down for other
  // messages.
  EXPECT_EQ(script.messages()[0].rfind(LangUi("IDS_BackupInfo_ConvertErr").utf8_string(), 0), 0u)
      << script.messages()[0];
  EXPECT_EQ(read_file(earlier), "the earlier backup");
  EXPECT_FALSE(fs::exists(root_ + "/20240501/BackUp.ini")) << "nothing noted for a backup that failed";
  dialog->Destroy();
}

// Deciphering into a backup folder that is full (a small tmpfs) fails: the
// backup ends as failed, saying so, not as stopped, and releases the batch.
TEST_F(BackupWindows, ADecipherThatFailsEndsTheBackupAsFailed) {
  const std::string source = WriteRecording(dir_ / "records", 2, 1, 9, "pw42");
  // Guards the set-up: a source of 16384 bytes or less could fit the small file system below, and
  // the failure this test is about would not happen.
  ASSERT_GT(fs::file_size(source), 16384u);
  testsupport::SmallTmpfs full(root_, 16384);
  ASSERT_TRUE(full.ok()) << full.failure();
  TestOwner owner;
  auto* dialog = new CBackupTimeDlg(nullptr, owner);
  dialog->Prepare(ClipOf(source, true, kFormatNone));
  dialog->Show();
  owner.next_file.Reset();
  InputScript script(input_, 60s);
  script.Click([dialog] { return dialog->FindWindow(CBackupTimeDlg::kStart); })
      .TypeInto([] { return PromptControl(CPlayPasswordDlg::kIdPassword); }, "pw42")
      .Click([] { return PromptControl(wxID_OK); })
      .AnswerMessage();
  script.Run();
  ASSERT_TRUE(PumpUntil([&] { return script.done() && !dialog->Copying(); }, 60s))
      << "stalled at step " << script.stalled_at();
  // A deciphering error names the source clip, while the copy errors in the other tests name the
  // destination. The status line must hold the same text as the message, so it can still be read
  // once the box is closed.
  const std::string failed = LangUi("IDS_BackupInfo_DecryptErr").utf8_string() + " " + source;
  EXPECT_EQ(script.messages(), std::vector<std::string>{failed});
  EXPECT_EQ(dialog->FindWindow(CBackupTimeDlg::kStatus)->GetLabel().utf8_string(), failed);
  EXPECT_TRUE(owner.next_file.IsSet()) << "the batch goes on";
  EXPECT_TRUE(dialog->FindWindow(CBackupTimeDlg::kStart)->IsEnabled());
  EXPECT_FALSE(fs::exists(root_ + "/20240501/BackUp.ini")) << "nothing noted";
  dialog->Destroy();
}

// BackUp.ini gets its note once the backup is complete, and a note that
// cannot be written is told: a damaged clip (a record file cut short) whose
// copy fails after it started notes nothing; a BackUp.ini that cannot be
// replaced (a read-only bind mount) is named in a message, and the backup
// itself stays.
TEST_F(BackupWindows, TheNoteIsWrittenOnlyForACompleteBackupAndItsFailureIsTold) {
  // Same type, day and hour, so both files have the same name and would be backed up to the same
  // destination. They lie in different folders for that reason, and the damaged one goes first,
  // while nothing is there yet.
  const std::string sound = WriteRecording(dir_ / "records", 2, 1, 9, "");
  const std::string cut = WriteRecording(dir_ / "cut", 2, 1, 9, "");
  // Cut after 1000 bytes, the file still exists under its proper name, so the copy can begin and
  // meets the damage on the way.
  fs::resize_file(cut, 1000);
  const std::string notes = root_ + "/20240501/BackUp.ini";
  TestOwner owner;
  auto* dialog = new CBackupTimeDlg(nullptr, owner);
  // Runs one backup on the shared dialog and returns its messages. The checks inside are EXPECT,
  // as gtest's ASSERT needs a function that returns nothing.
  const auto back_up = [&](const std::string& source) {
    dialog->Prepare(ClipOf(source, false, kFormatNone));
    dialog->Show();
    // The dialog is used twice, so the field is emptied first; otherwise the second note could be
    // typed onto the first. ChangeValue does this without sending a text event.
    dynamic_cast<wxTextCtrl*>(dialog->FindWindow(CBackupTimeDlg::kNote))->ChangeValue(wxString());
    InputScript script(input_, 60s);
    script.TypeInto([dialog] { return dialog->FindWindow(CBackupTimeDlg::kNote); }, "a note")
        .Click([dialog] { return dialog->FindWindow(CBackupTimeDlg::kStart); })
        .AnswerMessage();
    script.Run();
    // The wait of 70 s is longer than the script's 60 s, so a step that hangs ends as a script
    // timeout, and the next check can say which step it was.
    EXPECT_TRUE(PumpUntil([&] { return (script.done() || script.timed_out()) && !dialog->Copying(); }, 70s));
    EXPECT_FALSE(script.timed_out()) << source << ": stalled at step " << script.stalled_at();
    return script.messages();
  };

  std::vector<std::string> messages = back_up(cut);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], LangUi("IDS_BackupInfo_CopyErr").utf8_string() + " " + dialog->Destination());
  EXPECT_FALSE(fs::exists(dialog->Destination()));
  EXPECT_FALSE(fs::exists(notes)) << "no note for a file that is not there";

  // The file must exist before it can be mounted over. It holds a valid, empty list, so the
  // message that follows comes from the writing and not from the content.
  testsupport::write_file(notes, "[FILENUM]\r\nsum=0\r\n");
  // The mount covers the file itself, not its folder: the copy can still be placed beside it,
  // while BackUp.ini can be neither written nor replaced. Unlike file modes, this also holds for
  // root.
  testsupport::ReadOnlyFolder locked(notes);
  ASSERT_TRUE(locked.ok()) << locked.failure();
  owner.next_file.Reset();
  messages = back_up(sound);
  const std::string told = LangUi("IDS_SaveFileFailed").utf8_string() + " " + notes;
  EXPECT_EQ(messages, std::vector<std::string>{told});
  EXPECT_EQ(dialog->FindWindow(CBackupTimeDlg::kStatus)->GetLabel().utf8_string(), told);
  EXPECT_TRUE(fs::is_regular_file(dialog->Destination()));
  // The batch is released although the note failed; one note that cannot be written must not hold
  // up the rows after it.
  EXPECT_TRUE(owner.next_file.IsSet());
  dialog->Destroy();
}

// The page and the main dialog of the clip backup batch.
struct TestRows : FileListRowsView {
  // Filled by the tests, usually with row numbers that differ from the position in this vector, so
  // the methods below look rows up by ListedRow::row and not by index.
  std::vector<ListedRow> rows;
  // The rows the batch selected, in order. Since the batch selects a row when it turns to it, the
  // tests use this as the trace of its progress.
  std::vector<int> selected_calls;
  std::vector<int> SelectedRows() const override {
    std::vector<int> all;
    for (const ListedRow& r : rows) all.push_back(r.row);
    return all;
  }
  bool RowRecord(int row, FileFindRecord* record) const override {
    for (const ListedRow& r : rows) {
      if (r.row == row) *record = r.record;
    }
    return true;
  }
  // Column is an index into the four texts RowOf fills: plate, "1", start time and end time. It
  // must be from 0 to 3.
  std::string RowText(int row, int column) const override {
    for (const ListedRow& r : rows) {
      if (r.row == row) return r.columns[static_cast<size_t>(column)];
    }
    return {};
  }
  int MarkedRow() const override { return rows.empty() ? -1 : rows.front().row; }
  void SelectRow(int row) override { selected_calls.push_back(row); }
  std::string DateText() const override { return "2024-5-1"; }
};

// Stands in for the main dialog behind the downloads. The calls that would switch panels do
// nothing, while notes are really written and progress texts are kept, as those are what a user
// would see afterwards.
struct TestHost : DownloadsHost {
  // Stays 0 in the batch tests, which copy files by their path. The copy by time sets it to a
  // login on a folder.
  int32_t login = 0;
  std::map<int, std::string> progress;  // the panel's progress cells by row
  int PanelMode() const override { return 1; }
  void SetProgressText(int row, const std::string& text) override { progress[row] = text; }
  void ShowRunningDownloads() override {}
  void ShowFinishedDownloads() override {}
  void ShowDownloadPanel() override {}
  int32_t SourceHandle() const override { return login; }
  CalendarDay ChosenDay() const override { return {2024, 5, 1}; }
  void WriteOperLog(const std::string&, const std::string&) override {}
  bool WriteBackupInfo(const std::string& path, const std::string& note) override {
    return WriteBackupNote(path, note);
  }
  // The clips in the tests that use this host are not encrypted, so no password is given.
  std::optional<std::string> AskRecordPassword(wxWindow*) override { return std::nullopt; }
  CBurnDVDDlg* BurnDialog() override { return nullptr; }
};

// The operator's part is a single click on Start. The second row has to be selected and copied
// without a further click, which is what the script with its one step shows.
TEST_F(BackupWindows, TheBatchBacksUpTheSecondRowByItself) {
  TestRows rows;
  // Row numbers 3 and 5 leave a gap and do not start at 0, so code that mixed up a row number with
  // its place in the selection would select the wrong row and fail the check on selected_calls.
  rows.rows = {RowOf(WriteRecording(dir_ / "records", 1, 1, 9, ""), 1, 9, 3),
               RowOf(WriteRecording(dir_ / "records", 2, 1, 10, ""), 1, 10, 5)};
  TestHost host;
  wxFrame page(nullptr, wxID_ANY, "page");
  CFileListDownloads downloads(&page, host);
  downloads.SetRows(&rows);
  downloads.SetEdition(DownloadEditionOf("Velstad"));
  downloads.OnDownload();
  CBackupTimeDlg* dialog = downloads.BackupDialog();
  ASSERT_TRUE(PumpUntil([&] { return dialog->IsShown(); }));
  EXPECT_EQ(rows.selected_calls, std::vector<int>{3});
  EXPECT_FALSE(dialog->FindWindow(CBackupTimeDlg::kStartHour)->IsEnabled()) << "several rows: the times are locked";
  InputScript script(input_);
  script.Click([dialog] { return dialog->FindWindow(CBackupTimeDlg::kStart); });
  script.Run();
  // The second selection alone would be too early, as that row's copy is still to come, so the
  // dialog must also have stopped copying.
  ASSERT_TRUE(PumpUntil([&] { return rows.selected_calls.size() == 2 && !dialog->Copying(); }, 60s));
  EXPECT_EQ(rows.selected_calls, (std::vector<int>{3, 5}));
  for (const ListedRow& r : rows.rows) {
    const std::string name = fs::path(r.record.path).filename().string();
    // to_string does not pad the hour: row 3 starts at 9 and gives "20240501-90000", row 5 starts
    // at 10 and gives "20240501-100000". Both follow the rule "hour, then 0000".
    const std::string copy = root_ + "/20240501/" + name.substr(0, 2) + "20240501-" +
                             std::to_string(r.record.start[3]) + "0000" + name.substr(17);
    EXPECT_TRUE(fs::is_regular_file(copy)) << copy;
  }
}

// A backup folder whose paths the library refuses (260 characters or
// more): no copy starts, each row ends as failed with a message, and the
// batch goes on to its next row.
TEST_F(BackupWindows, ACopyThatCannotStartEndsTheRowAsFailedAndTheBatchGoesOn) {
  TestRows rows;
  rows.rows = {RowOf(WriteRecording(dir_ / "records", 1, 1, 9, ""), 1, 9, 3),
               RowOf(WriteRecording(dir_ / "records", 2, 1, 10, ""), 1, 10, 5)};
  // The two names add 262 characters with their slashes, enough to pass 260 whatever the temporary
  // folder is called. They are two because Linux file systems limit a single name to 255 bytes.
  // The system itself accepts the full path, so the folder can be made and the refusal comes from
  // the library.
  Explorer().backup_root = root_ + "/" + std::string(200, 'd') + "/" + std::string(60, 'e');
  fs::create_directories(Explorer().backup_root);
  TestHost host;
  wxFrame page(nullptr, wxID_ANY, "page");
  CFileListDownloads downloads(&page, host);
  downloads.SetRows(&rows);
  downloads.SetEdition(DownloadEditionOf("Velstad"));
  downloads.OnDownload();
  CBackupTimeDlg* dialog = downloads.BackupDialog();
  ASSERT_TRUE(PumpUntil([&] { return dialog->IsShown(); }));
  InputScript script(input_, 60s);
  // One click but two messages: the second row's failure must appear without another Start.
  script.Click([dialog] { return dialog->FindWindow(CBackupTimeDlg::kStart); }).AnswerMessage().AnswerMessage();
  script.Run();
  ASSERT_TRUE(PumpUntil([&] { return script.done() && rows.selected_calls.size() == 2 && !dialog->Copying(); }, 60s))
      << "stalled at step " << script.stalled_at();
  EXPECT_EQ(rows.selected_calls, (std::vector<int>{3, 5}));
  ASSERT_EQ(script.messages().size(), 2u);
  for (const std::string& m : script.messages()) {
    // Only the beginning is compared, up to the backup root, because the rest of the destination
    // differs between the two rows.
    EXPECT_EQ(m.rfind(LangUi("IDS_BackupInfo_CopyErr").utf8_string() + " " + Explorer().backup_root, 0), 0u) << m;
  }
  EXPECT_EQ(dialog->FindWindow(CBackupTimeDlg::kStatus)->GetLabel().utf8_string().rfind(
                LangUi("IDS_BackupInfo_CopyErr").utf8_string(), 0),
            0u);
}

// A copy by time that the library cannot start (its record folder gone
// since the login) ends at once as failed: its row says so and a message
// names its destination, as for a copy that fails later.
TEST_F(BackupWindows, ACopyByTimeThatCannotStartIsMarkedFailedAndTold) {
  const std::string folder = dir_ / "records";
  WriteRecording(folder, 1, 1, 9, "");
  TestHost host;
  host.login = NET_DVR_Login_Path(folder.c_str());
  ASSERT_GT(host.login, 0);
  // The folder is removed after the login, so the handle stays valid while there is nothing left
  // to copy from. The order matters: the login has to succeed first.
  fs::remove_all(folder);
  TestRows rows;
  wxFrame page(nullptr, wxID_ANY, "page");
  CFileListDownloads downloads(&page, host);
  downloads.SetRows(&rows);
  downloads.SetEdition(DownloadEditionOf("Redarerodiz"));
  InputScript script(input_, 60s);
  script.Click([] {
          auto* d = ShownModal<CSelectTimeBackupDlg>();
          return d != nullptr ? d->FindWindow(wxID_OK) : nullptr;
        })
      .AnswerMessage();
  // Started before OnCopyButton because the time chooser is modal: the call does not come back
  // until the script has pressed OK in it.
  script.Run();
  downloads.OnCopyButton();
  ASSERT_TRUE(PumpUntil([&] { return script.done() || script.timed_out(); }, 70s));
  ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  const std::string failed = LangUi("IDS_DownInfo_Failed").utf8_string();
  ASSERT_EQ(script.messages().size(), 1u);
  // The chooser is accepted untouched, so its times are those of the moment the test runs. The day
  // comes from ChosenDay, so the name is known just as far as "20240501-".
  EXPECT_EQ(script.messages()[0].rfind(failed + ": " + root_ + "/20240501/20240501-", 0), 0u) << script.messages()[0];
  EXPECT_EQ(host.progress[0], failed);
  EXPECT_EQ(downloads.Downloads().CopyByTimeHandle(), 0);
  // A failed task is not moved or dropped: it stays in the in-progress group with its state
  // changed, so the panel can still list it.
  const std::vector<IndexedTask> entries = downloads.Downloads().Tables().Snapshot(kGroupInProgress);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].task.state, kTaskFailed);
  NET_DVR_Logout(host.login);
}

TEST_F(BackupWindows, TheBurnListIsWrittenToTheImage) {
  const std::string image = dir_ / "disc.iso";
  // The "stdio:" prefix makes xorriso treat an ordinary file as the drive, so a burn needs no
  // hardware. The setting is written before the dialog is made.
  CIniFile(Explorer().settings_file).WriteString("Setting", "BurnDrive", "stdio:" + image);
  const std::string a = WriteRecording(dir_ / "rec one", 1, 1, 8, "");
  const std::string b = WriteRecording(dir_ / "rec one", 2, 2, 9, "");
  auto* dialog = new CBurnDVDDlg(nullptr);
  dialog->AddSelection({RowOf(a, 1, 8, 0)});
  // The second call must add to the list and not replace it; the count below expects both rows.
  dialog->AddSelection({RowOf(b, 2, 9, 1)});
  dialog->Show();
  EXPECT_EQ(dialog->List()->GetItemCount(), 2) << "both selections listed";
  InputScript script(input_);
  // Delete is clicked with no row selected, which must bring the message and leave the list alone.
  // Burn then has both files to write, as the comparison at the end shows.
  script.Click([dialog] { return dialog->FindWindow(CBurnDVDDlg::kDelete); })
      .AnswerMessage()
      .Click([dialog] { return dialog->FindWindow(CBurnDVDDlg::kBurn); });
  script.Run();
  // An emptied list is the sign of a finished burn; after a failed one the rows stay. Without that
  // condition the wait could end before the burn has even started.
  ASSERT_TRUE(PumpUntil([&] { return script.done() && !dialog->Burning() && dialog->List()->GetItemCount() == 0; },
                        60s))
      << "stalled at step " << script.stalled_at() << " " << BurnLastError();
  EXPECT_EQ(script.messages(), std::vector<std::string>{"No File To Select"});
  EXPECT_FALSE(dialog->IsShown());
  const std::string out = dir_ / "out";
  fs::create_directories(out);
  // Copying files out of an image is switched off in xorriso by default, and "-osirrox on" allows
  // it. The whole tree is extracted into an ordinary folder to be compared with the sources.
  ASSERT_TRUE(RunProgram({"xorriso", "-osirrox", "on", "-indev", "stdio:" + image, "-extract", "/", out}).ok());
  // Each file is expected at the top of the image under its bare name; the source folder "rec one"
  // is not carried over.
  for (const std::string& f : {a, b}) {
    EXPECT_EQ(read_file(out + "/" + fs::path(f).filename().string()), read_file(f)) << f;
  }
  dialog->Destroy();
}

// Files in the staging folder (names only).
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // Both the opening and the stepping report through ec, so a folder that is missing gives an
  // empty list and no exception. The names are sorted afterwards because a directory has no fixed
  // order.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A burn stages every listed file whole through the file layer (a row on a
// recorder's share too) before xorriso runs: with nothing listed, with a
// file that does not fit the staging folder, or with an image that cannot
// be written (its folder read-only), nothing is burnt, the message says
// what failed and the staging folder is left empty; the next attempt burns
// exactly the rows then listed (a row deleted meanwhile is not on the
// image).
TEST_F(BackupWindows, TheBurnStagesEveryFileWholeOrBurnsNothing) {
  testsupport::SmbServer smb;
  ASSERT_TRUE(smb.start()) << smb.failure();
  ASSERT_TRUE(UseLibraryFileShare());
  const std::string image = dir_ / "discs/disc.iso";
  fs::create_directories(dir_ / "discs");
  CIniFile(Explorer().settings_file).WriteString("Setting", "BurnDrive", "stdio:" + image);
  const std::string staging = dir_ / "docs/SDFile/BurnArea";
  const std::string local = WriteRecording(dir_ / "rec", 1, 1, 8, "");
  const std::string on_share = WriteRecording(smb.folder() + "video", 2, 2, 9, "");
  const std::string share_name = fs::path(on_share).filename().string();
  // The same file under its share name. The test keeps on_share, the path on the local disk behind
  // the share, to learn the size and to compare the content without going through the file layer.
  const std::string share_path = smb.share_path("video\\" + share_name);
  auto* dialog = new CBurnDVDDlg(nullptr);
  dialog->Show();
  // Makes one attempt that is expected to end in a message and returns that message, or an empty
  // text if none came. It does not show the dialog itself, so the attempts below call Show first.
  const auto burn = [&](const char* what) {
    InputScript script(input_, 60s);
    script.Click([dialog] { return dialog->FindWindow(CBurnDVDDlg::kBurn); }).AnswerMessage();
    script.Run();
    EXPECT_TRUE(PumpUntil([&] { return script.done() || script.timed_out(); }, 70s)) << what;
    EXPECT_FALSE(script.timed_out()) << what << ": stalled at step " << script.stalled_at();
    EXPECT_FALSE(dialog->Burning()) << what;
    return script.messages().empty() ? std::string() : script.messages().front();
  };

  // Nothing listed: xorriso is not run over the empty staging folder.
  std::string message = burn("nothing listed");
  EXPECT_EQ(message.rfind("Burn CD/DVD Failed", 0), 0u) << message;
  EXPECT_FALSE(fs::exists(image));

  // The share's file does not fit beside the local one: the burn stops at
  // it, naming it; nothing is burnt, and no cut file lies in the staging
  // folder.
  ListedRow shared_row = RowOf(on_share, 2, 9, 1);
  // RowOf needs a path the local file system can measure, so the row is built from on_share and
  // its path is then replaced by the share's.
  std::snprintf(shared_row.record.path, sizeof shared_row.record.path, "%s", share_path.c_str());
  dialog->AddSelection({RowOf(local, 1, 8, 0), shared_row});
  const size_t share_size = fs::file_size(on_share);
  // Half of the share's file is missing room below. With more than 32768 bytes that gap is at
  // least 16384, too much for tmpfs's rounding to 4 KiB pages to fill. For 40000 bytes there would
  // be room for the local file and 20000 more, leaving 20000 short.
  ASSERT_GT(share_size, 32768u);
  {
    // The size lets the local file in and stops the second one part of the way, so there is one
    // whole and one partial file to clear away. The mount lasts until the end of the block.
    testsupport::SmallTmpfs full(staging, fs::file_size(local) + share_size / 2);
    ASSERT_TRUE(full.ok()) << full.failure();
    dialog->Show();
    message = burn("a file that does not fit");
    // The message is compared whole: it must name the file by its share path, as listed, and not
    // by a staging path.
    EXPECT_EQ(message, "Burn CD/DVD Failed\n" + share_path);
    EXPECT_FALSE(fs::exists(image));
    EXPECT_TRUE(FolderNames(staging).empty()) << "nothing staged stays for another attempt";
    EXPECT_EQ(dialog->List()->GetItemCount(), 2) << "the list stays for the next attempt";
  }

  // Both staged, the image cannot be written: nothing staged stays either.
  {
    // The image's folder is locked and not the image, which does not exist yet; what fails is
    // creating it.
    testsupport::ReadOnlyFolder locked(dir_ / "discs");
    ASSERT_TRUE(locked.ok()) << locked.failure();
    dialog->Show();
    message = burn("an image that cannot be written");
    EXPECT_EQ(message.rfind("Burn CD/DVD Failed\n", 0), 0u) << message;
    EXPECT_FALSE(fs::exists(image));
    EXPECT_TRUE(FolderNames(staging).empty()) << "nothing staged stays for another attempt";
  }

  // The local row deleted, room enough: only the share's file, read through
  // the file layer, is burnt.
  dialog->Show();
  // A step made with Then waits for its condition and then runs its action. The empty actions are
  // there for the waiting alone: Delete must not be clicked before row 0 is selected, nor Burn
  // before the count has dropped to 1, or the wrong list would be burnt.
  InputScript script(input_, 60s);
  script.Then([dialog] { return dialog->List()->IsShownOnScreen(); },
              [&] {
                wxRect row;
                // Row 0 is the local file, as it was added first. The rectangle is relative to the
                // list, so the point, 20 pixels in and half-way down the row, is turned into
                // screen coordinates for the real mouse click.
                dialog->List()->GetItemRect(0, row);
                input_.Click(dialog->List()->ClientToScreen(row.GetPosition() + wxPoint(20, row.height / 2)));
              })
      .Then([dialog] { return dialog->List()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == 0; }, [] {})
      .Click([dialog] { return dialog->FindWindow(CBurnDVDDlg::kDelete); })
      .Then([dialog] { return dialog->List()->GetItemCount() == 1; }, [] {})
      .Click([dialog] { return dialog->FindWindow(CBurnDVDDlg::kBurn); });
  script.Run();
  ASSERT_TRUE(PumpUntil([&] { return script.done() && !dialog->Burning() && dialog->List()->GetItemCount() == 0; },
                        60s))
      << "stalled at step " << script.stalled_at() << " " << BurnLastError();
  const std::string out = dir_ / "out";
  fs::create_directories(out);
  ASSERT_TRUE(RunProgram({"xorriso", "-osirrox", "on", "-indev", "stdio:" + image, "-extract", "/", out}).ok());
  // The exact list of names shows two things: the deleted row was left out, and nothing from the
  // failed attempts was carried along.
  EXPECT_EQ(FolderNames(out), std::vector<std::string>{share_name});
  EXPECT_EQ(read_file(out + "/" + share_name), read_file(on_share));
  EXPECT_TRUE(FolderNames(staging).empty());
  dialog->Destroy();
}

TEST_F(BackupWindows, TheCopyDialogCopiesIntoDatedFolders) {
  const std::vector<ListedRow> rows = {RowOf(WriteRecording(dir_ / "records", 1, 1, 8, ""), 1, 8, 0),
                                       RowOf(WriteRecording(dir_ / "records", 1, 2, 8, ""), 2, 8, 1)};
  // The dialog asks this function for the selection when FillFromSelection is called. It holds a
  // reference to rows, which must therefore live as long as the dialog may ask.
  auto* dialog = new CFilesToCopyDlg(nullptr, [&rows] { return rows; });
  dialog->Show();
  dialog->FillFromSelection();
  EXPECT_EQ(dialog->List()->CellText(0, 0), "BUS1") << "the bus number from its fifth character";
  InputScript script(input_);
  script.Click([dialog] { return dialog->FindWindow(CFilesToCopyDlg::kCopy); });
  script.Run();
  ASSERT_TRUE(PumpUntil(
      [&] { return dialog->List()->CellText(0, 4) == "100%" && dialog->List()->CellText(1, 4) == "100%"; }, 30s));
  EXPECT_FALSE(dialog->FindWindow(CFilesToCopyDlg::kCopy)->IsEnabled());
  for (const ListedRow& r : rows) {
    // Folders here are written with dashes, "2024-05-01", unlike the clip backup's "20240501".
    // Files keep their full recorder name, as they are copied whole and not cut to new times.
    const std::string folder = root_ + (r.record.start[2] == 1 ? "/2024-05-01/" : "/2024-05-02/");
    const std::string name = fs::path(r.record.path).filename().string();
    EXPECT_EQ(read_file(folder + name), read_file(r.record.path)) << name;
  }
  dialog->Destroy();
}

// A copy the library refuses (a destination of 260 characters or more) and
// one that fails after it started (a backup folder on a small tmpfs) each
// show their row failed and a message naming the file; nothing lies under
// its name.
TEST_F(BackupWindows, TheCopyDialogShowsEachFailedCopy) {
  const std::string source = WriteRecording(dir_ / "records", 1, 1, 8, "");
  ASSERT_GT(fs::file_size(source), 16384u);
  const std::vector<ListedRow> rows = {RowOf(source, 1, 8, 0)};
  auto* dialog = new CFilesToCopyDlg(nullptr, [&rows] { return rows; });
  dialog->Show();
  // Tries one copy into the given root and checks its row, its message and that no file is left.
  // The root is changed before the list is filled again, so the second run starts with a fresh row
  // and not the failed one. An ASSERT in here ends this function, not the test around it.
  const auto copy_into = [&](const std::string& root) {
    Explorer().backup_root = root;
    dialog->FillFromSelection();
    InputScript script(input_, 60s);
    script.Click([dialog] { return dialog->FindWindow(CFilesToCopyDlg::kCopy); }).AnswerMessage();
    script.Run();
    ASSERT_TRUE(PumpUntil([&] { return script.done() || script.timed_out(); }, 70s));
    ASSERT_FALSE(script.timed_out()) << root << ": stalled at step " << script.stalled_at();
    const std::string destination = root + "/2024-05-01/" + fs::path(source).filename().string();
    EXPECT_EQ(script.messages(),
              std::vector<std::string>{LangUi("IDS_BackupInfo_CopyErr").utf8_string() + " " + destination});
    EXPECT_EQ(dialog->List()->CellText(0, 4), LangUi("IDS_DownInfo_Failed"));
    EXPECT_FALSE(fs::exists(destination));
  };
  // Adds 262 characters with the slashes, past the limit of 260, split into two names because one
  // name may have at most 255 bytes.
  copy_into(root_ + "/" + std::string(200, 'd') + "/" + std::string(60, 'e'));
  {
    // Half of the 16384 bytes the source is known to exceed, so the copy starts and then runs out
    // of room.
    testsupport::SmallTmpfs full(dir_ / "small", 8192);
    ASSERT_TRUE(full.ok()) << full.failure();
    copy_into(dir_ / "small");
  }
  dialog->Destroy();
}

}  // namespace

namespace {

// The main dialog's download information panel and its switches.
TEST_F(BackupWindows, TheDownloadPanelListsRunningAndFinishedDownloads) {
  // Uses the complete main dialog, but puts its two tasks straight into the task tables, so no
  // copy runs. The panel is then judged by what it lists for each of the two tree items.
  auto* main = new CMainDialog(false, MakeExplorerFeatures());
  main->Show();
  // The main dialog finishes its set-up while events are handled, so the downloads are not touched
  // until it says it is ready.
  ASSERT_TRUE(PumpUntil([main] { return main->SetUpDone(); }));
  ASSERT_NE(main->Downloads(), nullptr);
  DownloadTaskTables& tables = main->Downloads()->Downloads().Tables();
  DownloadTask running;
  running.busNumber = "BUS1";
  running.channel = 2;
  // 1714550400 is 2024-05-01 08:00:00 UTC, and the stretch lasts 600 s, or ten minutes.
  running.startTime = 1714550400;
  running.stopTime = 1714550400 + 600;
  // The panel shows the size in units of 1048576 bytes with one decimal, so this becomes "3.0M".
  running.size = 3 * 1048576;
  running.type = 1;
  tables.Claim(running);
  DownloadTask finished = running;
  // Type 0 is listed as a normal record and type 1 as an alarm record. With size 0 the size cell
  // must stay empty and not read "0.0M".
  finished.type = 0;
  finished.size = 0;
  // A task is claimed first and completed through what Claim returns; there is no direct way into
  // the finished group here.
  tables.Complete(tables.Claim(finished));

  auto* tree = dynamic_cast<wxTreeCtrl*>(main->FindWindow(CMainDialog::kPanelTree));
  auto* list = dynamic_cast<wxListCtrl*>(main->FindWindow(CMainDialog::kPanelList));
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->IsShown());
  // Gives the middle of a tree item's text on the screen: child 0 is the running downloads, child
  // 1 the finished ones. It is worked out at each call, because items have no usable position
  // until the tree is shown.
  const auto item_point = [tree](int child) {
    wxTreeItemIdValue cookie;
    wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie);
    for (int i = 0; i < child; ++i) item = tree->GetNextChild(tree->GetRootItem(), cookie);
    wxRect r;
    tree->GetBoundingRect(item, r, true);
    return tree->ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
  };

  // The panel opens on the running downloads' item: choosing the finished
  // one lists them, choosing the running one again lists those.
  InputScript script(input_);
  script.Click([main] { return main->FindWindow(CMainDialog::kDownloadInfo); })
      .Then([list, tree] { return list->IsShownOnScreen() && tree->IsShownOnScreen(); }, [] {});
  script.Run();
  ASSERT_TRUE(PumpUntil([&] { return script.done(); }, 20s)) << "stalled at step " << script.stalled_at();
  // The click counts once the list has changed. Both items show one row, so the count alone would
  // not tell them apart; "100%" in column 7 marks the finished task, and an empty cell there marks
  // the running one further down.
  ASSERT_TRUE(input_.ClickItemUntil(tree, [&] { return item_point(1); }, [list] {
    return list->GetItemCount() == 1 && list->GetItemText(0, 7) == "100%";
  }));
  EXPECT_FALSE(main->FindWindow(CMainDialog::kCalendar)->IsShown());
  EXPECT_FALSE(main->FindWindow(CMainDialog::kSaveAs)->IsShown());
  EXPECT_EQ(list->GetItemText(0, 0), LangUi("IDS_DownInfo_HaveComplete"));
  EXPECT_EQ(list->GetItemText(0, 6), "") << "no size";
  EXPECT_EQ(list->GetItemText(0, 8), LangUi("IDS_DownInfo_NormalRecord"));

  ASSERT_TRUE(input_.ClickItemUntil(tree, [&] { return item_point(0); }, [list] {
    return list->GetItemCount() == 1 && list->GetItemText(0, 1) == "BUS1" && list->GetItemText(0, 7).empty();
  }));
  // Leaves the panel through the time diagram and waits for the calendar to return. The list is
  // hidden by then, but it keeps its rows, so the running task's cells can still be read below.
  InputScript running_script(input_);
  running_script.Click([main] { return main->FindWindow(CMainDialog::kTimeDiagram); })
      .Then([main] { return main->FindWindow(CMainDialog::kCalendar)->IsShown(); }, [] {});
  running_script.Run();
  ASSERT_TRUE(PumpUntil([&] { return running_script.done(); }, 20s))
      << "stalled at step " << running_script.stalled_at();
  EXPECT_EQ(list->GetItemText(0, 0), LangUi("IDS_DownInfo_NoComplete"));
  EXPECT_EQ(list->GetItemText(0, 6), "3.0M");
  EXPECT_EQ(list->GetItemText(0, 8), LangUi("IDS_DownInfo_AlarmRecord"));
  EXPECT_FALSE(list->IsShown());
  EXPECT_FALSE(main->FindWindow(CMainDialog::kSaveAs)->IsShown()) << "the time diagram does not bring Save As back";
  main->Destroy();
  // Destroy only queues a top-level window for deletion. Handling events a little longer lets it
  // go before the fixture resets the settings it works with.
  PumpFor(50ms);
}

}  // namespace

namespace {

// The file backup dialog, which nothing in the system shows: a stretch of
// one clip into the day's folder, without note or log.
TEST_F(BackupWindows, TheFileBackupDialogCutsAStretchOfOneClip) {
  const std::string source = WriteRecording(dir_ / "records", 1, 1, 9, "");
  TestOwner owner;
  auto* dialog = new CSelectFileBackupDlg(nullptr, owner);
  BackupClip clip;
  clip.source = source;
  clip.plate = "BUS1";
  clip.day = {2024, 5, 1};
  clip.clip_start = {9, 0, 0};
  clip.clip_end = {9, 0, 2};
  dialog->Prepare(clip);
  dialog->Show();
  owner.next_file.Reset();
  auto* end_second = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(CBackupTimeDlg::kEndSecond));
  ASSERT_NE(end_second, nullptr);
  // The clip ends at 09:00:02. With "9" the end would be 09:00:09, so Start must bring the
  // out-of-range message and leave the dialog open; with "1" the stretch is 09:00:00 to 09:00:01
  // and is copied. The steps whose condition is simply true serve to change the field at the right
  // point between the clicks.
  InputScript script(input_);
  // An end after the clip's is refused first.
  script.Then([] { return true; }, [end_second] { end_second->ChangeValue("9"); })
      .Click([dialog] { return dialog->FindWindow(CSelectFileBackupDlg::kStart); })
      .AnswerMessage()
      .Then([] { return true; }, [end_second] { end_second->ChangeValue("1"); })
      .Click([dialog] { return dialog->FindWindow(CSelectFileBackupDlg::kStart); });
  script.Run();
  ASSERT_TRUE(PumpUntil([&] { return script.done() && owner.next_file.IsSet(); }, 30s))
      << "stalled at step " << script.stalled_at();
  EXPECT_EQ(script.messages(), std::vector<std::string>{LangUi("IDS_OutRange").utf8_string()});
  const std::string name = fs::path(source).filename().string();
  // Same naming as the clip backup: the stamp is rebuilt from the start time with the hour
  // unpadded, and the rest of the recorder's name is kept.
  EXPECT_EQ(dialog->Destination(), root_ + "/20240501/" + name.substr(0, 2) + "20240501-90000" + name.substr(17));
  EXPECT_TRUE(fs::is_regular_file(dialog->Destination()));
  EXPECT_LT(fs::file_size(dialog->Destination()), fs::file_size(source)) << "one of the two seconds";
  EXPECT_FALSE(fs::exists(root_ + "/20240501/BackUp.ini"));
  EXPECT_TRUE(owner.log.empty());
  EXPECT_EQ(dialog->FindWindow(CSelectFileBackupDlg::kStatus)->GetLabel(), LangUi("IDS_BackupInfo_End"));
  dialog->Destroy();
}

// The copy by time's chooser: OK without touching the pickers gives the
// time of now for both and channel 0; Cancel gives Cancel.
TEST_F(BackupWindows, TheTimeChooserGivesItsTimesAndChannel) {
  CSelectTimeBackupDlg chooser(nullptr);
  InputScript script(input_);
  script.Click([] {
    auto* d = ShownModal<CSelectTimeBackupDlg>();
    return d != nullptr ? d->FindWindow(wxID_OK) : nullptr;
  });
  // ShowModal handles events in its own loop and does not return until the dialog closes, so the
  // script has to be running before it is called.
  script.Run();
  const std::time_t before = std::time(nullptr);
  EXPECT_EQ(chooser.ShowModal(), wxID_OK);
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(script.done() && !script.timed_out());
  EXPECT_EQ(chooser.Channel(), 0);
  std::tm a{}, b{};
  localtime_r(&before, &a);
  localtime_r(&after, &b);
  const int start = chooser.StartTime().Seconds();
  const int end = chooser.EndTime().Seconds();
  // Seconds since midnight, with 120 s of slack at the lower end because the chooser was made
  // before the first time was taken. At 09:05:30 that is 32730 - 120 = 32610, or 09:03:30. At
  // 00:01:00 it is -60, and the comparison is left out.
  const int from = a.tm_hour * 3600 + a.tm_min * 60 + a.tm_sec - 120, to = b.tm_hour * 3600 + b.tm_min * 60 + b.tm_sec;
  if (from >= 0 && to >= from) {  // not across midnight
    EXPECT_GE(start, from);
    EXPECT_LE(start, to);
    EXPECT_GE(end, from);
    EXPECT_LE(end, to);
  }
  // A second chooser, so that the Cancel result cannot come from the OK of the first.
  CSelectTimeBackupDlg cancelled(nullptr);
  InputScript cancel(input_);
  cancel.Click([] {
    auto* d = ShownModal<CSelectTimeBackupDlg>();
    return d != nullptr ? d->FindWindow(wxID_CANCEL) : nullptr;
  });
  cancel.Run();
  EXPECT_EQ(cancelled.ShowModal(), wxID_CANCEL);
}

}  // namespace
