/*
 * Puts the layout's decisions into effect on real windows and passes the panes' mouse events the
 * other way. A press or double click goes from a pane to layout_, which calls back here to move,
 * show and frame windows, while marks, play handles and the video size come straight from group_.
 * Create has to run before a call that reaches a pane, because panes_ holds null pointers until
 * then.
 */
#include "explorer/main/PaneWindows.h"

#include <wx/choice.h>
#include <wx/msgdlg.h>

#include "explorer/core/ExplorerApp.h"
#include "explorer/main/MainWindow.h"
#include "explorer/play/PlayGroup.h"
#include "platform/IniFile.h"
#include "ui/widgets/UiText.h"

namespace {

const wxColour kPaneFrameColour(175, 200, 235);
const wxColour kSelectionColour(255, 0, 0);

wxRect ToRect(const PaneBox& b) { return {b.left, b.top, b.width, b.height}; }

// The frame around the box, or hidden for none; true when shown.
bool ShowFrame(CImgFrameWnd& frame, const PaneBox* box) {
  if (box == nullptr) {
    frame.Hide();
    return false;
  }
  frame.SetSize(ToRect(*box));
  frame.Show();
  frame.Refresh();
  return true;
}

}  // namespace

// layout_ receives *this while this object is still being built; its constructor only stores the
// reference, so no pane is touched before Create.
PaneWindows::PaneWindows(wxWindow& window, MainWindow& main, const ExplorerEdition& edition, PlayGroup& group)
    : window_(window), main_(main), edition_(edition), group_(group), layout_(*this, edition) {}

void PaneWindows::Create(int selection_frame_id) {
  for (int i = 0; i < kPlayPaneCount; ++i) {
    // The selection frame takes the base id and pane i's frame the base plus 1 + i, so pane 3's
    // frame has base + 4.
    frames_[static_cast<size_t>(i)].Create(&window_, kPaneFrameColour, selection_frame_id + 1 + i);
    frames_[static_cast<size_t>(i)].Hide();
  }
  selection_frame_.Create(&window_, kSelectionColour, selection_frame_id);
  selection_frame_.Hide();
  for (int i = 0; i < kPlayPaneCount; ++i) {
    // The dialog is the parent and destroys the panes with itself, so these pointers are not
    // deleted here.
    panes_[static_cast<size_t>(i)] = new CImageDlg(&window_, i, this);
    panes_[static_cast<size_t>(i)]->Show(!edition_.tessan);
  }
}

// The layout is not told of this; its next ShowFrames brings the frames back.
void PaneWindows::HideFrames() {
  for (CImgFrameWnd& frame : frames_) frame.Hide();
  selection_frame_.Hide();
}

// ---- The layout's windows ------------------------------------------------------------------------

void PaneWindows::MovePane(int index, const PaneBox& box) { panes_[static_cast<size_t>(index)]->SetSize(ToRect(box)); }

void PaneWindows::ShowPane(int index, bool show) {
  CImageDlg* pane = panes_[static_cast<size_t>(index)];
  pane->Show(show);
  // An enlarged pane covers its neighbours' places, so it has to lie on top of them.
  if (show) pane->Raise();
}

bool PaneWindows::PaneShown(int index) const { return panes_[static_cast<size_t>(index)]->IsShown(); }

// The position is relative to the parent, as in MovePane, so a box read here can be handed back
// unchanged.
PaneBox PaneWindows::PaneRect(int index) const {
  const wxRect r = panes_[static_cast<size_t>(index)]->GetRect();
  return {r.x, r.y, r.width, r.height};
}

void PaneWindows::ShowPaneFrame(int index, const PaneBox* box) { ShowFrame(frames_[static_cast<size_t>(index)], box); }

void PaneWindows::ShowSelectionFrame(const PaneBox* box) {
  // Over the neighbours' frames where they meet.
  if (ShowFrame(selection_frame_, box)) selection_frame_.Raise();
}

// While a composite recording plays, the list chooses its cameras' view
// (PlayControlRow::OnVideoSelect), not the panes.
void PaneWindows::SelectVideoItem(int item) {
  if (group_.CompositePlaying()) return;
  auto* list = static_cast<wxChoice*>(window_.FindWindow(MainWindow::kVideoList));
  // Item 0 is all windows and item i + 1 is camera i. With two cameras listed there are three
  // entries, so item 4 is ignored and the choice stays. SetSelection sends no event, so this does
  // not run the list's command.
  if (item >= 0 && item < static_cast<int>(list->GetCount())) list->SetSelection(item);
}

void PaneWindows::WriteWindowCount(int count) {
  CIniFile(Explorer().settings_file).WriteInt("OUTNUM", "OutNum", count);
}

void PaneWindows::ShowDialog() { window_.Show(); }

// ---- The panes' host -----------------------------------------------------------------------------

void PaneWindows::OnPaneClick(int index) { layout_.Click(index); }

void PaneWindows::OnPaneDoubleClick(wxWindow*, int index) {
  main_.LeaveFullScreen();
  layout_.Toggle(index);
}

void PaneWindows::OnPaneRect(int index) {
  // Any answer but Yes leaves before SaveMark, and the recording is not touched.
  if (AppMessageBox(LangUi("IDS_CheckMark"), wxYES_NO | wxCENTRE, &window_) != wxYES) return;
  const CImageDlg* pane = panes_[static_cast<size_t>(index)];
  group_.SaveMark(index, pane->NextSlot(), pane->Buffer());  // the rectangle just drawn
}

int32_t PaneWindows::PlayHandle(int index) const { return group_.Handle(index); }

bool PaneWindows::MarkBoxOn() const { return group_.MarksShown(); }

wxSize PaneWindows::VideoSize() const { return {group_.VideoWidth(), group_.VideoHeight()}; }

const MarkSet& PaneWindows::WindowMarks(int index) const { return group_.Marks(index); }
