/*
 * Carries one clip backup from the Start button to the finished file as a chain of steps on the
 * interface thread, with slow work pushed to workers. OnStart checks the times, fixes the paths
 * and may start a decipher, whose end leads to StartCopy; the one-second timer then polls the
 * copy, starts and polls a conversion, writes the note and ends in FinishCopy. Failures leave
 * through FailBackup, and the operator's End or Close through OnEnd. The members handle_,
 * staging_, conversion_ and decipher_run_ say which stage is live, so each exit must leave them
 * reset for the next start. Range mode feeds clips one by one into the same timer, paced by
 * next_clip_.
 */
#include "explorer/backup/BackupTimeDlg.h"

#include <signal.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/gauge.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "explorer/core/ExplorerApp.h"
#include "platform/UserFolders.h"
#include "ui/widgets/PlayPasswordDlg.h"
#include "ui/widgets/UiText.h"
#include "platform/LocalTime.h"

namespace fs = std::filesystem;

namespace {

// An empty or non-numeric field reads as 0 and "12x" as 12. Nothing is range-checked here, so
// callers must check the resulting times themselves.
int NumberOf(const wxTextCtrl* edit) { return wxAtoi(edit->GetValue()); }

// For texts that go out as 8-bit GBK, such as the operation log, while window texts use LangUi
// directly.
std::string LangGbk(const char* key) { return ToGbk(LangUi(key)); }

// A staging folder of its own for each backup of this process.
std::string NewStagingFolder(const std::string& root) {
  // The process id keeps two running programs apart under one backup root and the counter keeps
  // this program's backups apart: process 4321 gets 4321-1, then 4321-2. A folder that a
  // conversion still uses is therefore never handed out again.
  static std::atomic<int> counter{0};
  const std::string folder =
      BackupStagingFolder(root) + "/" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

// Both overloads turn local wall-clock fields into seconds, so that clips and picker values can be
// compared and subtracted directly.
std::time_t LocalTime(const CalendarDay& day, int hour, int minute, int second) {
  return static_cast<std::time_t>(plat::local_seconds({day.year, day.month, day.day, hour, minute, second}));
}

std::time_t LocalTime(const std::array<int32_t, 6>& t) {
  return LocalTime(CalendarDay{t[0], t[1], t[2]}, t[3], t[4], t[5]);
}

}  // namespace

TimeOfDay BackupTimeEdits::Start() const { return {NumberOf(edits[0]), NumberOf(edits[1]), NumberOf(edits[2])}; }

TimeOfDay BackupTimeEdits::End() const { return {NumberOf(edits[3]), NumberOf(edits[4]), NumberOf(edits[5])}; }

void BackupTimeEdits::Show(const TimeOfDay& start, const TimeOfDay& end) {
  const int values[6] = {start.hour, start.minute, start.second, end.hour, end.minute, end.second};
  // ChangeValue sets the text without sending a text event, unlike SetValue.
  for (size_t i = 0; i < edits.size(); ++i) edits[i]->ChangeValue(wxString::Format("%d", values[i]));
}

void BackupTimeEdits::Enable(bool on) {
  for (wxTextCtrl* e : edits) e->Enable(on);
}

// Builds the controls at fixed positions, then translates them, then fills in values and binds
// events. TranslateDialog comes before the explicit SetLabel calls, so those labels have the last
// word. The range controls start out visible and stay so until Prepare or ShowRangeControls hides
// them.
CBackupTimeDlg::CBackupTimeDlg(wxWindow* parent, BackupOwner& owner, BackupCalls calls)
    : wxDialog(parent, kTemplate, wxString(), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      owner_(owner),
      calls_(calls),
      timer_(this, kTimer),
      hand_off_(AppUiPoster()) {
  SetClientSize(470, 445);
  new wxStaticText(this, wxID_ANY, "Backup folder", wxPoint(10, 14), wxSize(90, 20));
  root_ = new wxTextCtrl(this, kRoot, wxString(), wxPoint(105, 10), wxSize(260, -1), wxTE_READONLY);
  new wxButton(this, kBrowse, "...", wxPoint(375, 9), wxSize(85, -1));
  new wxStaticText(this, wxID_ANY, "Start", wxPoint(10, 54), wxSize(90, 20));
  new wxStaticText(this, wxID_ANY, "End", wxPoint(10, 88), wxSize(90, 20));
  for (int i = 0; i < 6; ++i) {
    // The control numbers must stay consecutive from kStartHour, in the order hour, minute,
    // second, start before end. For i = 4 the field is number 1024, the end minute, at column 1
    // and row 1, which is x 165 and y 84.
    times_.edits[static_cast<size_t>(i)] = new wxTextCtrl(this, kStartHour + i, wxString(),
                                                          wxPoint(105 + (i % 3) * 60, 50 + (i / 3) * 34),
                                                          wxSize(50, -1));
  }
  range_label_ = new wxStaticText(this, kRangeStartLabel, "From", wxPoint(300, 54), wxSize(40, 20));
  new wxStaticText(this, kRangeEndLabel, "To", wxPoint(300, 88), wxSize(40, 20));
  range_start_ = new wxTimePickerCtrl(this, kRangeStart, wxDefaultDateTime, wxPoint(345, 50), wxSize(115, -1));
  range_end_ = new wxTimePickerCtrl(this, kRangeEnd, wxDefaultDateTime, wxPoint(345, 84), wxSize(115, -1));
  // wxRB_GROUP opens a new group, so the two decrypt buttons and the three format buttons exclude
  // each other only within their own group.
  decrypt_[0] = new wxRadioButton(this, kDecrypt, "Decrypt", wxPoint(10, 125), wxSize(220, 26), wxRB_GROUP);
  decrypt_[1] = new wxRadioButton(this, kNoDecrypt, "No decrypt", wxPoint(240, 125), wxSize(220, 26));
  formats_[0] = new wxRadioButton(this, kFormat0, "AVI", wxPoint(10, 155), wxSize(450, 26), wxRB_GROUP);
  formats_[1] = new wxRadioButton(this, kFormat1, "MPEG-4 AVI", wxPoint(10, 182), wxSize(450, 26));
  formats_[2] = new wxRadioButton(this, kFormat2, "MPG", wxPoint(10, 209), wxSize(450, 26));
  new wxStaticText(this, wxID_ANY, "Note", wxPoint(10, 250), wxSize(90, 20));
  note_ = new wxTextCtrl(this, kNote, wxString(), wxPoint(105, 246), wxSize(355, 60), wxTE_MULTILINE);
  progress_ = new wxGauge(this, kProgress, 100, wxPoint(10, 318), wxSize(450, 22));
  status_ = new wxStaticText(this, kStatus, wxString(), wxPoint(10, 348), wxSize(450, 40), wxST_NO_AUTORESIZE);
  start_ = new wxButton(this, kStart, "Start", wxPoint(10, 400), wxSize(105, -1));
  end_ = new wxButton(this, kEnd, "End", wxPoint(125, 400), wxSize(105, -1));
  hide_ = new wxButton(this, kHide, "Hide", wxPoint(240, 400), wxSize(105, -1));
  new wxButton(this, kClose, "Close", wxPoint(355, 400), wxSize(105, -1));

  // Initialisation.
  TranslateDialog(this, kTemplate);
  hide_->Disable();
  end_->Disable();
  const CalendarDay day = owner_.ChosenDay();
  SetTitle(wxString::Format("%s--(%d-%02d-%02d)", LangUi("IDD146_Title"), day.year, day.month, day.day));
  decrypt_[0]->SetLabel(LangUi("IDS_DecryptFile"));
  decrypt_[1]->SetLabel(LangUi("IDS_NoDecryptFile"));
  formats_[0]->SetLabel(LangUi("IDS_Convert_former_avi"));
  formats_[1]->SetLabel(LangUi("IDS_Convert_mpeg4_avi"));
  formats_[2]->SetLabel(LangUi("IDS_Convert_dvr_mpg"));
  FindWindow(kClose)->SetLabel(LangUi("IDS_BackupClose"));
  root_->SetValue(wxString::FromUTF8(Explorer().backup_root));
  const std::time_t midnight = LocalTime(day, 0, 0, 0);
  range_start_->SetValue(wxDateTime(midnight));
  range_end_->SetValue(wxDateTime(LocalTime(day, 23, 59, 59)));

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStart(); }, kStart);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEnd(); }, kEnd);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); }, kHide);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseDialog(); }, kClose);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, kBrowse);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnDecryptRadio(true); }, kDecrypt);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnDecryptRadio(false); }, kNoDecrypt);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); }, kTimer);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A close that cannot be vetoed is passed on to the default handling. An ordinary close only
    // ends the backup and hides the dialog, so that the same object can be prepared again.
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    OnCloseDialog();
  });
}

// The order matters because the workers use this object. Each one is told to stop or released from
// its wait before it is joined, and every join comes before the members are destroyed.
CBackupTimeDlg::~CBackupTimeDlg() {
  timer_.Stop();
  // The flag is shared with the callback that the decipher worker posts. A callback that is run
  // after the dialog is gone reads false there and leaves the dead object alone.
  decipher_alive_->store(false);
  if (decipher_worker_.joinable()) decipher_worker_.join();
  // The range worker may be waiting in a hand-over or for the next clip. Both are stopped first,
  // since joining it while it waits for this thread would never return.
  hand_off_.Stop();
  next_clip_.Stop();
  range_selected_ = 0;
  if (range_worker_.joinable()) range_worker_.join();
  if (handle_ > 0) calls_.stop(handle_);
  // A conversion still running is asked to end (it is our own child).
  const auto finish = [](Conversion& c) {
    const pid_t pid = c.pid->load();
    // A process id of 0 means that no converter is running at the moment. The test is needed
    // because kill with 0 would signal the program's whole process group.
    if (pid > 0) kill(pid, SIGTERM);
    if (c.thread.joinable()) c.thread.join();
  };
  if (conversion_) finish(*conversion_);
  for (Conversion& c : retired_) finish(c);
}

// Resets the dialog for the next clip. It also hides the range controls, which puts OnStart into
// clip mode.
void CBackupTimeDlg::Prepare(const BackupClip& clip) {
  clip_ = clip;
  root_->SetValue(wxString::FromUTF8(Explorer().backup_root));
  decrypt_[0]->Enable(clip.encrypted);
  decrypt_[1]->Enable(clip.encrypted);
  decrypt_[0]->SetValue(true);
  // This selects the format stored for the backup root, so it has to run before the clip's own
  // format is selected below, which then wins. For a clip that is not encrypted the Decrypt button
  // is set but disabled, and OnStart tests clip_.encrypted as well.
  OnDecryptRadio(true);
  const int format = clip.format == kFormatMpeg4Avi || clip.format == kFormatMpegProgram ? clip.format : kFormatNone;
  // The format constants double as indexes into formats_, so they must stay within 0 to 2 and in
  // the order of the buttons. An unknown value has already become kFormatNone.
  formats_[static_cast<size_t>(format)]->SetValue(true);
  progress_->SetValue(0);
  times_.Show(clip.clip_start, clip.clip_end);
  times_.Enable(!clip.several);
  ShowRangeControls(false);
  start_->Enable();
  end_->Disable();
  const CalendarDay day = owner_.ChosenDay();
  SetTitle(wxString::Format("%s--(%d-%02d-%02d)", LangUi("IDD146_Title"), day.year, day.month, day.day));
}

void CBackupTimeDlg::ShowRangeControls(bool show) {
  for (int id : {kRangeStartLabel, kRangeEndLabel, kRangeStart, kRangeEnd}) FindWindow(id)->Show(show);
}

void CBackupTimeDlg::SetStatus(const char* key) { SetStatusText(key != nullptr ? LangUi(key) : wxString()); }

void CBackupTimeDlg::SetStatusText(const wxString& text) { status_->SetLabel(text); }

// Keeps the format buttons in step with the decrypt choice. Going back to Decrypt reloads the
// stored format instead of the one last clicked.
void CBackupTimeDlg::OnDecryptRadio(bool decrypt) {
  if (decrypt) {
    for (wxRadioButton* r : formats_) r->Enable();
    const int stored = ReadFormatConvert(Explorer().backup_root);
    const int format = stored == kFormatMpeg4Avi || stored == kFormatMpegProgram ? stored : kFormatNone;
    formats_[static_cast<size_t>(format)]->SetValue(true);
  } else {
    // Without deciphering there is no conversion.
    formats_[0]->SetValue(true);
    for (wxRadioButton* r : formats_) r->Disable();
  }
}

void CBackupTimeDlg::OnBrowse() {
  wxDirDialog browser(this, LangUi("IDS_Folder"), root_->GetValue(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (browser.ShowModal() != wxID_OK) return;
  root_->SetValue(browser.GetPath());
  // The shared setting, not the text field, is what OnStart and StartCopy read, so the new folder
  // counts from the next start.
  Explorer().backup_root = browser.GetPath().utf8_string();
}

// Runs the checks and prepares the paths, then either starts the copy at once or leaves that to
// DecipherEnded. The early returns for bad times, a cancelled prompt or a wrong password come
// before the buttons change, so Start can simply be pressed again.
void CBackupTimeDlg::OnStart() {
  // 1.
  SetStatus(nullptr);
  // The visibility of this label is the mode switch: shown means range mode, and nothing below
  // applies to it.
  if (range_label_->IsShown()) {
    StartRange();
    return;
  }
  // 2. to 4.
  const TimeOfDay start = times_.Start();
  const TimeOfDay end = times_.End();
  const BackupTimeCheck check = CheckBackupTimes(clip_.clip_start, clip_.clip_end, start, end);
  if (!check.ok()) {
    AppMessageBox(LangUi(check.key), wxOK | wxCENTRE, this);
    FindWindow(check.focus)->SetFocus();
    return;
  }
  // 5., 6.
  pending_ = 1;
  const BackupRange range = BackupRangeOf(clip_.day, clip_.clip_start, clip_.clip_end, start, end);
  range_ = range;
  // 7. The destination.
  const std::string root = Explorer().backup_root;
  const std::string name = BackupFileName(FileNameOf(clip_.source), range.start_day, start);
  const std::string folder = BackupDayFolder(root, range.start_day);
  std::error_code ec;
  fs::create_directories(folder, ec);
  destination_ = folder + "/" + name;
  copy_source_ = clip_.source;
  // 8.
  owner_.WriteOperLog(LangGbk("IDS_BackupLocalFile") + " " + name, clip_.plate);
  // 9. This backup's staging folder.
  if (!staging_.empty() && !conversion_) RemoveStaging();
  staging_ = NewStagingFolder(root);
  temporary_ = staging_ + "/" + FileNameOf(destination_);
  deciphered_.clear();
  // 10. Deciphering.
  const bool decrypt = clip_.encrypted && decrypt_[0]->GetValue();
  if (decrypt) {
    const std::optional<std::string> typed = owner_.AskRecordPassword(this);
    if (!typed) return;
    // A password longer than the record's 8 bytes cannot be its password.
    uint8_t field[CPlayPasswordDlg::kPasswordBytes] = {};
    // PackRecordPassword tells whether the typed text fits. When it does not, the test below fails
    // before the library is asked.
    const bool fits = PackRecordPassword(*typed, field);
    std::array<uint8_t, 8> password{};
    std::memcpy(password.data(), field, password.size());
    char text[9] = {};
    std::memcpy(text, field, sizeof field);
    if (!fits || calls_.check_password(clip_.source.c_str(), text) == 0) {
      AppMessageBox(LangUi("IDS_Play_Password_Error"), wxOK | wxCENTRE, this);
      SetStatus("IDS_BackupInfo_PWDErr");
      return;
    }
    // The suffix gives the deciphered file a name different from temporary_, because both lie in
    // the staging folder when a conversion follows. For a clip a.avi the decipher writes a_d.avi,
    // and the converter's input is still a.avi.
    deciphered_ = WithoutExtension(temporary_) + "_d.avi";
    copy_source_ = deciphered_;
    destination_ = WithoutExtension(destination_) + "_d.avi";
    // Deciphering reads and writes the whole clip: it runs on a worker
    // while the dialog waits (Start off, End on), and the backup goes on
    // when it comes back. The typed password: the library enciphers it
    // with the record key.
    start_->Disable();
    end_->Enable();
    deciphering_ = true;
    // A decipher given up by OnEnd may still be running. Assigning to a std::thread that is still
    // joinable would end the program, so the old one is waited for here, on the interface thread.
    if (decipher_worker_.joinable()) decipher_worker_.join();
    const int run = ++decipher_run_;
    // The worker gets copies of the paths and the password, so later changes to the members cannot
    // reach it. It still uses calls_ through this, which is why the destructor must join it. The
    // lambda is mutable because the library takes the password by a non-const pointer.
    decipher_worker_ = std::thread([this, alive = decipher_alive_, run, source = clip_.source,
                                    target = deciphered_, password]() mutable {
      const bool done = calls_.decrypt(source.c_str(), target.c_str(), password.data(), 1) == 1;
      AppUiPoster().Post([this, alive, run, done] {
        if (alive->load()) DecipherEnded(run, done);
      });
    });
    return;
  }
  StartCopy();
}

void CBackupTimeDlg::DecipherEnded(int run, bool done) {
  // A backup ended meanwhile (End, Close) or started again: not this one.
  if (run != decipher_run_ || !deciphering_) return;
  deciphering_ = false;
  if (!done) {
    // Nothing reached the backup folder: the backup ends as failed.
    FailBackup(LangUi("IDS_BackupInfo_DecryptErr") + " " + wxString::FromUTF8(clip_.source));
    return;
  }
  StartCopy();
}

// Serves a failed decipher, a copy that did not start and a copy that broke off, so a handle may
// or may not exist. The timer is stopped first because the message box runs its own event loop, in
// which further ticks would report the same failure again.
void CBackupTimeDlg::FailBackup(const wxString& text) {
  timer_.Stop();
  if (handle_ > 0) calls_.stop(handle_);
  handle_ = 0;
  pending_ = 0;
  end_->Disable();
  start_->Enable();
  hide_->Enable();
  progress_->SetValue(0);
  SetStatusText(text);
  RemoveStaging();
  AppMessageBox(text, wxOK | wxCENTRE, this);
  // Once the operator has seen it, a batch goes on with its next row.
  owner_.NextFile().Set();
  next_clip_.Set();
}

// Entered with destination_, copy_source_, temporary_ and range_ already set by OnStart, either
// directly or after the decipher.
void CBackupTimeDlg::StartCopy() {
  const std::string root = Explorer().backup_root;
  const BackupRange range = range_;
  // 11.
  final_path_ = destination_;
  format_ = formats_[0]->GetValue() ? kFormatNone : formats_[1]->GetValue() ? kFormatMpeg4Avi : kFormatMpegProgram;
  // Stored for this backup root, where OnDecryptRadio reads it back as the next default.
  WriteFormatConvert(root, format_);
  // 12.
  end_->Enable();
  const CopyAviRange copy_range{range.start_ms, range.end_ms};
  // Without conversion the library writes straight to the backup folder. With one it writes to the
  // staging folder, and only the converter's result goes to final_path_.
  handle_ = calls_.copy(copy_source_.c_str(), (format_ == kFormatNone ? destination_ : temporary_).c_str(),
                        &copy_range);
  // A copy the library cannot start ends the backup as failed (and lets a
  // batch go on with its next row).
  if (handle_ <= 0) {
    handle_ = 0;
    FailBackup(LangUi("IDS_BackupInfo_CopyErr") + " " + wxString::FromUTF8(destination_));
    return;
  }
  // 13. The note is taken now and written once the backup is complete, so
  // that a backup that fails leaves no entry for a file that is not there.
  note_path_ = final_path_;
  note_text_ = ToGbk(note_->GetValue());
  // 14.
  timer_.Start(1000);
  progress_->SetRange(100);
  start_->Disable();
  end_->Enable();
}

// Runs once a second and is re-entered until the backup ends. A typical converted backup shows
// rising percentages, then starts the conversion on the first tick that reads 100, shows 99 while
// it runs, and finishes on the first tick that finds a result.
void CBackupTimeDlg::OnTimer() {
  const int32_t p = calls_.progress(handle_);
  if (p == NET_DVR_COPY_FAILED || p == -1) {
    // The copy ended without its file: nothing reached the backup folder.
    FailBackup(LangUi("IDS_BackupInfo_CopyErr") + " " + wxString::FromUTF8(destination_));
    return;
  }
  // Only exactly 100 means complete. Other negative values leave the gauge as it is and wait for
  // the next tick.
  if (p != 100) {
    if (p >= 0) progress_->SetValue(std::min(p, 100));
    return;
  }
  int shown = p;
  if (format_ == kFormatMpeg4Avi || format_ == kFormatMpegProgram) {
    // Later ticks also read 100, so the existing conversion_ is what prevents a second converter
    // from being started.
    if (!conversion_) {
      Conversion c;
      c.result = std::make_shared<std::atomic<int>>(kConversionRunning);
      c.reason = std::make_shared<std::string>();
      c.pid = std::make_shared<std::atomic<pid_t>>(0);
      ConversionJob job;
      job.format = format_;
      job.staged = temporary_;
      job.final_path = final_path_;
      // The converter runs in the host program's folder (where there is one).
      std::error_code ec;
      job.working_folder = fs::is_directory(plat::program_folder(), ec) ? plat::program_folder() : std::string();
      job.program = converter_;
      const std::string staging = staging_;
      const bool copied = handle_ != 0;
      // The thread captures copies and shared pointers but not the dialog, so it can go on after
      // OnEnd has moved its Conversion to retired_.
      c.thread = std::thread([job, staging, copied, result = c.result, reason = c.reason, pid = c.pid] {
        if (copied) {
          const ConversionOutcome outcome = RunConversion(job, pid.get());
          *reason = outcome.reason;
          std::error_code ec;
          fs::remove_all(staging, ec);
          // The result is stored last, after the reason is written and the staging folder removed,
          // so a tick that sees it finds both done.
          result->store(outcome.result);
        } else {
          result->store(kConversionNoOutput);
        }
      });
      conversion_ = std::move(c);
      // Ownership of the folder passes to the thread. With the name cleared, RemoveStaging in
      // FinishCopy or OnEnd does nothing and cannot delete the converter's input.
      staging_.clear();  // the conversion removes it
    }
    if (conversion_->result->load() == kConversionRunning) {
      progress_->SetValue(99);
      return;
    }
    // The thread has already stored its result, so this wait is short. It must come before the
    // reset, as destroying a joinable thread ends the program.
    conversion_->thread.join();
    const int result = conversion_->result->load();
    const std::string reason = *conversion_->reason;
    conversion_.reset();
    if (result == kConversionNoOutput) {
      // Nothing went into the backup folder: the operator is told why,
      // once the backup has ended (the timer stopped).
      const wxString text = LangUi("IDS_BackupInfo_ConvertErr") + " " + wxString::FromUTF8(reason);
      SetStatusText(text);
      FinishCopy();
      progress_->SetValue(std::min(shown, 100));
      AppMessageBox(text, wxOK | wxCENTRE, this);
      return;
    }
    final_path_ = ConversionFinalPath(ConversionJob{format_, temporary_, final_path_, {}, {}});
  }
  // Complete: the note. One that cannot be written is told before a batch
  // goes on (the timer stopped first); the backed-up file stays.
  if (!note_path_.empty() && !owner_.WriteBackupInfo(note_path_, note_text_)) {
    const wxString text = LangUi("IDS_SaveFileFailed") + " " + wxString::FromUTF8(BackupNotesFile(note_path_));
    timer_.Stop();
    SetStatusText(text);
    progress_->SetValue(std::min(shown, 100));
    AppMessageBox(text, wxOK | wxCENTRE, this);
  }
  note_path_.clear();
  FinishCopy();
  progress_->SetValue(std::min(shown, 100));
}

// The normal end of a copy, which also lets the waiting sides go on: the page's batch through
// NextFile and the range worker through next_clip_.
void CBackupTimeDlg::FinishCopy() {
  end_->Disable();
  start_->Enable();
  timer_.Stop();
  calls_.stop(handle_);
  handle_ = 0;
  // A status text set before this call, such as a conversion or note error, is kept. The end
  // message appears only when the line is empty.
  if (pending_-- == 1 && status_->GetLabel().empty()) SetStatus("IDS_BackupInfo_End");
  hide_->Enable();
  owner_.NextFile().Set();
  next_clip_.Set();
  RemoveStaging();
}

void CBackupTimeDlg::RemoveStaging() {
  if (staging_.empty()) return;
  std::error_code ec;
  fs::remove_all(staging_, ec);
  staging_.clear();
}

// Stops whatever stage is running and resets the controls without a message box. OnCloseDialog
// uses it too and then wakes the page's batch, which this method alone does not do.
void CBackupTimeDlg::OnEnd() {
  deciphering_ = false;  // a decipher still running is not taken on
  calls_.stop(handle_);
  handle_ = 0;
  timer_.Stop();
  SetStatus("IDS_BackupInfo_Stop");
  // Zero tells the range worker to give up, and the event set next wakes it so that it sees the
  // zero.
  range_selected_ = 0;
  next_clip_.Set();
  end_->Disable();
  start_->Enable();
  progress_->SetValue(0);
  // A conversion already running goes on and removes its own files.
  if (conversion_) {
    // The conversion is kept rather than dropped because its thread must still be joined, which
    // the destructor does.
    retired_.push_back(std::move(*conversion_));
    conversion_.reset();
  }
  RemoveStaging();
}

void CBackupTimeDlg::OnCloseDialog() {
  OnEnd();
  owner_.NextFile().Set();
  SetStatus(nullptr);
  // The No decrypt choice may have left these disabled.
  for (wxRadioButton* r : formats_) r->Enable();
  Hide();
}

// ---- Range mode ------------------------------------------------------------------------------

void CBackupTimeDlg::StartRange() {
  if (range_worker_.joinable()) {
    if (range_selected_ > 0) return;  // one range at a time
    // The previous worker has finished its selection or been cancelled, but its thread object must
    // be joined before a new one is assigned.
    range_worker_.join();
  }
  const std::time_t from = range_start_->GetValue().GetTicks();
  const std::time_t to = range_end_->GetValue().GetTicks();
  range_worker_ = std::thread([this, from, to] { RangeWorker(from, to); });
}

// Runs on its own thread: it picks the overlapping clips, then hands them one at a time to the
// interface thread. Message boxes and StartRangeCopy go through hand_off_ because windows may be
// touched only there. The range source is called on this thread too.
void CBackupTimeDlg::RangeWorker(std::time_t window_start, std::time_t window_end) {
  const std::vector<RangeClip> table = range_source_ ? range_source_() : std::vector<RangeClip>();
  if (window_start >= window_end) {
    hand_off_.Run([this] { AppMessageBox(LangUi("IDS_BgnGTEnd"), wxOK | wxCENTRE, this); });
    return;
  }
  struct Selected {
    RangeClip clip;
    int32_t start_ms;
    int32_t end_ms;
  };
  std::vector<Selected> selected;
  for (const RangeClip& clip : table) {
    if (selected.size() >= static_cast<size_t>(kDownloadTaskSlots)) break;
    const std::time_t cs = LocalTime(clip.start), ce = LocalTime(clip.end);
    // A clip that merely touches the window is left out: one ending at 10:00:00 does not belong to
    // a window starting at 10:00:00.
    if (!(cs < window_end && ce > window_start)) continue;
    const std::time_t from = std::max(cs, window_start), to = std::min(ce, window_end);
    // The offsets count in milliseconds from the clip's own start. A clip from 10:00:00 to
    // 10:30:00 and a window from 10:10:00 to 10:20:00 give 600000 and 1200000.
    Selected s{clip, static_cast<int32_t>((from - cs) * 1000), static_cast<int32_t>((to - cs) * 1000)};
    std::tm a{}, b{};
    localtime_r(&from, &a);
    localtime_r(&to, &b);
    // The copied entry now carries the trimmed times, from which StartRangeCopy takes the file
    // name, the day folder and the displayed times.
    s.clip.start = {a.tm_year + 1900, a.tm_mon + 1, a.tm_mday, a.tm_hour, a.tm_min, a.tm_sec};
    s.clip.end = {b.tm_year + 1900, b.tm_mon + 1, b.tm_mday, b.tm_hour, b.tm_min, b.tm_sec};
    selected.push_back(s);
  }
  if (selected.empty()) {
    hand_off_.Run([this] { AppMessageBox(LangUi("IDS_HaveNoFile"), wxOK | wxCENTRE, this); });
    return;
  }
  range_selected_ = static_cast<int>(selected.size());
  for (const Selected& s : selected) {
    if (!next_clip_.Wait()) return;
    // Reset before the copy starts, so that the next Wait lasts until FinishCopy, FailBackup or
    // OnEnd sets the event again.
    next_clip_.Reset();
    if (range_selected_ == 0) {
      // The event was just reset, so it is set again on leaving; otherwise the first Wait of the
      // next range would find it cleared.
      next_clip_.Set();
      return;
    }
    if (!hand_off_.Run([this, &s] { StartRangeCopy(s.clip, s.start_ms, s.end_ms); })) return;
  }
  range_selected_ = 0;
}

// The range counterpart of OnStart and StartCopy, run on the interface thread. It neither
// deciphers nor converts, and with format_ at kFormatNone and no note path OnTimer goes straight
// from 100 to FinishCopy.
void CBackupTimeDlg::StartRangeCopy(const RangeClip& clip, int32_t start_ms, int32_t end_ms) {
  const TimeOfDay start{clip.start[3], clip.start[4], clip.start[5]};
  const TimeOfDay end{clip.end[3], clip.end[4], clip.end[5]};
  times_.Show(start, end);
  clip_.plate = clip.plate;
  clip_.size_text = RecordSizeText(clip.size);
  const CalendarDay day{clip.start[0], clip.start[1], clip.start[2]};
  SetTitle(wxString::Format("%s--(%d-%02d-%02d)", LangUi("IDD146_Title"), day.year, day.month, day.day));
  const std::string folder = BackupDayFolder(Explorer().backup_root, day);
  std::error_code ec;
  fs::create_directories(folder, ec);
  destination_ = folder + "/" + BackupFileName(FileNameOf(clip.path), day, start);
  final_path_ = destination_;
  note_path_.clear();  // no note in this mode
  format_ = kFormatNone;
  pending_ = 1;
  const CopyAviRange range{start_ms, end_ms};
  handle_ = calls_.copy(clip.path.c_str(), destination_.c_str(), &range);
  timer_.Start(1000);
  start_->Disable();
  end_->Enable();
}
