/*
 * Builds a page of two lists over the same mounted file systems, one with tick boxes and one with
 * space figures, and stores the ticked mount points. The constructor reads the stored choice and
 * the file systems, fills both lists and calls ShowSpace for the figures; the Set button runs
 * SaveChoice. Row i of either list stands for file_systems_[i], so neither list may be sorted or
 * filtered on its own.
 */
#include "client/unreached/LocalTabImageStorageDlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "client/settings/SettingsMessages.h"
#include "ui/widgets/UiText.h"

namespace {

constexpr int kChoiceColumnWidth = 220;
constexpr int kSpaceColumnWidth = 500;

wxString PathUi(const std::string& path) { return wxString(path.c_str(), *wxConvFileName); }

}  // namespace

CLocalTabImageStorageDlg::CLocalTabImageStorageDlg(wxWindow* parent, int id) : wxPanel(parent, id) {
  choice_ = new wxListCtrl(this, kIdChoice, wxDefaultPosition, wxSize(240, 200),
                           wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL);
  space_ = new wxListCtrl(this, kIdSpace, wxDefaultPosition, wxSize(520, 200), wxLC_REPORT | wxLC_NO_HEADER);
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(new wxStaticText(this, kIdSelectLabel, "Select a drive"), 0, wxBOTTOM, 4);
  left->Add(choice_, 1, wxEXPAND);
  left->Add(new wxButton(this, kIdSet, "Set"), 0, wxTOP, 8);
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(new wxStaticText(this, kIdUseLabel, "Used space"), 0, wxBOTTOM, 4);
  right->Add(space_, 1, wxEXPAND);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(left, 0, wxEXPAND | wxALL, 8);
  top->Add(right, 1, wxEXPAND | wxALL, 8);
  SetSizer(top);

  // Initialisation.
  TranslateDialog(this, kTemplate);
  SetCaptions(this, {{kIdUseLabel, "IDS_StorageUse"}, {kIdSelectLabel, "IDS_SelectDrive"}, {kIdSet, "IDS_StorageSet"}});
  choice_->InsertColumn(0, wxEmptyString, wxLIST_FORMAT_LEFT, kChoiceColumnWidth);
  // CheckItem works only on a list whose check boxes are enabled, so this comes before the rows
  // are added.
  choice_->EnableCheckBoxes();
  space_->InsertColumn(0, wxEmptyString, wxLIST_FORMAT_LEFT, kSpaceColumnWidth);
  auto* images = new wxImageList(16, 16);
  images->Add(wxArtProvider::GetBitmap(wxART_HARDDISK, wxART_LIST, wxSize(16, 16)));
  // AssignImageList hands the images to the list, which deletes them; SetImageList would leave
  // that to the page.
  space_->AssignImageList(images, wxIMAGE_LIST_SMALL);

  chosen_ = ReadBackupDrives();
  current_ = chosen_.empty() ? std::string() : chosen_.front();
  // On failure file_systems_ stays empty: after the message both loops add nothing and the page
  // opens with empty lists.
  if (auto listed = ListMountedFileSystems()) {
    file_systems_ = std::move(*listed);
  } else {
    wxMessageBox("Can't read the list of mounted file systems!", "Brevmont", wxOK | wxCENTRE, this);
  }
  for (size_t i = 0; i < file_systems_.size(); ++i) {
    const std::string& point = file_systems_[i].mount_point;
    const long row = choice_->InsertItem(static_cast<long>(i), PathUi(point));
    choice_->CheckItem(row, std::find(chosen_.begin(), chosen_.end(), point) != chosen_.end());
  }
  for (size_t i = 0; i < file_systems_.size(); ++i) {
    const std::string& point = file_systems_[i].mount_point;
    // Image 0 is the disk added above and marks the current drive; -1 shows no image. The text is
    // only a placeholder until ShowSpace writes the full row.
    space_->InsertItem(static_cast<long>(i), PathUi(point) + ":", point == current_ ? 0 : -1);
  }
  ShowSpace();

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveChoice(); }, kIdSet);
  SwallowEnter(this);
}

void CLocalTabImageStorageDlg::ShowSpace() {
  const std::string free_label = LangUi("IDS_Rest").utf8_string();
  const std::string total_label = LangUi("IDS_Total").utf8_string();
  for (size_t i = 0; i < file_systems_.size(); ++i) {
    const MountedFileSystem& fs = file_systems_[i];
    const wxString text = wxString::FromUTF8(
        SpaceRowText(PathUi(fs.mount_point).utf8_string(), fs.free_bytes, fs.total_bytes, free_label, total_label));
    if (space_->GetItemText(static_cast<long>(i)) != text) space_->SetItemText(static_cast<long>(i), text);
  }
  space_->SetColumnWidth(0, kSpaceColumnWidth);
}

void CLocalTabImageStorageDlg::SaveChoice() {
  std::vector<std::string> chosen;
  // Ticks are taken in list order, not in the order they were made, so with rows 1 and 3 ticked
  // row 1 becomes the current drive. Once kBackupDrivesMax are taken, ticks further down are left
  // out without a message.
  for (size_t i = 0; i < file_systems_.size() && chosen.size() < kBackupDrivesMax; ++i) {
    if (choice_->IsItemChecked(static_cast<long>(i))) chosen.push_back(file_systems_[i].mount_point);
  }
  chosen_ = chosen;
  if (chosen.empty()) {
    ShowSettingsMessage("IDS_NotSelectDrive");
    // An empty choice is stored too, so it replaces the earlier one rather than leaving it in
    // place.
    WriteBackupDrives({});
    return;
  }
  WriteBackupDrives(chosen);
  current_ = chosen.front();
}
