#include "explorer/main/MainDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <algorithm>
#include <span>

#include "explorer/core/ExplorerApp.h"
#include "explorer/main/ExplorerArt.h"
#include "explorer/main/ExplorerOperLog.h"
#include "explorer/main/FileCheckDlg.h"
#include "explorer/source/Drives.h"
#include "platform/IniFile.h"
#include "platform/UserFolders.h"
#include "solbrin/NetDvr.h"
#include "ui/widgets/BmpButton.h"
#include "ui/core/Language.h"
#include "ui/core/LibraryShare.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

namespace {

const wxColour kPaneFrameColour(175, 200, 235);
const wxColour kSelectionColour(255, 0, 0);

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

wxRect ToRect(const PaneBox& b) { return {b.left, b.top, b.width, b.height}; }

}  // namespace

CMainDialog::CMainDialog(bool borderless, ExplorerFeatures features)
    : wxDialog(nullptr, kTemplate, wxString(), wxDefaultPosition, wxDefaultSize,
               wxDIALOG_NO_PARENT | (borderless ? wxBORDER_SIMPLE : wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX)),
      edition_(Explorer().edition()),
      layout_(*this, edition_),
      set_up_timer_(this, kSetUpTimer),
      progress_timer_(this, kProgressTimer),
      features_(std::move(features)) {
  SetClientSize(kClientWidth, kClientHeight);
  // 1. The language.
  SelectExplorerLanguage("");
  // 2, 3. The device library; a second start is harmless. The recorders'
  // share paths of this library go through the library's share backend.
  NET_DVR_Init();
  UseLibraryFileShare();
  // 4. For the operation log.
  computer_ = plat::computer_name();
  // 6. The recorder cards' drive, and where the folder scanner looks.
  card_drive_ = ::RecorderCardDrive(ListDrives());
  scanner_root_ = edition_.marrowby ? Explorer().backup_root + "/SDFile/Record" : card_drive_;
  scanner_.SetRootFolder(scanner_root_);

  CreateControls();
  for (const auto& feature : features_) feature->CreateControls(*this);
  // 7. The frames, hidden; the selection frame made last, so that it lies
  // above the others where two frames share a gap.
  for (int i = 0; i < kPlayPaneCount; ++i) {
    pane_frames_[static_cast<size_t>(i)].Create(this, kPaneFrameColour, kSelectionFrame + 1 + i);
    pane_frames_[static_cast<size_t>(i)].Hide();
  }
  selection_frame_.Create(this, kSelectionColour, kSelectionFrame);
  selection_frame_.Hide();
  // 9. The play panes, shown (hidden at first in the Tessan edition).
  for (int i = 0; i < kPlayPaneCount; ++i) {
    panes_[static_cast<size_t>(i)] = new CImageDlg(this, i, this);
    panes_[static_cast<size_t>(i)]->Show(!edition_.tessan);
  }
  // 10. The file check dialog, centred and hidden.
  check_dialog_ = new CFileCheckDlg(this);
  check_dialog_->Hide();
  // 11, 12. The video area and the first arrangement.
  layout_.SetVideoArea(VideoAreaBox());
  ArrangePlayWindows(edition_.window_count);
  // 14. Play states.
  now_ = std::time(nullptr);
  ResetPlayStates(play_states_);
  window_channel_ = {0, 1, 2, 3};
  play_handles_ = {};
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
  BindPlayControls();
  AddCommand(kMarkBox, [this] { OnMarkBox(); });
}

CMainDialog::~CMainDialog() {
  set_up_timer_.Stop();
  save_as_alive_->store(false);
  if (save_as_worker_.joinable()) save_as_worker_.join();
  for (auto it = features_.rbegin(); it != features_.rend(); ++it) (*it)->Stop();
  progress_timer_.Stop();
  // The panes, the playbacks' video targets, go with the dialog.
  for (int32_t& handle : play_handles_) {
    if (handle <= 0) continue;
    play_data_->Unlink(handle);
    NET_DVR_StopPlayBack(handle);
    handle = 0;
  }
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
  calendar_ = new CCalendarWnd(this, kCalendarRect.GetPosition(), kCalendarRect.GetSize(), this, edition_.tessan);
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
                 [this](wxWindow* parent, int id) { return file_list_ = new CTabFileListDlg(parent, id, this); },
                 kFileListPage);
  tabs_->AddPage(LangUi("IDS_LOGLIST"),
                 [this](wxWindow* parent, int id) { return log_page_ = new CLogDlg(parent, id, this); }, kLogPage);
  for (const auto& feature : features_) feature->AddPages(*this);
  tabs_->InitPages();
  // A click on the log tab activates the log page; the features hear of
  // the others (the map tab loads the map page).
  tabs_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    event.Skip();
    if (event.GetEventObject() != tabs_) return;
    OnTabChanged(event.GetSelection());
    for (const auto& feature : features_) feature->PageChanged(*this, event.GetSelection());
  });
}

// ---- Closing --------------------------------------------------------------------------------

void CMainDialog::OnClose() {
  Hide();
  for (CImageDlg* pane : panes_) pane->Hide();
  StopPlayback();
}

void CMainDialog::StopPlayback() {
  LeaveFullScreen();
  OnStopButton();
}

// ---- Panes ---------------------------------------------------------------------------------

PaneBox CMainDialog::VideoAreaBox() const {
  const wxRect r = FindWindow(kVideoArea)->GetRect();
  return {r.x, r.y, r.width, r.height};
}

void CMainDialog::ArrangePlayWindows(int count) { layout_.Arrange(count); }

void CMainDialog::SelectPane(int index) { layout_.Select(index); }

void CMainDialog::TogglePane(int index) { layout_.Toggle(index); }

void CMainDialog::ShowFrames() { layout_.ShowFrames(); }

void CMainDialog::RepaintPanes() {
  for (CImageDlg* pane : panes_) pane->Refresh();
}

void CMainDialog::MovePane(int index, const PaneBox& box) { panes_[static_cast<size_t>(index)]->SetSize(ToRect(box)); }

void CMainDialog::ShowPane(int index, bool show) {
  CImageDlg* pane = panes_[static_cast<size_t>(index)];
  pane->Show(show);
  if (show) pane->Raise();
}

bool CMainDialog::PaneShown(int index) const { return panes_[static_cast<size_t>(index)]->IsShown(); }

PaneBox CMainDialog::PaneRect(int index) const {
  const wxRect r = panes_[static_cast<size_t>(index)]->GetRect();
  return {r.x, r.y, r.width, r.height};
}

void CMainDialog::ShowPaneFrame(int index, const PaneBox* box) {
  CImgFrameWnd& frame = pane_frames_[static_cast<size_t>(index)];
  if (box == nullptr) {
    frame.Hide();
    return;
  }
  frame.SetSize(ToRect(*box));
  frame.Show();
  frame.Refresh();
}

void CMainDialog::ShowSelectionFrame(const PaneBox* box) {
  if (box == nullptr) {
    selection_frame_.Hide();
    return;
  }
  selection_frame_.SetSize(ToRect(*box));
  selection_frame_.Show();
  selection_frame_.Refresh();
  selection_frame_.Raise();  // over the neighbours' frames where they meet
}

void CMainDialog::SelectVideoItem(int item) { video_list_->SetSelection(item); }

void CMainDialog::WriteWindowCount(int count) {
  CIniFile(Explorer().settings_file).WriteInt("OUTNUM", "OutNum", count);
}

void CMainDialog::ShowDialog() { Show(); }

void CMainDialog::OnPaneClick(int index) { layout_.Click(index); }

void CMainDialog::OnPaneDoubleClick(wxWindow*, int index) {
  LeaveFullScreen();
  TogglePane(index);
}

// ---- Mark rectangles -----------------------------------------------------------------------

void CMainDialog::OnPaneRect(int index) {
  if (wxMessageBox(LangUi("IDS_CheckMark"), GetTitle(), wxYES_NO | wxCENTRE, this) != wxYES) return;
  const CImageDlg* pane = panes_[static_cast<size_t>(index)];
  const size_t slot = static_cast<size_t>(pane->NextSlot());  // the rectangle just drawn
  marks_[static_cast<size_t>(index)][slot] = pane->Buffer()[slot];
  const PackedMarks packed = PackMarkRects(pane->Buffer());
  NET_DVR_RecordCheckRect(current_files_[static_cast<size_t>(index)].c_str(), packed.data());
}

void CMainDialog::OnMarkBox() {
  mark_on_ = mark_box_->GetValue();
  for (int i = 0; i < kPlayPaneCount; ++i) {
    const int32_t handle = play_handles_[static_cast<size_t>(i)];
    if (handle == 0) continue;
    const MarkSet& set = marks_[static_cast<size_t>(i)];
    if (!mark_on_) {
      const auto none = DrawRectWords(MarkSet{});
      NET_DVR_DrawRect(handle, none.data(), 0);
    } else if (AllMarkRectsPass(set, video_size_.x, video_size_.y)) {
      const auto words = DrawRectWords(set);
      NET_DVR_DrawRect(handle, words.data(), 1);
    }
  }
}

// ---- Resizing ------------------------------------------------------------------------------

void CMainDialog::OnSize(wxSizeEvent& event) {
  event.Skip();
  if (!initialised_ || IsIconized() || full_screen_) return;
  const wxSize size = GetClientSize();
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
  layout_.SetVideoArea(VideoAreaBox());
  layout_.Refit();
}

// ---- Operation log, record source ----------------------------------------------------------

void CMainDialog::WriteOperLog(const std::string& text, const std::string& recorder) {
  WriteExplorerOperLog(computer_, text, recorder);
}


void CMainDialog::OpenSingleFile() {
  SetFocus();
  wxFileDialog dialog(this, wxString(), wxString(), wxString(), "AVI Files (*.avi)|*.avi|All Files(*.*)|*.*",
                      wxFD_OPEN | wxFD_MULTIPLE);
  if (dialog.ShowModal() != wxID_OK) return;
  wxArrayString paths;
  dialog.GetPaths(paths);
  if (paths.empty() || file_list_ == nullptr) return;
  source_.SetSingleFile(paths[0].utf8_string());
  file_list_->SetSourceValue(wxString::FromUTF8(source_.SingleFolder()));
  LoadDateList(1);
  // The file's day: each day searched for it until it is found and plays.
  QueueSourceStep([this](std::function<void()> finished) { SearchDaysForSingleFile(0, std::move(finished)); });
}
