// Every text key the explorer's windows ask for is in each language file
// shipped for it (resources/PlayerLanguage/*.ini; support/LanguageKeys.h):
// its windows made under a language file without texts, the main window
// with its pages and their dialogs, the burn dialog as the downloads ask
// for it, and the dialogs made when they open. The client's:
// tests/ui/LanguageKeysWindowTest.cpp.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <filesystem>

#include "explorer/backup/SelectBackupDlgs.h"
#include "explorer/main/MainDialog.h"
#include "explorer/main/SnapshotPreviewDlg.h"
#include "mirketdll/MirketDll.h"
#include "support/LanguageKeys.h"
#include "support/TempFolders.h"
#include "support/WxTestApp.h"
#include "ui/core/Language.h"
#include "ui/widgets/BackupPasswordDlg.h"
#include "ui/widgets/PlayPasswordDlg.h"
#include "ui/widgets/RecordChoiceDlgs.h"

using namespace std::chrono_literals;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

TEST(ExplorerLanguageKeys, TheShippedFilesHaveEveryKeyTheExplorersWindowsAskFor) {
  SOL_NEED_WX();
  TempFolder dir;
  ScopedEnv env;
  env.set("HOME", dir / "home");
  env.set("XDG_CONFIG_HOME", dir / "config");
  env.set("PELMORA_PROGRAM_DIR", dir / "host");
  env.set("GSETTINGS_BACKEND", "memory");
  std::filesystem::create_directories(dir / "home/SDFile/SysConfig");
  write_file(dir / "host/Language.ini", "[Language]\r\nLanguage=English\r\n");
  write_file(dir / "host/PlayerLanguage/Bare.ini", "[Language]\r\nLanguage=English\r\n[String]\r\n");
  auto* host = new wxFrame(nullptr, wxID_ANY, "host");

  testsupport::DialogKeys asked;
  ASSERT_EQ(MIRKETDLL_Init(1, nullptr), 1);
  ASSERT_EQ(MIRKETDLL_ShowWindow(static_cast<wxWindow*>(host)), 1);
  CMainDialog* dialog = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (wxWindow* w : wxTopLevelWindows) {
      if (auto* d = dynamic_cast<CMainDialog*>(w)) dialog = d;
    }
    return dialog != nullptr && dialog->SetUpDone();
  }));
  ASSERT_NE(dialog->Find<DownloadsHost>()->BurnDialog(), nullptr);
  new CSnapshotPreviewDlg(host, [](const std::string&, const std::string&) {});
  new CSelectTimeBackupDlg(host);
  new CPlayPasswordDlg(host, 177);
  new CBackupPasswordDlg(host);
  new CDecryptLogfileDlg(host);
  dialog->Destroy();
  host->Destroy();
  PumpFor(50ms);
  SetLanguageFilePath("");

  testsupport::ExpectEveryKey("resources/PlayerLanguage", testsupport::LiteralKeys({"explorer", "ui"}),
                              asked.keys());
  testsupport::ExpectEveryTemplateMade(testsupport::TranslatedTemplates({"explorer"}), asked.templates());
}

}  // namespace
