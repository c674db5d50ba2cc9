#include "explorer/main/MainDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <algorithm>
#include <span>

#include "explorer/core/ExplorerApp.h"
#include "explorer/main/ExplorerArt.h"
#include "explorer/main/ExplorerOperLog.h"
#include "explorer/main/FileCheckDlg.h"
#include "explorer/main/PaneWindows.h"
#include "explorer/main/RecordSearch.h"
#include "explorer/play/PlayDataLink.h"
#include "platform/UserFolders.h"
#include "solbrin/NetDvr.h"
#include "ui/widgets/BmpButton.h"
#include "ui/widgets/NormalWindow.h"
#include "ui/core/Language.h"
#include "ui/core/LibraryShare.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

namespace {

// The places of the controls in client pixels.
const wxRect kVideoAreaRect(0, 0, 652, 492);
const wxRect kTabsRect(656, 0, 362, 612);
const wxRect kCalendarRect(0, 495, 652, 118);
const wxRect kCurveRect(0, 495, 1014, 118);
constexpr int kControlRow = 616;
constexpr int kCaptionRow = 650;

// The play controls' buttons: id, bitmaps (normal, pressed, hover,
// disabled), x, tooltip key.
struct ButtonSpec {
  int id;
  int bitmaps[4];
  int x;
  const char* tip;
};
constexpr ButtonSpec kButtons[] = {
    {CMainDialog::kPlay, {151, 211, 151, 212}, 10, "IDS_PLAY"},
    {CMainDialog::kStop, {152, 213, 152, 214}, 62, "IDS_STOP"},
    {CMainDialog::kStep, {158, 215, 158, 216}, 114, "IDS_STEP"},
    {CMainDialog::kFullScreen, {154, 217, 154, 218}, 166, "IDS_FULLSCREEN"},
    {CMainDialog::kSnap, {155, 219, 155, 220}, 218, "IDS_SNAP"},
    {CMainDialog::kSaveAs, {166, 226, 166, 227}, 950, "IDS_SaveAs"},
};

// The captions of the play controls: id, key, x, width (0 for the lists'
// captions, which stand under their lists).
struct CaptionSpec {
  int id;
  const char* key;
  int x;
  int width;
};
constexpr CaptionSpec kCaptions[] = {
    {8022, "IDS_STATIC_PLAY", 10, 48},      {8023, "IDS_STATIC_STOP", 62, 48},
    {8024, "IDS_STATIC_STEP", 114, 48},     {8025, "IDS_STATIC_FULLSCREEN", 166, 48},
    {8026, "IDS_STATIC_SNAP", 218, 48},     {8027, "IDS_STATIC_SCALEMODE", 0, 0},
    {8028, "IDS_STATIC_AUDIO", 0, 0},       {8029, "IDS_STATIC_PLAYSPEED", 0, 0},
};

const char* const kSpeeds[] = {"1/16 X", "1/8 X", "1/4 X", "1/2 X", "1X", "2X", "4X", "8X", "16X"};
constexpr int kNormalSpeed = 4;

// The lists of the play controls, from x = 270 one after the other, with
// their items (language keys, or the speeds as they read) and captions.
const char* const kVideoItems[] = {"IDS_QUAD", "IDS_CAM1", "IDS_CAM2", "IDS_CAM3", "IDS_CAM4"};
const char* const kAudioItems[] = {"IDS_Mute", "IDS_AUD1", "IDS_AUD2", "IDS_AUD3", "IDS_AUD4"};
struct ListSpec {
  int id;
  int caption;
  std::span<const char* const> items;
  bool language;
};
constexpr ListSpec kLists[] = {
    {CMainDialog::kVideoList, 8027, kVideoItems, true},
    {CMainDialog::kAudioList, 8028, kAudioItems, true},
    {CMainDialog::kSpeedList, 8029, kSpeeds, false},
};
constexpr int kListsLeft = 270;
constexpr int kListWidth = 80;  // at least
constexpr int kListGap = 10;

wxRect Scaled(const wxRect& r, float fx, float fy) {
  const int left = static_cast<int>(static_cast<float>(r.GetLeft()) * fx);
  const int top = static_cast<int>(static_cast<float>(r.GetTop()) * fy);
  const int right = static_cast<int>(static_cast<float>(r.GetLeft() + r.GetWidth()) * fx);
  const int bottom = static_cast<int>(static_cast<float>(r.GetTop() + r.GetHeight()) * fy);
  return {left, top, right - left, bottom - top};
}

}  // namespace

PaneBox VideoAreaOf(const wxWindow* dialog) {
  const wxRect r = dialog->FindWindow(CMainDialog::kVideoArea)->GetRect();
  return {r.x, r.y, r.width, r.height};
}

CMainDialog::CMainDialog(bool borderless, ExplorerFeatures features)
    : wxDialog(nullptr, kTemplate, wxString(), wxDefaultPosition, wxDefaultSize,
               wxDIALOG_NO_PARENT | (borderless ? wxBORDER_SIMPLE : wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX)),
      edition_(Explorer().edition()),
      set_up_timer_(this, kSetUpTimer),
      features_(std::move(features)) {
  // Beside the client's main window, which the operator may bring in
  // front of it; its own dialogs stay in front of it.
  if (!borderless) MarkAsNormalWindow(*this);
  SetClientSize(kClientWidth, kClientHeight);
  // 1. The language.
  SelectExplorerLanguage("");
  // 2, 3. The device library; a second start is harmless. The recorders'
  // share paths of this library go through the library's share backend.
  NET_DVR_Init();
  UseLibraryFileShare();
  // 4. For the operation log.
  computer_ = plat::computer_name();
  // The playback: its play controls, the hand-over of its frames' text,
  // the port its library calls run on and its owner; the panes.
  play_controls_ = std::make_unique<PlayControlRow>(*this, *this);
  play_data_ = std::make_shared<PlayDataLink>(
      [this](int32_t handle, const std::string& text) { group_->OnPlayText(handle, text); });
  playback_ = std::make_unique<PlaybackWorker>(LibraryPlaybackCalls(play_data_), AppUiPoster(),
                                               [this](bool waiting) { play_controls_->ShowWaiting(waiting); });
  group_ = std::make_unique<PlayGroup>(*playback_, *play_controls_, play_data_);
  panes_ = std::make_unique<PaneWindows>(*this, *this, edition_, *group_);
  // 6. The record source (with the recorder-card drive and the folder
  // scanner's root).
  browser_ = std::make_unique<RecordBrowser>(
      *this, *this, *group_,
      [this](const ClipList& clips) {
        for (const auto& feature : features_) feature->ClipsFound(*this, clips);
      },
      [this](std::time_t day_start) {
        for (const auto& feature : features_) feature->DayChosen(*this, day_start);
      });

  CreateControls();
  for (const auto& feature : features_) feature->CreateControls(*this);
  // 7, 9. The frames, hidden, and the play panes, shown (hidden at first
  // in the Tessan edition).
  panes_->Create(kSelectionFrame);
  // 10. The file check dialog, centred and hidden.
  check_dialog_ = new CFileCheckDlg(this);
  check_dialog_->Hide();
  // 11, 12. The video area and the first arrangement.
  Panes().SetVideoArea(VideoAreaOf(this));
  ArrangePlayWindows(edition_.window_count);
  // 15. The rest once the event loop runs.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FinishSetUp(); }, kSetUpTimer);
  set_up_timer_.StartOnce(1);
  // 16. Captions.
  for (const CaptionSpec& c : kCaptions) FindWindow(c.id)->SetLabel(LangUi(c.key));
  mark_box_->SetLabel(LangUi("IDS_STATIC_FACEMARK"));
  // 18. Set up: from now on a resize scales the controls from this size.
  initialised_ = true;
  reference_size_ = GetClientSize();

  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (!event.CanVeto()) {
      event.Skip();
      return;
    }
    event.Veto();
    OnClose();
  });
  Bind(wxEVT_SIZE, &CMainDialog::OnSize, this);
  // The commands of the dialog's controls, through the table.
  Bind(wxEVT_BUTTON, &CMainDialog::OnCommand, this);
  Bind(wxEVT_CHOICE, &CMainDialog::OnCommand, this);
  Bind(wxEVT_CHECKBOX, &CMainDialog::OnCommand, this);
  play_controls_->Bind(*group_);
  AddCommand(kFullScreen, [this] { OnFullScreenButton(); });
  // Escape leaves full screen, as a double click in a pane does.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (full_screen_ && event.GetKeyCode() == WXK_ESCAPE) {
      LeaveFullScreen();
      return;
    }
    event.Skip();
  });
  AddCommand(kMarkBox, [this] { group_->ShowMarks(mark_box_->GetValue()); });
}

CMainDialog::~CMainDialog() {
  set_up_timer_.Stop();
  for (auto it = features_.rbegin(); it != features_.rend(); ++it) (*it)->Stop();
  // The panes, the playbacks' video targets, go with the dialog: the
  // playback port stops every playback on its own thread, and no answer
  // of it runs any more.
  play_data_->Detach();
  playback_.reset();
}

void CMainDialog::CreateControls() {
  const auto keep = [this](wxWindow* w) {
    controls_.push_back(w);
    return w;
  };
  auto* video = new wxWindow(this, kVideoArea, kVideoAreaRect.GetPosition(), kVideoAreaRect.GetSize(),
                             wxBORDER_SIMPLE);
  video->SetBackgroundColour(*wxBLACK);
  keep(video);
  tabs_ = new CXPTabCtrl(this, kTabs, kTabsRect.GetPosition(), kTabsRect.GetSize());
  keep(tabs_);
  calendar_ = new CCalendarWnd(this, kCalendarRect.GetPosition(), kCalendarRect.GetSize(), browser_.get(), group_.get(),
                               edition_.tessan);
  keep(calendar_);
  auto* curve = new wxPanel(this, kCurvePlace, kCurveRect.GetPosition(), kCurveRect.GetSize());
  curve->SetBackgroundColour(*wxBLACK);
  curve->Hide();
  keep(curve);

  const CBmpButton::Resources art{&ExplorerBitmap, &ExplorerCursor};
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    buttons_[i] = new CBmpButton(this, kButtons[i].id, art, wxPoint(kButtons[i].x, kControlRow), wxSize(46, 28));
    keep(buttons_[i]);
  }
  for (const CaptionSpec& c : kCaptions) {
    keep(new wxStaticText(this, c.id, wxString(), wxPoint(c.x, kCaptionRow), wxSize(c.width, 18),
                          wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE));
  }
  // Each list as wide as its longest text needs, at least 80 pixels (the
  // toolkit draws more around a list's text), its caption under it; the
  // mark box after them.
  int x = kListsLeft;
  for (const ListSpec& l : kLists) {
    auto* list = new wxChoice(this, l.id, wxPoint(x, kControlRow), wxSize(kListWidth, -1));
    for (const char* item : l.items) list->Append(l.language ? LangUi(item) : wxString(item));
    const int width = std::max(kListWidth, list->GetBestSize().x);
    list->SetSize(width, -1);
    keep(list);
    FindWindow(l.caption)->SetSize(x, kCaptionRow, width, 18);
    x += width + kListGap;
  }
  video_list_ = static_cast<wxChoice*>(FindWindow(kVideoList));
  audio_list_ = static_cast<wxChoice*>(FindWindow(kAudioList));
  speed_list_ = static_cast<wxChoice*>(FindWindow(kSpeedList));
  video_list_->SetSelection(0);
  keep(new wxStaticText(this, kSaveAsLabel, wxString(), wxPoint(950, kCaptionRow), wxSize(60, 18),
                        wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE));
  mark_box_ = new wxCheckBox(this, kMarkBox, LangUi("IDS_STATIC_FACEMARK"), wxPoint(x, kControlRow + 2));
  keep(mark_box_);
}

wxWindow* CMainDialog::KeepControl(wxWindow* control) {
  controls_.push_back(control);
  return control;
}

void CMainDialog::ForgetControl(wxWindow* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

// ---- Commands -------------------------------------------------------------------------------

void CMainDialog::AddCommand(int id, std::function<void()> handler) { commands_[id] = std::move(handler); }

void CMainDialog::OnCommand(wxCommandEvent& event) {
  const auto it = commands_.find(event.GetId());
  if (it == commands_.end() || !it->second) {
    event.Skip();
    return;
  }
  it->second();
}

// The deferred set-up, at the first tick of timer 2184.
void CMainDialog::FinishSetUp() {
  set_up_timer_.Stop();
  // 1. The bitmap buttons.
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    const ButtonSpec& b = kButtons[i];
    buttons_[i]->SetBitmaps(b.bitmaps[0], b.bitmaps[1], b.bitmaps[2], b.bitmaps[3]);
    if (b.id == kSaveAs) buttons_[i]->SizeToContent();
    buttons_[i]->SetTooltipText(LangUi(b.tip), true);
  }
  FindWindow(kSaveAs)->Show(edition_.tessan);
  FindWindow(kSaveAsLabel)->Show(edition_.tessan);
  FindWindow(kSaveAs)->Disable();  // until a playback starts
  // 3. Audio (the lists hold their items since they were made).
  audio_list_->SetSelection(1);
  for (wxWindow* w : {static_cast<wxWindow*>(audio_list_), FindWindow(kStop), FindWindow(kStep),
                      FindWindow(kFullScreen), FindWindow(kSnap), static_cast<wxWindow*>(video_list_),
                      static_cast<wxWindow*>(speed_list_)}) {
    w->Disable();
  }
  // 5. Speeds.
  speed_list_->SetSelection(kNormalSpeed);
  // 6. The pages; what the features set up on them (the curve chart, the
  // download information panel and the page's downloads).
  SetUpPages();
  for (const auto& feature : features_) feature->Start(*this);
  // 7.
  if (edition_.tessan) FindWindow(8026)->SetLabel("Image");
  set_up_done_ = true;
}

void CMainDialog::SetUpPages() {
  auto* images = new wxImageList(16, 16, true, 4);
  for (int id : {141, 142, 143}) images->Add(ExplorerIcon(id));
  tabs_->AssignImageList(images);
  tabs_->AddPage(LangUi("IDS_FILELIST"),
                 [this](wxWindow* parent, int id) { return file_list_ = new CTabFileListDlg(parent, id, browser_.get()); },
                 kFileListPage);
  tabs_->AddPage(LangUi("IDS_LOGLIST"),
                 [this](wxWindow* parent, int id) { return log_page_ = new CLogDlg(parent, id, browser_.get()); }, kLogPage);
  for (const auto& feature : features_) feature->AddPages(*this);
  tabs_->InitPages();
  // A click on the log tab activates the log page; the features hear of
  // the others (the map tab loads the map page).
  tabs_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    event.Skip();
    if (event.GetEventObject() != tabs_) return;
    const wxWindow* page = tabs_->PageWindow(event.GetSelection());
    if (page != nullptr && page == log_page_) log_page_->Activate();
    for (const auto& feature : features_) feature->PageChanged(*this, event.GetSelection());
  });
}

// ---- Closing --------------------------------------------------------------------------------

void CMainDialog::OnClose() {
  Hide();
  for (int i = 0; i < kPlayPaneCount; ++i) Pane(i)->Hide();
  LeaveFullScreen();
  OnStopButton();
}

// ---- Panes, the playback, the record source ----------------------------------------------------

void CMainDialog::ArrangePlayWindows(int count) { Panes().Arrange(count); }

PlayPaneLayout& CMainDialog::Panes() { return panes_->Layout(); }

CImageDlg* CMainDialog::Pane(int index) const { return panes_->Pane(index); }

void CMainDialog::ShowPlayTime(std::time_t t) { calendar_->OnSetPlayTime(t); }

void CMainDialog::OnGpsData(int window, const std::string& text) {
  for (const auto& feature : features_) feature->OnGpsData(*this, window, text);
}

void CMainDialog::OnGsensorData(int window, const std::string& text) {
  for (const auto& feature : features_) feature->OnGsensorData(*this, window, text);
}

RecordSource& CMainDialog::Source() { return browser_->Source(); }

int32_t CMainDialog::SourceLogin() const { return browser_->SourceLogin(); }

bool CMainDialog::SourceWorkRunning() const { return browser_->Running(); }

int CMainDialog::SearchCount() const { return browser_->SearchCount(); }

void CMainDialog::OpenSingleFile() { browser_->OpenSingleFile(); }

// ---- Full screen -----------------------------------------------------------------------------

// The dialog itself covers the screen (FullScreenPlacement: the window
// manager's full-screen state, which also covers the desktop's panels, or
// on a plain X screen the screen's rectangle); its other controls are
// hidden meanwhile and the panes take the screen.
void CMainDialog::OnFullScreenButton() {
  if (full_screen_) return;
  const int display = wxDisplay::GetFromWindow(this);
  const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetGeometry();
  const int W = screen.width, H = screen.height;
  hidden_for_full_screen_.clear();
  for (wxWindow* c : controls_) {
    if (c->IsShown()) {
      c->Hide();
      hidden_for_full_screen_.push_back(c);
    }
  }
  panes_->HideFrames();
  full_screen_ = true;
  full_screen_size_ = screen.GetSize();
  Panes().SetFullScreen(true);
  full_screen_place_.Enter(*this, screen);
  if (!Panes().Enlarged() && !edition_.tessan) {
    const PaneBox quarters[] = {{0, 0, W / 2, H / 2},
                                {W / 2 + 1, 0, W - W / 2 - 1, H / 2},
                                {0, H / 2 + 1, W / 2, H - H / 2 - 1},
                                {W / 2 + 1, H / 2 + 1, W - W / 2 - 1, H - H / 2 - 1}};
    for (int i = 0; i < kPlayPaneCount; ++i) {
      panes_->MovePane(i, quarters[i]);
      panes_->ShowPane(i, true);
    }
  } else {
    for (int i = 0; i < kPlayPaneCount; ++i) panes_->ShowPane(i, false);
    panes_->MovePane(Panes().Selected(), PaneBox{0, 0, W, H});
    panes_->ShowPane(Panes().Selected(), true);
  }
  // The keys (Escape) go to the selected pane: the control that had them
  // is hidden.
  Pane(Panes().Selected())->SetFocus();
}

// Back to the dialog's former place and size, its controls shown and the
// panes in their places of the layout.
void CMainDialog::LeaveFullScreen() {
  if (!full_screen_) return;
  full_screen_place_.Leave(*this);
  for (wxWindow* c : hidden_for_full_screen_) c->Show();
  hidden_for_full_screen_.clear();
  // A control shown again comes to the top of its siblings: the panes go
  // back above the video area (their frames above them, placed below).
  for (int i = 0; i < kPlayPaneCount; ++i) {
    if (panes_->PaneShown(i)) Pane(i)->Raise();
  }
  full_screen_ = false;
  returning_from_full_screen_ = true;
  Panes().SetFullScreen(false);
  Panes().SetVideoArea(VideoAreaOf(this));
  Panes().Refit();
}

// ---- Resizing ------------------------------------------------------------------------------

void CMainDialog::OnSize(wxSizeEvent& event) {
  event.Skip();
  if (!initialised_ || IsIconized() || full_screen_) return;
  const wxSize size = GetClientSize();
  if (returning_from_full_screen_) {
    if (size == full_screen_size_) return;  // the screen's size, reported late
    returning_from_full_screen_ = false;
    if (size == reference_size_) return;
  }
  if (reference_size_.x <= 0 || reference_size_.y <= 0 || size.x <= 0 || size.y <= 0) {
    reference_size_ = size;  // nothing to scale from
    return;
  }
  if (size == reference_size_) return;
  const float fx = static_cast<float>(size.x) / static_cast<float>(reference_size_.x);
  const float fy = static_cast<float>(size.y) / static_cast<float>(reference_size_.y);
  for (wxWindow* control : controls_) control->SetSize(Scaled(control->GetRect(), fx, fy));
  reference_size_ = size;
  // The panes follow the video area in their present layout.
  Panes().SetVideoArea(VideoAreaOf(this));
  Panes().Refit();
}

// ---- Operation log -------------------------------------------------------------------------

void CMainDialog::WriteOperLog(const std::string& text, const std::string& recorder) {
  WriteExplorerOperLog(computer_, text, recorder);
}
