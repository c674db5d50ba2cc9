// Every text key the client's windows ask for is in each language file
// shipped for it (resources/Language/*.ini; support/LanguageKeys.h): the
// client's windows made under a language file without texts, the main
// frame with its panes and hidden windows, and the windows made when they
// open or never opened. The explorer's: tests/explorer/LanguageKeysWindowTest.cpp.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/app/ClientFeatures.h"
#include "client/remote/ResetDVRDlg.h"
#include "client/remote/SubDlgAlarmCfg1.h"
#include "client/settings/DvrModify.h"
#include "client/settings/EditUserDlg.h"
#include "client/shell/AboutDlg.h"
#include "client/shell/AppValues.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "client/shell/JPGShowDlg.h"
#include "client/shell/LanguageChoice.h"
#include "client/shell/LoginDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/PaneRegistry.h"
#include "client/unreached/LocalTabImageStorageDlg.h"
#include "client/unreached/LogListDlg.h"
#include "client/unreached/NetRemoteCtrlDlg.h"
#include "solbrin/NetDvr.h"
#include "support/LanguageKeys.h"
#include "support/TempFolders.h"
#include "ui/core/Language.h"
#include "ui/widgets/BackupPasswordDlg.h"
#include "ui/widgets/PlayPasswordDlg.h"
#include "ui/widgets/RecordChoiceDlgs.h"
#include "ui/widgets/UiText.h"

using namespace std::chrono_literals;
using testsupport::DialogKeys;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// The remote configuration window for a page that loads without a recorder.
class NoExchange : public IRemoteCfgWindow {
 public:
  void RestartRecorder(Restart, std::function<void()>) override {}
  bool ExchangeRunning() const override { return false; }
  int32_t LoginHandle() const override { return 0; }
  const std::string& RecorderName() const override { return name_; }
  int ChannelCount() const override { return 4; }

 private:
  bool StartExchange(std::function<void(int32_t)>, std::function<void()>) override { return false; }
  std::string name_;
};

class LanguageKeys : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    testsupport::UsePrivateUserFolders(env_, dir_);
    env_.set("GSETTINGS_BACKEND", "memory");
    parent_ = new wxFrame(nullptr, wxID_ANY, "parent");
  }
  void TearDown() override {
    // The windows made go with their parent.
    if (parent_ != nullptr) parent_->Destroy();
    PumpFor(50ms);
    SetLanguageFilePath("");
  }
  // A language file of the folder that declares itself English and holds
  // no texts.
  void WriteBareLanguage(const std::string& folder) {
    write_file(dir_ / "program/Language.ini", "[Language]\r\nLanguage=English\r\n");
    write_file(dir_ / ("program/" + folder + "/Bare.ini"), "[Language]\r\nLanguage=English\r\n[String]\r\n");
  }
  TempFolder dir_;
  ScopedEnv env_;
  wxFrame* parent_ = nullptr;
};

TEST_F(LanguageKeys, TheClientsLanguageFilesHaveEveryKeyItsWindowsAskFor) {
  Shell() = ShellValues{};
  Shell().program_folder = dir_ / "program/";
  Shell().documents_folder = dir_ / "home/";
  std::filesystem::create_directories(SysConfigFolder());
  Shell().operator_name = "admin";
  Shell().operator_level = 1;
  Shell().net_display_path = SysConfigFile("Net_Display.ini");
  WriteBareLanguage("Language");
  ASSERT_TRUE(SelectClientLanguage(""));
  ASSERT_EQ(NET_DVR_Init(), 1);

  DialogKeys asked;
  {
    // The main frame makes its panes and its hidden windows.
    auto* frame = new CMainFrame(MakeClientFeatures());
    ASSERT_TRUE(frame->CreateFrame());
    SetAppMainWindow(frame);
    // The windows made when they are asked for, and those nothing opens.
    new CLoginDlg(parent_, 0);
    new CAboutDlg(parent_);
    new CExitMessageBoxDlg();  // over the main frame
    new CJPGShowDlg(parent_);
    new CEditUserDlg(parent_, {}, true, -1, {"1", "2", "3"});
    new CDvrModify(parent_, [](const std::string&) { return false; }, 1);
    new CResetDVRDlg(parent_);
    new CPlayPasswordDlg(parent_, 175);
    new CBackupPasswordDlg(parent_);
    new CDecryptLogfileDlg(parent_);
    new CLocalTabImageStorageDlg(parent_);
    new CLogListDlg(parent_, wxSize(300, 600), Panes().Find<IDeviceList>());
    (new CNetRemoteCtrlDlg(parent_))->AddPages();
    // The alarm page translates itself when it loads (here without a
    // recorder: no exchange starts).
    NoExchange window;
    CSubDlgAlarmCfg1 alarm(parent_, CSubDlgAlarmCfg1::kTemplate, window);
    alarm.LoadPage();
    frame->Close(true);
    PumpFor(20ms);
  }
  NET_DVR_Cleanup();
  SetAppMainWindow(nullptr);

  // Left out: texts that are no language's, the program's and the
  // library's versions in the About window and the login window's
  // placeholder for the recorder's information (the windows fill them in);
  // and texts a key would spoil: the session-lock prompt's caption (the
  // program's title, by its own rule) and the login window's caution, which
  // the window wraps to its width before it translates itself.
  const std::set<std::string> left_out = {"IDD100_1182", "IDD100_1183", "IDD139_1019", "IDD1224_Title",
                                             "IDD139_1244"};
  testsupport::ExpectEveryKey("resources/Language", testsupport::LiteralKeys({"client", "ui"}), asked.keys(),
                              left_out);
  testsupport::ExpectEveryTemplateMade(testsupport::TranslatedTemplates({"client"}), asked.templates());
}

}  // namespace
