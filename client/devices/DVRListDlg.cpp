/*
 * Builds the recorder pane and carries events between its widgets and the DeviceListCore it owns.
 * Tree clicks, menu commands and timer ticks go to the core, which calls back through the
 * DeviceListUi overrides to show dialogs, run timers and reach other panes. Those panes are looked
 * up afresh at each call, so one that is not there gives null or makes the call do nothing. The
 * core has to exist before the tree's callbacks can run, since they use it unchecked.
 */
#include "client/devices/DVRListDlg.h"

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>

#include "client/devices/TreeMenu.h"
#include "client/shell/AppValues.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "client/shell/PaneRegistry.h"
#include "ui/widgets/BmpShow.h"
#include "ui/widgets/UiText.h"

namespace {

// The edition that marks recorders with active alarm inputs in the tree.
constexpr const char* kAlarmIconEdition = "Duverozededa";

}  // namespace

CDVRListDlg::CDVRListDlg(wxWindow* parent, const wxSize& size)
    : wxPanel(parent, kTemplate, wxDefaultPosition, size) {
  // 1: the tree over the pane less the title picture's strip.
  tree_ = new CNetTreeCtrl(this, wxPoint(0, 0), wxSize(size.x, std::max(0, size.y - kTitleHeight)));
  // The strip takes the bottom 20 pixels: in a pane 300 high the tree gets 280 and the picture
  // starts at y 280. A pane lower than the strip gives the tree height 0, not a negative one.
  title_ = new CBmpShow(this, kTitleId, wxPoint(0, size.y - kTitleHeight), wxSize(size.x, kTitleHeight));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tree_, 1, wxEXPAND);
  sizer->Add(title_, 0, wxEXPAND);
  title_->SetMinSize(wxSize(-1, kTitleHeight));
  SetSizer(sizer);
  // 2: the background picture, when there is one.
  const std::string background = Shell().program_folder + "dvrlist.bmp";
  if (wxFileExists(wxString::FromUTF8(background))) {
    wxBitmap picture(wxString::FromUTF8(background), wxBITMAP_TYPE_BMP);
    if (picture.IsOk()) tree_->SetBackgroundPicture(picture);
  }
  // 3: the root.
  DeviceListUi& ui = *this;
  // DeviceListUi is a private base, so the conversion to it is made above, inside the class;
  // make_unique could not make it.
  core_ = std::make_unique<DeviceListCore>(*tree_, ui, AppUiPoster());
  core_->SetUp();
  tree_->SetLookFunction([this](TreeItemHandle item, const wxRect& r) { return LookOf(item, r); });
  tree_->on_selection_changed = [this](TreeItemHandle item) { core_->OnSelectionChanged(item); };
  tree_->on_double_click = [this] { core_->OnDoubleClick(); };
  tree_->on_right_click = [this](TreeItemHandle item, const wxPoint& point) { OnRightClick(item, point); };
  // 4: menu 142.
  menu_ = std::make_unique<wxMenu>();
  AppendMenuEntries(menu_.get(), TreeMenuSpec(CurrentEdition()));
  Bind(wxEVT_MENU, &CDVRListDlg::OnMenu, this);
  // 5: the title picture.
  const std::string title = Shell().program_folder + "CarTitle.bmp";
  if (wxFileExists(wxString::FromUTF8(title))) title_->LoadBmpFile(title);

  Bind(wxEVT_TIMER, &CDVRListDlg::OnTimer, this);
  SetOperLogWriter(core_.get());
  // 6: the alarm sound (without a sound device the client runs on, silent).
  if (alarm_sound_.CreateDevice() == 0) {
    alarm_sound_.Load(Shell().program_folder + "Alarm.WAV", nullptr, Shell().program_folder);
  }
}

CDVRListDlg::~CDVRListDlg() {
  // Withdraws only this pane's own core, so a writer set since then stays in place.
  if (&OperLogWriter() == core_.get()) SetOperLogWriter(nullptr);
  // Stopped before the core goes, because OnTimer uses core_ without a test.
  for (auto& [id, timer] : timers_) timer->Stop();
  if (login_) login_->Attach(nullptr);
  core_.reset();  // waits for running logins
}

void CDVRListDlg::AttachLoginDialog(CNetLoginDlg* dialog) {
  // The reference is weak and turns null when the dialog is destroyed, which is why each use tests
  // it first.
  login_ = dialog;
  if (dialog != nullptr) dialog->Attach(core_.get());
}

bool CDVRListDlg::TimerRunning(int id) const {
  const auto it = timers_.find(id);
  return it != timers_.end() && it->second->IsRunning();
}

// ---- The tree -------------------------------------------------------------------------------

CNetTreeCtrl::ItemLook CDVRListDlg::LookOf(TreeItemHandle item, const wxRect& text_rect) {
  CNetTreeCtrl::ItemLook look;
  DavirNetNode* node = core_->NodeByItem(item);
  if (node == nullptr) return look;
  look.online = node->online != 0;
  // Not a pure query: it also stores the icon's top in the node's view, 2 pixels below the text's
  // top, so text at y 40 gives 42. Offline nodes keep their former value.
  if (look.online) core_->ViewOf(*node)->iconTop = text_rect.y + 2;
  const bool alarm = std::any_of(node->alarmInput.begin(), node->alarmInput.end(), [](uint8_t a) { return a != 0; });
  look.alarm_icon = look.online && node->loggedIn != 0 && alarm && Shell().edition_key == kAlarmIconEdition;
  return look;
}

void CDVRListDlg::OnRightClick(TreeItemHandle item, const wxPoint& point) {
  // The click made the item the tree's focused item.
  if (!core_->PrepareTreeMenu(item, true)) return;
  // A command with no entry in this edition's menu is passed over.
  for (const auto& [command, enabled] : core_->MenuEnabled()) {
    if (wxMenuItem* entry = menu_->FindItem(MenuItemId(command))) entry->Enable(enabled);
  }
  // The point is in the tree's client coordinates but PopupMenu expects this panel's, hence the
  // way through screen coordinates.
  PopupMenu(menu_.get(), ScreenToClient(tree_->ClientToScreen(point)));
}

// Item ids are command ids less 32768, so Control arrives as 10 and MenuCommand turns it back into
// 32778. A command the core does not take is skipped, so that wxWidgets goes on looking for a
// handler.
void CDVRListDlg::OnMenu(wxCommandEvent& event) {
  // Control (32778) is the main window's remote-configuration command,
  // which checks the level and the selection itself.
  if (MenuCommand(event.GetId()) == kCmdTreeControl) {
    RunMainCommand(kCmdRemoteSet);
    return;
  }
  if (!core_->OnTreeCommand(MenuCommand(event.GetId()))) event.Skip();
}

void CDVRListDlg::OnTimer(wxTimerEvent& event) { core_->OnTimer(event.GetId()); }

// ---- DeviceListUi ---------------------------------------------------------------------------

void CDVRListDlg::ShowLoginDialog() {
  if (login_) login_->ShowForm();
}

void CDVRListDlg::LoginFormChanged() {
  if (login_) login_->ShowInfo();
}

void CDVRListDlg::HideLoginDialogLater() {
  if (login_) login_->HideLater();
}

void CDVRListDlg::ShowLoginBusy(bool busy) {
  if (login_) login_->ShowBusy(busy);
}

// A timer is made at the first start of its id and kept for later ones. Starting one that is
// running restarts it with the new period.
void CDVRListDlg::StartTimer(int id, int period_ms) {
  auto& timer = timers_[id];
  if (!timer) timer = std::make_unique<wxTimer>(this, id);
  timer->Start(period_ms);
}

void CDVRListDlg::StopTimer(int id) {
  if (const auto it = timers_.find(id); it != timers_.end()) it->second->Stop();
}

void CDVRListDlg::ShowTitle(const std::string& name) { title_->SetText(name, true); }

void CDVRListDlg::ShowMessage(const char* key) { AppMessageBox(LangUi(key)); }

void CDVRListDlg::RunLockPrompt() { RunSessionLockPrompt(); }

void CDVRListDlg::ClearStatus() {
  if (IStatusPane* status = Panes().Find<IStatusPane>()) status->ClearStatus();
}

void CDVRListDlg::MapSetPosition(int32_t sequence) {
  IMapPane* map = Panes().Find<IMapPane>();
  // A position that comes before the map page has loaded is dropped, not kept for later.
  if (map != nullptr && map->MapPageLoaded()) map->SetPosition(sequence);
}

ILiveView* CDVRListDlg::LiveView() { return Panes().Find<ILiveView>(); }

IOperLogRows* CDVRListDlg::OperLogRows() { return Panes().Find<IOperLogRows>(); }

void CDVRListDlg::ShowText(const std::string& text) { AppMessageBox(wxString::FromUTF8(text)); }

std::optional<std::string> CDVRListDlg::ChooseConfigFile(bool save, const std::string& initial) {
  // The path comes in and goes back in the file system's encoding, not in UTF-8 as the texts shown
  // here.
  const wxFileName proposed(wxString(initial.c_str(), *wxConvFileName));
  const long style = save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN;
  wxFileDialog dialog(this, FileDialogTitle(style), proposed.GetPath(), proposed.GetFullName(),
                      "CFG Files (*.cfg)|*.cfg|All Files(*.*)|*.*", style);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  wxFileName chosen(dialog.GetPath());
  // The dialog's default extension: a saved name without one gets ".cfg".
  if (save && !chosen.HasExt()) chosen.SetExt("cfg");
  return std::string(chosen.GetFullPath().fn_str());
}

// ProcessEvent runs the handler at once, so the command has been handled when this returns.
// Without a main window it is dropped.
void CDVRListDlg::RunMainCommand(int command) {
  wxWindow* frame = AppMainWindow();
  if (frame == nullptr) return;
  wxCommandEvent event(wxEVT_MENU, MenuItemId(command));
  event.SetEventObject(frame);
  frame->GetEventHandler()->ProcessEvent(event);
}

void CDVRListDlg::OpenWithDesktop(const std::string& url) { wxLaunchDefaultApplication(wxString::FromUTF8(url)); }

void CDVRListDlg::ShowBusy(bool busy) {
  // Calls do not nest: a second true replaces the look, and one false ends it.
  if (busy) busy_.emplace(this);
  else busy_.reset();
}

IRecorderMaintenance* CDVRListDlg::Maintenance() { return Panes().Find<IRecorderMaintenance>(); }
