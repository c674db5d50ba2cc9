// The remote configuration window's tests under Xvfb: the main frame with
// its features, a simulated recorder listed in DvrList.ini and logged in
// through the device tree and the login dialog as the operator does it, the
// window opened from the tree's menu, and what the tests read back: the
// recorder's configuration store, the records and control commands it was
// sent, the operation log. Input is real X input (XInput.h).
#pragma once

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/NetLoginDlg.h"
#include "client/panes/SidePanes.h"
#include "client/remote/RemoteSetDlg.h"
#include "client/shell/AppValues.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/OperLog.h"
#include "client/shell/PaneRegistry.h"
#include "sdk/LoopbackNet.h"
#include "solbrin/NetDvr.h"
#include "support/TempFolders.h"
#include "testbed/RecorderSim.h"
#include "ui/core/Language.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

namespace remotetest {

using namespace std::chrono_literals;

inline std::string Utf8(const wxString& s) { return s.utf8_string(); }
inline std::string Lang(const char* key) { return Utf8(LangUi(key)); }

// A record of the recorder's store (zeros where it has none).
template <class Record>
Record Stored(soltest::RecorderSim& recorder, uint16_t code, uint8_t channel = 0) {
  typename Record::Bytes raw{};
  const auto bytes = recorder.config_record(code, channel);
  if (bytes && bytes->size() == raw.size()) std::memcpy(raw.data(), bytes->data(), raw.size());
  return Record::Decode(raw);
}
template <class Record>
void Store(soltest::RecorderSim& recorder, const Record& record, uint8_t channel = 0) {
  const auto bytes = record.Encode();
  ASSERT_TRUE(
      recorder.set_config_record(Record::kSetCode, channel, soltest::ConfigBytes(bytes.begin(), bytes.end())));
}

// A configuration request the recorder received: its code and channel.
struct ConfigRequest {
  uint16_t code;
  uint8_t channel;
  bool operator==(const ConfigRequest&) const = default;
};

class RemoteWindowFixture : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
    ASSERT_EQ(NET_DVR_Init(), 1);
    soltest::RecorderSim::Options options;
    options.restart_time = 300ms;
    recorder_ = soltest::RecorderSim::start(options);
    ASSERT_TRUE(recorder_);
    testsupport::write_file(SysConfigFile("DvrList.ini"),
                            "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=bus\r\nDVRIPORDOMAIN=127.0.0.2\r\n");
  }
  void TearDown() override {
    if (frame_ != nullptr) {
      frame_->Close(true);
      frame_ = nullptr;
      PumpFor(20ms);
    }
    NET_DVR_Cleanup();
    recorder_.reset();
    SetLanguageFilePath("");
  }

  // The frame with the recorder listed, logged in through the tree and the
  // login dialog as the operator does it.
  void StartAndLogIn() {
    frame_ = new CMainFrame(MakeClientFeatures());
    ASSERT_TRUE(frame_->CreateFrame());
    SetAppMainWindow(frame_);
    list_ = Panes().Find<IDeviceList>();
    pane_ = Panes().Find<CRightDlg>()->DeviceListPane();
    window_ = Panes().Find<CRemoteSetDlg>();
    ASSERT_TRUE(list_ != nullptr && pane_ != nullptr && window_ != nullptr);
    EXPECT_FALSE(window_->IsShown()) << "made hidden with the frame";
    node_ = list_->NodeListHead();
    ASSERT_NE(node_, nullptr);
    CNetTreeCtrl* tree = pane_->Tree();
    const TreeItemHandle item = pane_->Core().ViewOf(*node_)->treeItem;
    ASSERT_TRUE(PumpUntil([&] { return !tree->TextRect(item).IsEmpty(); }));
    input_.DoubleClick(ItemPoint());
    auto* login = Panes().Find<CNetLoginDlg>();
    auto* box = dynamic_cast<wxTextCtrl*>(login->FindWindow(CNetLoginDlg::kIdPassword));
    ASSERT_TRUE(PumpUntil([&] { return login->IsShownOnScreen(); }));
    input_.Click(box);
    ASSERT_TRUE(PumpUntil([&] { return box->HasFocus(); }));
    box->SelectAll();
    input_.Type("12345");
    ASSERT_TRUE(PumpUntil([&] { return box->GetValue() == "12345"; }));
    input_.Click(login->FindWindow(wxID_OK));
    ASSERT_TRUE(PumpUntil([&] { return node_->loggedIn != 0 && !login->IsShown(); }));
    // The recorder's item selected.
    input_.Click(ItemPoint());
    ASSERT_TRUE(PumpUntil([&] { return list_->IsSelectedNode(*node_); }));
  }

  wxPoint ItemPoint() {
    CNetTreeCtrl* tree = pane_->Tree();
    const wxRect text = tree->TextRect(pane_->Core().ViewOf(*node_)->treeItem);
    return tree->ClientToScreen(text.GetPosition() + wxPoint(4, text.height / 2));
  }

  // The tree's menu on the recorder, and its "Remote settings" (the third
  // item a logged-in recorder's menu lets one choose, the fourth in the
  // Tessan edition, which has "Open in Windows Explore" before it).
  void OpenFromTheTree() {
    const wxPoint at = ItemPoint();
    input_.HoverOver(pane_->Tree(), at);
    std::vector<std::string> keys(Shell().edition_key == "Tessan" ? 4 : 3, "Down");
    keys.push_back("Return");
    PopupAnswer menu(input_, keys);
    input_.Click(at, 3);
    ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
    ASSERT_TRUE(PumpUntil([&] { return window_->IsShownOnScreen(); }));
    ASSERT_TRUE(PumpUntil([&] { return !window_->ExchangeRunning(); }, 60s)) << "the page's reads came back";
    PumpFor(100ms);
  }

  // The main menu's remote settings, run by the script's steps where it
  // shows messages.
  void RunRemoteCommand() {
    wxCommandEvent command(wxEVT_MENU, MenuItemId(kCmdRemoteSet));
    frame_->GetEventHandler()->ProcessEvent(command);
  }

  // A tab of the window clicked, after the pointer rested on it.
  void ClickTab(int index) {
    CTabSheet* tabs = window_->Tabs();
    const wxPoint at = TabPoint(tabs, index);
    input_.FocusTopLevelAt(at);
    input_.MoveTo(at);
    PumpFor(30ms);
    input_.Click(at);
    ASSERT_TRUE(PumpUntil([&] { return tabs->GetSelection() == index; }));
    ASSERT_TRUE(PumpUntil([&] { return !window_->ExchangeRunning(); }, 60s)) << "the page's reads came back";
  }

  // A page of the window and its controls.
  template <class P>
  P* PageAt(int index) const {
    return dynamic_cast<P*>(window_->PageAt(index));
  }
  template <class W>
  W* ControlOn(int page, int id) const {
    return dynamic_cast<W*>(window_->PageAt(page)->FindWindow(id));
  }
  InputScript::Find FindOn(int page, int id) const {
    return [this, page, id] { return window_->PageAt(page)->FindWindow(id); };
  }
  // Picks from the drop-down list with keys; the step waits for the pick.
  void PickOn(InputScript& script, int page, int id, std::vector<std::string> keys, int expected) {
    script.Click(FindOn(page, id))
        .Then([this] { return !input_.Popup().IsEmpty(); }, [] {})
        .Keys(std::move(keys))
        .Then([this, page, id, expected] { return ControlOn<wxChoice>(page, id)->GetSelection() == expected; },
              [] {});
  }
  // A click in the middle of a narrow window (an address field), after the
  // pointer rested there a few ticks; its window gets the focus.
  void ClickMiddle(InputScript& script, wxWindow* w) {
    const auto middle = [w] {
      const wxRect r = w->GetScreenRect();
      return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    };
    script.Then([w] { return w->IsShownOnScreen(); }, [this, middle] { input_.MoveTo(middle()); });
    for (int i = 0; i < 3; ++i) script.Then([] { return true; }, [] {});
    script.Then([] { return true; }, [this, middle] {
      input_.FocusTopLevelAt(middle());
      input_.Click(middle());
    });
    script.Then([w] { return w->HasFocus(); }, [] {});
  }
  // Replaces an edit's text with typed text: clicked, emptied with keys,
  // typed, and waited for.
  void Retype(InputScript& script, int page, int id, const std::string& text) {
    auto* edit = ControlOn<wxTextCtrl>(page, id);
    ClickMiddle(script, edit);
    script.Keys({"End"});
    script.Then([] { return true; }, [this, edit] {
      for (size_t i = 0; i < edit->GetValue().size(); ++i) input_.Key("BackSpace");
    });
    script.Then([edit] { return edit->IsEmpty(); }, [this, text] { input_.Type(text); });
    script.Then([edit, text] { return edit->GetValue().utf8_string() == text; }, [] {});
  }
  void RunScript(InputScript& script) {
    script.Run();
    ASSERT_TRUE(PumpUntil([&] { return script.done(); }, 40s));
    ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  }

  // The operation log's texts, in order.
  static std::vector<std::string> LogTexts() {
    std::vector<std::string> texts;
    for (const OperLogRecord& r : ReadOperLog(OperLogFile(), false).records) texts.push_back(r.text);
    return texts;
  }
  static bool Logged(const char* key) {
    const std::string text = LoadLangString(key).Gbk();
    for (const std::string& t : LogTexts()) {
      if (t == text) return true;
    }
    return false;
  }

  // The configuration requests of a type (reads or writes) the recorder
  // received, in order.
  std::vector<ConfigRequest> Requests(uint16_t type) const {
    std::vector<ConfigRequest> requests;
    for (const auto& p : recorder_->received()) {
      if (p.type == type && p.bytes.size() >= 9) requests.push_back({uint16_t(p.bytes[6] | p.bytes[7] << 8), p.bytes[8]});
    }
    return requests;
  }
  // The configuration codes written to the recorder, in order.
  std::vector<uint16_t> SetCodes() const {
    std::vector<uint16_t> codes;
    for (const ConfigRequest& r : Requests(soltest::kSimSetConfig)) codes.push_back(r.code);
    return codes;
  }
  // The device-control sub-codes the recorder was sent.
  std::vector<uint16_t> ControlCodes() const {
    std::vector<uint16_t> codes;
    for (const auto& p : recorder_->received()) {
      if (p.type == soltest::kSimDeviceControl && p.bytes.size() >= 8) {
        codes.push_back(uint16_t(p.bytes[6] | p.bytes[7] << 8));
      }
    }
    return codes;
  }

  // The recorder is logged out and marked as disconnecting in the tree.
  void ExpectLoggedOutAsRestarting() {
    EXPECT_TRUE(PumpUntil([&] { return node_->loggedIn == 0; }));
    const TreeItemHandle item = pane_->Core().ViewOf(*node_)->treeItem;
    EXPECT_EQ(pane_->Tree()->ItemText(item), "127.0.0.2(" + LoadLangString("IDS_DisConnecting").Gbk() + ")");
    EXPECT_FALSE(window_->IsShown());
    EXPECT_TRUE(Logged("IDS_ResetDVR"));
  }

  LoopbackNet net_;
  testsupport::TempFolder dir_;
  testsupport::ScopedEnv env_;
  XInput input_;
  std::unique_ptr<soltest::RecorderSim> recorder_;
  CMainFrame* frame_ = nullptr;
  IDeviceList* list_ = nullptr;
  CDVRListDlg* pane_ = nullptr;
  CRemoteSetDlg* window_ = nullptr;
  DavirNetNode* node_ = nullptr;
};

}  // namespace remotetest
