/*
 * Builds the two tabbed side panes and the status page inside the lower one. A callback creates
 * each tab page and stores its pointer, so the accessors give null until the tab control has run
 * it. The status page is laid out from lists of window ids, and the StatusPaneUi calls find the
 * texts again by those ids, so an id has to change in both places.
 */
#include "client/devices/SidePanes.h"

#include <wx/imaglist.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <vector>

#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceIcons.h"
#include "client/shell/Edition.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "client/shell/FormGrid.h"
#include "client/shell/PaneRegistry.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

CRightDlg::CRightDlg(wxWindow* parent, const wxSize& size) : wxPanel(parent, kTemplate, wxDefaultPosition, size) {
  tabs_ = new CXPTabCtrl(this, kTabId, wxPoint(0, 0), size);
  auto* images = new wxImageList(kTreeImageSize, kTreeImageSize, true);
  images->Add(TreeImage(2));
  tabs_->AssignImageList(images);
  // The page's pointer is taken inside the callback, as the page does not exist before it runs.
  // The page is sized to the tab control's client area.
  tabs_->AddPage(LangUi("IDS_Tab_DVR_List"),
                 [this](wxWindow* tabs, int) { return list_ = new CDVRListDlg(tabs, tabs->GetClientSize()); },
                 CDVRListDlg::kTemplate);
  tabs_->InitPages();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tabs_, 1, wxEXPAND);
  SetSizer(sizer);
  // While the session is locked a tab change runs the lock prompt instead.
  UseSessionLockRule(*tabs_);
}

// ---- The lower side pane and the recorder status pane -----------------------------------

namespace {

const wxColour kAlarmTextColour(255, 0, 0);

// A group of label and value pairs, `columns` pairs to a row (the values
// stretch); a label id 0 leaves the label's place empty.
struct Field {
  int label_id;
  const char* label_utf8;
  int value_id;
};

// The grid has two columns for each pair, label then value. With `columns` 2 that makes 4 columns,
// of which 1 and 3 grow; with 1 it makes 2, of which column 1 grows. The texts are children of the
// static box, and FindWindow on the pane still reaches them because it searches all descendants.
wxStaticBoxSizer* Group(wxWindow* pane, int box_id, const char* title_utf8, std::initializer_list<Field> fields,
                        int columns) {
  auto* group = new wxStaticBoxSizer(new wxStaticBox(pane, box_id, wxString::FromUTF8(title_utf8)), wxVERTICAL);
  wxWindow* box = group->GetStaticBox();
  std::vector<int> values;
  for (int c = 0; c < columns; ++c) values.push_back(c * 2 + 1);
  FormGrid grid(box, {.columns = columns * 2, .gap = wxSize(4, 0), .growable = values});
  for (const Field& f : fields) {
    // The skipped cell still takes its place; without it the value would land in a label column
    // and the pairs after it would shift by one.
    if (f.label_id != 0) grid.Label(f.label_utf8, f.label_id);
    else grid.Skip();
    grid.Fill(new wxStaticText(box, f.value_id, ""));
  }
  group->Add(grid.Grid(), 0, wxEXPAND | wxLEFT | wxRIGHT, 2);
  return group;
}

}  // namespace

// Laid out compactly: the lower side pane is 214 pixels high.
CStatusDlg::CStatusDlg(wxWindow* parent) : wxPanel(parent, kTemplate) {
  wxStaticBoxSizer* vehicle =
      Group(this, kVehicleBox, "车辆信息", {{kBusNumberLabel, "车牌号:", kBusNumber}, {1095, "路线: ", 1097}}, 2);
  // The GPS row below, as wide as the group (its line is long).
  wxWindow* vehicle_box = vehicle->GetStaticBox();
  auto* gps = new wxBoxSizer(wxHORIZONTAL);
  gps->Add(new wxStaticText(vehicle_box, kGpsLabel, "GPS:"), 0, wxRIGHT, 4);
  gps->Add(new wxStaticText(vehicle_box, kGps, ""), 1);
  vehicle->Add(gps, 0, wxEXPAND | wxLEFT | wxRIGHT, 2);
  wxStaticBoxSizer* device = Group(this, 1135, "设备信息",
                                   {{1137, "型号:", 1098}, {1138, "ID: ", 1099}, {1139, "磁盘信息: ", 1100},
                                    {0, "", 1101}, {0, "", 1102}},
                                   2);
  // The alarm lines: red on the pane's own background.
  wxStaticBoxSizer* alarm = Group(this, 1136, "报警状态", {{0, "", kAlarmLine}, {0, "", kSecondAlarmLine}}, 1);
  // Group has created the text by now. Looked up earlier it would be null, and ShowAlarmLine uses
  // the pointer without a check.
  alarm_line_ = dynamic_cast<wxStaticText*>(FindWindow(kAlarmLine));
  for (int id : {kAlarmLine, kSecondAlarmLine}) FindWindow(id)->SetForegroundColour(kAlarmTextColour);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  for (wxSizer* group : {vehicle, device, alarm}) sizer->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 1);
  SetSizer(sizer);

  TranslateDialog(this, kTemplate);
  // Comes after the translation so that these fixed texts replace the translated ones.
  if (CurrentEdition() == Edition::Marrowby) {
    FindWindow(kVehicleBox)->SetLabel("Cab Info");
    FindWindow(kBusNumberLabel)->SetLabel("Cab No.");
  }
}

void CStatusDlg::ShowAlarmLine(const std::string& text) {
  alarm_line_->SetLabel(wxString::FromUTF8(text));
  Layout();
}

void CStatusDlg::ShowVehicle(const std::string& bus_number, const std::string& gps) {
  const wxString bus = wxString::FromUTF8(bus_number);
  const wxString position = wxString::FromUTF8(gps);
  wxWindow* bus_value = FindWindow(kBusNumber);
  wxWindow* gps_value = FindWindow(kGps);
  // A report that changes neither text ends here and costs no new layout.
  if (bus_value->GetLabel() == bus && gps_value->GetLabel() == position) return;
  bus_value->SetLabel(bus);
  gps_value->SetLabel(position);
  Layout();
}

void CStatusDlg::ClearTexts() {
  // Runs from 1096 to 1104, so the two alarm lines are emptied along with the vehicle and device
  // values. The GPS value has the id 1141, outside this range, and is emptied on its own below.
  for (int id = kFirstValue; id <= kSecondAlarmLine; ++id) {
    if (wxWindow* value = FindWindow(id)) value->SetLabel("");
  }
  FindWindow(kGps)->SetLabel("");
}

// Looked up at each call and not kept, so the pane holds no pointer of its own to something that
// may leave the registry.
IRecorderAlarms* CStatusDlg::RecorderAlarms() { return Panes().Find<IRecorderAlarms>(); }

IOperLogRows* CStatusDlg::OperLogRows() { return Panes().Find<IOperLogRows>(); }

CRightBottomDlg::CRightBottomDlg(wxWindow* parent, const wxSize& size)
    : wxPanel(parent, kTemplate, wxDefaultPosition, size) {
  tabs_ = new CXPTabCtrl(this, kTabId, wxPoint(0, 0), size);
  auto* images = new wxImageList(16, 16, true);
  for (int icon : {170, 171}) images->Add(PaneIcon(icon));
  tabs_->AssignImageList(images);
  tabs_->AddPage(LangUi("IDS_DVR_Status"), [this](wxWindow* tabs, int) { return status_ = new CStatusDlg(tabs); },
                 CStatusDlg::kTemplate);
  tabs_->InitPages();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tabs_, 1, wxEXPAND);
  SetSizer(sizer);
  UseSessionLockRule(*tabs_);
}
