/*
 * Keeps one window on one recorder at a time and runs its pages' exchanges one after another on a
 * worker. An opening picks the recorder and stores its handle, name and channel count; the shown
 * page then loads through RunExchange, whose job gets a copy of the handle and whose result
 * returns to the user-interface thread. A page load and a finished exchange both end in FitPages,
 * because new texts may need more room.
 */
#include "client/remote/RemoteSetDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "client/devices/DeviceList.h"
#include "client/remote/SubDlgAlarmCfg1.h"
#include "client/remote/SubDlgChanCfg.h"
#include "client/remote/SubDlgDeviceCfg.h"
#include "client/remote/SubDlgVehicleCfg.h"
#include "client/shell/AppValues.h"
#include "client/shell/Edition.h"
#include "client/shell/OperLog.h"
#include "client/shell/PaneRegistry.h"
#include "solbrin/NetDvr.h"
#include "ui/core/Language.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

namespace {

struct PageEntry {
  const char* title_key;
  int template_id;
};
// The order is that of the Page enumeration: one index picks the title here, the class in the
// factory and the slot in pages_.
constexpr PageEntry kPages[] = {
    {"IDS_CRemoteSet_DeviceInfo", CSubDlgDeviceCfg::kTemplate},
    {"IDS_CRemoteSet_ChannelInfo", CSubDlgChanCfg::kTemplate},
    {"IDS_CRemoteSet_AlarmInfo", CSubDlgAlarmCfg1::kTemplate},
    {"IDS_CRemoteSet_VehicleInfo", CSubDlgVehicleCfg::kTemplate},
};

}  // namespace

CRemoteSetDlg::CRemoteSetDlg(wxWindow* parent)
    : wxDialog(parent, kTemplate, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU) {
  tabs_ = new CTabSheet(this, kIdTabs);
  auto* close = new wxButton(this, kIdClose, wxString::FromUTF8("关闭"));
  if (const auto text = LoadDialogText(kTemplate, DialogControlId(close))) close->SetLabel(ToUi(*text));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(tabs_, 1, wxEXPAND);
  top->Add(close, 0, wxALIGN_RIGHT | wxALL, 6);
  SetSizer(top);

  // Initialisation: the four pages in tab order; InitPages makes them (their
  // own initialisation runs now, before any recorder is chosen) and shows
  // the device page.
  for (size_t i = 0; i < std::size(kPages); ++i) {
    tabs_->AddPage(LangUi(kPages[i].title_key),
                   [this, i](wxWindow* tabs, int id) -> wxWindow* {
                     CRemoteCfgPage* page = nullptr;
                     switch (i) {
                       case kDevicePage: page = new CSubDlgDeviceCfg(tabs, id, *this); break;
                       case kChannelPage: page = new CSubDlgChanCfg(tabs, id, *this); break;
                       case kAlarmPage: page = new CSubDlgAlarmCfg1(tabs, id, *this); break;
                       default: page = new CSubDlgVehicleCfg(tabs, id, *this); break;
                     }
                     // Filled while InitPages runs, so pages_ holds no null once the constructor
                     // is done; LoadShownPage and FitPages rely on that.
                     pages_[i] = page;
                     return page;
                   },
                   kPages[i].template_id);
  }
  tabs_->InitPages();
  top->SetSizeHints(this);
  Centre();

  // Bound only after InitPages, so showing the first page starts no load. Notebook events travel
  // up from child windows too, hence the test of the sender.
  tabs_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    event.Skip();
    if (event.GetEventObject() == tabs_) OnPageChanged(event.GetSelection());
  });
  // Handling the event without Skip or Destroy keeps the window alive for the next opening.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
  // Escape cancels; Enter ends the window as its OK does (it only hides),
  // unless a button has the focus, which Enter presses.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE) {
      OnCancel();
      return;
    }
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
      wxWindow* focus = FindFocus();
      if (focus == nullptr || !focus->IsKindOf(wxCLASSINFO(wxButton))) {
        Hide();
        return;
      }
    }
    event.Skip();
  });
}

void CRemoteSetDlg::OpenForSelected(IDeviceList* list) {
  if (Shell().operator_level == 3) {
    AppMessageBox(LangUi("IDS_Invalidfunction"));
    return;
  }
  if (ExchangeRunning()) {  // the window waits for its recorder: it keeps it
    Show();
    Raise();
    return;
  }
  // Zero marks that no recorder was found: it brings the message below and, after a failed
  // opening, keeps tab changes from loading.
  login_handle_ = 0;
  ForEachNode(list, [&](DavirNetNode& node) {
    if (!list->IsSelectedNode(node) || node.loggedIn == 0) return;
    // A later match overwrites an earlier one, so the last selected, logged-in node visited
    // counts.
    recorder_name_ = node.busName;
    channel_count_ = node.channelCount;
    login_handle_ = node.loginHandle;
    wxString title = LangUi("IDS_Remote_Control");
    if (CurrentEdition() != Edition::Marrowby) title += " --- " + FromGbk(node.dvrId);
    SetTitle(title);
  });
  if (login_handle_ == 0) {
    AppMessageBox(LangUi("IDS_SelectLoginedDevice"));
    return;
  }
  // The channel page's load selects the first entry of its list, so the list is rebuilt before it.
  for (CRemoteCfgPage* page : pages_) page->SetChannelCount(channel_count_);
  Show();
  Raise();
  LoadShownPage();
}

void CRemoteSetDlg::LoadShownPage() {
  const int shown = tabs_->GetCurSel();
  if (shown < 0 || shown >= static_cast<int>(pages_.size())) return;
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (static_cast<int>(i) != shown) pages_[i]->StopRefresh();
  }
  pages_[static_cast<size_t>(shown)]->LoadPage();
  FitPages();
}

// A load translates its page and refills its lists, so a page may need more
// room than the window had: the window grows (never shrinks) until every
// page fits whole.
void CRemoteSetDlg::FitPages() {
  for (CRemoteCfgPage* page : pages_) {
    // wxWidgets caches best sizes; without dropping them the old measure would be used after a
    // refill.
    page->InvalidateBestSize();
    page->Layout();
  }
  tabs_->InvalidateBestSize();
  const wxSize need = GetSizer()->ComputeFittingClientSize(this);
  const wxSize have = GetClientSize();
  SetMinClientSize(need);
  // Each direction grows on its own: with 700 by 500 needed and 640 by 560 present, the client
  // area becomes 700 by 560.
  if (need.x > have.x || need.y > have.y) SetClientSize(wxSize(std::max(need.x, have.x), std::max(need.y, have.y)));
  Layout();
  for (CRemoteCfgPage* page : pages_) page->Layout();
}

void CRemoteSetDlg::OnPageChanged(int index) {
  if (index < 0 || login_handle_ == 0) return;
  LoadShownPage();
}

void CRemoteSetDlg::StopGSensorRefresh() { pages_[kVehiclePage]->StopRefresh(); }

void CRemoteSetDlg::OnCancel() {
  StopGSensorRefresh();
  Hide();
}

bool CRemoteSetDlg::StartExchange(std::function<void(int32_t login)> job, std::function<void()> done) {
  if (worker_.Running()) return false;
  busy_.emplace(this, std::vector<wxWindow*>{FindWindow(kIdClose)});
  // Copied here because the job runs on the worker, which must not read the window's members.
  const int32_t login = login_handle_;
  return worker_.Run([job = std::move(job), login] { job(login); },
                     [this, done = std::move(done)] {
                       // The busy look goes before the result is shown, as the callback may open a
                       // message box or a prompt; the sizes follow it because it may refill
                       // controls.
                       busy_.reset();
                       done();
                       FitPages();
                     });
}

void CRemoteSetDlg::RestartRecorder(Restart request, std::function<void()> then) {
  StopGSensorRefresh();
  // The result is not looked at: the nodes are logged out in any case.
  const bool reboot = request == Restart::kReboot;
  // The bool only satisfies RunExchange, which needs a result type. While another exchange runs
  // nothing starts, and the follow-up is not called.
  RunExchange<bool>(
      [reboot](int32_t login) {
        if (reboot) NET_DVR_RebootDVR(login);
        else NET_DVR_RestartApplication(login);
        return true;
      },
      [this, then = std::move(then)](bool) {
        Hide();
        AppMessageBox(LangUi("IDS_ResetDVR"));
        LogOutRestartingRecorder(Panes().Find<IDeviceList>(), login_handle_);
        // The window's own log entry comes before the follow-up, so a Set's entry stands after the
        // restart's.
        LogOperation(recorder_name_, LoadLangString("IDS_ResetDVR").Gbk());
        if (then) then();
      });
}
