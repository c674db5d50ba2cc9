/*
 * Fills a sortable list by reading the whole operation log again on each request, so nothing is
 * kept between refreshes. The radio buttons, the refresh button and the window's own call all end
 * in ShowEntries, which passes the alarm filter on to the reader. Texts are converted from the
 * log's own encoding to UTF-8 on their way into the list. An unreadable file or entries left out
 * are reported in the debug log, not to the user.
 */
#include "client/settings/LocalTabLogDlg.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "client/settings/SettingsMessages.h"
#include "client/shell/AppValues.h"
#include "client/shell/Edition.h"
#include "client/shell/OperLog.h"
#include "platform/DebugLog.h"
#include "ui/widgets/ListColumns.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/UiText.h"

namespace {

// Zero-based place of the time heading in the SetHeadings string below: computer 0, user 1,
// recorder 2, time 3. It must move with that string.
constexpr int kTimeColumn = 3;

}  // namespace

CLocalTabLogDlg::CLocalTabLogDlg(wxWindow* parent, int id) : wxPanel(parent, id) {
  list_ = new CSortListCtrl(this, kIdList, wxDefaultPosition, wxSize(640, 320));
  auto* box = new wxStaticBoxSizer(new wxStaticBox(this, kIdTypeBox, "Log type"), wxHORIZONTAL);
  all_ = new wxRadioButton(box->GetStaticBox(), kIdAll, "All logs", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  alarms_ = new wxRadioButton(box->GetStaticBox(), kIdAlarms, "Alarm logs");
  box->Add(all_, 0, wxALL, 6);
  box->Add(alarms_, 0, wxALL, 6);
  auto* refresh = new wxButton(this, kIdRefresh, "Refresh");
  auto* controls = new wxBoxSizer(wxHORIZONTAL);
  controls->Add(box, 0, wxRIGHT, 12);
  controls->Add(refresh, 0, wxALIGN_CENTER_VERTICAL);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(list_, 1, wxEXPAND | wxALL, 8);
  top->Add(controls, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizer(top);

  // Initialisation.
  TranslateDialog(this, kTemplate);
  SetCaptions(this, {{kIdAll, "IDS_AllLog"}, {kIdAlarms, "IDS_AlarmLog"}, {kIdTypeBox, "IDS_LogType"},
                     {kIdRefresh, "IDS_LogRefresh"}});
  const wxString recorder = CurrentEdition() == Edition::Marrowby ? wxString("Cab No.") : LangUi("IDS_Log_BusNo");
  list_->SetHeadings(wxString::Format("%s,90;%s,75;%s,75;%s,140;%s,550", LangUi("IDS_Log_ComputerName"),
                                      LangUi("IDS_Log_UserName"), recorder, LangUi("IDS_Log_Time"),
                                      LangUi("IDS_Log_Content")));
  // Needs the columns that SetHeadings has just made.
  FitTimeColumn(list_, kTimeColumn);
  list_->LoadColumnState(ProfileKeyPath());
  // Setting a radio button from code sends no event, so the log is not read here.
  all_->SetValue(true);

  all_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { RefreshLog(); });
  alarms_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { ShowAlarms(); });
  refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // Refreshing keeps the filter that the radio buttons show.
    if (alarms_->GetValue()) ShowAlarms();
    else RefreshLog();
  });
  SwallowEnter(this);
}

void CLocalTabLogDlg::RefreshLog() { ShowEntries(false); }

void CLocalTabLogDlg::ShowAlarms() { ShowEntries(true); }

void CLocalTabLogDlg::ShowEntries(bool alarms_only) {
  // Every path from here must reach Thaw, or the list stops repainting.
  list_->Freeze();
  list_->DeleteAllItems();
  OperLogContents log = ReadOperLog(OperLogFile(), alarms_only);
  if (!log.readable) plat::debug_log("operation log: %s cannot be read", OperLogFile().c_str());
  if (log.left_out > 0) plat::debug_log("operation log: %zu older entries not shown", log.left_out);
  for (OperLogRecord& r : log.records) {
    // The five texts follow the order of the headings.
    list_->AddItem(std::vector<std::string>{plat::to_utf8(log.code, r.computer), plat::to_utf8(log.code, r.operator_name),
                    plat::to_utf8(log.code, r.recorder), plat::to_utf8(log.code, r.time),
                    plat::to_utf8(log.code, r.text)});
  }
  list_->Thaw();
}
