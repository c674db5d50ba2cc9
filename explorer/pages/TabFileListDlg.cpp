/*
 * Builds the source, date and type controls and turns each change of source into work for the
 * owner. The constructor starts a short timer, whose event fills the source list from the
 * logged-in recorders, one fixed folder or the drives, depending on mode and edition. A new source
 * then takes the same path: the owner is asked to list its days, is given the log paths, and
 * searches the selected day. The owner fills the date list through the DateListView methods at the
 * end. Programmatic selections in these controls send no command event, so code that sets a source
 * must start that work itself.
 */
#include "explorer/pages/TabFileListDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

#include "explorer/core/ExplorerApp.h"
#include "explorer/core/ExplorerNodes.h"
#include "explorer/source/DaySearch.h"
#include "explorer/source/Drives.h"
#include "platform/FileLayer.h"
#include "platform/IniFile.h"
#include "ui/widgets/UiText.h"

namespace {

// Shared by the two readers of the remembered folder and by RememberFolder, so that they agree on
// the entry in the "Setting" section.
constexpr const char* kBrowsePathKey = "Browse Path";

// File-system paths are UTF-8 at the user interface and as bytes.
wxString PathUi(const std::string& path) { return wxString::FromUTF8(path); }

}  // namespace

CTabFileListDlg::CTabFileListDlg(wxWindow* parent, int id, FileListOwner* owner)
    : wxPanel(parent, id), owner_(owner), rescan_timer_(this, kRescanTimer) {
  // Places in page pixels (x, y, width, height).
  new wxStaticBox(this, kSourceGroup, wxString(), wxPoint(5, 315), wxSize(350, 135));
  new wxStaticText(this, kSourceLabel, "Source", wxPoint(20, 335), wxSize(50, 20));
  source_ = new wxComboBox(this, kSourceList, wxString(), wxPoint(80, 332), wxSize(200, -1), 0, nullptr,
                           wxCB_DROPDOWN);
  browse_ = new wxButton(this, kBrowse, "...", wxPoint(285, 332), wxSize(63, -1));
  new wxStaticText(this, kDateLabel, "Date", wxPoint(20, 395), wxSize(80, 20));
  dates_ = new wxChoice(this, kDateList, wxPoint(130, 393), wxSize(150, -1));
  new wxStaticText(this, kTypeLabel, "Type", wxPoint(20, 425), wxSize(80, 20));
  types_ = new wxChoice(this, kTypeList, wxPoint(130, 423), wxSize(150, -1));
  // Two lines, the clip's note under them (SetStatusText breaks a longer
  // text).
  status_ = new wxStaticText(this, kStatus, wxString(), wxPoint(10, 522), wxSize(340, 34), wxST_NO_AUTORESIZE);
  status_->SetForegroundColour(wxColour(0, 0, 255));

  types_->Append(LangUi("IDS_AllVideo"));
  types_->Append(LangUi("IDS_AlarmVideo"));
  types_->SetSelection(0);
  // As wide as its longer text needs (the toolkit draws more around a
  // list's text than its place allows for).
  types_->SetSize(std::max(types_->GetSize().x, types_->GetBestSize().x), -1);
  // Has to run before the edition block below, which finds the unit and go-to-time controls by id.
  // It leaves the unit controls hidden, and the unit_lists branch shows them again.
  CreateListControls();
  TranslateDialog(this, kTemplate);
  // These captions are set after TranslateDialog, so they stand whatever it put there.
  if (Explorer().edition().unit_lists) {
    FindWindow(kUnitLabel)->SetLabel("Unit ID:");
    FindWindow(kGoDateLabel)->SetLabel("Date");
    FindWindow(kGoTimeLabel)->SetLabel("Time");
    FindWindow(kGoUnitLabel)->SetLabel("Unit ID");
    for (int id : {kUnitLabel, kUnitList, kGoUnitList, kGoDateLabel, kGoTimeLabel, kGoUnitLabel}) FindWindow(id)->Show();
  }
  // The source is a logged-in recorder here and not a folder, so there is nothing to browse for.
  if (Explorer().recorder_mode()) {
    if (Explorer().edition().marrowby) FindWindow(kSourceLabel)->SetLabel("Cab No.");
    browse_->Hide();
  }

  source_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnSourceChange(); });
  // Skip lets the native control go on opening its list. The drives are read at that moment, so
  // one plugged in since the last fill is offered.
  source_->Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent& event) {
    event.Skip();
    OnSourceDropDown();
  });
  browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BrowseRecordFolder(); });
  dates_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnDateChange(); });
  types_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnTypeChange(); });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FillSourceCombo(); }, kRescanTimer);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    ScaleControls();
  });
  Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
    event.Skip();
    // wxSize starts as 0 by 0, so this holds until the first paint with a real width.
    // ScaleControls does nothing before then.
    if (scale_from_.x <= 0) scale_from_ = GetClientSize();
  });

  // The first fill runs from the event loop 100 ms later, so no call reaches the owner while the
  // page is still being constructed.
  rescan_timer_.StartOnce(kRescanFirstMs);
  rescan_ = true;
}

CTabFileListDlg::~CTabFileListDlg() { rescan_timer_.Stop(); }

// Every child keeps its share of the page: its rectangle scaled by the new
// size over the size before (single-precision factors, truncated). The
// page's size when it is first painted, laid out in its tab, is the one its
// controls were placed for (the toolkit sizes a page a few times before).
void CTabFileListDlg::ScaleControls() {
  const wxSize size = GetClientSize();
  // A size of zero is ignored and the old reference kept: scaling to it would collapse every
  // control to nothing, and no later factor could bring them back.
  if (scale_from_.x <= 0 || scale_from_.y <= 0 || size.x <= 0 || size.y <= 0) return;
  if (size == scale_from_) return;
  const float fx = static_cast<float>(size.x) / static_cast<float>(scale_from_.x);
  const float fy = static_cast<float>(size.y) / static_cast<float>(scale_from_.y);
  for (wxWindow* child : GetChildren()) {
    const wxRect r = child->GetRect();
    const int left = static_cast<int>(static_cast<float>(r.x) * fx);
    const int top = static_cast<int>(static_cast<float>(r.y) * fy);
    // The far edges are scaled, not the width and height, so that controls sharing an edge still
    // share it after truncation. From a width of 360 to 400, a box at 5 with width 350 gets left 5
    // and right 394, hence width 389; scaling the width alone would give 388.
    const int right = static_cast<int>(static_cast<float>(r.x + r.width) * fx);
    const int bottom = static_cast<int>(static_cast<float>(r.y + r.height) * fy);
    child->SetSize(left, top, right - left, bottom - top);
  }
  // The rectangles now fit this size, so the reference must move with them, or the next resize
  // would apply the same growth twice.
  scale_from_ = size;
}

void CTabFileListDlg::StartRescan(int delay_ms) { rescan_timer_.StartOnce(delay_ms); }

wxString CTabFileListDlg::SourceValue() const { return source_->GetValue(); }

void CTabFileListDlg::SetSourceValue(const wxString& text) { source_->SetValue(text); }

// ---- The source list ---------------------------------------------------------------------

void CTabFileListDlg::ListLoggedInRecorders() {
  source_->Clear();
  const bool marrowby = Explorer().edition().marrowby;
  for (const NetDvrRecord& node : ExplorerNodes()) {
    if (node.loggedIn != 0) source_->Append(FromGbk(SourceItemOf(node, marrowby)));
  }
  // With nobody logged in the list stays empty, HasSources is false and OnSourceChange returns at
  // once.
  if (source_->GetCount() > 0) source_->SetSelection(0);
}

void CTabFileListDlg::ListDrives(bool prefer_card) {
  source_->Clear();
  // The leading :: picks the free function; without it the name would mean this member.
  const std::vector<std::string> drives = ::ListDrives();
  for (const std::string& drive : drives) source_->Append(PathUi(drive));
  if (drives.empty()) return;
  // The last drive is the last fixed or removable one (they all are).
  int selection = static_cast<int>(drives.size()) - 1;
  // With three drives and the card on the second, the selection is 1 instead of 2. A card drive
  // that is not listed leaves the last drive selected.
  if (prefer_card) {
    const std::string card = owner_->RecorderCardDrive();
    for (size_t i = 0; i < drives.size(); ++i) {
      if (drives[i] == card) selection = static_cast<int>(i);
    }
  }
  source_->SetSelection(selection);
}

void CTabFileListDlg::FillSourceCombo() {
  rescan_timer_.Stop();
  const ExplorerSettings& s = Explorer();
  if (s.recorder_mode()) {
    ListLoggedInRecorders();
    // SetSelection sent no event, so the change is handled by a direct call.
    OnSourceChange();
    return;
  }
  if (s.edition().marrowby) {
    source_->Clear();
    // This edition has one fixed source, and its logs lie in a folder beside the recordings' tree,
    // not in the source itself.
    source_->Append(PathUi(s.backup_root + "/SDFile/Record"));
    source_->SetSelection(0);
    SetLogFolder(s.backup_root + "/Log");
  } else {
    ListDrives(true);
    const std::string remembered = CIniFile(s.settings_file).GetString("Setting", kBrowsePathKey, "");
    // The remembered text replaces the selected drive before SourceText is read, so the log paths
    // follow it too.
    if (!remembered.empty()) source_->SetValue(PathUi(remembered));
    SetLogFolder(SourceText());
  }
  owner_->LoadDateList(1);
  owner_->SearchSelectedDay(SearchRefillFlag());
}

void CTabFileListDlg::OnSourceChange() {
  if (source_->GetCount() == 0) return;
  // A recorder's text is never stored, so the folder remembered for folder mode survives a session
  // in recorder mode.
  if (!Explorer().recorder_mode()) RememberFolder(SourceText());
  owner_->LoadDateList(1);
  if (Explorer().recorder_mode()) {
    owner_->SetLogPaths("dvr.log", "dvrbak.log");
  } else {
    SetLogFolder(SourceText());
  }
  owner_->SearchSelectedDay(true);
}

void CTabFileListDlg::OnSourceDropDown() {
  if (Explorer().recorder_mode() || Explorer().edition().marrowby) return;
  ListDrives(false);
}

void CTabFileListDlg::BrowseRecordFolder() {
  const std::string remembered = CIniFile(Explorer().settings_file).GetString("Setting", kBrowsePathKey, "");
  wxDirDialog browser(this, LangUi("IDS_Folder"), PathUi(remembered), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (browser.ShowModal() != wxID_OK) return;
  const wxString folder = browser.GetPath();
  // The text must be in place before LoadDateList, which lists the days of the current source.
  source_->SetValue(folder);
  owner_->StopAndShowWholeDay();
  owner_->LoadDateList(1);
  SetLogFolder(folder.utf8_string());
  owner_->SearchSelectedDay(true, [owner = owner_] { owner->RepaintPanes(); });
  RememberFolder(folder.utf8_string());
}

void CTabFileListDlg::SetLogFolder(const std::string& folder) {
  owner_->SetLogPaths(plat::path_join(folder, "dvr.log"), plat::path_join(folder, "dvrbak.log"));
}

void CTabFileListDlg::RememberFolder(const std::string& folder) {
  CIniFile(Explorer().settings_file).WriteString("Setting", kBrowsePathKey, folder);
}

// ---- DateListView ----------------------------------------------------------------------------

bool CTabFileListDlg::HasSources() const { return source_->GetCount() > 0; }

std::string CTabFileListDlg::SourceText() const {
  // A recorder item holds 8-bit texts; a folder is a file-system path.
  return Explorer().recorder_mode() ? ToGbk(source_->GetValue()) : source_->GetValue().utf8_string();
}

void CTabFileListDlg::ClearDates() { dates_->Clear(); }

void CTabFileListDlg::AddDate(const std::string& text) { dates_->Append(wxString::FromUTF8(text)); }

int CTabFileListDlg::DateCount() const { return static_cast<int>(dates_->GetCount()); }

void CTabFileListDlg::SelectDate(int index) { dates_->SetSelection(index); }

// A null key clears the line.
void CTabFileListDlg::ShowStatus(const char* key) { SetStatusText(key != nullptr ? LangUi(key) : wxString()); }
