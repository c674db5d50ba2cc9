/*
 * Turns the file list page's commands into one of several paths chosen by the edition: the copy
 * dialog, a download run, a clip backup batch or a copy by time. Selected rows are copied out of
 * the list on the user-interface thread, and a worker thread then works from that copy. Workers
 * reach windows through the hand-off, while the copy by time and the two timers work on the
 * user-interface thread directly. The batch and the backup dialog take turns through the next-file
 * event. Teardown stops the timers, the hand-off and the event before it joins the workers.
 */
#include "explorer/backup/FileListDownloads.h"

#include <wx/filedlg.h>
#include <wx/window.h>

#include <cstdio>
#include <cstring>

#include "explorer/core/ExplorerApp.h"
#include "explorer/backup/BackupPlan.h"
#include "ui/widgets/RecordChoiceDlgs.h"
#include "ui/widgets/UiText.h"

// Keys are compared exactly, case included. A key that matches nothing keeps all three flags false
// and gets hour folders, so both the download command and the copy button start a plain download
// run.
DownloadEdition DownloadEditionOf(std::string_view key) {
  DownloadEdition e;
  e.copy_dialog = key == "Tessan";
  e.clip_backup_batch = key == "Velstad" || key == "Rezize_Diz" || key == "G-Sensor";
  e.copy_by_time = key == "Redarerodiz";
  e.layout = key == "Redarerodiz"    ? DownloadLayout::kChosenFile
             : key == "Rozeruvozev1" ? DownloadLayout::kFlat
                                     : DownloadLayout::kHourFolders;
  return e;
}

// Reads two characters at offsets 0, 3 and 6, so "08:15:42" gives 8, 15 and 42. A text too short
// for a part yields 0 for it, and an empty text gives 0, 0, 0.
TimeOfDay TimeOfColumn(const std::string& text) {
  const auto number = [&text](size_t at) {
    return at < text.size() ? std::atoi(text.substr(at, 2).c_str()) : 0;
  };
  return {number(0), number(3), number(6)};
}

// All three numbers must be read: "2024-3-7" gives 2024, 3, 7, while "2024-3" gives 0, 0, 0. The
// failure branch returns a fresh value because sscanf may already have filled some fields.
CalendarDay DayOfDateText(const std::string& text) {
  CalendarDay day{0, 0, 0};
  if (std::sscanf(text.c_str(), "%d-%d-%d", &day.year, &day.month, &day.day) != 3) return CalendarDay{0, 0, 0};
  return day;
}

// What a download run or a copy by time shows and asks, on the
// user-interface thread: directly when called there, else by hand-off.
class CFileListDownloads::RunUi final : public DownloadRunUi {
 public:
  // With direct set, work runs at once in the calling thread, which must then be the
  // user-interface thread. The workers share the instance made with false.
  RunUi(CFileListDownloads& owner, bool direct) : owner_(owner), direct_(direct) {}

  void Message(const char* key) override {
    Do([this, key] { AppMessageBox(LangUi(key), wxOK | wxCENTRE, owner_.page_); });
  }
  std::optional<BackupPasswordAnswer> AskBackupPassword() override {
    // The answer stays empty when the dialog is cancelled and also when the work is never run, so
    // the caller sees both as a cancel.
    std::optional<BackupPasswordAnswer> answer;
    Do([this, &answer] {
      CBackupPasswordDlg dialog(owner_.page_);
      if (dialog.ShowModal() != wxID_OK) return;
      answer = BackupPasswordAnswer{dialog.decipher() == 1, dialog.password()};
    });
    return answer;
  }
  std::string AskSavePath(const std::string& proposed) override {
    std::string chosen;
    Do([this, &proposed, &chosen] {
      const size_t cut = proposed.find_last_of('/');
      wxFileDialog dialog(owner_.page_, FileDialogTitle(wxFD_SAVE), wxString::FromUTF8(proposed.substr(0, cut)),
                          wxString::FromUTF8(proposed.substr(cut + 1)),
                          "AVI Files(*.AVI)|*.AVI|All Files(*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
      if (dialog.ShowModal() == wxID_OK) chosen = dialog.GetPath().utf8_string();
    });
    return chosen;
  }
  void ShowDownloadPanel() override {
    Do([this] { owner_.host_.ShowDownloadPanel(); });
  }
  void ShowRunningDownloads() override {
    Do([this] { owner_.host_.ShowRunningDownloads(); });
  }
  // A direct instance never reports a stop, since it does not depend on the hand-off.
  bool Stopped() const override { return !direct_ && owner_.hand_off_.Stopped(); }

 private:
  void Do(std::function<void()> work) {
    if (direct_) {
      work();
    } else {
      // The work refers to locals of the calling method, such as the answer or the chosen path, so
      // this call must not return while the work can still run.
      owner_.hand_off_.Run(std::move(work));
    }
  }
  CFileListDownloads& owner_;
  bool direct_;
};

CFileListDownloads::CFileListDownloads(wxWindow* page, DownloadsHost& host, DownloadCalls calls)
    : page_(page),
      host_(host),
      edition_(DownloadEditionOf(Explorer().edition_key)),
      downloads_(calls),
      hand_off_(AppUiPoster()),
      run_ui_(std::make_unique<RunUi>(*this, false)),
      poll_timer_(this, kPollTimer),
      copy_by_time_timer_(this, kCopyByTimeTimer) {
  // The backup-by-time dialog, the copy dialog and the file backup dialog,
  // hidden, in this order.
  backup_dialog_ = new CBackupTimeDlg(page, *this);
  backup_dialog_->Centre();
  // The dialog gets a callback instead of rows, so it reads the selection as it stands when it
  // asks for it.
  copy_dialog_ = new CFilesToCopyDlg(page, [this] { return SelectedRows(); });
  copy_dialog_->Centre();
  file_backup_dialog_ = new CSelectFileBackupDlg(page, *this);
  file_backup_dialog_->Centre();
  // Both timers send their events to this object, and the id tells them apart. This one runs from
  // construction on, the other is started by a copy by time.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnPollTimer(); }, kPollTimer);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnCopyByTimeTimer(); }, kCopyByTimeTimer);
  poll_timer_.Start(kPollMs);
}

CFileListDownloads::~CFileListDownloads() {
  poll_timer_.Stop();
  copy_by_time_timer_.Stop();
  // The hand-off and the event are stopped before the joins: a worker may be blocked in either,
  // and joining it first would wait forever, as this thread could no longer serve it.
  hand_off_.Stop();
  next_file_.Stop();
  for (std::thread& t : workers_) {
    if (t.joinable()) t.join();
  }
}

std::vector<ListedRow> CFileListDownloads::SelectedRows() const {
  std::vector<ListedRow> rows;
  if (rows_ == nullptr) return rows;
  for (int row : rows_->SelectedRows()) {
    ListedRow listed;
    listed.row = row;
    // A row whose record can't be read is left out, so the result may be shorter than the
    // selection. The list's own row number is kept in each entry for that reason.
    if (!rows_->RowRecord(row, &listed.record)) continue;
    for (int column = 0; column < 4; ++column) listed.columns.push_back(rows_->RowText(row, column));
    rows.push_back(std::move(listed));
  }
  return rows;
}

// ---- Commands ---------------------------------------------------------------------------

void CFileListDownloads::OnDownload() {
  if (edition_.copy_dialog) {
    ShowCopyDialog();
  } else if (edition_.clip_backup_batch) {
    StartClipBackupBatch();
  } else {
    StartDownloadRun();
  }
}

void CFileListDownloads::OnCopyButton() {
  if (edition_.copy_by_time) {
    CopyByTime();
  } else if (edition_.copy_dialog) {
    ShowCopyDialog();
  } else {
    // Reached with neither flag set, so this starts a clip backup batch or a download run.
    OnDownload();
  }
}

void CFileListDownloads::OnBurn() {
  const std::vector<ListedRow> rows = SelectedRows();
  CBurnDVDDlg* burn = host_.BurnDialog();
  if (rows.empty() || burn == nullptr) {
    AppMessageBox("Please select File to copy", wxOK | wxCENTRE, page_);
    return;
  }
  burn->Show();
  burn->AddSelection(rows);
}

void CFileListDownloads::ShowCopyDialog() {
  if (rows_ == nullptr || rows_->SelectedRows().empty()) {
    AppMessageBox("Please select File to copy", wxOK | wxCENTRE, page_);
    return;
  }
  copy_dialog_->Show();
  copy_dialog_->Enable();
  copy_dialog_->FillFromSelection();
}

void CFileListDownloads::StartDownloadRun() {
  std::vector<ListedRow> rows = SelectedRows();
  std::optional<FileFindRecord> marked;
  if (rows_ != nullptr && rows_->MarkedRow() >= 0) {
    FileFindRecord r{};
    if (rows_->RowRecord(rows_->MarkedRow(), &r)) marked = r;
  }
  const int32_t login = host_.SourceHandle();
  const std::string root = Explorer().backup_root;
  const DownloadLayout layout = edition_.layout;
  // Everything the run needs is captured by value, since the list and the edition may change
  // meanwhile. The marked pointer refers to the thread's own copy and lives as long as the run.
  workers_.emplace_back([this, rows = std::move(rows), marked, login, root, layout] {
    downloads_.RunDownload(rows, marked ? &*marked : nullptr, login, root, layout, *run_ui_);
  });
}

void CFileListDownloads::CopyByTime() {
  CSelectTimeBackupDlg chooser(page_);
  if (chooser.ShowModal() != wxID_OK) return;
  const CalendarDay day = DayOfDateText(rows_ != nullptr ? rows_->DateText() : std::string());
  const TimeOfDay start = chooser.StartTime(), end = chooser.EndTime();
  // The chooser's channel counts from 0 and the condition's from 1, so choice 0 is passed as
  // channel 1.
  const CopyByTimeCond cond{day.year,   day.month,    day.day,      chooser.Channel() + 1, start.hour,
                            start.minute, start.second, end.hour, end.minute,            end.second};
  copy_by_time_timer_.Start(1000);
  // This already is the user-interface thread, so a blocking hand-off to it would wait for itself.
  RunUi direct(*this, true);
  const ExplorerDownloads::CopyByTimeStart started =
      downloads_.StartCopyByTime(host_.SourceHandle(), Explorer().backup_root, cond, direct);
  if (started.failed) TellCopyByTimeFailed(started.destination);
}

void CFileListDownloads::StartClipBackupBatch() {
  std::vector<ListedRow> rows = SelectedRows();
  batch_rows_ = static_cast<int>(rows.size());
  backup_dialog_->SetSelectedCount(batch_rows_);
  const std::string date = rows_ != nullptr ? rows_->DateText() : std::string();
  workers_.emplace_back([this, rows = std::move(rows), date]() mutable { ClipBackupBatch(std::move(rows), date); });
}

void CFileListDownloads::ClipBackupBatch(std::vector<ListedRow> rows, std::string date_text) {
  const bool several = rows.size() > 1;
  const CalendarDay day = DayOfDateText(date_text);
  const int format = ReadFormatConvert(Explorer().backup_root);
  for (size_t i = 0; i < rows.size(); ++i) {
    // One row at a time: the dialog sets the event when its backup ends or
    // it closes.
    if (!next_file_.Wait()) return;
    // The reset comes before the dialog is started. Done afterwards, it could wipe out the signal
    // of a backup that ended quickly, and the next wait would not return.
    next_file_.Reset();
    const ListedRow& row = rows[i];
    BackupClip clip;
    // The path is a fixed-size array, so the length is bounded in case no terminating zero is
    // present.
    clip.source.assign(row.record.path, strnlen(row.record.path, sizeof row.record.path));
    RecordHeaderInfo header{};
    // The clip counts as encrypted only if the header was read and its protection is 1. A header
    // that can't be read leaves it unencrypted.
    clip.encrypted = NET_DVR_RecordInfoHeader(clip.source.c_str(), &header) != 0 && header.protection == 1;
    const auto column = [&row](size_t c) { return c < row.columns.size() ? row.columns[c] : std::string(); };
    clip.clip_start = TimeOfColumn(column(2));
    clip.clip_end = TimeOfColumn(column(3));
    clip.day = day;
    clip.format = format;
    clip.several = several;
    clip.row = row.row;
    clip.size_text = RecordSizeText(row.record.fileSize);
    // With three rows, row 0 is only prepared and shown, and rows 1 and 2 start by themselves once
    // the event is set again. A single row is never started here.
    const bool start_now = several && i > 0;
    const bool done = hand_off_.Run([this, &clip, &row, &column, start_now] {
      clip.plate = ToGbk(wxString::FromUTF8(column(0)));
      if (rows_ != nullptr) rows_->SelectRow(row.row);
      backup_dialog_->Prepare(clip);
      backup_dialog_->Show();
      // The batch starts every row after the first itself.
      if (start_now) backup_dialog_->OnStart();
    });
    // A hand-off that did not run its work ends the batch, leaving the remaining rows untouched.
    if (!done) return;
  }
}

// ---- Timers ------------------------------------------------------------------------------

void CFileListDownloads::OnCopyByTimeTimer() {
  const std::optional<std::string> failed = downloads_.PollCopyByTime(host_);
  if (failed) TellCopyByTimeFailed(*failed);
}

// Shared by a copy that fails to start and one that fails while being polled. The text goes into
// row 0, the same row the progress uses.
void CFileListDownloads::TellCopyByTimeFailed(const std::string& destination) {
  // The row shows the failure, and the operator is told which copy failed.
  host_.SetProgressText(0, LangUi("IDS_DownInfo_Failed").utf8_string());
  AppMessageBox(LangUi("IDS_DownInfo_Failed") + ": " + wxString::FromUTF8(destination), wxOK | wxCENTRE, page_);
}

void CFileListDownloads::OnPollTimer() { downloads_.PollDownloads(host_); }

// ---- BackupOwner -------------------------------------------------------------------------

void CFileListDownloads::WriteOperLog(const std::string& text, const std::string& recorder) {
  host_.WriteOperLog(text, recorder);
}

bool CFileListDownloads::WriteBackupInfo(const std::string& path, const std::string& note) {
  return host_.WriteBackupInfo(path, note);
}

CalendarDay CFileListDownloads::ChosenDay() const { return host_.ChosenDay(); }

std::optional<std::string> CFileListDownloads::AskRecordPassword(wxWindow* parent) {
  return host_.AskRecordPassword(parent);
}
