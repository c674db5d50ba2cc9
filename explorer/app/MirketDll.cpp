// The explorer library's entry points.
#include "mirketdll/MirketDll.h"

#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "explorer/app/ExplorerFeatures.h"
#include "explorer/core/ExplorerApp.h"
#include "explorer/core/ExplorerNodes.h"
#include "explorer/main/ExplorerArt.h"
#include "explorer/main/MainDialog.h"
#include "ui/core/MessageCaption.h"
#include "ui/widgets/UiText.h"

namespace {

// The current main window. The explorer never destroys it; the weak
// reference only guards against the host's toolkit destroying its windows
// at its end.
wxWeakRef<CMainDialog>& MainDialog() {
  static wxWeakRef<CMainDialog> dialog;
  return dialog;
}

// The host window's client area in screen coordinates.
wxRect HostClientArea(void* host_window) {
  auto* host = static_cast<wxWindow*>(host_window);
  if (host == nullptr) return {};
  return wxRect(host->ClientToScreen(wxPoint(0, 0)), host->GetClientSize());
}

// Folder mode: the main window over the host's client area, four windows.
void FitToHost(CMainDialog* dialog, const wxRect& area) {
  dialog->SetSize(area);
  dialog->ArrangePlayWindows(4);
}

}  // namespace

extern "C" {

int32_t MIRKETDLL_Init(int32_t mode, void*) {
  InitExplorer(mode);
  // The explorer's message boxes take the caption of the host program's
  // main window, as the host's own do.
  SetStartCaptionRule([] {
    wxWindow* top = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    return top != nullptr ? top->GetLabel().utf8_string() : std::string();
  });
  return 1;
}

int32_t MIRKETDLL_ShowWindow(void* host_window) {
  const wxRect area = HostClientArea(host_window);
  CMainDialog* existing = MainDialog().get();
  const ExplorerSettings& s = Explorer();
  if (s.recorder_mode() && existing != nullptr) {
    LoadNetDvrList();
    if (CTabFileListDlg* page = existing->FileListPage()) page->ListLoggedInRecorders();
    // Shown again over the windows that came above it since (the host's
    // own, clicked over it).
    existing->Show();
    existing->Raise();
    existing->ArrangePlayWindows(4);
    if (CTabFileListDlg* page = existing->FileListPage(); page != nullptr && page->RescanOnShow()) {
      page->StartRescan(1);
    }
    return 0;
  }

  LoadNetDvrList();
  auto* dialog = new CMainDialog(!s.recorder_mode(), MakeExplorerFeatures());
  MainDialog() = dialog;
  dialog->Show();
  if (s.edition().tessan) {
    dialog->SetTitle("TAL-OREN Video Explorer");
    wxWindow* top = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    if (auto* frame = dynamic_cast<wxTopLevelWindow*>(top); frame != nullptr && frame != dialog) {
      frame->SetIcon(ExplorerIcon(166));
    }
  } else {
    dialog->SetTitle(LangUi("IDS_Explore"));
  }
  if (s.recorder_mode()) {
    dialog->Centre();
  } else {
    FitToHost(dialog, area);
  }
  return 1;
}

int32_t MIRKETDLL_MoveWindow(int32_t x, int32_t y) {
  // The panes are the dialog's children and go with it.
  if (CMainDialog* dialog = MainDialog().get()) dialog->Move(x, y);
  return 1;
}

int32_t MIRKETDLL_ResizeWindow(void* host_window) {
  CMainDialog* dialog = MainDialog().get();
  if (dialog == nullptr) return 1;
  if (Explorer().recorder_mode()) {
    dialog->Centre();
  } else {
    FitToHost(dialog, HostClientArea(host_window));
  }
  return 1;
}

int32_t MIRKETDLL_OpenDirectory(void) {
  if (CMainDialog* dialog = MainDialog().get(); dialog != nullptr && dialog->FileListPage() != nullptr) {
    dialog->FileListPage()->BrowseRecordFolder();
  }
  return 1;
}

int32_t MIRKETDLL_OpenSingleFile(void) {
  if (CMainDialog* dialog = MainDialog().get()) dialog->OpenSingleFile();
  return 1;
}

int32_t MIRKETDLL_SaveAsCurrentFile(void) {
  if (CMainDialog* dialog = MainDialog().get()) dialog->OnSaveAs();
  return 1;
}

int32_t MIRKETDLL_SetFocus(void) {
  if (CMainDialog* dialog = MainDialog().get()) dialog->SetFocus();
  return 1;
}

int32_t MIRKETDLL_UnInit(void) {
  if (CMainDialog* dialog = MainDialog().get()) dialog->OnClose();
  return 1;
}

}  // extern "C"
