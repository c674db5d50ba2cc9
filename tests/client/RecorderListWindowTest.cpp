// The recorder list window as an operator uses it, under Xvfb with real X
// input: the recorders of DvrList.ini in its list and (from start-up) in
// the device tree; the window opened from the tree's menu; a recorder added
// by device id (refused boxes first, then a duplicate) and one by address,
// each written to the file at once, put in the tree and, with automatic
// login on, logged in at once; the editor in change mode changing nothing;
// a delete; the list and the tree after the next start; a guest refused;
// host names looked up on a slow name server while the windows keep
// answering.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <string>
#include <thread>
#include <vector>

#include "client/ShellFolders.h"
#include "client/UiAnswers.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/app/ClientFeatures.h"
#include "client/ScreenPixels.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/SdkEvents.h"
#include "client/devices/NetLoginDlg.h"
#include "client/devices/NetTreeCtrl.h"
#include "client/panes/SidePanes.h"
#include "client/settings/DvrModify.h"
#include "client/settings/LocalTabAddDvr.h"
#include "client/shell/AppValues.h"
#include "client/shell/ClientSettings.h"
#include "client/shell/MainFrame.h"
#include "client/shell/OperLog.h"
#include "client/shell/PaneRegistry.h"
#include "platform/ProfileIni.h"
#include "support/SlowNameServer.h"
#include "support/TempFolders.h"
#include "support/UiGaps.h"
#include "support/WholeTexts.h"
#include "ui/widgets/UiText.h"

using namespace std::chrono_literals;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

using Editor = CDvrModify;

std::string Utf8(const wxString& s) { return s.utf8_string(); }

// "name|description|device id|address|port" of each row.
std::vector<std::string> Rows(wxListCtrl* list) {
  std::vector<std::string> out;
  for (long i = 0; i < list->GetItemCount(); ++i) {
    std::string row;
    for (int c = 0; c < 5; ++c) row += (c > 0 ? "|" : "") + Utf8(list->GetItemText(i, c));
    out.push_back(row);
  }
  return out;
}

// The same of a section of DvrList.ini.
std::string FileEntry(const plat::ini::Document& file, int number) {
  const std::string section = "DVR0" + std::to_string(number);
  std::string entry;
  for (const char* key : {"DVRNAME", "DVRDESCRIPTION", "DVRMACADDRESS", "DVRIPORDOMAIN", "DVRPORT"}) {
    entry += (entry.empty() ? "" : "|") + file.find(section, key).value_or("?");
  }
  return entry;
}

wxWindow* InEditor(int id) {
  auto* editor = ShownModal<Editor>();
  return editor != nullptr ? editor->FindWindow(id) : nullptr;
}
wxTextCtrl* EditorBox(int k) { return static_cast<wxTextCtrl*>(InEditor(Editor::kIdFirstIdBox + k - 1)); }

class RecorderListWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    ASSERT_TRUE(input_.ok());
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
    Shell().operator_name = "admin";
    Shell().operator_level = 1;
  }
  void TearDown() override {
    CloseFrame();
    SetLanguageFilePath("");
  }

  void MakeFrame() {
    frame_ = new CMainFrame(MakeClientFeatures());
    ASSERT_TRUE(frame_->CreateFrame());
    SetAppMainWindow(frame_);
    pane_ = Panes().Find<CRightDlg>()->DeviceListPane();
    window_ = Panes().Find<CLocalTabAddDvr>();
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !Tree()->TextRect(Root()).IsEmpty(); }));
  }
  void CloseFrame() {
    if (frame_ == nullptr) return;
    frame_->Close(true);
    frame_ = nullptr;
    PumpFor(20ms);
  }
  CNetTreeCtrl* Tree() const { return pane_->Tree(); }
  TreeItemHandle Root() const { return pane_->Core().RootItem(); }
  std::vector<std::string> TreeTexts() const {
    std::vector<std::string> texts;
    for (TreeItemHandle item : Tree()->Children(Root())) texts.push_back(Tree()->ItemText(item));
    return texts;
  }

  // A right click on the tree's root and the menu's last item (add a
  // recorder).
  void AddRecorderCommand() {
    const wxRect text = Tree()->TextRect(Root());
    const wxPoint at = Tree()->ClientToScreen(text.GetPosition() + wxPoint(4, text.height / 2));
    input_.HoverOver(Tree(), at);
    PopupAnswer menu(input_, {"Up", "Return"});
    input_.Click(at, 3);
    ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
    ASSERT_TRUE(PumpUntil([&] { return input_.Popup().IsEmpty(); }));
  }
  void Run(InputScript& script) {
    script.Run();
    ASSERT_TRUE(PumpUntil([&] { return script.done(); }, 40s));
    ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  }
  void ClickAt(const wxPoint& at) {
    input_.MoveTo(at + wxPoint(1, 0));
    PumpFor(30ms);
    input_.Click(at);
  }
  wxPoint RowPoint(long row) const {
    wxRect r;
    window_->List()->GetItemRect(row, r);
    return window_->List()->ClientToScreen(wxPoint(r.x + 40, r.y + r.height / 2));
  }
  // The recorder login dialog, shown by an automatic login, put away.
  void LoginDialogShownThenHidden() {
    auto* login = Panes().Find<CNetLoginDlg>();
    ASSERT_TRUE(PumpUntil([&] { return login->IsShown(); })) << "the automatic login";
    login->Hide();
  }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  CMainFrame* frame_ = nullptr;
  CDVRListDlg* pane_ = nullptr;
  CLocalTabAddDvr* window_ = nullptr;
};

TEST_F(RecorderListWindow, RecordersAreAddedAndDeletedInTheFileAndTheTree) {
  write_file(SysConfigFile("DvrList.ini"),
             "[NUMBER]\r\nsum=2\r\n"
             "[DVR01]\r\nDVRNAME=north\r\nDVRDESCRIPTION=depot\r\nDVRIPORDOMAIN=127.0.0.5\r\nDVRPORT=9000\r\n"
             "[DVR02]\r\nDVRNAME=south\r\nDVRMACADDRESS=001A2B3C4D5E\r\n");
  write_file(OtherSetPath(), "[CommPort]\r\nCommPort=7000\r\n[CheckAutoLogin]\r\nCheckAutoLogin=1\r\n");
  MakeFrame();
  // Start-up put the file's recorders in the tree.
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"north(127.0.0.5)", "south(001A2B3C4D5E)"}));
  EXPECT_FALSE(window_->IsShown()) << "made hidden with the frame";
  wxListCtrl* list = window_->List();
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"north|depot||127.0.0.5|9000", "south||001A2B3C4D5E||8700"}));
  wxListItem column;
  column.SetMask(wxLIST_MASK_TEXT);
  list->GetColumn(3, column);
  EXPECT_EQ(column.GetText(), LangUi("IDS_AddIPDNS"));

  AddRecorderCommand();
  ASSERT_TRUE(PumpUntil([&] { return window_->IsShownOnScreen(); }));
  EXPECT_EQ(window_->GetTitle(), LangUi("IDS_ModAddDVR"));
  PumpFor(50ms);
  // Every heading and row shows whole.
  for (int c = 0; c < list->GetColumnCount(); ++c) EXPECT_EQ(CutCells(list, c), std::vector<std::string>{}) << c;

  // By device id: a box with one character and one with "0G" are refused
  // (the focus on the first box, then on the "0G" box); then accepted.
  std::vector<std::string> seen;
  InputScript by_id(input_);
  by_id.Click([this] { return window_->FindWindow(CLocalTabAddDvr::kIdAdd); })
      .Then([] { return InEditor(Editor::kIdName) != nullptr; },
            [&seen] {
              seen.push_back(Utf8(ShownModal<Editor>()->GetTitle()));
              auto* port = static_cast<wxTextCtrl*>(InEditor(Editor::kIdPort));
              seen.push_back(Utf8(port->GetValue()) + (port->IsEnabled() ? " enabled" : " disabled"));
              seen.push_back(InEditor(Editor::kIdAddress)->IsEnabled() ? "address enabled" : "address disabled");
            })
      .TypeInto([] { return InEditor(Editor::kIdName); }, "east");
  const char* boxes[] = {"00", "1", "FF", "0B", "c3", "0G"};
  for (int k = 1; k <= 6; ++k) by_id.TypeInto([k] { return EditorBox(k); }, boxes[k - 1]);
  by_id.Click([] { return InEditor(wxID_OK); })
      .AnswerMessage()
      .Then([] { return EditorBox(1)->HasFocus(); }, [] {})
      .Click([] { return EditorBox(2); })
      .Then([] { return EditorBox(2)->HasFocus(); }, [this] { input_.Key("End"); input_.Type("a"); })
      .Then([] { return EditorBox(2)->GetValue() == "1a"; }, [] {})
      .Click([] { return InEditor(wxID_OK); })
      .AnswerMessage()
      .Then([] { return EditorBox(6)->HasFocus(); }, [this] { input_.Key("End"); })
      .Keys({"BackSpace", "BackSpace"})
      .Then([] { return EditorBox(6)->GetValue().empty(); }, [this] { input_.Type("99"); })
      .Then([] { return EditorBox(6)->GetValue() == "99"; }, [] {})
      .Click([] { return InEditor(wxID_OK); })
      .Then([] { return ShownModal<Editor>() == nullptr; }, [] {});
  Run(by_id);
  EXPECT_EQ(seen, (std::vector<std::string>{Utf8(LangUi("IDS_ModAddDVR")), "7000 disabled", "address disabled"}));
  EXPECT_EQ(by_id.messages(), (std::vector<std::string>(2, Utf8(LangUi("IDS_Mac_Wrong")))));
  const std::string east = "east||001aFF0Bc399||7000";
  EXPECT_EQ(Rows(list).back(), east) << "letter case kept; the client's port";
  EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 2) << "the new row selected";
  plat::ini::Document file = plat::ini::load(SysConfigFile("DvrList.ini"));
  EXPECT_EQ(file.find("NUMBER", "sum"), "3");
  EXPECT_EQ(FileEntry(file, 3), east);
  EXPECT_EQ(TreeTexts().back(), "east(001aFF0Bc399)");
  LoginDialogShownThenHidden();
  const OperLogContents log = ReadOperLog(OperLogFile(), false);
  ASSERT_FALSE(log.records.empty());
  EXPECT_EQ(log.records.back().text, "Recorder east added");
  EXPECT_EQ(log.records.back().recorder, "east");

  // A device id another row has is refused.
  InputScript duplicate(input_);
  duplicate.Click([this] { return window_->FindWindow(CLocalTabAddDvr::kIdAdd); })
      .TypeInto([] { return InEditor(Editor::kIdName); }, "again");
  const char* south[] = {"00", "1A", "2B", "3C", "4D", "5E"};
  for (int k = 1; k <= 6; ++k) duplicate.TypeInto([k] { return EditorBox(k); }, south[k - 1]);
  duplicate.Click([] { return InEditor(wxID_OK); })
      .AnswerMessage()
      .Click([] { return InEditor(wxID_CANCEL); })
      .Then([] { return ShownModal<Editor>() == nullptr; }, [] {});
  Run(duplicate);
  EXPECT_EQ(duplicate.messages(), (std::vector<std::string>{Utf8(LangUi("IDS_ModName_Exists"))}));
  EXPECT_EQ(list->GetItemCount(), 3);

  // By address: the mode box enables the address and empties the boxes.
  InputScript by_address(input_);
  by_address.Click([this] { return window_->FindWindow(CLocalTabAddDvr::kIdAdd); })
      .TypeInto([] { return EditorBox(1); }, "12")
      .Click([] { return InEditor(Editor::kIdMode); })
      .Then([] { return InEditor(Editor::kIdAddress)->IsEnabled(); },
            [&seen] {
              seen = {EditorBox(1)->IsEnabled() ? "boxes enabled" : "boxes disabled", Utf8(EditorBox(1)->GetValue())};
            })
      .TypeInto([] { return InEditor(Editor::kIdName); }, "yard")
      .TypeInto([] { return InEditor(Editor::kIdDescription); }, "gate")
      .TypeInto([] { return InEditor(Editor::kIdAddress); }, "127.0.0.9")
      .Click([] { return InEditor(wxID_OK); })
      .Then([] { return ShownModal<Editor>() == nullptr; }, [] {});
  Run(by_address);
  EXPECT_EQ(seen, (std::vector<std::string>{"boxes disabled", ""}));
  const std::string yard = "yard|gate||127.0.0.9|7000";
  EXPECT_EQ(Rows(list).back(), yard);
  file = plat::ini::load(SysConfigFile("DvrList.ini"));
  EXPECT_EQ(file.find("NUMBER", "sum"), "4");
  EXPECT_EQ(FileEntry(file, 4), yard) << "no device id";
  EXPECT_EQ(TreeTexts().back(), "yard(127.0.0.9)");
  LoginDialogShownThenHidden();

  // A double click below the rows: the last row is selected and the editor
  // opens to change it, empty; its OK changes nothing.
  ClickAt(RowPoint(0));
  ASSERT_TRUE(PumpUntil([&] { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == 0; }));
  seen.clear();
  InputScript change(input_);
  change
      .Then([] { return InEditor(Editor::kIdName) != nullptr; },
            [&seen] {
              seen.push_back(Utf8(ShownModal<Editor>()->GetTitle()));
              seen.push_back(Utf8(static_cast<wxTextCtrl*>(InEditor(Editor::kIdName))->GetValue()));
            })
      .Click([] { return InEditor(Editor::kIdMode); })
      .Then([] { return InEditor(Editor::kIdAddress)->IsEnabled(); }, [] {})
      .Click([] { return InEditor(wxID_OK); })
      .Then([] { return ShownModal<Editor>() == nullptr; }, [] {});
  change.Run();
  wxRect last;
  list->GetItemRect(3, last);
  const wxPoint below = RowPoint(3) + wxPoint(0, 3 * last.height);
  input_.MoveTo(below);
  PumpFor(30ms);
  input_.DoubleClick(below);
  ASSERT_TRUE(PumpUntil([&] { return change.done(); }, 40s));
  ASSERT_FALSE(change.timed_out()) << "stalled at step " << change.stalled_at();
  EXPECT_EQ(seen, (std::vector<std::string>{Utf8(LangUi("IDS_ModModDVR")), ""}));
  EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 3);
  EXPECT_EQ(list->GetItemCount(), 4);
  EXPECT_EQ(plat::ini::load(SysConfigFile("DvrList.ini")).contents(), file.contents()) << "the file as it was";

  // Delete the second row: gone from the list, the file and the tree; the
  // last section stays in the file, unread.
  ClickAt(RowPoint(1));
  ASSERT_TRUE(PumpUntil([&] { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == 1; }));
  input_.Click(window_->FindWindow(CLocalTabAddDvr::kIdDelete));
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 3; }));
  const std::string north = "north|depot||127.0.0.5|9000";
  EXPECT_EQ(Rows(list), (std::vector<std::string>{north, east, yard}));
  EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1) << "the row now at its place";
  file = plat::ini::load(SysConfigFile("DvrList.ini"));
  EXPECT_EQ(file.find("NUMBER", "sum"), "3");
  EXPECT_EQ(FileEntry(file, 1), north);
  EXPECT_EQ(FileEntry(file, 2), east);
  EXPECT_EQ(FileEntry(file, 3), yard);
  EXPECT_EQ(FileEntry(file, 4), yard);
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"north(127.0.0.5)", "east(001aFF0Bc399)", "yard(127.0.0.9)"}));
  EXPECT_EQ(ReadOperLog(OperLogFile(), false).records.back().text, "Recorder south deleted");

  // Enter does nothing; the close button hides the window (Escape too:
  // the dialogs' window test).
  input_.Click(list);
  input_.Key("Return");
  PumpFor(100ms);
  EXPECT_TRUE(window_->IsShown());
  input_.Click(window_->FindWindow(CLocalTabAddDvr::kIdClose));
  ASSERT_TRUE(PumpUntil([&] { return !window_->IsShown(); }));

  // The next start: the same list and tree.
  CloseFrame();
  MakeFrame();
  EXPECT_EQ(Rows(window_->List()), (std::vector<std::string>{north, east, yard}));
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"north(127.0.0.5)", "east(001aFF0Bc399)", "yard(127.0.0.9)"}));
}

// Host names are looked up on a worker, at start-up and when a recorder is
// added, while a name server holds its answers: the user-interface thread
// is seen answering while the look-up waits, the device pane and the
// recorder list window show busy meanwhile, the look-up still waits when
// the server answers, and the recorder comes into the tree with the
// address once it is known.
TEST_F(RecorderListWindow, HostNamesAreLookedUpWhileTheWindowsKeepAnswering) {
  testsupport::SlowNameServer dns;
  ASSERT_TRUE(dns.ok()) << dns.failure();
  dns.add("depot.fleet.test", "127.0.0.5");
  dns.add("yard.fleet.test", "127.0.0.9");
  testsupport::ScopedResolverConf resolver;
  ASSERT_TRUE(resolver.ok()) << resolver.failure();
  write_file(SysConfigFile("DvrList.ini"),
             "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=north\r\nDVRIPORDOMAIN=depot.fleet.test\r\nDVRPORT=9000\r\n");
  auto ip_of = [](const char* name) -> uint32_t {
    for (DavirNetNode* n = Panes().Find<IDeviceList>()->NodeListHead(); n != nullptr; n = n->next) {
      if (n->dvrName == name) return n->ipAddress;
    }
    return 0;
  };

  // Start-up: the list's name waits on the name server.
  MakeFrame();
  const auto starting = [this] { return pane_->Core().WorkerRunning(); };
  testsupport::UiGaps start_gaps(starting);
  ASSERT_TRUE(PumpUntil([&] { return dns.questions() == 1; }, 60s));
  EXPECT_TRUE(pane_->Core().WorkerRunning());
  EXPECT_TRUE(!Tree()->IsEnabled() && wxIsBusy()) << "the pane busy";
  EXPECT_TRUE(TreeTexts().empty());
  EXPECT_TRUE(testsupport::AnswersWhileHeld(start_gaps, starting))
      << "the user-interface thread answered while the name server held the question";
  PumpFor(1500ms);
  EXPECT_TRUE(pane_->Core().WorkerRunning()) << "the look-up waits for the name server";
  dns.answer();
  ASSERT_TRUE(PumpUntil([&] { return !pane_->Core().WorkerRunning(); }, 60s));
  EXPECT_EQ(TreeTexts(), std::vector<std::string>{"north(depot.fleet.test)"});
  EXPECT_EQ(ip_of("north"), inet_addr("127.0.0.5"));
  EXPECT_TRUE(Tree()->IsEnabled());
  RecordProperty("start_longest_gap_ms", static_cast<int>(start_gaps.Longest().count()));

  // A recorder added by its host name.
  dns.hold();
  AddRecorderCommand();
  ASSERT_TRUE(PumpUntil([&] { return window_->IsShownOnScreen(); }));
  PumpFor(50ms);
  const auto looking_up = [this] { return window_->LookingUp(); };
  testsupport::UiGaps add_gaps(looking_up);
  InputScript add(input_);
  add.Click([this] { return window_->FindWindow(CLocalTabAddDvr::kIdAdd); })
      .Click([] { return InEditor(Editor::kIdMode); })
      .Then([] { return InEditor(Editor::kIdAddress)->IsEnabled(); }, [] {})
      .TypeInto([] { return InEditor(Editor::kIdName); }, "yard")
      .TypeInto([] { return InEditor(Editor::kIdAddress); }, "yard.fleet.test")
      .Click([] { return InEditor(wxID_OK); })
      .Then([] { return ShownModal<Editor>() == nullptr; }, [] {});
  Run(add);
  ASSERT_TRUE(PumpUntil([&] { return dns.questions() == 2; }, 60s));
  EXPECT_TRUE(window_->LookingUp());
  EXPECT_TRUE(!window_->FindWindow(CLocalTabAddDvr::kIdAdd)->IsEnabled() && wxIsBusy()) << "the window busy";
  EXPECT_EQ(TreeTexts().size(), 1u) << "the recorder waits for its address";
  EXPECT_TRUE(testsupport::AnswersWhileHeld(add_gaps, looking_up))
      << "the user-interface thread answered while the name server held the question";
  PumpFor(1500ms);
  EXPECT_TRUE(window_->LookingUp()) << "the look-up waits for the name server";
  dns.answer();
  ASSERT_TRUE(PumpUntil([&] { return !window_->LookingUp(); }, 60s));
  EXPECT_EQ(TreeTexts().back(), "yard(yard.fleet.test)");
  EXPECT_EQ(ip_of("yard"), inet_addr("127.0.0.9"));
  EXPECT_TRUE(window_->FindWindow(CLocalTabAddDvr::kIdAdd)->IsEnabled());
  EXPECT_EQ(ReadOperLog(OperLogFile(), false).records.back().text, "Recorder yard added");
  RecordProperty("add_longest_gap_ms", static_cast<int>(add_gaps.Longest().count()));
}

// An online list's entry from the library's thread, as its callback gets it.
void SendOnlineList(const std::vector<std::array<uint8_t, 6>>& online) {
  std::vector<uint8_t> payload(NET_DVR_NOTICE_SIZE, 0);
  payload[0] = static_cast<uint8_t>(online.size());
  for (size_t i = 0; i < online.size(); ++i) {
    std::copy(online[i].begin(), online[i].end(), payload.begin() + static_cast<std::ptrdiff_t>(58 + 8 * i));
    payload[58 + 8 * i + 6] = 1;
  }
  std::thread([&payload] { OnSdkMessage(MSG_SERVER_NOTICE, 0, 0, payload.data()); }).join();
}

TEST_F(RecorderListWindow, DeviceIdsKeepTheirLettersAndMatchInEitherCase) {
  write_file(SysConfigFile("DvrList.ini"), "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=south\r\nDVRMACADDRESS=001a2b3c4d5e\r\n");
  MakeFrame();
  AddRecorderCommand();
  ASSERT_TRUE(PumpUntil([&] { return window_->IsShownOnScreen(); }));
  PumpFor(50ms);

  // The listed id typed in capitals is the same recorder: refused. Another
  // one in capitals is added as typed.
  const auto add = [this](InputScript& script, const char* name, const std::array<const char*, 6>& boxes) {
    script.Click([this] { return window_->FindWindow(CLocalTabAddDvr::kIdAdd); })
        .TypeInto([] { return InEditor(Editor::kIdName); }, name);
    for (int k = 1; k <= 6; ++k) script.TypeInto([k] { return EditorBox(k); }, boxes[static_cast<size_t>(k - 1)]);
    script.Click([] { return InEditor(wxID_OK); });
  };
  InputScript same(input_);
  add(same, "again", {"00", "1A", "2B", "3C", "4D", "5E"});
  same.AnswerMessage().Click([] { return InEditor(wxID_CANCEL); }).Then([] { return ShownModal<Editor>() == nullptr; }, [] {});
  Run(same);
  EXPECT_EQ(same.messages(), (std::vector<std::string>{Utf8(LangUi("IDS_ModName_Exists"))}));
  InputScript other(input_);
  add(other, "east", {"AB", "CD", "EF", "01", "02", "03"});
  other.Then([] { return ShownModal<Editor>() == nullptr; }, [] {});
  Run(other);
  EXPECT_EQ(Rows(window_->List()).back(), "east||ABCDEF010203||9999");
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"south(001a2b3c4d5e)", "east(ABCDEF010203)"}));

  // The online list names ids in lower case: the recorder typed in capitals
  // shows online (its name blue in the tree).
  DavirNetNode* east = FindNode(Panes().Find<IDeviceList>(), "ABCDEF010203");
  ASSERT_NE(east, nullptr);
  EXPECT_EQ(east->dvrId, "ABCDEF010203");
  EXPECT_EQ(east->online, 0);
  window_->Hide();
  SendOnlineList({{0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03}});
  ASSERT_TRUE(PumpUntil([&] { return east->online == 1; }));
  ScreenPixels screen;
  ASSERT_TRUE(screen.ok());
  const wxRect text = Tree()->TextRect(pane_->Core().ViewOf(*east)->treeItem);
  ASSERT_FALSE(text.IsEmpty());
  const auto blue = [](uint32_t c) { return (c & 0xFF) > 0xC0 && (c >> 16) < 0x60 && ((c >> 8) & 0xFF) < 0x60; };
  EXPECT_TRUE(PumpUntil([&] {
    const wxPoint origin = Tree()->ClientToScreen(text.GetPosition());
    const std::vector<uint32_t> pixels = screen.Area(origin.x, origin.y, text.width, text.height);
    return std::any_of(pixels.begin(), pixels.end(), blue);
  }));
}

TEST_F(RecorderListWindow, AGuestIsRefusedTheWindow) {
  Shell().operator_level = 3;
  MakeFrame();
  InputScript refused(input_);
  refused.AnswerMessage();
  refused.Run();
  AddRecorderCommand();
  ASSERT_TRUE(PumpUntil([&] { return refused.done(); }, 40s));
  ASSERT_FALSE(refused.timed_out());
  EXPECT_EQ(refused.messages(), (std::vector<std::string>{Utf8(LangUi("IDS_Invalidfunction"))}));
  EXPECT_FALSE(window_->IsShown());
}

}  // namespace
