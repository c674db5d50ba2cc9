/*
 * Two dialogs take the rows selected in the file list and put their record files elsewhere. The
 * copy dialog starts one library copy for each row, keeps its handle in the slot with that row's
 * number, and a timer turns the slots into percentages or failures. The burn dialog gathers rows
 * over several calls, then hands the listed paths to a worker thread that stages and burns them.
 * The outcome is posted back to the user-interface thread, guarded by a shared flag that the
 * destructor clears. The close buttons only hide the dialogs, so their lists stay.
 */
#include "explorer/backup/CopyDialogs.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "explorer/core/ExplorerApp.h"
#include "explorer/backup/BackupPlan.h"
#include "explorer/backup/DiscBurner.h"
#include "ui/widgets/ListColumns.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/UiText.h"

namespace fs = std::filesystem;

namespace {

// Gives one column in the form "text,width;", so a heading string is built by adding the results:
// a width of 65 ends the text with ",65;".
wxString ListHeading(const char* key, int width) { return LangUi(key) + wxString::Format(",%d;", width); }

// strnlen bounds the length by the array's size, so a field filled to its last byte without a
// closing zero is still read within its bounds.
std::string PathOf(const FileFindRecord& r) { return std::string(r.path, strnlen(r.path, sizeof r.path)); }

std::string BusNumberOf(const FileFindRecord& r) {
  return std::string(r.busNumber, strnlen(r.busNumber, sizeof r.busNumber));
}

}  // namespace

// The first three numbers of start are year, month and day: 2024, 3, 7 under "/backup" gives
// "/backup/2024-03-07". The zero padding makes an order by name an order by date.
std::string CopyDayFolder(const std::string& root, const FileFindRecord& record) {
  char day[32];
  std::snprintf(day, sizeof day, "%04d-%02d-%02d", record.start[0], record.start[1], record.start[2]);
  return root + "/" + day;
}

// ---- Copy of selected files ------------------------------------------------------------

CFilesToCopyDlg::CFilesToCopyDlg(wxWindow* parent, RowSelection selection, CopyCalls calls)
    : wxDialog(parent, kTemplate, "Copy Selected Files", wxDefaultPosition, wxSize(520, 360),
               wxDEFAULT_DIALOG_STYLE),
      selection_(std::move(selection)),
      calls_(calls),
      timer_(this, kProgressTimer) {
  SetClientSize(500, 330);
  new wxStaticText(this, kDestinationLabel, "Destination:", wxPoint(10, 14), wxSize(80, 20));
  destination_ = new wxTextCtrl(this, kDestination, wxString(), wxPoint(95, 10), wxSize(300, -1));
  new wxButton(this, kBrowse, "Browse", wxPoint(405, 9), wxSize(85, -1));
  new wxStaticBox(this, kGroup, "Files to Copy", wxPoint(5, 45), wxSize(490, 240));
  list_ = new CSortListCtrl(this, kList, wxPoint(15, 65), wxSize(470, 210));
  copy_ = new wxButton(this, kCopy, "Copy", wxPoint(300, 295), wxSize(90, -1));
  copy_->SetDefault();
  new wxButton(this, wxID_CANCEL, "Close", wxPoint(400, 295), wxSize(90, -1));

  // Initialisation.
  destination_->SetValue(wxString::FromUTF8(Explorer().backup_root));
  // A handle of 0 marks a free slot; only handles above 0 are polled or stopped.
  handles_.fill(0);
  // The fifth column, index 4, starts empty and later takes the percentage or the failure text.
  list_->SetHeadings(ListHeading("IDS_PLATE", 65) + ListHeading("IDS_STARTTIME", 80) + ListHeading("IDS_STOPTIME", 80) +
                     ListHeading("IDS_SIZE", 60) + ListHeading("IDS_POS", 80));

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StartCopy(); }, kCopy);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, kBrowse);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCloseButton(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A close that cannot be vetoed goes on to the default handling; one that can is treated like
    // the Close button.
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    OnCloseButton();
  });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PollProgress(); }, kProgressTimer);
}

CFilesToCopyDlg::~CFilesToCopyDlg() {
  timer_.Stop();
  // Copies still running are stopped, because their handles are held only here and would be lost
  // with the dialog.
  for (int32_t& h : handles_) {
    if (h > 0) calls_.stop(h);
    h = 0;
  }
}

void CFilesToCopyDlg::FillFromSelection() {
  list_->DeleteAllItems();
  for (const ListedRow& row : selection_()) {
    const FileFindRecord& r = row.record;
    const std::string bus = BusNumberOf(r);
    // The first four bytes of the bus number are dropped before decoding: "ABCD1234" shows "1234",
    // and four bytes or fewer give an empty cell.
    list_->AddItem({FromGbk(bus.size() > 4 ? bus.substr(4) : std::string()), wxString(RecordTimeText(r.start)),
                    wxString(RecordTimeText(r.end)), wxString(RecordSizeText(r.fileSize)), wxString()});
  }
  copy_->Enable();
}

// Starts a copy for each selected row and polls once a second from then on. The selection is read
// again here, and its row n uses slot n, the number under which PollProgress writes to the list.
// The button stays disabled until FillFromSelection runs again.
void CFilesToCopyDlg::StartCopy() {
  copy_->Disable();
  timer_.Start(1000);
  const std::string root = Explorer().backup_root;
  std::vector<std::string> failed;
  size_t slot = 0;
  for (const ListedRow& row : selection_()) {
    if (slot >= handles_.size()) break;  // one start copies at most 256 files
    const FileFindRecord& r = row.record;
    const std::string folder = CopyDayFolder(root, r);
    std::error_code ec;
    // The error_code form does not throw on a file system error, and a folder that exists already
    // is no error.
    fs::create_directories(folder, ec);
    const std::string destination = folder + "/" + FileNameOf(PathOf(r));
    const CopyAviRange whole{0, 0};
    // Stored before the copy starts, because MarkFailed takes the path for the message from here.
    destinations_[slot] = destination;
    handles_[slot] = calls_.copy(PathOf(r).c_str(), destination.c_str(), &whole);
    // A copy the library does not start (a handle of 0 or below) has failed.
    if (handles_[slot] <= 0) MarkFailed(slot, &failed);
    ++slot;
  }
  // Slots of an earlier start past this one's rows are not polled again.
  for (; slot < handles_.size(); ++slot) {
    // After a start with 5 rows, a start with 3 finds slots 3 and 4 possibly still in use; their
    // copies are stopped and the slots freed.
    if (handles_[slot] > 0) calls_.stop(handles_[slot]);
    handles_[slot] = 0;
  }
  TellFailed(failed);
}

void CFilesToCopyDlg::PollProgress() {
  std::vector<std::string> failed;
  for (size_t slot = 0; slot < handles_.size(); ++slot) {
    const int32_t handle = handles_[slot];
    if (handle <= 0) continue;
    // A negative value means failure; otherwise it is a percentage, and 100 is the end.
    const int32_t p = calls_.progress(handle);
    const long row = static_cast<long>(slot);
    // A copy that ended without its file (or whose handle is gone) is
    // stopped, frees its slot and is told.
    if (p < 0) {
      // Stopped while the handle is still at hand, as the slot is cleared next.
      calls_.stop(handle);
      handles_[slot] = 0;
      MarkFailed(slot, &failed);
      continue;
    }
    // The list may have been refilled with fewer rows since the copy started, so the row is
    // checked before it is written.
    if (row < list_->GetItemCount()) list_->SetItemText(row, 4, wxString::Format("%d%%", p));
    // The row keeps its "100%"; the handle is given back and the slot's 0 keeps later polls from
    // asking for it.
    if (p == 100) {
      calls_.stop(handle);
      handles_[slot] = 0;
    }
  }
  TellFailed(failed);
}

// Needs destinations_[slot] to be set. It clears the slot without stopping anything, so a caller
// with a live handle must stop it first.
void CFilesToCopyDlg::MarkFailed(size_t slot, std::vector<std::string>* failed) {
  handles_[slot] = 0;
  const long row = static_cast<long>(slot);
  if (row < list_->GetItemCount()) list_->SetItemText(row, 4, LangUi("IDS_DownInfo_Failed"));
  failed->push_back(destinations_[slot]);
}

// One message for the copies that failed at one moment, a file a line. The
// slots are free before it shows, so the polls meanwhile pass them over.
void CFilesToCopyDlg::TellFailed(const std::vector<std::string>& failed) {
  if (failed.empty()) return;
  wxString text = LangUi("IDS_BackupInfo_CopyErr");
  // A single path follows the text on the same line after a blank; two or more start a new line
  // each.
  for (const std::string& path : failed) text += (failed.size() == 1 ? " " : "\n") + wxString::FromUTF8(path);
  AppMessageBox(text, wxOK | wxCENTRE, this);
}

void CFilesToCopyDlg::OnBrowse() {
  wxDirDialog browser(this, LangUi("IDS_Folder"), destination_->GetValue(), wxDD_DEFAULT_STYLE | wxDD_NEW_DIR_BUTTON);
  // Cancelling leaves both the shown folder and backup_root as they were.
  if (browser.ShowModal() != wxID_OK) return;
  destination_->SetValue(browser.GetPath());
  // Until the library is unloaded; Display.ini keeps its own.
  Explorer().backup_root = browser.GetPath().utf8_string();
}

// Ends the polling only. Handles above 0 stay in their slots, so closing does not stop those
// copies; the destructor does.
void CFilesToCopyDlg::OnCloseButton() {
  timer_.Stop();
  Hide();
}

// ---- Disc burning ------------------------------------------------------------------------

CBurnDVDDlg::CBurnDVDDlg(wxWindow* parent)
    : wxDialog(parent, kTemplate, "Burn", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      alive_(std::make_shared<std::atomic<bool>>(true)) {
  SetClientSize(640, 360);
  list_ = new CSortListCtrl(this, kList, wxPoint(10, 10), wxSize(620, 300));
  auto* burn = new wxButton(this, kBurn, wxString::FromUTF8("刻录"), wxPoint(330, 320), wxSize(90, -1));
  burn->SetDefault();
  new wxButton(this, kDelete, wxString::FromUTF8("删除"), wxPoint(430, 320), wxSize(90, -1));
  new wxButton(this, kClose, wxString::FromUTF8("关闭"), wxPoint(530, 320), wxSize(90, -1));

  // Initialisation.
  TranslateDialog(this, kTemplate);
  const bool marrowby = Explorer().edition().marrowby;
  // The file path must stay the last column, because BurnFiles reads it from there, and the order
  // must match the cells built in AddSelection.
  list_->SetHeadings((marrowby ? wxString("Cab No.,70;") : ListHeading("IDS_PLATE", 70)) +
                     ListHeading("IDS_ListChannel", 70) + ListHeading("IDS_STARTTIME", 90) + ListHeading("IDS_STOPTIME", 90) +
                     ListHeading("IDS_SIZE", 70) + ListHeading("IDS_FilePath", 590));
  FitHeadings(list_);

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BurnFiles(); }, kBurn);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, kDelete);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); }, kClose);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // As in the copy dialog, only a close that cannot be vetoed reaches the default handling.
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    Hide();
  });
}

// The flag is cleared first, so the worker quits before its next file and a result already posted
// is dropped. The join then waits for the file copy or burn in progress. If burning_ is still set,
// BurnEnded never ran, so the busy cursor is ended here.
CBurnDVDDlg::~CBurnDVDDlg() {
  alive_->store(false);
  if (worker_.joinable()) worker_.join();
  if (burning_) wxEndBusyCursor();
}

// Appends without looking for duplicates: a row added twice is listed twice, and its file is
// staged twice, the second time under a numbered name.
void CBurnDVDDlg::AddSelection(const std::vector<ListedRow>& rows) {
  // The new cells are gathered by column, since FitColumn takes the texts of one column at a time.
  std::vector<std::vector<wxString>> columns(static_cast<size_t>(list_->ColumnCount()));
  for (const ListedRow& row : rows) {
    const FileFindRecord& r = row.record;
    const std::initializer_list<wxString> cells = {
        FromGbk(BusNumberOf(r)),           wxString::Format("%d", static_cast<int>(r.fileType)),
        wxString(RecordTimeText(r.start)), wxString(RecordTimeText(r.end)),
        wxString(RecordSizeText(r.fileSize)), wxString::FromUTF8(PathOf(r))};
    list_->AddItem(cells);
    size_t column = 0;
    for (const wxString& cell : cells) {
      if (column < columns.size()) columns[column++].push_back(cell);
    }
  }
  // Every text whole, the file's path too.
  for (size_t column = 0; column < columns.size(); ++column) FitColumn(list_, static_cast<int>(column), columns[column]);
  WidenToColumns();
}

// Grows the dialog by what the columns and a scroll bar need beyond the list's client width.
// Columns of 1000, a bar of 16 and a client width of 620 need 396 more; a dialog 640 wide on a
// screen of 900 gets only 260. It never narrows the dialog.
void CBurnDVDDlg::WidenToColumns() {
  int columns = 0;
  for (int column = 0; column < list_->GetColumnCount(); ++column) columns += list_->GetColumnWidth(column);
  const int needed = columns + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list_) - list_->GetClientSize().x;
  const int display = wxDisplay::GetFromWindow(this);
  // A window that lies on no display is measured against the first one.
  const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
  const int by = std::min(needed, screen.width - GetSize().x);
  if (by <= 0) return;
  SetSize(GetSize().x + by, -1);
  list_->SetSize(list_->GetSize().x + by, -1);
  // The buttons stay at the right.
  for (int id : {kBurn, kDelete, kClose}) {
    wxWindow* button = FindWindow(id);
    button->Move(button->GetPosition().x + by, button->GetPosition().y);
  }
  // Inside the screen.
  wxRect place = GetRect();
  // GetRight is the last pixel inside, hence the + 1: with a right edge of 1919 and a width of
  // 1036, x becomes 884, and 884 + 1036 - 1 is 1919 again.
  if (place.GetRight() > screen.GetRight()) place.x = screen.GetRight() - place.width + 1;
  // Done after the right edge, so the left edge wins if both cannot fit.
  if (place.x < screen.x) place.x = screen.x;
  Move(place.GetPosition());
}

void CBurnDVDDlg::OnDelete() {
  // The search from -1 finds the first selected row, and one press deletes that row only.
  const long marked = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (marked < 0) {
    AppMessageBox("No File To Select", wxOK | wxCENTRE, this);
    return;
  }
  list_->DeleteItem(marked);
}

void CBurnDVDDlg::BurnFiles() {
  if (burning_) return;
  Hide();
  std::vector<std::string> files;
  // The paths are copied out here because the list belongs to the user-interface thread; the
  // worker gets its own vector.
  for (long row = 0; row < list_->GetItemCount(); ++row) {
    files.push_back(list_->CellText(row, list_->ColumnCount() - 1).utf8_string());
  }
  // Staging (through the file layer: local and recorder share paths) and
  // xorriso run on a worker; the result comes back here. Every listed file
  // must be staged whole, or nothing is burnt. An attempt stages exactly
  // the listed files: the staging folder is emptied before, and after a
  // failure (a burn that succeeds empties it itself).
  burning_ = true;
  wxBeginBusyCursor();
  // A finished thread stays joinable, and assigning over a joinable std::thread terminates the
  // program. As burning_ was false, the earlier worker has already posted its result and the join
  // is short.
  if (worker_.joinable()) worker_.join();
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  worker_ = std::thread([this, alive, files = std::move(files)] {
    BurnOutcome outcome;
    if (BurnInit() != 0) {
      outcome.step = BurnOutcome::kNoBurner;
    } else {
      BurnClearStaging();
      for (const std::string& file : files) {
        // Checked between files, so during staging the destructor waits for one file at most.
        if (!alive->load()) {
          BurnClearStaging();
          return;
        }
        if (BurnAddFile(file) != 0) {
          outcome.step = BurnOutcome::kNotStaged;
          outcome.file = file;
          break;
        }
      }
      // kDone is the initial value, so at this point it means that no file failed to be staged.
      if (outcome.step == BurnOutcome::kDone && BurnStart() != 0) {
        outcome.step = BurnOutcome::kNotBurnt;
        outcome.reason = BurnLastError();
      }
      if (outcome.step != BurnOutcome::kDone) BurnClearStaging();
    }
    // The dialog may be gone when this runs, so the flag lives in its own shared pointer and is
    // read before the dialog is touched. The destructor runs on the same thread and cannot come
    // between the check and BurnEnded.
    AppUiPoster().Post([this, alive, outcome] {
      if (alive->load()) BurnEnded(outcome);
    });
  });
}

// The flag and the cursor are restored before a message shows, whatever the outcome. The messages
// belong to the parent window, as BurnFiles has hidden this dialog.
void CBurnDVDDlg::BurnEnded(const BurnOutcome& outcome) {
  burning_ = false;
  wxEndBusyCursor();
  switch (outcome.step) {
    case BurnOutcome::kNoBurner:
      AppMessageBox("Can't Burn CD/DVD", wxOK | wxCENTRE, GetParent());
      return;
    case BurnOutcome::kNotStaged:
      // Nothing was burnt; the list stays for the next attempt.
      AppMessageBox("Burn CD/DVD Failed\n" + wxString::FromUTF8(outcome.file), wxOK | wxCENTRE, GetParent());
      return;
    case BurnOutcome::kNotBurnt:
      // The list stays for the next attempt.
      AppMessageBox("Burn CD/DVD Failed\n" + wxString::FromUTF8(outcome.reason), wxOK | wxCENTRE, GetParent());
      return;
    case BurnOutcome::kDone:
      break;
  }
  // Reached only after a burn that was read back and matched. Releasing the state makes the next
  // BurnInit read the setup and look for the drive again; after a failed burn the state is kept.
  if (BurnRelease() == 0) list_->DeleteAllItems();
}
