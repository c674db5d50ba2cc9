// The file list page's list of the day's recordings, its unit lists, its
// menu and the go-to-time controls.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/timectrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "explorer/core/ExplorerApp.h"
#include "explorer/pages/TabFileListDlg.h"
#include "explorer/play/ClipInfo.h"
#include "explorer/source/DaySearch.h"
#include "ui/core/MenuEntry.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/UiText.h"

namespace {

// The menu's entries in their order, with their texts.
struct MenuSpec {
  int command;
  const char* key;
};
// The table's order is the menu's order. An entry added here also needs a wxEVT_MENU binding in
// CreateListControls, or choosing it does nothing.
constexpr MenuSpec kMenu[] = {
    {CTabFileListDlg::kMenuPlay, "IDS_ListMenuPlay"},
    {CTabFileListDlg::kMenuDownload, "IDS_ListMenuDownload"},
    {CTabFileListDlg::kMenuCheck, "IDS_ListMenuCRCCheck"},
    {CTabFileListDlg::kMenuBurn, "IDS_ListMenuBurnDVD"},
    {CTabFileListDlg::kMenuSaveGps, "IDS_ListMenuSaveGPSData"},
    {CTabFileListDlg::kMenuRefresh, "IDS_ListMenuRefreshfile"},
};

}  // namespace

// Makes the list, unit and go-to-time controls at fixed places, adapts them to the edition and
// binds their events. The constructor calls it once; the handlers reach the controls through the
// members set here or by id.
void CTabFileListDlg::CreateListControls() {
  list_ = new CSortListCtrl(this, kList, wxPoint(0, 0), wxSize(360, 310), wxLC_HRULES | wxLC_VRULES);
  new wxStaticText(this, kUnitLabel, wxString(), wxPoint(20, 365), wxSize(50, 20));
  units_ = new wxComboBox(this, kUnitList, wxString(), wxPoint(130, 363), wxSize(150, -1), 0, nullptr,
                          wxCB_DROPDOWN | wxCB_READONLY);
  new wxStaticBox(this, kGoGroup, wxString(), wxPoint(5, 455), wxSize(350, 66));
  go_date_ = new wxDatePickerCtrl(this, kGoDate, wxDefaultDateTime, wxPoint(10, 475), wxSize(90, 25),
                                  wxDP_DROPDOWN | wxDP_SHOWCENTURY);
  go_time_ = new wxTimePickerCtrl(this, kGoTime, wxDefaultDateTime, wxPoint(105, 475), wxSize(80, 25));
  go_units_ = new wxComboBox(this, kGoUnitList, wxString(), wxPoint(190, 475), wxSize(90, -1), 0, nullptr,
                             wxCB_DROPDOWN | wxCB_READONLY);
  new wxButton(this, kGoToTime, "Go", wxPoint(285, 473), wxSize(63, 25));
  new wxStaticText(this, kGoDateLabel, wxString(), wxPoint(40, 502), wxSize(40, 18));
  new wxStaticText(this, kGoTimeLabel, wxString(), wxPoint(130, 502), wxSize(40, 18));
  new wxStaticText(this, kGoUnitLabel, wxString(), wxPoint(220, 502), wxSize(40, 18));
  // The route and copy buttons, shown by edition.
  const std::string& key = Explorer().edition_key;
  auto* export_all = new wxButton(this, kExportAllGps, LangUi("IDS_ExportSelectFilesGPS"), wxPoint(285, 353),
                                  wxSize(63, 40));
  auto* copy = new wxButton(this, kCopyButton, LangUi("IDS_CopySelectFiles"), wxPoint(285, 393), wxSize(63, 50));
  // The route button belongs to one edition and the copy button to four. Both are created in every
  // edition and merely hidden, so FindWindow finds them regardless.
  export_all->Show(key == "Tessan");
  copy->Show(key == "Tessan" || key == "Redarerodiz" || key == "Rezize_Diz" || key == "G-Sensor");
  if (key == "Redarerodiz") copy->SetLabel("Select Time Backup");
  if (key == "Rezize_Diz" || key == "G-Sensor") copy->SetLabel(LangUi("IDS_Rezize_Diz"));
  export_all->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { owner_->ExportAllRoutes(); });
  copy->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { owner_->RunDownloadCommand(kCopyButton); });
  clip_note_ = new wxStaticText(this, kClipNote, wxString(), wxPoint(10, 556), wxSize(340, 17), wxST_NO_AUTORESIZE);
  // Hidden by default; the constructor shows this same set of ids again for editions with unit
  // lists, so the two lists of ids must stay alike.
  for (int id : {kUnitLabel, kUnitList, kGoUnitList, kGoDateLabel, kGoTimeLabel, kGoUnitLabel}) FindWindow(id)->Hide();
  // The toolkit's date and time pickers need more room than their places
  // (the time picker is a text with a spin button): without the unit list
  // beside them they take its room too.
  if (!Explorer().edition().unit_lists) {
    // The hidden unit list spans 190 to 280. The time picker, starting at 130 with width 150, also
    // ends at 280, which leaves 5 pixels before the Go button at 285.
    go_date_->SetSize(10, 475, 115, 25);
    go_time_->SetSize(130, 475, 150, 25);
  }

  // The columns of the edition.
  const ExplorerEdition edition = Explorer().edition();
  wxString headings;
  // Each column adds "text,width;" to one string. A key that begins with "IDS_" is looked up in
  // the language texts and any other is used as it stands, so a plain key "Size" with width 80
  // adds "Size,80;".
  for (const ColumnHeading& h : FileListHeadings(FileListColumnsOf(edition))) {
    const std::string key = h.key;
    headings += wxString::Format("%s,%d;", key.rfind("IDS_", 0) == 0 ? LangUi(key) : wxString(key), h.width);
  }
  list_->SetHeadings(headings);
  // Comes after SetHeadings, so that the saved state is applied to this edition's columns.
  list_->LoadColumnState("MirketDLL");

  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
    event.Skip();
    OnListClick();
  });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnListDoubleClick(); });
  list_->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent&) { OnListRightClick(); });
  // A choice in this unit list searches at once. The go-to-time unit list has no handler of its
  // own: its choice is read when Go is pressed.
  units_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnRefresh(); });
  FindWindow(kGoToTime)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGoToTime(); });
  // MenuItemId gives the id both here and where the menu is built, so the two always match.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnPlay(); }, MenuItemId(kMenuPlay));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnRefresh(); }, MenuItemId(kMenuRefresh));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { owner_->RunDownloadCommand(kMenuDownload); }, MenuItemId(kMenuDownload));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { owner_->RunDownloadCommand(kMenuBurn); }, MenuItemId(kMenuBurn));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCheckFile(); }, MenuItemId(kMenuCheck));
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSaveGps(); }, MenuItemId(kMenuSaveGps));
}

std::string CTabFileListDlg::MarkedRowPath() const {
  FileFindRecord record{};
  // Without a marked row the index is -1, which RowRecord refuses, so the callers see an empty
  // path and show their message.
  if (!RowRecord(static_cast<int>(MarkedListRow()), &record)) return {};
  // The path is a fixed array that may be filled to its end without a terminating zero, so its
  // length is bounded by the array's size.
  return std::string(record.path, strnlen(record.path, sizeof record.path));
}

void CTabFileListDlg::MarkPlayingRows(const std::vector<std::string>& paths) {
  for (int row = 0; row < list_->GetItemCount(); ++row) {
    const FileFindRecord* r = owner_->ResultOfRow(list_->GetItemData(row));
    const bool playing =
        r != nullptr && std::find(paths.begin(), paths.end(), std::string(r->path, strnlen(r->path, sizeof r->path))) !=
                            paths.end();
    // A valid background colour serves as the row's mark, so no separate flag is kept. Rows
    // already in the right state are left alone, which avoids needless redrawing when the same
    // recordings go on playing.
    if (playing != list_->RowBackground(row).IsOk()) {
      list_->SetRowBackground(row, playing ? kPlayingRowColour : wxNullColour);
    }
  }
}

void CTabFileListDlg::OnCheckFile() {
  const std::string path = MarkedRowPath();
  if (path.empty()) {
    Message("No File To Select");
    return;
  }
  owner_->CheckRecordFile(path);
}

void CTabFileListDlg::OnSaveGps() {
  const std::string path = MarkedRowPath();
  if (path.empty()) {
    Message("No File To Select");
    return;
  }
  owner_->SaveRoute(path);
}

// ---- What the search reads and fills -----------------------------------------------------

std::string CTabFileListDlg::SelectedDateText() const {
  const int i = dates_->GetSelection();
  return i == wxNOT_FOUND ? std::string() : dates_->GetString(static_cast<unsigned>(i)).utf8_string();
}

// No selection (-1) counts as index 0, all recordings.
int CTabFileListDlg::TypeIndex() const { return std::max(0, types_->GetSelection()); }

std::vector<std::string> CTabFileListDlg::DateTexts() const {
  std::vector<std::string> texts;
  for (unsigned i = 0; i < dates_->GetCount(); ++i) texts.push_back(dates_->GetString(i).utf8_string());
  return texts;
}

bool CTabFileListDlg::SelectDateText(const std::string& text) {
  bool found = false;
  for (unsigned i = 0; i < dates_->GetCount(); ++i) {
    int y = 0, m = 0, d = 0, y2 = 0, m2 = 0, d2 = 0;
    const std::string item = dates_->GetString(i).utf8_string();
    // Dates also match by their numbers, so "2024-3-5" selects "2024-03-05", and text after the
    // day is ignored. The loop does not stop at a match, so the last of several is selected. No
    // event follows from SetSelection: a caller that wants the day searched must ask for it.
    if (item == text || (std::sscanf(item.c_str(), "%d-%d-%d", &y, &m, &d) == 3 &&
                         std::sscanf(text.c_str(), "%d-%d-%d", &y2, &m2, &d2) == 3 && y == y2 && m == m2 && d == d2)) {
      dates_->SetSelection(static_cast<int>(i));
      found = true;
    }
  }
  return found;
}

void CTabFileListDlg::SetStatusText(const wxString& text) { SetWrappedLabel(status_, text); }

void CTabFileListDlg::SetPlates(const std::vector<std::string>& plates) {
  // Both boxes get the same plates in the same order. With no plates they are left without a
  // selection, and SelectedPlate then answers "All".
  for (wxComboBox* box : {units_, go_units_}) {
    box->Clear();
    for (const std::string& p : plates) box->Append(FromGbk(p));
    if (!plates.empty()) box->SetSelection(0);
  }
}

std::string CTabFileListDlg::SelectedPlate() const {
  const int i = units_->GetSelection();
  return i == wxNOT_FOUND ? std::string("All") : ToGbk(units_->GetString(static_cast<unsigned>(i)));
}

std::vector<int> CTabFileListDlg::MenuCommands() const {
  std::vector<int> commands;
  // The editions that only download keep no other entry.
  for (const MenuSpec& m : kMenu) {
    if (!Explorer().edition().download_only_menu || m.command == kMenuDownload) commands.push_back(m.command);
  }
  return commands;
}

// ---- Date, type, unit, refresh -------------------------------------------------------------

void CTabFileListDlg::OnDateChange() {
  // The day chosen once its recordings are listed.
  const std::optional<SearchDay> day = ParseSearchDay(SelectedDateText());
  // Stays empty when the selected text is not a date; the search is still started, but no day is
  // chosen after it.
  std::function<void()> choose;
  if (day) {
    // The fields count years from 1900 and months from 0, so 2024-03-05 becomes 124, 2 and 5. The
    // hours stay 0, which gives local midnight, and tm_isdst of -1 lets mktime work out whether
    // summer time applies.
    std::tm t{};
    t.tm_year = day->year - 1900;
    t.tm_mon = day->month - 1;
    t.tm_mday = day->day;
    t.tm_isdst = -1;
    // The start is computed now and captured by value, so a later change of the selection does not
    // alter which day this search chooses.
    choose = [owner = owner_, start = std::mktime(&t)] { owner->ChooseDay(start); };
  }
  owner_->SearchSelectedDay(false, std::move(choose));
}

void CTabFileListDlg::OnTypeChange() {
  // Set before the search is started. Going on through OnDateChange also chooses the selected day
  // again once it is listed.
  owner_->SetAlarmOnly(types_->GetSelection() == 1);
  OnDateChange();
}

// Searches the selected day again without choosing it anew, unlike OnDateChange.
void CTabFileListDlg::OnRefresh() { owner_->SearchSelectedDay(false); }

// ---- The list --------------------------------------------------------------------------------

long CTabFileListDlg::MarkedListRow() const {
  const long focused = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  // The focus can rest on a row that is not selected, for example after Ctrl+click takes it out of
  // the selection; the first selected row is used then.
  if (focused >= 0 && list_->GetItemState(focused, wxLIST_STATE_SELECTED) != 0) return focused;
  return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

std::time_t CTabFileListDlg::RowStart(long row) const {
  if (row < 0 || row >= list_->GetItemCount()) return -1;
  // The value stored with the row names the result, not the row's position, so sorting the list
  // does not mix up recordings.
  const FileFindRecord* r = owner_->ResultOfRow(list_->GetItemData(row));
  return r == nullptr ? -1 : LocalTimeOf(r->start);
}

void CTabFileListDlg::OnListClick() {
  const std::time_t start = RowStart(MarkedListRow());
  if (start == -1) return;
  std::string note;
  for (int w = 0; w < 4; ++w) {
    for (const ClipInfoInDisk& clip : owner_->WindowFoundClips(w)) {
      // A clip is matched to the row by its start time alone. The break leaves only the inner
      // loop, so the remaining windows are still looked at. Without a match the note stays empty
      // and both labels below are cleared.
      if (LocalTimeOf(clip.start) == start) {
        note = clip.backup_note;  // a later window's match replaces an earlier one
        break;
      }
    }
  }
  clip_note_->SetLabel(FromGbk(note));
  SetStatusText(FromGbk(note));
}

void CTabFileListDlg::PlayRow(long row) {
  const std::time_t start = RowStart(row);
  // A row that is out of range or has no result plays nothing, without a message.
  if (start == -1) return;
  owner_->PlayFromFileList(start, false);
}

void CTabFileListDlg::OnListDoubleClick() {
  const long row = MarkedListRow();
  // A double click with no marked row is ignored, whereas the menu's Play tells the operator to
  // select a file.
  if (row >= 0) PlayRow(row);
}

void CTabFileListDlg::OnPlay() {
  const long row = MarkedListRow();
  if (row < 0) {
    Message(LangUi("IDS_PleaseSelectFile"));
    return;
  }
  PlayRow(row);
}

void CTabFileListDlg::OnListRightClick() {
  const std::vector<int> commands = MenuCommands();
  if (commands.empty()) return;
  wxMenu menu;
  for (const MenuSpec& m : kMenu) {
    if (std::find(commands.begin(), commands.end(), m.command) != commands.end()) {
      menu.Append(MenuItemId(m.command), LangUi(m.key));
    }
  }
  // PopupMenu returns once the menu is closed, so the local menu lives long enough. The chosen
  // command arrives at this page's wxEVT_MENU bindings.
  PopupMenu(&menu);
}

std::vector<int> CTabFileListDlg::SelectedRows() const {
  std::vector<int> rows;
  // Each search starts after the row given, so -1 begins at row 0 and the rows come out in
  // ascending order. It ends when GetNextItem answers -1.
  for (long i = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
       i = list_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    rows.push_back(static_cast<int>(i));
  }
  return rows;
}

// Copies the result into the caller's record, so the caller holds no pointer into the owner's
// results. On false the record is left untouched.
bool CTabFileListDlg::RowRecord(int row, FileFindRecord* record) const {
  if (row < 0 || row >= list_->GetItemCount() || record == nullptr) return false;
  const FileFindRecord* r = owner_->ResultOfRow(list_->GetItemData(row));
  if (r == nullptr) return false;
  *record = *r;
  return true;
}

std::string CTabFileListDlg::RowText(int row, int column) const { return list_->CellText(row, column).utf8_string(); }

void CTabFileListDlg::SelectRow(int row) {
  // Adds the row to the selection; other selected rows stay selected. A row out of range is
  // ignored.
  if (row >= 0 && row < list_->GetItemCount()) list_->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void CTabFileListDlg::Message(const wxString& text) { AppMessageBox(text, wxOK | wxCENTRE, this); }

// ---- Go to time ------------------------------------------------------------------------------

// The go-to-time date follows the day the operator chose (in the date
// list, on the calendar, by a search), so that a time typed and Go play
// that day; the operator may still pick another date.
void CTabFileListDlg::ShowChosenDay(int year, int month, int day) {
  // Rejects values wxDateTime cannot take before they are cast. Months are 1 to 12 here but start
  // at 0 in wxDateTime, hence the minus one: March is 3 here and 2 there.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31) return;
  const wxDateTime chosen(static_cast<wxDateTime::wxDateTime_t>(day), static_cast<wxDateTime::Month>(month - 1), year);
  if (chosen.IsValid()) go_date_->SetValue(chosen);
}

void CTabFileListDlg::OnGoToTime() {
  const wxDateTime date = go_date_->GetValue();
  if (!date.IsValid()) {
    Message("Date not set!");
    return;
  }
  char text[48];
  // Builds the date list's form, such as "2024-03-05". Unlike SelectDateText, the loop below
  // compares the whole text, so the zero padding matters.
  std::snprintf(text, sizeof text, "%d-%02d-%02d", date.GetYear(), static_cast<int>(date.GetMonth()) + 1,
                date.GetDay());
  bool found = false;
  for (unsigned i = 0; i < dates_->GetCount(); ++i) {
    if (dates_->GetString(i).utf8_string() == text) {
      dates_->SetSelection(static_cast<int>(i));
      found = true;
    }
  }
  // A day without an entry in the date list ends here with a status text, before anything is
  // searched or played.
  if (!found) {
    SetStatusText(LangUi("IDS_SearchingFile_NoDate"));
    return;
  }
  // SelectedPlate reads the upper unit list, so the unit chosen beside the time is carried over to
  // it first. SetSelection sends no event, hence the direct call to OnRefresh.
  if (Explorer().edition().unit_lists && go_units_->GetSelection() != wxNOT_FOUND) {
    const wxString unit = go_units_->GetString(static_cast<unsigned>(go_units_->GetSelection()));
    for (unsigned i = 0; i < units_->GetCount(); ++i) {
      if (units_->GetString(i) == unit) {
        units_->SetSelection(static_cast<int>(i));
        OnRefresh();
      }
    }
  }
  const wxDateTime time = go_time_->GetValue();
  if (!time.IsValid()) {
    Message("Time not set!");
    return;
  }
  // Date and time come from two controls and are joined as one local time; tm_isdst of -1 leaves
  // summer time to mktime.
  std::tm t{};
  t.tm_year = date.GetYear() - 1900;
  t.tm_mon = static_cast<int>(date.GetMonth());
  t.tm_mday = date.GetDay();
  t.tm_hour = time.GetHour();
  t.tm_min = time.GetMinute();
  t.tm_sec = time.GetSecond();
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  // Playback waits in the callback until the day's recordings are listed, because the play lists
  // are filled from the clips the search finds. The time is captured by value, and true asks for
  // the windows' play states to be reset, which PlayRow does not.
  owner_->SearchSelectedDay(false, [owner = owner_, when] { owner->PlayFromFileList(when, true); });
}
