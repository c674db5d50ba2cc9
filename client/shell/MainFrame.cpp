/*
 * Runs the client's main window: it places the live panes, side panes and map, routes menu
 * commands, and locks and unlocks the session. CreateFrame builds everything in a fixed order, in
 * which the features supply the video panes before any layout is made. Layout changes go through
 * LayoutPanes, which records the cell rectangles that SelectPane and the display modes use later,
 * while DrawPaneFrames draws the outlines from what is shown at that moment. A lock hides or
 * cancels the other windows and a login brings back the permitted ones. OnClose stops the features
 * in reverse order before the window is destroyed.
 */
#include "client/shell/MainFrame.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "client/shell/AboutDlg.h"
#include "client/shell/AppValues.h"
#include "client/shell/BackupFolder.h"
#include "client/shell/Edition.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "client/shell/LoginDlg.h"
#include "client/shell/MainMenu.h"
#include "client/shell/OperLog.h"
#include "client/shell/PaneRegistry.h"
#include "client/shell/StatusBar.h"
#include "platform/IniFile.h"
#include "ui/widgets/Icons.h"
#include "ui/widgets/ImgFrameWnd.h"
#include "ui/core/Language.h"
#include "ui/widgets/UiText.h"

namespace {

// Status bar panes: the message pane, the relay-server pane (owner-drawn,
// CMainFrame::kServerPane) and the key indicators.
constexpr int kStatusPanes = 5;
// In the order of the status bar panes 2 to 4 and of the state array in UpdateKeyIndicators; the
// three must stay in step.
const char* const kKeyIndicators[] = {"CAP", "NUM", "SCRL"};

const wxColour kOutlineColour(175, 200, 235);
const wxColour kSelectionColour(255, 0, 0);
constexpr int kFirstOutlineId = 301;
constexpr int kSelectionOutlineId = 300;
constexpr int kLowerSideHeight = 214;
constexpr int kDownloadListX = 152;

// The Tessan edition's guide document.
constexpr const char* kGuideUrl = "http://localhost/data/talorenguide.pdf";

}  // namespace

// Only members are set up here; the window itself comes with CreateFrame. The backup-folder report
// is posted with copies of both paths, so the message box opens later from the poster and not
// inside the call that found the folder missing. The callback doesn't capture the frame.
CMainFrame::CMainFrame(ClientFeatures features)
    : features_(std::move(features)),
      idle_source_(&SystemIdleSource()),
      first_select_timer_(this, kTimerFirstSelect),
      idle_timer_([this] { CheckIdleLock(); }) {
  SetMissingBackupFolderReport([](const std::string& set, const std::string& used) {
    AppUiPoster().Post([set, used] {
      const LangText text =
          FormatLangText(LoadLangString("IDS_Other_BackupPathMissing"),
                         {LangText{set, plat::TextCode::Utf8}, LangText{used, plat::TextCode::Utf8}});
      AppMessageBox(ToUi(text), wxOK | wxICON_EXCLAMATION | wxCENTRE, AppMainWindow());
    });
  });
}

CMainFrame::~CMainFrame() {
  while (!features_.empty()) features_.pop_back();  // the last first; what they started stops with them
  Panes().Clear();
}

// Returns false when the window, the status bar or any video pane could not be made. The order
// matters: the layout values are needed by the panes, the outlines by SelectPane, and the menu bar
// by the display mode that ticks its item.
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
  AddFrameCommands();
  // 6.
  full_screen_ = false;
  Maximize();
  // The Tessan edition stays hidden until the Show at the end; the others appear now and fill up
  // as the panes are made.
  if (edition != Edition::Tessan) Show();
  // 7-9.
  layout_ = ComputeLayoutValues(screen.x, screen.y);
  CreateOutlines();
  for (auto& feature : features_) feature->CreateVideoPanes(*this);
  // Every slot must hold a pane from here on: selection, layout and outline drawing use the
  // pointers without checking them.
  if (std::find(panes_.begin(), panes_.end(), nullptr) != panes_.end()) return false;
  // 10.
  SelectPane(0);
  // The count that LayoutPanes stored at its last run, 4 when the file has none.
  current_count_ = PaneCountOrDefault(CIniFile(Shell().net_display_path).GetInt("OUTNUM", "OutNum", 4));
  LayoutPanes(current_count_);
  // 11-15.
  for (auto& feature : features_) feature->CreatePanes(*this);
  // 16.
  first_select_timer_.StartOnce(1);
  // 17: menu 252.
  spare_menu_ = std::make_unique<wxMenu>();
  AppendMenuEntries(spare_menu_.get(), SpareMenuSpec(Shell().operator_level)[0].children);
  // 18.
  StartDisplayMode();
  // 19.
  for (auto& feature : features_) feature->Start(*this);
  idle_timer_.Start(kIdleLockPeriodMs);
  // 20.
  Show();
  return true;
}

// The message pane takes the width left over (-1), and the others are as wide as their longest own
// text, so a key name or the disconnected text fits when it is set later.
bool CMainFrame::CreateStatusBarPanes() {
  status_bar_ = new CCustomStatusBar(this);
  SetStatusBar(status_bar_);
  int widths[kStatusPanes] = {-1, status_bar_->GetTextWidth(LangUi("IDS_Disconnect_Server")), 0, 0, 0};
  for (int i = 0; i < 3; ++i) widths[2 + i] = status_bar_->GetTextWidth(kKeyIndicators[i]);
  status_bar_->SetFieldsCount(kStatusPanes, widths);
  status_bar_->SetOwnerDrawn(kServerPane, true);
  // The relay-server pane's own text: no link at start.
  status_bar_->SetStatusText(LangUi("IDS_Disconnect_Server"), kServerPane);
  // The key indicators show the lock keys' state, and each change of it.
  lock_keys_ = std::make_unique<LockKeyWatch>([this] { UpdateKeyIndicators(); });
  UpdateKeyIndicators();
  return status_bar_->GetFieldsCount() == kStatusPanes;
}

// The menu bar owns the menus and the frame owns the bar, hence the plain new without a delete.
void CMainFrame::CreateMenus() {
  auto* bar = new wxMenuBar();
  for (const MenuEntry& popup : MainMenuSpec(CurrentEdition())) {
    auto* menu = new wxMenu();
    AppendMenuEntries(menu, popup.children);
    bar->Append(menu, wxString::FromUTF8(popup.text));
  }
  SetMenuBar(bar);
}

void CMainFrame::CreateOutlines() {
  // The outlines lie in the gaps around the panes, never over them.
  for (int i = 0; i < kLivePaneCount; ++i) {
    // Each outline starts hidden; DrawPaneFrames gives it a size and shows it once its pane has a
    // place.
    auto outline = std::make_unique<CImgFrameWnd>();
    outline->Create(this, kOutlineColour, kFirstOutlineId + i);
    outline->Hide();
    outlines_[static_cast<size_t>(i)] = std::move(outline);
  }
  selection_ = std::make_unique<CImgFrameWnd>();
  selection_->Create(this, kSelectionColour, kSelectionOutlineId);
  selection_->Hide();
}

// ---- What the features give ------------------------------------------------------------

void CMainFrame::SetVideoPanes(const std::array<VideoAreaPane*, kLivePaneCount>& panes) { panes_ = panes; }

wxSize CMainFrame::SidePaneSize() const { return wxSize(layout_.screen_width - layout_.W - 4, layout_.GH + 4); }

// The height runs from 2 pixels below the grid's H to the bottom of the client area. With a client
// height of 1000 and H of 700 it is 298, and the pane placed at 702 ends at 1000.
wxSize CMainFrame::BottomPaneSize() const {
  return wxSize(layout_.screen_width, GetClientSize().GetHeight() - layout_.H - 2);
}

wxSize CMainFrame::LowerSidePaneSize() const { return wxSize(layout_.screen_width - layout_.W - 2, kLowerSideHeight); }

void CMainFrame::PlaceSidePane(wxWindow* pane) {
  const LayoutValues& v = layout_;
  MoveWindow(pane, RectAt(v.W + 2, 0, v.screen_width - v.W, v.GH + 4));
  pane->Show();
  side_ = pane;
}

void CMainFrame::PlaceBottomPane(wxWindow* pane) {
  const wxSize size = BottomPaneSize();
  MoveWindow(pane, RectAt(0, layout_.H + 2, size.x, size.y));
  pane->Show();
  bottom_ = pane;
}

void CMainFrame::PlaceLowerSidePane(wxWindow* pane) {
  const wxSize size = LowerSidePaneSize();
  // Anchored to the bottom edge: with a client height of 1000 the pane's top is at 1000 - 214 =
  // 786. OnResized repeats this when the height changes.
  MoveWindow(pane, RectAt(layout_.W + 2, GetClientSize().GetHeight() - kLowerSideHeight, size.x, size.y));
  pane->Show();
  lower_side_ = pane;
}

// The map is kept hidden until a display mode that shows it calls ShowMap. Without a call to this
// method map_ stays null and ShowMap does nothing.
void CMainFrame::PlaceMapPane(FrameMapPane* map) {
  MoveWindow(map->MapWindow(), RectAt(0, 0, layout_.W, layout_.H));
  map->MapWindow()->Hide();
  map_ = map;
}

// A second handler for the same command replaces the first.
void CMainFrame::AddCommand(int command, std::function<void()> handler) { commands_[command] = std::move(handler); }

void CMainFrame::SetWindowLevels(wxWindow* window, std::function<bool(int level)> may_use) {
  if (window == nullptr) return;
  // A repeated call only replaces the rule. The destroy handler is bound the first time alone, so
  // handlers don't pile up on the window.
  const bool known = window_levels_.count(window) != 0;
  window_levels_[window] = std::move(may_use);
  if (known) return;
  // A window may outlive the frame (the explorer keeps its windows while
  // the process runs).
  window->Bind(wxEVT_DESTROY, [frame = wxWeakRef<CMainFrame>(this), window](wxWindowDestroyEvent& event) {
    event.Skip();
    // Destroy events also travel up from child windows, so the entry goes only when the window
    // itself is the one being destroyed.
    if (frame && event.GetEventObject() == window) frame->window_levels_.erase(window);
  });
}

void CMainFrame::AddFrameCommands() {
  for (int id = kCmdLayout1; id <= kCmdLayout16; ++id) {
    // The command ids are consecutive, and the distance from kCmdLayout1 is the index into
    // kLayoutCounts. The id is captured by value because the loop variable changes.
    AddCommand(id, [this, id] { ChooseLayout(kLayoutCounts[static_cast<size_t>(id - kCmdLayout1)]); });
  }
  AddCommand(kCmdToggleLogin, [this] { ToggleLogin(); });
  // Closing takes down the features and their panes, so it is put off until the menu event that
  // asked for it has returned.
  AddCommand(kCmdAppExit, [this] { CallAfter([this] { Close(); }); });
  AddCommand(kCmdImageMax, [this] { SetDisplayMode(DisplayMode::ImageMax); });
  AddCommand(kCmdMapMax, [this] { SetDisplayMode(DisplayMode::MapMax); });
  AddCommand(kCmdFourImage1, [this] { SetDisplayMode(DisplayMode::ClassicFour1); });
  AddCommand(kCmdFourImage2, [this] { SetDisplayMode(DisplayMode::ClassicFour2); });
  AddCommand(kCmdGuide, [] { wxLaunchDefaultBrowser(kGuideUrl); });
  AddCommand(kCmdAppAbout, [this] {
    CAboutDlg about(this);
    about.ShowModal();
  });
}

void CMainFrame::StartDisplayMode() {
  const int show_type = CIniFile(Shell().net_display_path).GetInt("SHOWTYPE", "ShowType", 1);
  // A stored value outside 1 to 6 is ignored, which leaves the grid that CreateFrame has just laid
  // out.
  if (show_type >= 1 && show_type <= 6) SetDisplayMode(static_cast<DisplayMode>(show_type));
}

void CMainFrame::Bindings() {
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  Bind(wxEVT_MENU, &CMainFrame::OnCommand, this);
  Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    // Skipped so that the frame's own size handling, such as placing the status bar, still runs.
    event.Skip();
    if (!closing_) OnResized();
  });
  // Escape brings a full-screen live pane back; otherwise Escape and Enter
  // are swallowed: neither closes nor triggers anything in the frame's panes.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE) {
      for (VideoAreaPane* pane : panes_) {
        if (pane != nullptr && pane->FullScreen()) pane->ToggleFullScreen();
      }
      return;
    }
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) return;
    event.Skip();
  });
}

void CMainFrame::MoveWindow(wxWindow* window, const PaneRect& rect) {
  window->SetSize(rect.left, rect.top, rect.width(), rect.height());
}

// ---- Layout --------------------------------------------------------------------------

void CMainFrame::SelectPane(int index) {
  // Makes a pane the selected one; an index out of range changes nothing. When a single pane fills
  // the area, by layout or by zoom, a new selection also takes over that place: the previous pane
  // returns to its grid cell and only the chosen one stays visible. Choosing the same pane again
  // just redraws the outlines.
  if (index < 0 || index >= kLivePaneCount) return;
  auto& live = panes_;
  const int previous = selected_;
  selected_ = index;
  if ((current_count_ == 1 || zoomed_) && index != previous) {
    MoveWindow(live[static_cast<size_t>(previous)], pane_rects_[static_cast<size_t>(previous)]);
    for (VideoAreaPane* pane : live) pane->Hide();
    VideoAreaPane* chosen = live[static_cast<size_t>(index)];
    MoveWindow(chosen, VideoAreaRect(layout_));
    chosen->Show();
  }
  DrawPaneFrames();
}

// Lays out the first count panes as a grid and hides the rest; a count that IsPaneCount refuses is
// ignored. It also ends a zoom and stores the count in the display file, so even a layout made for
// a display mode is remembered. It doesn't set current_count_: callers do that themselves, and
// TogglePaneZoom uses that value to restore the grid.
void CMainFrame::LayoutPanes(int count) {
  if (!IsPaneCount(count)) return;
  auto& live = panes_;
  PaneRect area = RectAt(kOriginX, kOriginY, layout_.GW, layout_.GH);
  if (full_screen_) {
    const wxSize client = GetClientSize();
    // In full screen the grid is measured from the client area instead of the layout values
    // computed at start.
    area = RectAt(kOriginX, kOriginY, client.x - 2, client.y - 2);
  }
  const std::vector<PaneRect> rects = GridRects(count, area.left, area.top, area.width(), area.height());
  for (size_t i = 0; i < rects.size(); ++i) {
    // Kept for later: SelectPane puts a pane back into its cell with it, and ClassicFour2 moves
    // panes to other cells.
    pane_rects_[i] = rects[i];
    MoveWindow(live[i], rects[i]);
    live[i]->Show();
    if (live[i]->RepaintFlag()) {
      live[i]->Refresh();
      live[i]->Update();
    }
  }
  if (count == 1) {
    // The loop above has placed and shown pane 0, but a single picture belongs to the selected
    // pane. With pane 5 selected, pane 5 gets the area and pane 0 is hidden again.
    VideoAreaPane* chosen = live[static_cast<size_t>(selected_)];
    MoveWindow(chosen, RectAt(area.left, area.top, area.width() - 2, area.height() - 2));
    for (VideoAreaPane* pane : live) pane->Show(pane == chosen);
  } else {
    for (int i = count; i < kLivePaneCount; ++i) live[static_cast<size_t>(i)]->Hide();
  }
  laid_out_count_ = count;
  CIniFile(Shell().net_display_path).WriteInt("OUTNUM", "OutNum", count);
  DrawPaneFrames();
  zoomed_ = false;
}

// Reads the panes' current visibility and rectangles, so it must run after panes were moved, shown
// or hidden. Each shown pane gets one frame: the selection for the selected pane, its own outline
// for any other.
void CMainFrame::DrawPaneFrames() {
  auto& live = panes_;
  selection_->Hide();
  // A full-screen pane covers the frame: no outline shows.
  if (std::any_of(live.begin(), live.end(), [](const VideoAreaPane* p) { return p->FullScreen(); })) {
    for (auto& outline : outlines_) outline->Hide();
    return;
  }
  for (size_t i = 0; i < live.size(); ++i) {
    CImgFrameWnd* outline = outlines_[i].get();
    if (!live[i]->IsShown()) {
      outline->Hide();
      continue;
    }
    // Two pixels larger on each side: a pane at (10, 10) of 100 x 80 gets an outline at (8, 8) of
    // 104 x 84.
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

// Switches between the grid and one enlarged pane, then selects index. A null window, or a layout
// of one pane, has nothing to enlarge and leaves only the selection.
void CMainFrame::TogglePaneZoom(wxWindow* window, int index) {
  if (window != nullptr && laid_out_count_ != 1) {
    if (zoomed_) {
      LayoutPanes(current_count_);
      zoomed_ = false;
    } else {
      auto& live = panes_;
      // All grid panes are hidden first so that none lies over the enlarged one.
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
  if (side_ != nullptr) side_->Show(!full_screen_);
  if (bottom_ != nullptr) bottom_->Show(!full_screen_);
  // The grid takes the whole client area, where the lower side pane lies.
  if (lower_side_ != nullptr) lower_side_->Show(!full_screen_);
  // Inverted beforehand because TogglePaneZoom inverts it again: the zoom state survives while the
  // panes are laid out for the new area. With more than one pane laid out and no zoom, the flag
  // becomes true, so the toggle takes the branch that calls LayoutPanes and ends unzoomed, with
  // the grid in the new size.
  zoomed_ = !zoomed_;
  TogglePaneZoom(window, index);
}

void CMainFrame::HideAllPanesAndOutlines() {
  for (VideoAreaPane* pane : panes_) pane->Hide();
  for (auto& outline : outlines_) outline->Hide();
  selection_->Hide();
}

// The map shares its area with the live panes, so it is raised above them after being placed for
// the mode.
void CMainFrame::ShowMap(DisplayMode mode) {
  if (map_ == nullptr) return;
  map_->LoadMapPage();
  wxWindow* map = map_->MapWindow();
  MoveWindow(map, MapRect(mode, layout_));
  map->Show();
  map->Raise();
}

// A layout chosen in a mode that shows the map (map maximised, four
// pictures with map): the map lies over the grid's area and those modes
// show a set of panes of their own, so the chosen grid is shown as the
// pictures-maximised mode shows its grid, with the chosen count, and the
// menu ticks that mode.
void CMainFrame::ChooseLayout(int count) {
  if (ShowsMap(static_cast<DisplayMode>(display_mode_))) {
    MarkDisplayMode(DisplayMode::ImageMax);
    ShowPictures(count);
    return;
  }
  current_count_ = count;
  LayoutPanes(count);
}

// Undoes what a map mode left behind: the map is hidden and the side pane shown before the grid is
// laid out. The count is stored first so that a later zoom returns to this same grid.
void CMainFrame::ShowPictures(int count) {
  if (side_ != nullptr) side_->Show();
  if (map_ != nullptr) map_->MapWindow()->Hide();
  current_count_ = count;
  LayoutPanes(count);
}

// Records the mode, ticks its menu item and saves it for StartDisplayMode; it moves no window.
// Items are looked up one by one and skipped when a menu doesn't have them.
void CMainFrame::MarkDisplayMode(DisplayMode mode) {
  display_mode_ = static_cast<int>(mode);
  if (wxMenuBar* bar = GetMenuBar()) {
    for (int id : {kCmdImageMax, kCmdMapMax, kCmdFourImage1, kCmdFourImage2, kCmdImageFullScreen,
                   kCmdMapFullScreen}) {
      if (wxMenuItem* item = bar->FindItem(MenuItemId(id))) item->Check(false);
    }
    // Indexed by the mode's number, which starts at 1, so slot 0 is only a filler. Mode 3, for
    // example, ticks kCmdFourImage1.
    const int checked[] = {0, kCmdImageMax, kCmdMapMax, kCmdFourImage1, kCmdFourImage2, kCmdImageFullScreen,
                           kCmdMapFullScreen};
    if (wxMenuItem* item = bar->FindItem(MenuItemId(checked[display_mode_]))) item->Check(true);
  }
  CIniFile(Shell().net_display_path).WriteInt("SHOWTYPE", "ShowType", display_mode_);
}

void CMainFrame::SetDisplayMode(DisplayMode mode) {
  MarkDisplayMode(mode);
  auto& live = panes_;
  switch (mode) {
    case DisplayMode::ImageMax:
      SelectPane(0);
      ShowPictures(4);
      break;
    case DisplayMode::MapMax:
      // The counts are left alone here; only the panes and outlines disappear under the map.
      HideAllPanesAndOutlines();
      ShowMap(mode);
      break;
    case DisplayMode::ClassicFour1:
      current_count_ = 16;
      // Laid out as 16 cells only to get their sizes and places; everything is then hidden and the
      // first four panes are shown again in the cells they already hold.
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
        // Pane i goes to the cell numbered kClassicFour2Cells[i]. This relies on the
        // LayoutPanes(16) above, which has just refilled pane_rects_ for 16 cells.
        MoveWindow(live[i], pane_rects_[static_cast<size_t>(kClassicFour2Cells[i])]);
        live[i]->Show();
      }
      // The outlines were hidden together with the panes, so they are drawn again for the four now
      // shown.
      DrawPaneFrames();
      ShowMap(mode);
      break;
    case DisplayMode::ImageFull:
    // The full modes are only ticked and saved; no pane moves.
    case DisplayMode::MapFull:
      break;
  }
}

// ---- Resizing ------------------------------------------------------------------------

// The bottom and lower side panes end at the client area's bottom, which a
// window manager settles only after the frame was maximised.
void CMainFrame::OnResized() {
  const int client_height = GetClientSize().GetHeight();
  if (bottom_ != nullptr) {
    const wxRect r = bottom_->GetRect();
    // The top stays and the height follows. A client height of 500 with H of 700 would give -202,
    // which is held at 0.
    bottom_->SetSize(r.x, r.y, r.width, std::max(0, client_height - layout_.H - 2));
  }
  if (lower_side_ != nullptr) {
    const wxRect r = lower_side_->GetRect();
    lower_side_->SetSize(r.x, client_height - kLowerSideHeight, r.width, r.height);
  }
  StretchLists();
}

// A stretched control never gets narrower than its minimum size (a native
// control's is the size it was created with): the side pane's tab control
// cannot lay its tabs out in less.
void CMainFrame::StretchLists() {
  const int width = GetClientSize().GetWidth();
  for (const auto& list : lists_.side) {
    if (list.enabled && list.control != nullptr) {
      // With a client width of 1920, W of 1400 and a minimum of 560, the remaining 520 is raised
      // to 560.
      const int stretched = std::max(width - layout_.W, list.control->GetMinSize().GetWidth());
      list.control->SetSize(stretched, list.control->GetSize().GetHeight());
    }
  }
  for (size_t i = 0; i < lists_.bottom.size(); ++i) {
    const auto& list = lists_.bottom[i];
    if (!list.enabled || list.control == nullptr) continue;
    const wxRect r = list.control->GetRect();
    // The third list begins at x = 152 and gives up that much width: 1920 leaves it 1768. The
    // others keep their x and take the full width.
    if (i == 2) list.control->SetSize(kDownloadListX, r.y, width - kDownloadListX, r.height);
    else list.control->SetSize(r.x, r.y, width, r.height);
  }
}

// ---- Status bar ------------------------------------------------------------------------

void CMainFrame::UpdateKeyIndicators() {
  // The lock-key watch can call in while the frame is closing, when the status bar should no
  // longer be touched.
  if (status_bar_ == nullptr || lock_keys_ == nullptr || closing_) return;
  const LockKeyState state = lock_keys_->State();
  const bool on[] = {state.caps, state.num, state.scroll};
  for (int i = 0; i < 3; ++i) {
    const wxString text = on[i] ? kKeyIndicators[i] : "";
    // Written only when it differs, which spares a redraw of the panes whose key did not change.
    if (status_bar_->GetStatusText(2 + i) != text) status_bar_->SetStatusText(text, 2 + i);
  }
}

// The relay-server pane says "disconnected" only while the link is down.
void CMainFrame::ShowServerLinkState(int state) {
  // States other than 0 and 1 leave the pane as it is.
  if (state == 1) {
    status_bar_->SetPaneAnimate(kServerPane, false);
    status_bar_->SetStatusText(wxEmptyString, kServerPane);
  } else if (state == 0) {
    status_bar_->SetStatusText(LangUi("IDS_Disconnect_Server"), kServerPane);
    status_bar_->SetPaneAnimate(kServerPane, true);
    status_bar_->SetPaneBounce(kServerPane, true);
  }
}

// ---- The panes' messages ---------------------------------------------------------------

void CMainFrame::OnLivePaneMessage(wxWindow* window, int index) {
  // A message without a window is a plain selection; one with a window toggles that pane's zoom
  // and selects it as well.
  if (window == nullptr) SelectPane(index);
  else TogglePaneZoom(window, index);
}

// A live pane going full screen takes the whole frame with it. The outlines are redrawn
// afterwards, which hides them while a pane reports full screen and restores them when none does.
void CMainFrame::OnPaneFullScreen(bool on) {
  ShowFullScreen(on, wxFULLSCREEN_ALL);
  DrawPaneFrames();
}

// ---- Session lock ----------------------------------------------------------------------

void CMainFrame::SetIdleSource(IdleSource* source) { idle_source_ = source != nullptr ? source : &SystemIdleSource(); }

// Its timer is quiet: a tick that locks asks for the idle pass that brings
// the windows it changed up to date.
void CMainFrame::CheckIdleLock() {
  if (SessionLock(*this, *idle_source_).CheckIdle()) wxWakeUpIdle();
}

void CMainFrame::ToggleLogin() { SessionLock(*this, *idle_source_).ToggleLogin(); }

// Switches the menu and the windows to the locked or unlocked state. The login item changes its
// label with the state, and the items in kLockedMenuItems are disabled while locked.
void CMainFrame::ShowSessionLocked(bool locked) {
  wxMenuBar* bar = GetMenuBar();
  if (bar == nullptr) return;
  if (wxMenuItem* item = bar->FindItem(MenuItemId(kCmdToggleLogin))) {
    item->SetItemLabel(LangUi(locked ? "IDS_Menu_System_Login" : "IDS_Menu_System_Logout"));
  }
  for (int id : kLockedMenuItems) {
    if (wxMenuItem* item = bar->FindItem(MenuItemId(id))) item->Enable(!locked);
  }
  if (locked) {
    PutWindowsAway();
    return;
  }
  // The features learn of the new operator before the windows come back.
  for (auto& feature : features_) feature->OperatorLoggedIn(*this);
  BringWindowsBack();
}

// Every window of the client but the frame and the login's own prompts: a
// modal dialog ends as if cancelled, a shown window is hidden until the
// next login.
void CMainFrame::PutWindowsAway() {
  for (wxWindow* w : wxTopLevelWindows) {
    if (w == this || w->IsBeingDeleted() || dynamic_cast<CLoginDlg*>(w) != nullptr ||
        dynamic_cast<CExitMessageBoxDlg*>(w) != nullptr) {
      continue;
    }
    if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog != nullptr && dialog->IsModal()) {
      // A cancelled dialog is not remembered, so it doesn't return after the next login.
      dialog->EndModal(wxID_CANCEL);
      continue;
    }
    // Windows already hidden are not recorded; otherwise the next login would show windows nobody
    // had open.
    if (!w->IsShown()) continue;
    w->Hide();
    // Held as a weak reference, because the window may be destroyed while the session is locked.
    put_away_.emplace_back(w);
  }
}

// The rule of the window, else of the nearest of its parents that has one.
const std::function<bool(int)>* CMainFrame::LevelRuleOf(wxWindow* window) const {
  for (wxWindow* w = window; w != nullptr; w = w->GetParent()) {
    const auto rule = window_levels_.find(w);
    if (rule != window_levels_.end()) return &rule->second;
  }
  return nullptr;
}

// After a login: each window put away comes back when the operator logged
// in now may use it; the others are closed (their own close, which hides
// or ends them).
void CMainFrame::BringWindowsBack() {
  std::vector<wxWeakRef<wxWindow>> windows;
  // The list is emptied before any window is shown or closed, so the next lock starts with a fresh
  // one.
  windows.swap(put_away_);
  const int level = Shell().operator_level;
  std::vector<wxWeakRef<wxWindow>> shown;
  for (const wxWeakRef<wxWindow>& ref : windows) {
    wxWindow* w = ref.get();
    if (w == nullptr || w->IsBeingDeleted()) continue;
    const std::function<bool(int)>* rule = LevelRuleOf(w);
    // A window without a rule, on itself or on a parent, comes back for every operator.
    if (rule == nullptr || (*rule)(level)) {
      w->Show();
      shown.push_back(ref);
    } else {
      w->Close();
    }
  }
  // Above the frame also once the event that logged in is through (a click
  // on a pane that ran the lock prompt brings the frame to the front).
  if (!shown.empty()) {
    // The list is copied and each reference checked again, since a window may be gone or hidden by
    // the time this runs.
    CallAfter([shown] {
      for (const wxWeakRef<wxWindow>& ref : shown) {
        if (ref.get() != nullptr && ref->IsShown()) ref->Raise();
      }
    });
  }
}

bool CMainFrame::LogInAgain() {
  WxLoginUi ui;
  // Mode 1: a refused or cancelled login neither quits the application nor touches the
  // single-instance lock.
  return LocalUserLogin(1, ui) != 0;
}

// ---- Commands ----------------------------------------------------------------------------

void CMainFrame::OnCommand(wxCommandEvent& event) {
  // Menu ids are turned back into command numbers before the lookup; an event without a registered
  // command is passed on.
  const auto it = commands_.find(MenuCommand(event.GetId()));
  if (it == commands_.end()) {
    event.Skip();
    return;
  }
  // The copy keeps the running function alive even if it replaces its own entry.
  const std::function<void()> handler = it->second;  // a handler may register commands
  handler();
}

void CMainFrame::OnTimer(wxTimerEvent& event) {
  switch (event.GetId()) {
    case kTimerFirstSelect:
      first_select_timer_.Stop();
      SelectPane(0);
      break;
    default: event.Skip(); break;
  }
}

// ---- Close -------------------------------------------------------------------------------

void CMainFrame::OnClose(wxCloseEvent&) {
  // Set first, because the steps below can still cause size and lock-key events, whose handlers
  // check this flag.
  closing_ = true;
  first_select_timer_.Stop();
  idle_timer_.Stop();
  const auto last_first = [this](auto step) {
    for (auto it = features_.rbegin(); it != features_.rend(); ++it) step(**it);
  };
  // Three separate passes, each from the last feature to the first: all features have stopped
  // before any shuts down, and all have shut down before any pane is destroyed.
  last_first([](ClientFeature& feature) { feature.Stop(); });
  // With the lists disabled StretchLists no longer touches their controls, which go away with the
  // panes.
  for (auto& list : lists_.side) list.enabled = false;
  for (auto& list : lists_.bottom) list.enabled = false;
  LogOperation("", LoadLangString("IDS_System_CloseOK").Gbk());
  last_first([](ClientFeature& feature) { feature.ShutDown(); });
  last_first([](ClientFeature& feature) { feature.DestroyPanes(); });
  Panes().Clear();
  // The panes are destroyed by now, so the pointers are cleared; the code that uses them tests for
  // null.
  side_ = bottom_ = lower_side_ = nullptr;
  map_ = nullptr;
  SetMissingBackupFolderReport(nullptr);
  SetAppMainWindow(nullptr);
  // wx deletes a top-level window later, once its pending events are handled, so returning through
  // this handler is still valid.
  Destroy();
}

void EndAppWithFrame(wxApp& app, CMainFrame* frame) {
  frame->Bind(wxEVT_DESTROY, [&app, frame](wxWindowDestroyEvent& event) {
    event.Skip();
    // A child's destroy event reaches the frame too; without this test the first destroyed child
    // would end the main loop.
    if (event.GetEventObject() == frame) app.ExitMainLoop();
  });
}
