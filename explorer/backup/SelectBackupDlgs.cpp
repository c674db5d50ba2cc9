/*
 * Builds two dialogs in code at fixed pixel positions. The first collects a channel and two times
 * of day and keeps them in members for its caller to read once the modal loop has ended. The
 * second cuts a range out of one clip through the functions in calls_: Prepare stores the clip,
 * OnStart checks the times and obtains a copy handle, a one-second timer polls the progress with
 * it, and completion, End, Hide or closing releases it. handle_, pending_, the timer and the
 * enabled buttons change together, and both completion and closing set the owner's NextFile.
 */
#include "explorer/backup/SelectBackupDlgs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/gauge.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "explorer/core/ExplorerApp.h"
#include "ui/widgets/UiText.h"

namespace fs = std::filesystem;

// ---- Channel and times of a copy by time ---------------------------------------------

CSelectTimeBackupDlg::CSelectTimeBackupDlg(wxWindow* parent)
    : wxDialog(parent, kTemplate, wxString(), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
  SetClientSize(330, 170);
  new wxStaticText(this, kChannelLabel, wxString(), wxPoint(10, 14), wxSize(140, 20));
  channels_ = new wxChoice(this, kChannel, wxPoint(160, 10), wxSize(160, -1));
  new wxStaticText(this, kStartLabel, wxString(), wxPoint(10, 54), wxSize(140, 20));
  start_picker_ = new wxTimePickerCtrl(this, kStart, wxDefaultDateTime, wxPoint(160, 50), wxSize(160, -1));
  new wxStaticText(this, kEndLabel, wxString(), wxPoint(10, 94), wxSize(140, 20));
  end_picker_ = new wxTimePickerCtrl(this, kEnd, wxDefaultDateTime, wxPoint(160, 90), wxSize(160, -1));
  new wxButton(this, wxID_OK, wxString(), wxPoint(120, 132), wxSize(95, -1));
  new wxButton(this, wxID_CANCEL, wxString(), wxPoint(225, 132), wxSize(95, -1));

  // Initialisation: the four channels, the first selected; the captions.
  for (const char* key : {"IDS_SelectTime_Backup_Channel1", "IDS_SelectTime_Backup_Channel2",
                          "IDS_SelectTime_Backup_Channel3", "IDS_SelectTime_Backup_Channel4"}) {
    channels_->Append(LangUi(key));
  }
  // The items must be there before one can be selected; the index counts from 0, so Channel()
  // gives 0 for the first channel.
  channels_->SetSelection(0);
  SetTitle(LangUi("IDS_SelectTime_Backup"));
  FindWindow(kChannelLabel)->SetLabel(LangUi("IDS_SelectChannel"));
  FindWindow(kStartLabel)->SetLabel(LangUi("IDS_SelectStartTime_Backup"));
  FindWindow(kEndLabel)->SetLabel(LangUi("IDS_SelectEndTime_Backup"));
  FindWindow(wxID_OK)->SetLabel(LangUi("IDS_SelectTime_Backup_OK"));
  FindWindow(wxID_CANCEL)->SetLabel(LangUi("IDS_SelectTime_Backup_Cancel"));
  // The handler does not skip the event, so wxDialog's own OK handling does not run and OnOk has
  // to end the modal loop itself.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

void CSelectTimeBackupDlg::OnOk() {
  const auto read = [](const wxTimePickerCtrl* picker) {
    int h = 0, m = 0, s = 0;
    if (!picker->GetTime(&h, &m, &s)) return TimeOfDay{-1, -1, -1};
    return TimeOfDay{h, m, s};
  };
  start_ = read(start_picker_);
  end_ = read(end_picker_);
  channel_ = channels_->GetSelection();
  EndModal(wxID_OK);
}

// ---- Time range of one clip ------------------------------------------------------------

CSelectFileBackupDlg::CSelectFileBackupDlg(wxWindow* parent, BackupOwner& owner, BackupCalls calls)
    : wxDialog(parent, kTemplate, wxString(), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      owner_(owner),
      calls_(calls),
      timer_(this, kTimer) {
  SetClientSize(470, 300);
  new wxStaticBox(this, wxID_ANY, wxString(), wxPoint(5, 5), wxSize(460, 60));
  plate_ = new wxTextCtrl(this, kPlate, wxString(), wxPoint(15, 25), wxSize(210, -1), wxTE_READONLY);
  size_ = new wxTextCtrl(this, kSize, wxString(), wxPoint(240, 25), wxSize(210, -1), wxTE_READONLY);
  root_ = new wxTextCtrl(this, kRoot, wxString(), wxPoint(10, 75), wxSize(355, -1), wxTE_READONLY);
  new wxButton(this, kBrowse, "...", wxPoint(375, 74), wxSize(85, -1));
  for (int i = 0; i < 6; ++i) {
    // Two groups of three edits share one row: i = 4 lands at x = 10 + 60 + 230 = 300. The ids run
    // on from kStartHour, so a rejected edit can be found again by its id.
    times_.edits[static_cast<size_t>(i)] =
        new wxTextCtrl(this, CBackupTimeDlg::kStartHour + i, wxString(),
                       wxPoint(10 + (i % 3) * 60 + (i / 3) * 230, 115), wxSize(50, -1));
  }
  progress_ = new wxGauge(this, kProgress, 100, wxPoint(10, 160), wxSize(450, 22));
  status_ = new wxStaticText(this, kStatus, wxString(), wxPoint(10, 192), wxSize(450, 40), wxST_NO_AUTORESIZE);
  start_ = new wxButton(this, kStart, "Start", wxPoint(130, 260), wxSize(105, -1));
  end_ = new wxButton(this, kEnd, "End", wxPoint(245, 260), wxSize(105, -1));
  hide_ = new wxButton(this, kHide, "Hide", wxPoint(355, 260), wxSize(105, -1));

  // Initialisation.
  TranslateDialog(this, kTemplate);
  // Hide stays disabled until OnTimer has seen a copy finish; End is enabled from OnStart until
  // completion or OnEnd.
  hide_->Disable();
  end_->Disable();
  const CalendarDay day = owner_.ChosenDay();
  SetTitle(wxString::Format("%s--(%d-%02d-%02d)", LangUi("IDD146_Title"), day.year, day.month, day.day));
  root_->SetValue(wxString::FromUTF8(Explorer().backup_root));
  handle_ = -1;

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStart(); }, kStart);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEnd(); }, kEnd);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    OnEnd();
    Hide();
  }, kHide);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, kBrowse);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); }, kTimer);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A close that cannot be vetoed is passed on to the default handling. An ordinary one is
    // consumed here: the copy ends and the dialog is only hidden, so it can be shown again.
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    OnCloseDialog();
  });
}

CSelectFileBackupDlg::~CSelectFileBackupDlg() {
  timer_.Stop();
  // Just a positive handle stands for a copy to release; -1 (none started) and 0 (already stopped)
  // are passed over.
  if (handle_ > 0) calls_.stop(handle_);
}

// Has to run before OnStart, which takes the source path, the day and the allowed time limits from
// clip_. The plate is decoded from GBK, whereas the size text is UTF-8.
void CSelectFileBackupDlg::Prepare(const BackupClip& clip) {
  clip_ = clip;
  plate_->SetValue(FromGbk(clip.plate));
  size_->SetValue(wxString::FromUTF8(clip.size_text));
  times_.Show(clip.clip_start, clip.clip_end);
}

void CSelectFileBackupDlg::OnStart() {
  const TimeOfDay start = times_.Start();
  const TimeOfDay end = times_.End();
  const BackupTimeCheck check = CheckBackupTimes(clip_.clip_start, clip_.clip_end, start, end);
  // Refused times change no state: the message is shown, the focus goes to the edit named by the
  // check, and the user can correct it and start again.
  if (!check.ok()) {
    AppMessageBox(LangUi(check.key), wxOK | wxCENTRE, this);
    FindWindow(check.focus)->SetFocus();
    return;
  }
  pending_ = 1;
  const BackupRange range = BackupRangeOf(clip_.day, clip_.clip_start, clip_.clip_end, start, end);
  // Folder and file name both use the start day of the computed range rather than clip_.day, so
  // the two agree.
  const std::string folder = BackupDayFolder(Explorer().backup_root, range.start_day);
  std::error_code ec;
  // The error_code overload keeps a folder that cannot be made from throwing out of the event
  // handler; a folder already there is no error.
  fs::create_directories(folder, ec);
  destination_ = folder + "/" + BackupFileName(FileNameOf(clip_.source), range.start_day, start);
  end_->Enable();
  const CopyAviRange copy_range{range.start_ms, range.end_ms};
  handle_ = calls_.copy(clip_.source.c_str(), destination_.c_str(), &copy_range);
  timer_.Start(1000);
  progress_->SetRange(100);
  start_->Disable();
  end_->Enable();
}

void CSelectFileBackupDlg::OnTimer() {
  const int32_t p = calls_.progress(handle_);
  // A negative value leaves the gauge where it stands; others are capped at the gauge's range of
  // 100.
  if (p >= 0) progress_->SetValue(std::min(p, 100));
  if (p != 100) return;
  end_->Disable();
  start_->Enable();
  // The timer stops before the handle is cleared, so no later tick asks for the progress of a
  // released copy.
  timer_.Stop();
  calls_.stop(handle_);
  handle_ = 0;
  // The test sees the value before the decrement: OnStart set 1, so completion shows the end text
  // and leaves 0.
  if (pending_-- == 1) status_->SetLabel(LangUi("IDS_BackupInfo_End"));
  hide_->Enable();
  owner_.NextFile().Set();
}

// Shared by the End button, the Hide button and closing. Unlike completion, it sets the gauge back
// to 0 and does not set NextFile.
void CSelectFileBackupDlg::OnEnd() {
  calls_.stop(handle_);
  handle_ = 0;
  timer_.Stop();
  status_->SetLabel(LangUi("IDS_BackupInfo_Stop"));
  pending_ = 0;
  end_->Disable();
  start_->Enable();
  progress_->SetValue(0);
}

void CSelectFileBackupDlg::OnCloseDialog() {
  OnEnd();
  calls_.stop(handle_);
  owner_.NextFile().Set();
  // Clears the stop text that OnEnd has just written, so the dialog does not show it when it next
  // appears.
  status_->SetLabel(wxString());
  Hide();
}

void CSelectFileBackupDlg::OnBrowse() {
  wxDirDialog browser(this, LangUi("IDS_Folder"), root_->GetValue(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (browser.ShowModal() != wxID_OK) return;
  root_->SetValue(browser.GetPath());
  // OnStart reads the root from the shared settings, not from the text field, so both must be
  // updated. A copy already running keeps the destination it started with.
  Explorer().backup_root = browser.GetPath().utf8_string();
}
