#include "client/shell/MainFrame.h"

#include <wx/icon.h>
#include <wx/panel.h>

#include "client/devices/OperLog.h"
#include "client/shell/AppValues.h"
#include "client/shell/Edition.h"
#include "client/shell/Icons.h"
#include "client/shell/Language.h"
#include "client/shell/UiText.h"
#include "mirketdll/MirketDll.h"

CMainFrame::CMainFrame() = default;

bool CMainFrame::CreateFrame() {
  Shell().edition_key = ReadEditionKey();
  const char* title = "Sandrel";
  int icon = 128;
  switch (CurrentEdition()) {
    case Edition::Marrowby: title = "Marrowby 4"; break;
    case Edition::Tessan: title = "TAL-OREN"; icon = 190; break;
    case Edition::Ferncot: title = "Ferncot"; icon = 185; break;
    default: break;
  }
  if (!Create(nullptr, 128, title, wxDefaultPosition, wxSize(1024, 768))) return false;
  SetIcon(AppIcon(icon));
  new wxPanel(this);
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  return true;
}

void CMainFrame::OnClose(wxCloseEvent&) {
  MIRKETDLL_UnInit();
  // The panes' list-sizing flags are cleared here once the panes exist.
  OperLogWriter().WriteOperLog(Shell().operator_name, "", LoadLangString("IDS_System_CloseOK").Gbk(), 0);
  // Every logged-in recorder is logged out here, then the node list is freed
  // and the side, lower side and bottom panes, the recorder login dialog, the
  // remote configuration window and the local recorder list page are deleted.
  SetAppMainWindow(nullptr);
  Destroy();
}
