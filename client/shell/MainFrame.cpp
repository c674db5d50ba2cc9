#include "client/shell/MainFrame.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/utils.h>

#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/LiveView.h"
#include "client/devices/MapDlg.h"
#include "client/devices/NetLoginDlg.h"
#include "client/devices/NetNode.h"
#include "client/devices/PTZControlDlg.h"
#include "client/devices/SidePanes.h"
#include "client/remote/RemoteSetDlg.h"
#include "client/shell/AboutDlg.h"
#include "client/shell/AppValues.h"
#include "client/shell/Edition.h"
#include "client/shell/LoginDlg.h"
#include "client/shell/MainMenu.h"
#include "client/shell/OperLog.h"
#include "client/shell/PaneRegistry.h"
#include "client/shell/PlaceholderDlg.h"
#include "client/shell/StatusBar.h"
#include "mirketdll/MirketDll.h"
#include "platform/IniFile.h"
#include "solbrin/NetDvr.h"
#include "ui/Icons.h"
#include "ui/ImgFrameWnd.h"
#include "ui/Language.h"
#include "ui/UiText.h"

namespace {

// Status bar panes: the message pane, the relay-server pane (owner-drawn)
// and the key indicators.
constexpr int kStatusPanes = 5;
constexpr int kServerPane = 1;
const char* const kKeyIndicators[] = {"CAP", "NUM", "SCRL"};

const wxColour kOutlineColour(175, 200, 235);
const wxColour kSelectionColour(255, 0, 0);
constexpr int kFirstOutlineId = 301;
constexpr int kSelectionOutlineId = 300;
constexpr int kLowerSideHeight = 214;
constexpr int kDownloadListX = 152;
constexpr int kMaxLogoutChannels = 25;

// The Tessan edition's guide document.
constexpr const char* kGuideUrl = "http://localhost/data/talorenguide.pdf";

}  // namespace

// The live panes' surroundings: the frame's panes, selection and device list.
class FrameLivePanes final : public LivePanesUi {
 public:
  explicit FrameLivePanes(CMainFrame& frame) : frame_(frame) {}
  IDeviceList* LiveDeviceList() override { return frame_.DeviceList(); }
  SolWindowHandle PaneWindowHandle(int pane) override { return Pane(pane)->VideoHandle(); }
  void RedrawPane(int pane) override { Pane(pane)->ClearVideo(); }
  int SelectedLivePane() override { return frame_.SelectedPane(); }
  void ShowLiveMessage(const char* key) override { AppMessageBox(LangUi(key)); }

 private:
  static CRealImage1* Pane(int pane) { return Panes().live.at(static_cast<size_t>(pane)); }
  CMainFrame& frame_;
};

CMainFrame::CMainFrame()
    : idle_source_(&SystemIdleSource()),
      first_select_timer_(this, kTimerFirstSelect),
      idle_timer_(this, kTimerIdleLock),
      refresh_timer_(this, kTimerRefresh) {}

CMainFrame::~CMainFrame() {
  InstallSdkEvents(nullptr, nullptr);
  Panes() = PaneRegistry{};
}

bool CMainFrame::CreateFrame() {
  // 1-2: icon, edition, title.
  Shell().edition_key = ReadEditionKey();
  const Edition edition = CurrentEdition();
  const char* title = "Sandrel";
  int icon = 128;
  switch (edition) {
    case Edition::Marrowby: title = "Marrowby 4"; break;
    case Edition::Tessan: title = "TAL-OREN"; icon = 190; break;
    case Edition::Ferncot: title = "Ferncot"; icon = 185; break;
    default: break;
  }
  const wxSize screen = wxGetDisplaySize();
  // 3: the window, as large as the screen (maximised below).
  if (!Create(nullptr, 128, title, wxPoint(0, 0), screen)) return false;
  SetIcon(AppIcon(icon));
  Bindings();
  // 4-5.
  if (!CreateStatusBarPanes()) return false;
  CreateMenus();
  // 6.
  full_screen_ = false;
  Maximize();
  if (edition != Edition::Tessan) Show();
  // 7-9.
  layout_ = ComputeLayoutValues(screen.x, screen.y);
  CreatePanes();
  // 10.
  SelectPane(0);
  current_count_ = PaneCountOrDefault(CIniFile(Shell().net_display_path).GetInt("OUTNUM", "OutNum", 4));
  LayoutPanes(current_count_);
  // 11-15.
  PlaceSurroundingPanes();
  // The configured recorders, read once.
  if (IDeviceList* list = DeviceList()) list->LoadDvrList(0);
  // 16.
  first_select_timer_.StartOnce(1);
  // 17: menu 252.
  spare_menu_ = std::make_unique<wxMenu>();
  AppendMenuEntries(spare_menu_.get(), SpareMenuSpec(Shell().operator_level)[0].children);
  // 18.
  StartDisplayMode();
  // 19.
  InstallSdkEvents(&AppUiPoster(), this);
  NET_DVR_SetExceptionCallBack_V30(0, 0, &OnSdkMessage, nullptr);
  idle_timer_.Start(kIdleLockPeriodMs);
  NET_DVR_Refresh();
  refresh_timer_.Start(kRefreshPeriodMs);
  // 20.
  Show();
  return true;
}

bool CMainFrame::CreateStatusBarPanes() {
  status_bar_ = new CCustomStatusBar(this);
  SetStatusBar(status_bar_);
  int widths[kStatusPanes] = {-1, status_bar_->GetTextWidth(LangUi("IDS_Disconnect_Server")), 0, 0, 0};
  for (int i = 0; i < 3; ++i) widths[2 + i] = status_bar_->GetTextWidth(kKeyIndicators[i]);
  status_bar_->SetFieldsCount(kStatusPanes, widths);
  status_bar_->SetOwnerDrawn(kServerPane, true);
  // The relay-server pane's own text (none is ever connected).
  status_bar_->SetStatusText(LangUi("IDS_Disconnect_Server"), kServerPane);
  return status_bar_->GetFieldsCount() == kStatusPanes;
}

void CMainFrame::CreateMenus() {
  auto* bar = new wxMenuBar();
  for (const MenuEntry& popup : MainMenuSpec(CurrentEdition())) {
    auto* menu = new wxMenu();
    AppendMenuEntries(menu, popup.children);
    bar->Append(menu, wxString::FromUTF8(popup.text));
  }
  SetMenuBar(bar);
}

void CMainFrame::CreatePanes() {
  auto& panes = Panes();
  // The outlines lie in the gaps around the panes, never over them.
  for (int i = 0; i < kLivePaneCount; ++i) {
    auto outline = std::make_unique<CImgFrameWnd>();
    outline->Create(this, kOutlineColour, kFirstOutlineId + i);
    outline->Hide();
    outlines_[static_cast<size_t>(i)] = std::move(outline);
  }
  selection_ = std::make_unique<CImgFrameWnd>();
  selection_->Create(this, kSelectionColour, kSelectionOutlineId);
  selection_->Hide();
  for (int i = 0; i < kLivePaneCount; ++i) {
    auto* pane = new CRealImage1(this, i, this);
    pane->Hide();
    panes.live[static_cast<size_t>(i)] = pane;
  }
  live_ui_ = std::make_unique<FrameLivePanes>(*this);
  live_view_ = std::make_unique<LiveViewCore>(*live_ui_);
  panes.live_view = live_view_.get();
  panes.live_core = live_view_.get();
}

void CMainFrame::PlaceSurroundingPanes() {
  PaneRegistry& panes = Panes();
  const LayoutValues& v = layout_;
  const int client_height = GetClientSize().GetHeight();
  auto* side = new CRightDlg(this, wxSize(v.screen_width - v.W - 4, v.GH + 4));
  MoveWindow(side, RectAt(v.W + 2, 0, v.screen_width - v.W, v.GH + 4));
  side->Show();
  panes.side = side;
  CDVRListDlg* device_list = side->DeviceListPane();
  panes.device_list = &device_list->Core();
  panes.side_lists = {PaneRegistry::Stretched{side->Tabs(), true},
                      PaneRegistry::Stretched{device_list->Tree(), true}};

  const wxSize bottom_size(v.screen_width, client_height - v.H - 2);
  auto* bottom = new CBottomDlg(this, bottom_size);
  MoveWindow(bottom, RectAt(0, v.H + 2, bottom_size.x, bottom_size.y));
  bottom->Show();
  panes.bottom = bottom;

  const wxSize lower_size(v.screen_width - v.W - 2, kLowerSideHeight);
  auto* lower = new CRightBottomDlg(this, lower_size);
  MoveWindow(lower, RectAt(v.W + 2, client_height - kLowerSideHeight, lower_size.x, lower_size.y));
  lower->Show();
  panes.lower_side = lower;

  auto* map = new CMapDlg(this);
  MoveWindow(map, RectAt(0, 0, v.W, v.H));
  map->Hide();
  panes.map = map;

  // Modeless dialogs, centred and hidden.
  panes.remote_config = new CRemoteSetDlg(this);
  panes.local_settings = new CPlaceholderDlg(this, 317);
  panes.recorder_list_page = new CPlaceholderDlg(this, 179);
  auto* login = new CNetLoginDlg(this);
  login->SetTitle(LangUi("IDS_Login_Server"));
  device_list->AttachLoginDialog(login);
  panes.recorder_login = login;
  panes.password_change = new CPlaceholderDlg(this, 347);
  panes.remote_playback = new CPlaceholderDlg(this, 174);
  panes.upgrade = new CPlaceholderDlg(this, 182);
  panes.file_check = new CPlaceholderDlg(this, 183);
  panes.ptz = new CPTZControlDlg(this);
}

void CMainFrame::StartDisplayMode() {
  const int show_type = CIniFile(Shell().net_display_path).GetInt("SHOWTYPE", "ShowType", 1);
  if (show_type >= 1 && show_type <= 6) SetDisplayMode(static_cast<DisplayMode>(show_type));
}

void CMainFrame::Bindings() {
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  Bind(wxEVT_MENU, &CMainFrame::OnCommand, this);
  Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    if (!closing_) OnResized();
  });
  // Escape brings a full-screen live pane back; otherwise Escape and Enter
  // are swallowed: neither closes nor triggers anything in the frame's panes.
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE) {
      for (CRealImage1* pane : Panes().live) {
        if (pane != nullptr && pane->FullScreen()) pane->ToggleFullScreen();
      }
      return;
    }
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) return;
    event.Skip();
  });
  Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
    event.Skip();
    UpdateKeyIndicators();
  });
}

void CMainFrame::MoveWindow(wxWindow* window, const PaneRect& rect) {
  window->SetSize(rect.left, rect.top, rect.width(), rect.height());
}

// ---- Layout --------------------------------------------------------------------------

void CMainFrame::SelectPane(int index) {
  if (index < 0 || index >= kLivePaneCount) return;
  auto& live = Panes().live;
  const int previous = selected_;
  selected_ = index;
  if ((current_count_ == 1 || zoomed_) && index != previous) {
    MoveWindow(live[static_cast<size_t>(previous)], pane_rects_[static_cast<size_t>(previous)]);
    for (CRealImage1* pane : live) pane->Hide();
    CRealImage1* chosen = live[static_cast<size_t>(index)];
    MoveWindow(chosen, VideoAreaRect(layout_));
    chosen->Show();
  }
  DrawPaneFrames();
}

void CMainFrame::LayoutPanes(int count) {
  if (!IsPaneCount(count)) return;
  auto& live = Panes().live;
  PaneRect area = RectAt(kOriginX, kOriginY, layout_.GW, layout_.GH);
  if (full_screen_) {
    const wxSize client = GetClientSize();
    area = RectAt(kOriginX, kOriginY, client.x - 2, client.y - 2);
  }
  const std::vector<PaneRect> rects = GridRects(count, area.left, area.top, area.width(), area.height());
  for (size_t i = 0; i < rects.size(); ++i) {
    pane_rects_[i] = rects[i];
    MoveWindow(live[i], rects[i]);
    live[i]->Show();
    if (live[i]->RepaintFlag()) {
      live[i]->Refresh();
      live[i]->Update();
    }
  }
  if (count == 1) {
    CRealImage1* chosen = live[static_cast<size_t>(selected_)];
    MoveWindow(chosen, RectAt(area.left, area.top, area.width() - 2, area.height() - 2));
    for (CRealImage1* pane : live) pane->Show(pane == chosen);
  } else {
    for (int i = count; i < kLivePaneCount; ++i) live[static_cast<size_t>(i)]->Hide();
  }
  laid_out_count_ = count;
  CIniFile(Shell().net_display_path).WriteInt("OUTNUM", "OutNum", count);
  DrawPaneFrames();
  zoomed_ = false;
}

void CMainFrame::DrawPaneFrames() {
  auto& live = Panes().live;
  selection_->Hide();
  // A full-screen pane covers the frame: no outline shows.
  if (std::any_of(live.begin(), live.end(), [](const CRealImage1* p) { return p->FullScreen(); })) {
    for (auto& outline : outlines_) outline->Hide();
    return;
  }
  for (size_t i = 0; i < live.size(); ++i) {
    CImgFrameWnd* outline = outlines_[i].get();
    if (!live[i]->IsShown()) {
      outline->Hide();
      continue;
    }
    const wxRect around = live[i]->GetRect().Inflate(2);
    if (static_cast<int>(i) == selected_) {
      selection_->SetSize(around);
      selection_->Show();
      selection_->Refresh();
      outline->Hide();
    } else {
      outline->SetSize(around);
      outline->Show();
      outline->Refresh();
    }
  }
  // Between two panes the outlines share the gap: the selection shows there.
  selection_->Raise();
}

void CMainFrame::TogglePaneZoom(wxWindow* window, int index) {
  if (window != nullptr && laid_out_count_ != 1) {
    if (zoomed_) {
      LayoutPanes(current_count_);
      zoomed_ = false;
    } else {
      auto& live = Panes().live;
      for (int i = 0; i < current_count_; ++i) live[static_cast<size_t>(i)]->Hide();
      window->Show();
      if (full_screen_) {
        const wxSize client = GetClientSize();
        MoveWindow(window, RectAt(kOriginX, kOriginY, client.x - 6, client.y - 6));
      } else {
        MoveWindow(window, VideoAreaRect(layout_));
      }
      zoomed_ = true;
    }
  }
  SelectPane(index);
}

void CMainFrame::ToggleFullScreen(wxWindow* window, int index) {
  full_screen_ = !full_screen_;
  PaneRegistry& panes = Panes();
  if (panes.side != nullptr) panes.side->Show(!full_screen_);
  if (panes.bottom != nullptr) panes.bottom->Show(!full_screen_);
  zoomed_ = !zoomed_;
  TogglePaneZoom(window, index);
}

void CMainFrame::HideAllPanesAndOutlines() {
  for (CRealImage1* pane : Panes().live) pane->Hide();
  for (auto& outline : outlines_) outline->Hide();
  selection_->Hide();
}

void CMainFrame::ShowMap(DisplayMode mode) {
  CMapDlg* map = Panes().map;
  if (map == nullptr) return;
  map->LoadMapPage();
  MoveWindow(map, MapRect(mode, layout_));
  map->Show();
  map->Raise();
}

void CMainFrame::SetDisplayMode(DisplayMode mode) {
  display_mode_ = static_cast<int>(mode);
  if (wxMenuBar* bar = GetMenuBar()) {
    for (int id : {kCmdImageMax, kCmdMapMax, kCmdFourImage1, kCmdFourImage2, kCmdImageFullScreen,
                   kCmdMapFullScreen}) {
      if (wxMenuItem* item = bar->FindItem(MenuItemId(id))) item->Check(false);
    }
    const int checked[] = {0, kCmdImageMax, kCmdMapMax, kCmdFourImage1, kCmdFourImage2, kCmdImageFullScreen,
                           kCmdMapFullScreen};
    if (wxMenuItem* item = bar->FindItem(MenuItemId(checked[display_mode_]))) item->Check(true);
  }
  CIniFile(Shell().net_display_path).WriteInt("SHOWTYPE", "ShowType", display_mode_);
  PaneRegistry& panes = Panes();
  auto& live = panes.live;
  switch (mode) {
    case DisplayMode::ImageMax:
      if (panes.side != nullptr) panes.side->Show();
      if (panes.map != nullptr) panes.map->Hide();
      SelectPane(0);
      current_count_ = 4;
      LayoutPanes(4);
      break;
    case DisplayMode::MapMax:
      HideAllPanesAndOutlines();
      ShowMap(mode);
      break;
    case DisplayMode::ClassicFour1:
      current_count_ = 16;
      LayoutPanes(16);
      HideAllPanesAndOutlines();
      for (size_t i = 0; i < 4; ++i) live[i]->Show();
      DrawPaneFrames();
      ShowMap(mode);
      break;
    case DisplayMode::ClassicFour2:
      current_count_ = 16;
      LayoutPanes(16);
      HideAllPanesAndOutlines();
      for (size_t i = 0; i < kClassicFour2Cells.size(); ++i) {
        MoveWindow(live[i], pane_rects_[static_cast<size_t>(kClassicFour2Cells[i])]);
        live[i]->Show();
      }
      DrawPaneFrames();
      ShowMap(mode);
      break;
    case DisplayMode::ImageFull:
    case DisplayMode::MapFull:
      break;
  }
}

// ---- Resizing ------------------------------------------------------------------------

// The bottom and lower side panes end at the client area's bottom, which a
// window manager settles only after the frame was maximised.
void CMainFrame::OnResized() {
  PaneRegistry& panes = Panes();
  const int client_height = GetClientSize().GetHeight();
  if (panes.bottom != nullptr) {
    const wxRect r = panes.bottom->GetRect();
    panes.bottom->SetSize(r.x, r.y, r.width, std::max(0, client_height - layout_.H - 2));
  }
  if (panes.lower_side != nullptr) {
    const wxRect r = panes.lower_side->GetRect();
    panes.lower_side->SetSize(r.x, client_height - kLowerSideHeight, r.width, r.height);
  }
  StretchLists();
}

// A stretched control never gets narrower than its minimum size (a native
// control's is the size it was created with): the side pane's tab control
// cannot lay its tabs out in less.
void CMainFrame::StretchLists() {
  PaneRegistry& panes = Panes();
  const int width = GetClientSize().GetWidth();
  for (const auto& list : panes.side_lists) {
    if (list.enabled && list.control != nullptr) {
      const int stretched = std::max(width - layout_.W, list.control->GetMinSize().GetWidth());
      list.control->SetSize(stretched, list.control->GetSize().GetHeight());
    }
  }
  for (size_t i = 0; i < panes.bottom_lists.size(); ++i) {
    const auto& list = panes.bottom_lists[i];
    if (!list.enabled || list.control == nullptr) continue;
    const wxRect r = list.control->GetRect();
    if (i == 2) list.control->SetSize(kDownloadListX, r.y, width - kDownloadListX, r.height);
    else list.control->SetSize(r.x, r.y, width, r.height);
  }
}

// ---- Status bar ------------------------------------------------------------------------

void CMainFrame::UpdateKeyIndicators() {
  if (status_bar_ == nullptr || closing_) return;
  const wxKeyCode keys[] = {WXK_CAPITAL, WXK_NUMLOCK, WXK_SCROLL};
  for (int i = 0; i < 3; ++i) {
    const wxString text = wxGetKeyState(keys[i]) ? kKeyIndicators[i] : "";
    if (status_bar_->GetStatusText(2 + i) != text) status_bar_->SetStatusText(text, 2 + i);
  }
}

void CMainFrame::ReloadDvrList() {
  if (IDeviceList* list = DeviceList()) list->LoadDvrList(0);
  status_bar_->SetPaneAnimate(kServerPane, true);
  status_bar_->EnableAnimationTimer(true);
}

void CMainFrame::OnServerLinkState(const ServerLinkState& state) {
  IDeviceList* list = DeviceList();
  if (state.state == 1) {
    if (list != nullptr) list->LoadDvrList(1);
    status_bar_->SetPaneAnimate(kServerPane, false);
  } else if (state.state == 0) {
    if (list != nullptr) {
      ForEachNode(list, [](DavirNetNode& node) { node.online = 0; });
      list->RedrawTree();
    }
    status_bar_->SetPaneAnimate(kServerPane, true);
    status_bar_->SetPaneBounce(kServerPane, true);
  }
}

// ---- Events ----------------------------------------------------------------------------

IDeviceList* CMainFrame::DeviceList() { return Panes().device_list; }

IStatusPane* CMainFrame::StatusPane() { return Panes().status; }
ILiveView* CMainFrame::LiveView() { return Panes().live_view; }

bool CMainFrame::PostGpsPosition(std::unique_ptr<GpsPosition> position) {
  CMapDlg* map = Panes().map;
  if (map == nullptr) return false;
  map->PostGpsPosition(std::move(position));
  return true;
}

void CMainFrame::OnLivePaneMessage(wxWindow* window, int index) {
  if (window == nullptr) SelectPane(index);
  else TogglePaneZoom(window, index);
}

void CMainFrame::OnPaneFullScreen(bool on) {
  ShowFullScreen(on, wxFULLSCREEN_ALL);
  DrawPaneFrames();
}

// ---- Session lock ----------------------------------------------------------------------

void CMainFrame::SetIdleSource(IdleSource* source) { idle_source_ = source != nullptr ? source : &SystemIdleSource(); }

void CMainFrame::CheckIdleLock() { SessionLock(*this, *idle_source_).CheckIdle(); }

void CMainFrame::ToggleLogin() { SessionLock(*this, *idle_source_).ToggleLogin(); }

void CMainFrame::ShowSessionLocked(bool locked) {
  wxMenuBar* bar = GetMenuBar();
  if (bar == nullptr) return;
  if (wxMenuItem* item = bar->FindItem(MenuItemId(kCmdToggleLogin))) {
    item->SetItemLabel(LangUi(locked ? "IDS_Menu_System_Login" : "IDS_Menu_System_Logout"));
  }
  for (int id : kLockedMenuItems) {
    if (wxMenuItem* item = bar->FindItem(MenuItemId(id))) item->Enable(!locked);
  }
}

bool CMainFrame::LogInAgain() {
  WxLoginUi ui;
  return LocalUserLogin(1, ui) != 0;
}

// ---- Commands ----------------------------------------------------------------------------

void CMainFrame::OnRemoteSet() {
  if (Shell().operator_level == 3) {
    AppMessageBox(LangUi("IDS_Invalidfunction"));
    return;
  }
  PaneRegistry& panes = Panes();
  CRemoteSetDlg* remote = panes.remote_config;
  if (remote == nullptr) return;
  IDeviceList* list = DeviceList();
  ForEachNode(list, [&](DavirNetNode& node) {
    if (!list->IsSelectedNode(node) || node.loggedIn == 0) return;
    remote->SetDevice(node.busName, node.channelCount, node.loginHandle, node.deviceInfo);
    wxString caption = LangUi("IDS_Remote_Control");
    if (CurrentEdition() != Edition::Marrowby) caption += " --- " + FromGbk(node.dvrId);
    remote->SetTitle(caption);
  });
  if (remote->LoginHandle() != 0) {
    remote->Show();
    remote->ReloadCurrentPage();
  } else {
    AppMessageBox(LangUi("IDS_SelectLoginedDevice"));
  }
}

void CMainFrame::OnExplore() {
  DavirNetNode* head = DeviceList() != nullptr ? DeviceList()->NodeListHead() : nullptr;
  MIRKETDLL_Init(0, head);
  SaveNetDvrList(SysConfigFile("NetDvrList.ini"), NetDvrRecords(head));
  MIRKETDLL_ShowWindow(this);
}

void CMainFrame::OnCommand(wxCommandEvent& event) {
  const int id = MenuCommand(event.GetId());
  if (id >= kCmdLayout1 && id <= kCmdLayout16) {
    current_count_ = kLayoutCounts[static_cast<size_t>(id - kCmdLayout1)];
    LayoutPanes(current_count_);
    return;
  }
  switch (id) {
    case kCmdToggleLogin: ToggleLogin(); break;
    case kCmdAppExit: CallAfter([this] { Close(); }); break;
    case kCmdExplore: OnExplore(); break;
    case kCmdImageMax: SetDisplayMode(DisplayMode::ImageMax); break;
    case kCmdMapMax: SetDisplayMode(DisplayMode::MapMax); break;
    case kCmdFourImage1: SetDisplayMode(DisplayMode::ClassicFour1); break;
    case kCmdFourImage2: SetDisplayMode(DisplayMode::ClassicFour2); break;
    case kCmdLocalSet:
      if (wxWindow* local = Panes().local_settings) {
        local->SetLabel(LangUi("IDS_Local_Setup"));
        local->Show();
      }
      break;
    case kCmdRemoteSet: OnRemoteSet(); break;
    case kCmdGuide: wxLaunchDefaultBrowser(kGuideUrl); break;
    case kCmdAppAbout: {
      CAboutDlg about(this);
      about.ShowModal();
      break;
    }
    default: event.Skip(); break;
  }
}

void CMainFrame::OnTimer(wxTimerEvent& event) {
  switch (event.GetId()) {
    case kTimerFirstSelect:
      first_select_timer_.Stop();
      SelectPane(0);
      break;
    case kTimerIdleLock: CheckIdleLock(); break;
    case kTimerRefresh: NET_DVR_Refresh(); break;
    default: event.Skip(); break;
  }
}

// ---- Close -------------------------------------------------------------------------------

void CMainFrame::OnClose(wxCloseEvent&) {
  closing_ = true;
  first_select_timer_.Stop();
  idle_timer_.Stop();
  refresh_timer_.Stop();
  InstallSdkEvents(nullptr, nullptr);
  MIRKETDLL_UnInit();
  PaneRegistry& panes = Panes();
  for (auto& list : panes.side_lists) list.enabled = false;
  for (auto& list : panes.bottom_lists) list.enabled = false;
  LogOperation("", LoadLangString("IDS_System_CloseOK").Gbk());
  if (IDeviceList* list = panes.device_list) {
    ForEachNode(list, [&](DavirNetNode& node) {
      if (node.loggedIn != 0 && node.channelCount >= 1 && node.channelCount <= kMaxLogoutChannels) {
        list->LogoutDvr(node.dvrId, 0);
      }
    });
    list->FreeNodeList();
  }
  panes.device_list = nullptr;
  panes.status = nullptr;
  panes.live_view = nullptr;
  panes.live_core = nullptr;
  panes.oper_log_rows = nullptr;
  const auto destroy = [](auto*& pane) {
    if (pane != nullptr) pane->Destroy();
    pane = nullptr;
  };
  destroy(panes.side);
  destroy(panes.lower_side);
  destroy(panes.bottom);
  destroy(panes.recorder_login);
  destroy(panes.remote_config);
  destroy(panes.recorder_list_page);
  SetAppMainWindow(nullptr);
  Destroy();
}
