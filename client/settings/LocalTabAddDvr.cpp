/*
 * Shows the recorder list and carries an addition or deletion through the list control, rows_, the
 * list file, the device list and the operation log. rows_ and the control hold the same rows in
 * the same order, so one index serves both and both must change together. The Add button and
 * BeginModify set adding_, changing_row_ and holding_ and then post OnAddEdit, which runs the
 * editor on that shared state. When an added address is a host name, it is looked up in the
 * background, and the device node and the log entry wait for the answer.
 */
#include "client/settings/LocalTabAddDvr.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdlib>

#include "client/devices/DeviceList.h"
#include "client/devices/NetNode.h"
#include "client/settings/DvrModify.h"
#include "client/settings/RecorderListRows.h"
#include "client/settings/SettingsMessages.h"
#include "client/shell/AppValues.h"
#include "client/shell/Edition.h"
#include "client/shell/OperLog.h"
#include "client/shell/PaneRegistry.h"
#include "platform/DebugLog.h"
#include "solbrin/NetDvr.h"
#include "ui/widgets/ListColumns.h"
#include "ui/widgets/UiText.h"

namespace {

constexpr int kReserved = 15;  // a parameter the device list does not read

void LogRecorder(const char* key, const std::string& name) {
  OperLogWriter().WriteOperLog(Shell().operator_name, name, FormatLangGbk(key, {name}), 0);
}

}  // namespace

CLocalTabAddDvr::CLocalTabAddDvr(wxWindow* parent)
    : wxDialog(parent, kTemplate, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  list_ = new wxListCtrl(this, kIdList, wxDefaultPosition, wxSize(640, 260),
                         wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  auto* add = new wxButton(this, kIdAdd, "Add");
  auto* modify = new wxButton(this, kIdModify, "Modify");
  delete_ = new wxButton(this, kIdDelete, "Delete");
  auto* close = new wxButton(this, kIdClose, "Close");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  for (wxButton* b : {add, modify, delete_}) buttons->Add(b, 0, wxRIGHT, 8);
  buttons->AddStretchSpacer();
  buttons->Add(close, 0);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(list_, 1, wxEXPAND | wxALL, 8);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizer(top);
  // Out of sight, but its handler stays bound; a double click on a row reaches the same
  // BeginModify.
  modify->Hide();

  // Initialisation.
  TranslateDialog(this, kTemplate);
  const Edition edition = CurrentEdition();
  const wxString name_title = edition == Edition::Marrowby ? wxString("Cab No.") : LangUi("IDS_AddDVRName");
  list_->InsertColumn(0, name_title, wxLIST_FORMAT_CENTRE, 120);
  list_->InsertColumn(1, LangUi("IDS_AddDVRDescription"), wxLIST_FORMAT_CENTRE, 120);
  list_->InsertColumn(2, LangUi("IDS_DVRID"), wxLIST_FORMAT_CENTRE, 120);
  list_->InsertColumn(3, LangUi("IDS_AddIPDNS"), wxLIST_FORMAT_CENTRE, 140);
  list_->InsertColumn(4, LangUi("IDS_AddPort"), wxLIST_FORMAT_CENTRE, 120);
  // Every heading whole, and the list as wide as its columns.
  FitHeadings(list_);
  int columns_width = 0;
  for (int c = 0; c < list_->GetColumnCount(); ++c) columns_width += list_->GetColumnWidth(c);
  // At the widths asked for above the columns take 4 * 120 + 140 = 620, and with 24 more the list
  // needs 644, which beats 640.
  list_->SetMinSize(wxSize(std::max(640, columns_width + 24), 260));
  path_ = SysConfigFile("DvrList.ini");
  for (const DvrListEntry& e : ReadDvrListFile(path_, HostResolver{}).entries) {
    AppendRow(DvrListRow{e.name, e.description, e.device_id, e.address, e.port_text});
  }
  SetCaptions(this, {{kIdAdd, "IDS_AddAdd"}, {kIdModify, "IDS_AddModify"}, {kIdDelete, "IDS_AddDel"},
                     {kIdClose, "IDS_AddClose"}});
  SetTitle(edition == Edition::Tessan ? wxString("DVR Network Setup") : LangUi("IDS_ModAddDVR"));
  top->SetSizeHints(this);
  // Once the list is laid out. A double click opens the selected row.
  selection_.emplace(list_, [this] { EnableDelete(); }, [this](long row) { BeginModify(row); });
  if (!rows_.empty()) selection_->Select(0);
  // Needed for an empty list, where no selection event sets the button.
  EnableDelete();

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    adding_ = 1;
    changing_row_ = -1;
    holding_.name.clear();
    // Posted, so that the button's handler has returned before the editor's modal loop starts.
    CallAfter([this] { OnAddEdit(); });
  }, kIdAdd);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); }, kIdDelete);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); }, kIdClose);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BeginModify(selection_->FirstSelected()); }, kIdModify);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A close that cannot be vetoed has to reach the default handling; any other one only hides
    // the window.
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    event.Veto();
    Hide();
  });
  // Escape presses Close; Enter does nothing.
  SetEscapeId(kIdClose);
  SwallowEnter(this);
}

void CLocalTabAddDvr::AppendRow(const DvrListRow& row) {
  rows_.push_back(row);
  const long index = list_->InsertItem(list_->GetItemCount(), FromGbk(row.name));
  list_->SetItem(index, 1, FromGbk(row.description));
  list_->SetItem(index, 2, FromGbk(row.device_id));
  list_->SetItem(index, 3, FromGbk(row.address));
  list_->SetItem(index, 4, FromGbk(row.port));
}

void CLocalTabAddDvr::EnableDelete() { delete_->Enable(selection_->FirstSelected() >= 0); }

void CLocalTabAddDvr::BeginModify(long row) {
  // The row is -1 when the Modify handler finds nothing selected.
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  changing_row_ = static_cast<int>(row);
  const DvrListRow& r = rows_[static_cast<size_t>(row)];
  holding_ = DvrListRow{r.name, r.description, r.device_id, r.address, holding_.port};
  adding_ = 0;
  CallAfter([this] { OnAddEdit(); });
}

void CLocalTabAddDvr::OnAddEdit() {
  // A look-up still running holds back the next editor, so at most one completion is outstanding.
  if (names_.Running()) return;
  CDvrModify editor(this, [this](const std::string& device_id) { return EntryExists(device_id); }, adding_);
  if (editor.ShowModal() != wxID_OK) return;
  holding_ = DvrListRow{editor.Name(), editor.Description(), editor.DeviceId(), editor.Address(), editor.Port()};
  // A confirmed change keeps the entry as it was.
  if (adding_ == 0) return;

  AppendRow(holding_);
  const long row = list_->GetItemCount() - 1;
  // Index -1 addresses every row. Select leaves other rows selected, so the old selection is
  // cleared first.
  list_->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
  selection_->Select(row);
  EnableDelete();
  // Done before the device node is added, so the saved entry does not depend on how a look-up
  // ends.
  SaveRecorderList(static_cast<int>(row));

  const std::string& name = holding_.name;
  // A text that does not start with a number gives port 0.
  const uint16_t port = static_cast<uint16_t>(std::atoi(holding_.port.c_str()));
  IDeviceList* devices = Panes().Find<IDeviceList>();
  if (editor.DeviceIdMode() == 0) {
    // A name that does not resolve leaves the address with all bits set.
    const std::string address = holding_.address;
    // Captures copies and finds the device list anew, because it may run after this method has
    // returned and its locals are gone.
    auto add = [name, address, port](uint32_t ip) {
      if (IDeviceList* list = Panes().Find<IDeviceList>()) {
        list->AddDvrNode(name, address, name, kReserved, ip, port, 0, kNodeByAddress);
      }
    };
    if (const auto dotted = DottedToIpv4(address)) {
      add(*dotted);
    } else {
      // The look-up runs on the window's worker; the entry follows it.
      busy_.emplace(this);
      // The look-up uses only its own copy of the address. The completion ends the busy state and
      // adds the node, with kNoAddress when the name did not resolve; the log entry is written
      // either way.
      names_.Run<uint32_t>([address] { return ResolveHostIpv4(address).value_or(kNoAddress); },
                           [this, add, name](uint32_t ip) {
                             busy_.reset();
                             add(ip);
                             LogRecorder("IDS_AddDVRSuccess", name);
                           });
      // The completion writes the log entry itself, so going on to the end would log the addition
      // twice.
      return;
    }
  } else {
    // No IP address is known in this mode, so 0 is passed; without a device list only this step is
    // left out.
    if (devices != nullptr) devices->AddDvrNode(name, holding_.device_id, name, kReserved, 0, port, 0, kNodeByDeviceId);
    if (const auto id = ParseDeviceId(holding_.device_id)) {
      // The library call takes an array of six-byte ids, here a single one with a count of 1.
      const uint8_t ids[1][6] = {{(*id)[0], (*id)[1], (*id)[2], (*id)[3], (*id)[4], (*id)[5]}};
      NET_DVR_Add_Dvr_list(ids, 1);
    }
  }
  LogRecorder("IDS_AddDVRSuccess", name);
}

void CLocalTabAddDvr::SaveRecorderList(int row) {
  // After a failed write the rows stay as they are and the caller carries on; the operator only
  // gets the message.
  if (SaveDvrListRows(path_, rows_, row)) return;
  plat::debug_log("recorder list: %s cannot be written", path_.c_str());
  ShowSettingsMessage("IDS_DvrList_NotSaved");
}

bool CLocalTabAddDvr::EntryExists(const std::string& device_id) const {
  // Changing row 2 passes 2, so that the row's own id does not count as a duplicate; adding passes
  // -1, which is no row's index.
  return DeviceIdListed(rows_, device_id, adding_ != 0 ? -1 : changing_row_);
}

void CLocalTabAddDvr::DeleteSelected() {
  const long row = selection_->FirstSelected();
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  // A copy, since the row is erased before the log entry needs its name.
  const std::string name = rows_[static_cast<size_t>(row)].name;
  if (IDeviceList* devices = Panes().Find<IDeviceList>()) devices->DropDvrItem(name);
  list_->DeleteItem(row);
  // Between the two deletions the control and rows_ are out of step, so nothing may look up rows_
  // by a list index there.
  rows_.erase(rows_.begin() + row);
  selection_->SelectAfterDelete(row);
  SaveRecorderList(-1);
  LogRecorder("IDS_DelDVRSuccess", name);
}
