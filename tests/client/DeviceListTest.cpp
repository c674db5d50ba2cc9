// The device list without windows: DvrList.ini, the node list and its tree,
// the tree menu's states, logins and logouts against a simulated recorder
// (through the login workers and through the login dialog's form), the
// texts of failed logins, and the operation log's bytes and its appends from
// several threads and processes at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/DeviceListFakes.h"
#include "client/ShellFolders.h"
#include "client/devices/DvrListFile.h"
#include "client/devices/DvrPasswd.h"
#include "client/devices/LoginWorker.h"
#include "client/devices/TreeMenu.h"
#include "client/shell/AppValues.h"
#include "client/shell/OperLog.h"
#include "platform/IniFile.h"
#include "sdk/LoopbackNet.h"
#include "sdk/util/TimeScale.h"
#include "solbrin/NetDvr.h"
#include "support/Eventually.h"
#include "support/TempFolders.h"
#include "testbed/RecorderSim.h"
#include "ui/core/Language.h"

using namespace std::chrono_literals;
using devtest::TestDeviceList;
using testsupport::read_file;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// value() throws when DottedToIpv4 gives no address, so a mistyped literal fails the test at once
// instead of being compared as some other address.
uint32_t Ip(const char* dotted) { return DottedToIpv4(dotted).value(); }

using devtest::RecordingLog;

// A private program folder with the shipped English texts, a documents
// folder with SDFile/SysConfig, and operator "ann" of level 1.
class DeviceList : public testing::Test {
 protected:
  // The operator values and the log writer set here belong to the process, not to this object. If
  // the language folders cannot be set up, the assertion ends SetUp and the test body is not run,
  // as later text checks would compare nothing useful.
  void SetUp() override {
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().computer_name = "PC";
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    SetOperLogWriter(&log_);
  }
  // The registered writer is a pointer to log_, which dies with the fixture, so it has to be
  // withdrawn here, before the members are destroyed; a later log line would otherwise be written
  // through a dangling pointer.
  void TearDown() override {
    SetOperLogWriter(nullptr);
    SetLanguageFilePath("");
  }
  // Expected texts are looked up by key when a check runs, so a reworded language file does not
  // break the tests. The bytes are GBK, the form in which the tree and the login form are compared
  // below.
  static std::string Text(const char* key) { return LoadLangString(key).Gbk(); }
  static void WriteList(const std::string& contents) { write_file(SysConfigFile("DvrList.ini"), contents); }

  TempFolder dir_;
  RecordingLog log_;
};

// ---- DvrList.ini --------------------------------------------------------------------------

TEST_F(DeviceList, ListFileEntriesAndTheDeviceIdTable) {
  const HostResolver resolve = [](const std::string& name) -> std::optional<uint32_t> {
    if (name == "dvr.example") return Ip("10.9.8.7");
    return std::nullopt;
  };
  EXPECT_TRUE(ReadDvrListFile(SysConfigFile("DvrList.ini"), resolve).entries.empty()) << "no file";
  WriteList("[DVR01]\r\nDVRNAME=a\r\n");
  EXPECT_TRUE(ReadDvrListFile(SysConfigFile("DvrList.ini"), resolve).entries.empty()) << "no [NUMBER]";

  // The entries cover one case each: a dotted address, a device id next to an address and a port,
  // a name that resolves, a name that does not, and an id that is too short with no address at
  // all.
  WriteList(
      "[NUMBER]\r\nsum=5\r\n"
      "[DVR01]\r\nDVRNAME=bus one\r\nDVRIPORDOMAIN=10.0.0.1\r\n"
      "[DVR02]\r\nDVRNAME=by id\r\nDVRMACADDRESS=001A2b3C4D5E\r\nDVRIPORDOMAIN=10.0.0.2\r\nDVRPORT=9000\r\n"
      "[DVR03]\r\nDVRNAME=named\r\nDVRIPORDOMAIN=dvr.example\r\n"
      "[DVR04]\r\nDVRNAME=nowhere\r\nDVRIPORDOMAIN=no.such.host\r\n"
      "[DVR05]\r\nDVRNAME=bad id\r\nDVRMACADDRESS=12345\r\n");
  const DvrListFile file = ReadDvrListFile(SysConfigFile("DvrList.ini"), resolve);
  ASSERT_EQ(file.entries.size(), 5u);
  struct Expected {
    const char* name;
    const char* device_id;
    uint32_t ip;
    uint16_t port;
    DeviceId id;
  };
  // A missing DVRPORT gives 8700, and a name without an answer or a missing address gives
  // kNoAddress. A device id is read as six pairs of hex digits in either case, so 001A2b3C4D5E
  // becomes 00 1A 2B 3C 4D 5E. The five characters 12345 stay as text in the entry, but their row
  // in the id table remains zero.
  const Expected expected[] = {
      {"bus one", "", Ip("10.0.0.1"), 8700, {}},
      {"by id", "001A2b3C4D5E", Ip("10.0.0.2"), 9000, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
      {"named", "", Ip("10.9.8.7"), 8700, {}},
      {"nowhere", "", kNoAddress, 8700, {}},
      {"bad id", "12345", kNoAddress, 8700, {}},
  };
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(file.entries[i].name, expected[i].name);
    EXPECT_EQ(file.entries[i].device_id, expected[i].device_id);
    EXPECT_EQ(file.entries[i].ip, expected[i].ip);
    EXPECT_EQ(file.entries[i].port, expected[i].port);
    EXPECT_EQ(file.ids[i], expected[i].id);
  }

  // Entry 100 is section DVR100; no more than 1024 entries are read.
  WriteList("[NUMBER]\r\nsum=5000\r\n[DVR100]\r\nDVRNAME=hundredth\r\n");
  // The number in sum, not the sections present, decides how many entries come back: 5000 is cut
  // to kDvrListMax. Numbers without a section still take their place, which is why DVR100 is found
  // at index 99 and not at 0.
  const DvrListFile big = ReadDvrListFile(SysConfigFile("DvrList.ini"), resolve);
  ASSERT_EQ(big.entries.size(), kDvrListMax);
  EXPECT_EQ(big.entries[99].name, "hundredth");
  // Entry 0 has no section and so no host. With the real resolver too, this must come out as
  // kNoAddress and not as an address of this machine.
  EXPECT_EQ(ReadDvrListFile(SysConfigFile("DvrList.ini"), ResolveHostIpv4).entries[0].ip, kNoAddress);
  EXPECT_EQ(ResolveHostIpv4("localhost").value_or(0), Ip("127.0.0.1"));
}

TEST_F(DeviceList, LoadDvrListAddsNodesByKindOnce) {
  Shell().check_auto_login = true;  // list entries never log in by themselves
  WriteList(
      "[NUMBER]\r\nsum=6\r\n"
      "[DVR01]\r\nDVRNAME=bus one\r\nDVRIPORDOMAIN=10.0.0.1\r\n"
      "[DVR02]\r\nDVRNAME=by id\r\nDVRMACADDRESS=001a2b3c4d5e\r\nDVRIPORDOMAIN=10.0.0.2\r\nDVRPORT=9000\r\n"
      "[DVR03]\r\nDVRNAME=named\r\nDVRIPORDOMAIN=dvr.example\r\n"
      "[DVR04]\r\nDVRNAME=nowhere\r\nDVRIPORDOMAIN=no.such.host\r\n"
      "[DVR05]\r\nDVRNAME=nowhere too\r\nDVRIPORDOMAIN=also.unknown\r\n"
      "[DVR06]\r\nDVRNAME=same id\r\nDVRMACADDRESS=001a2b3c4d5e\r\n");
  TestDeviceList list;
  list.core.SetHostResolver([](const std::string& name) -> std::optional<uint32_t> {
    if (name == "dvr.example") return Ip("10.9.8.7");
    return std::nullopt;
  });
  // The worker's result comes back as a task in the poster, and nothing runs that queue until
  // Settle does. The checks before Settle therefore see the state in between without a race: an
  // empty tree, and a busy look that has begun but not ended.
  list.core.LoadDvrList(0);
  EXPECT_TRUE(list.Texts().empty()) << "host names are looked up on a worker first";
  EXPECT_EQ(list.ui.busy_changes, std::vector<bool>{true});
  ASSERT_TRUE(list.Settle());
  EXPECT_EQ(list.ui.busy_changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(list.Texts(), (std::vector<std::string>{"bus one(10.0.0.1)", "by id(001a2b3c4d5e)",
                                                     "named(dvr.example)", "nowhere(no.such.host)"}))
      << "the second unknown host has the same address; the same device id is one recorder";
  const std::vector<DavirNetNode*> nodes = list.Nodes();
  // A fatal check, because the lines below index nodes 0 to 3.
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0]->dvrId, "10.0.0.1");
  EXPECT_EQ(nodes[0]->port, 8700);
  EXPECT_EQ(nodes[0]->kind, kNodeByAddress);
  EXPECT_EQ(nodes[0]->online, 1);
  EXPECT_EQ(nodes[0]->fromList, 1);
  EXPECT_EQ(nodes[1]->dvrId, "001a2b3c4d5e") << "by device id, whatever the address";
  EXPECT_EQ(nodes[1]->ipAddress, 0u);
  EXPECT_EQ(nodes[1]->kind, kNodeByDeviceId);
  EXPECT_EQ(nodes[1]->online, 0);
  EXPECT_EQ(nodes[1]->port, 9000);
  EXPECT_EQ(nodes[2]->dvrId, "10.9.8.7") << "a host name is keyed by its address";
  // An unresolved name is keyed by this address. That is also why DVR05 adds nothing: its name
  // fails too, gives the same key, and counts as a recorder already in the list.
  EXPECT_EQ(nodes[3]->dvrId, "255.255.255.255");
  for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]->sequence, static_cast<int32_t>(i));
  EXPECT_EQ(list.tree.ItemImage(list.core.RootItem()), kImageChannelOpen);
  EXPECT_EQ(list.tree.ItemImage(list.View(*nodes[0]).treeItem), kImageLoggedOut);
  EXPECT_EQ(list.ui.timers.count(kTimerListLoaded), 1u);
  EXPECT_EQ(list.ui.dialogs_shown, 0);
  EXPECT_FALSE(list.core.LoginRunning("10.0.0.1"));
  // The fake only notes which timers are running, so a test fires them by hand. StopTimer removes
  // the id from the map, hence a count of 0 afterwards.
  list.core.OnTimer(kTimerListLoaded);
  EXPECT_EQ(list.ui.timers.count(kTimerListLoaded), 0u) << "the timer stops itself";

  list.core.LoadDvrList(1);
  EXPECT_EQ(list.size(), 4u) << "1 only hands the ids on";
}

TEST_F(DeviceList, AddDvrNodeDropDvrItemAndAutomaticLogin) {
  TestDeviceList list;
  // With neither a key nor an address there is nothing to identify a recorder by, so the call is
  // ignored. It takes no sequence number either, as the numbers checked below show.
  list.core.AddDvrNode("", "", "", 15, 0, 0, 0, 0);
  EXPECT_EQ(list.size(), 0u);
  list.core.AddDvrNode("", "", "", 15, Ip("10.0.0.5"), 9999, 1, 1);
  // The key and the names differ from those of the node before, but the address is the same, and
  // that alone makes it a duplicate.
  list.core.AddDvrNode("long name that is longer than its field", "10.0.0.5x", "display name too long", 15,
                       Ip("10.0.0.5"), 9999, 1, 1);
  list.core.AddDvrNode("lan", "B17", "LAN bus", 15, Ip("10.0.0.6"), 9999, 0, 0);
  EXPECT_EQ(list.Texts(), (std::vector<std::string>{"(10.0.0.5)", "lan(B17)"}))
      << "an empty name shows the key and the address; a known address adds nothing";
  // Makes AppendItem return null for the next add. A node without an item is not kept in the list;
  // the flag has to be cleared again before the device id below can be added.
  list.tree.refuse = true;
  list.core.AddDvrNode("refused", "10.0.0.7", "r", 15, Ip("10.0.0.7"), 9999, 1, 1);
  list.tree.refuse = false;
  list.core.AddDvrNode("x", "001122334455", "x", 15, 0, 9999, 1, 2);
  list.core.AddDvrNode("x", "001122334455", "x", 15, 0, 9999, 1, 2);
  ASSERT_EQ(list.size(), 3u);
  const DavirNetNode& by_id = *list.core.NodeListHead()->next->next;
  EXPECT_EQ(by_id.sequence, 3) << "a refused item still takes a number";
  const DavirNetNode& lan = *list.core.NodeListHead()->next;
  EXPECT_EQ(lan.dvrId, "10.0.0.6");
  EXPECT_EQ(lan.busName, "LAN bus");

  // Automatic login of recorders that are added (not from the list): with
  // the dialog option at its default the dialog opens for it.
  Shell().check_auto_backup = true;
  // The dialog count is exactly one, so the recorders added before the flag was set opened none.
  // The form is filled in for this recorder in the same call, without a worker.
  list.core.AddDvrNode("auto", "10.0.0.8", "AUTO", 15, Ip("10.0.0.8"), 9999, 0, 1);
  EXPECT_EQ(list.ui.dialogs_shown, 1);
  EXPECT_EQ(list.core.Form().title, "10.0.0.8(AUTO)");
  EXPECT_EQ(list.core.Form().user, Text("IDS_Administrator"));
  EXPECT_EQ(list.core.Form().info, Text("IDS_NotLogin"));
  EXPECT_EQ(list.ui.timers.at(kTimerExpand), 1);
  list.core.OnTimer(kTimerExpand);
  EXPECT_EQ(list.ui.timers.count(kTimerExpand), 0u);

  // Dropping by the name before "(": the node stays without items.
  list.core.DropDvrItem("lan");
  EXPECT_EQ(list.Texts(), (std::vector<std::string>{"(10.0.0.5)", "x(001122334455)", "auto(10.0.0.8)"}));
  EXPECT_EQ(list.View(lan).treeItem, nullptr);
  EXPECT_EQ(list.size(), 4u);
  // The item reads x(001122334455), so its name is x and the search by name misses. The second
  // search goes by node key; it clears the key and leaves the item in the tree, so three texts
  // remain.
  list.core.DropDvrItem("001122334455");
  EXPECT_EQ(by_id.dvrId, "") << "no item of that name: the node with that key loses its key";
  EXPECT_EQ(list.Texts().size(), 3u);
}

TEST_F(DeviceList, MarrowbyTreeTextsAreNamesAlone) {
  Shell().edition_key = "Marrowby";
  TestDeviceList list;
  list.core.AddDvrNode("bus", "10.0.0.1", "bus", 15, Ip("10.0.0.1"), 9999, 1, 1);
  EXPECT_EQ(list.Texts(), std::vector<std::string>{"bus"});
  // The text has no bracket in this edition, so the whole of it has to count as the name for the
  // item to be found.
  list.core.DropDvrItem("bus");
  EXPECT_TRUE(list.Texts().empty());
}

// ---- Tree menu ----------------------------------------------------------------------------

TEST(TreeMenu, StatesOfEveryKindOfItem) {
  // Short names, so that a row of the table below can list its commands. Both sets of a row
  // together name the twelve commands, except in the row without focus, where Li and La are in
  // neither because that click leaves them unset.
  enum : int { R = kCmdTreeRefresh, Li = kCmdTreeLogin, C = kCmdTreeClose, W = kCmdTreeLookOn, E = kCmdTreeExplore,
               Ct = kCmdTreeControl, La = kCmdTreeLoginAs, Im = kCmdTreeImportConfig, Ex = kCmdTreeExportConfig,
               U = kCmdTreeUpgrade, Rs = kCmdTreeRestart, A = kCmdTreeAddDvr };
  struct Case {
    const char* what;
    TreeMenuTarget target;
    std::set<int> enabled, grayed;
  };
  // A target is the depth in the tree, the state of the item, the focus and the operator's level.
  // At depth 1 state 3 is logged out and 2 or 4 logged in; at depth 2 state 0 is closed and 1
  // open. For a logged-in recorder level 2 loses the import and export of settings, and level 3
  // keeps the close command alone.
  const Case cases[] = {
      {"root", {0, 1, true, 1}, {R, A}, {Li, C, W, Ct, La, Rs, Im, Ex, U, E}},
      {"logged-out recorder", {1, 3, true, 1}, {Li, La}, {R, W, A, Ct, Im, Ex, C, Rs, U, E}},
      {"logged-out recorder without focus", {1, 3, false, 1}, {}, {R, W, A, Ct, Im, Ex, C, Rs, U, E}},
      {"logged-in recorder, level 1", {1, 2, true, 1}, {Ct, Im, Ex, Rs, U, E, C}, {R, W, A, Li, La}},
      {"logged-in recorder, level 2", {1, 2, true, 2}, {Ct, Rs, U, E, C}, {R, W, A, Im, Ex, Li, La}},
      {"logged-in recorder, level 3", {1, 4, true, 3}, {C}, {Ct, Rs, U, E, Im, Ex, R, W, A, Li, La}},
      {"closed channel", {2, 0, true, 1}, {W}, {C, Rs, R, Li, La, A, Ct, Im, Ex, U, E}},
      {"open channel", {2, 1, true, 3}, {C}, {W, Rs, R, Li, La, A, Ct, Im, Ex, U, E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts empty for each case, so a command that the call does not touch is missing from both
    // sets. Comparing one set alone would not tell a grayed command from an unset one.
    std::map<int, bool> states;
    ApplyTreeMenuStates(states, c.target);
    std::set<int> on, off;
    for (const auto& [command, enabled] : states) (enabled ? on : off).insert(command);
    EXPECT_EQ(on, c.enabled);
    EXPECT_EQ(off, c.grayed);
  }
  // States not set by a click keep what the last click gave them.
  std::map<int, bool> states;
  // The first click grays Li. The second is the row of the logged-out recorder without focus,
  // which sets neither Li nor La, so the false from the first click must still be there.
  ApplyTreeMenuStates(states, {1, 2, true, 1});
  ApplyTreeMenuStates(states, {1, 3, false, 1});
  EXPECT_FALSE(states.at(Li)) << "left as the logged-in recorder's click set it";
  ApplyTreeMenuStates(states, {3, 0, true, 1});  // a deeper level sets nothing
  EXPECT_FALSE(states.at(Li));
}

TEST_F(DeviceList, TreeMenuItemsPerEdition) {
  std::vector<int> ids;
  for (const MenuEntry& e : TreeMenuSpec(Edition::Default)) ids.push_back(e.id);
  // The ids are written as numbers, and in order, so a command constant that is renumbered or an
  // entry that moves shows up here.
  EXPECT_EQ(ids, (std::vector<int>{32772, 32773, 32775, 32776, 32805, 32778, 32800, 32801, 32802, 32797, 40009}));
  EXPECT_EQ(TreeMenuSpec(Edition::Default)[1].text, "Log in");
  ids.clear();
  std::vector<std::string> texts;
  for (const MenuEntry& e : TreeMenuSpec(Edition::Tessan)) {
    ids.push_back(e.id);
    texts.push_back(e.text);
  }
  // This edition has one entry more, 32807 at index 5. What follows moves down by one, so the last
  // entry is at index 11 here and at 10 in the default menu.
  EXPECT_EQ(ids, (std::vector<int>{32772, 32773, 32775, 32776, 32805, 32807, 32778, 32800, 32801, 32802, 32797,
                                   40009}));
  EXPECT_EQ(texts[4], "TAL-OREN Video Explorer");
  EXPECT_EQ(texts[5], "Open in Windows Explore");
  EXPECT_EQ(texts[11], "DVR Network Setup(Modify/Add)");
  EXPECT_EQ(texts[0], "Search the LAN");
}

// ---- Texts of failed logins --------------------------------------------------------------

TEST_F(DeviceList, FailedLoginTextsByLibraryError) {
  // Codes 10 and 0 have no text of their own and fall back to the general message for a failed
  // connection.
  const std::pair<int32_t, const char*> cases[] = {
      {1, "IDS_LoginRefused"},         {5, "IDS_LoginNoAnswer"}, {8, "IDS_LoginRefusedByDvr"},
      {15, "IDS_CannotConnectServer"}, {16, "IDS_CannotFindID"}, {10, "IDS_ShowConnectFaild"},
      {0, "IDS_ShowConnectFaild"},
  };
  for (const auto& [error, key] : cases) {
    // The keys are C strings, so their contents have to be compared; EXPECT_EQ would compare the
    // two pointers. The next check makes sure that the key also has a text in the shipped language
    // file, not just a name in the code.
    EXPECT_STREQ(LoginErrorKey(error), key) << error;
    EXPECT_NE(LoadLangString(key).bytes, "Not found") << key;
  }
  EXPECT_EQ(LoginMode(true, true), 1);
  EXPECT_EQ(LoginMode(false, false), 2);
  EXPECT_EQ(LoginMode(true, false), 3);
}

// ---- Operation log ------------------------------------------------------------------------

TEST_F(DeviceList, OperationLogBytes) {
  const std::string path = dir_ / "OperLog.ini";
  OperLogRecord first{0, "PC", "ann", "", "2024-01-02 03:04:05", "line one\r\nline two"};
  // The year has five digits and the text contains the field separator itself; both are written as
  // they are. The literal is split before b because a hex escape takes in as many hex digits as
  // follow, so \xECb would be read as one character too large for a byte.
  OperLogRecord second{1, "PC", "ann", "bus", "12345-11-30 23:59:59", "a\xA1\xEC" "b"};
  ASSERT_TRUE(AppendOperLogRecord(path, first));
  ASSERT_TRUE(AppendOperLogRecord(path, second));
  // Fields are parted by the two bytes A1 EC, with one more at the end. An empty recorder leaves
  // two separators side by side, and CR and LF become a space each, so a record stays on its line.
  // sum counts the records and is also the number of the newest.
  EXPECT_EQ(read_file(path),
            "[OPERATE LOG]\r\nsum=2\r\n"
            "1=0\xA1\xEC" "PC\xA1\xEC" "ann\xA1\xEC\xA1\xEC" "2024-01-02 03:04:05\xA1\xEC"
            "line one  line two\xA1\xEC\r\n"
            "2=1\xA1\xEC" "PC\xA1\xEC" "ann\xA1\xEC" "bus\xA1\xEC" "12345-11-30 23:59:59\xA1\xEC"
            "a\xA1\xEC" "b\xA1\xEC\r\n");
  // tm counts years from 1900 and months from 0, so tm_mon 1 has to come out as 02.
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 1;
  t.tm_mday = 3;
  t.tm_hour = 4;
  t.tm_min = 5;
  t.tm_sec = 6;
  EXPECT_EQ(OperLogTime(t), "2024-02-03 04:05:06");
  // A file that cannot be read is left alone.
  const std::string unreadable = dir_ / "locked.ini";
  write_file(unreadable, "[OPERATE LOG]\r\nsum=7\r\n");
  ::chmod(unreadable.c_str(), 0);
  if (::access(unreadable.c_str(), R_OK) != 0) {  // not when the tests run as root
    // An append continues from the sum already in the file. If a file that cannot be read were
    // taken for an empty one, its seven records would be replaced by a new log starting at 1.
    EXPECT_FALSE(AppendOperLogRecord(unreadable, first));
    ::chmod(unreadable.c_str(), 0644);
    EXPECT_EQ(read_file(unreadable), "[OPERATE LOG]\r\nsum=7\r\n");
  }
}

TEST_F(DeviceList, RecordsByDayGoToTheirDaysSectionInsideTheWindow) {
  const std::string path = dir_ / "OperLog.ini";
  write_file(path, "[OPERATE LOG]\r\nsum=3\r\n");
  // Takes the year and the month as people write them and converts them to what tm needs. Minutes
  // and seconds are fixed at 7 and 9, so the expected lines show that they are padded with a zero.
  const auto at = [](int year, int month, int day, int hour) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = 7;
    t.tm_sec = 9;
    return t;
  };
  // Both ends are dates as yyyymmdd numbers and both belong to the window: 31 March at midnight is
  // written, while one day later, and 29 February at 23 hours, are skipped.
  const DayWindow window{20240301, 20240331};
  EXPECT_EQ(AppendDayOperLogRecord(path, {2, at(2024, 3, 5, 8), {"bus", "door\r\nopen"}}, window),
            DayLogResult::Written);
  // A record without fields ends right after its time, with no separator behind it.
  EXPECT_EQ(AppendDayOperLogRecord(path, {0, at(2024, 3, 5, 23), {}}, window), DayLogResult::Written);
  // At most two fields are written; the third one given is dropped without an error.
  EXPECT_EQ(AppendDayOperLogRecord(path, {1, at(2024, 3, 31, 0), {"a", "b", "not written"}}, window),
            DayLogResult::Written);
  EXPECT_EQ(AppendDayOperLogRecord(path, {1, at(2024, 4, 1, 0), {"late"}}, window), DayLogResult::Skipped);
  EXPECT_EQ(AppendDayOperLogRecord(path, {1, at(2024, 2, 29, 23), {"early"}}, window), DayLogResult::Skipped);
  // Each day has a section with its own sum, and its numbers start at 1 again. The sum of 3 in the
  // general section stays untouched, and the skipped records leave no empty section behind.
  EXPECT_EQ(read_file(path),
            "[OPERATE LOG]\r\nsum=3\r\n"
            "[24_03_05]\r\nsum=2\r\n"
            "1=\xA1\xEC" "2\xA1\xEC" "2024-03-05\xA1\xEC" "08:07:09\xA1\xEC" "bus\xA1\xEC" "door  open\r\n"
            "2=\xA1\xEC" "0\xA1\xEC" "2024-03-05\xA1\xEC" "23:07:09\r\n"
            "[24_03_31]\r\nsum=1\r\n"
            "1=\xA1\xEC" "1\xA1\xEC" "2024-03-31\xA1\xEC" "00:07:09\xA1\xEC" "a\xA1\xEC" "b\r\n");
  EXPECT_EQ(DayOperLogSection(at(2009, 12, 1, 0)), "09_12_01");
}

TEST_F(DeviceList, TheListsWriterShowsRowsAndWritesTheFile) {
  TestDeviceList list;
  list.core.WriteOperLog("ann", "bus", "ordinary", 0);
  list.core.WriteOperLog("ann", "bus", "alarm", 1);
  // Joined at once, so the row is already queued when the checks run. Rows may be touched by the
  // user-interface thread alone, so this one is missing from the first comparison and appears
  // after RunAll.
  std::thread([&] { list.core.WriteOperLog("ann", "", "from a worker", 0); }).join();
  EXPECT_EQ(list.ui.rows.realtime, (std::vector<std::string>{"bus|ordinary", "bus|alarm"}));
  EXPECT_EQ(list.ui.rows.alarms, std::vector<std::string>{"bus|alarm"});
  EXPECT_EQ(list.poster.RunAll(), 1u) << "rows of other threads are shown on the user-interface thread";
  EXPECT_EQ(list.ui.rows.realtime.back(), "|from a worker");
  const CIniFile file(OperLogFile());
  EXPECT_EQ(file.GetInt("OPERATE LOG", "sum", 0), 3);
  // The record is compared with the time that its own row was shown with, so the test needs no
  // clock of its own; reading the time twice could give two different seconds.
  const std::string second = file.GetString("OPERATE LOG", "2", "");
  EXPECT_EQ(second,
            "1\xA1\xEC" "PC\xA1\xEC" "ann\xA1\xEC" "bus\xA1\xEC" + list.ui.rows.times[1] + "\xA1\xEC" "alarm\xA1\xEC")
      << "the row and the record have one time";
}

TEST_F(DeviceList, ConcurrentAppendsFromThreadsAndProcessesKeepEveryRecord) {
  const std::string path = dir_ / "OperLog.ini";
  constexpr int kProcesses = 3, kThreads = 3, kEach = 15;
  // An append reads the sum, writes under the next number and stores the new sum. Two writers that
  // read the same sum would overwrite each other's record, which is what the many short appends
  // try to provoke. The text, such as thread1#4, is different for each append.
  const auto append = [&](const std::string& who) {
    for (int i = 0; i < kEach; ++i) {
      OperLogRecord r{0, "PC", who, "bus", "2024-01-02 03:04:05", who + "#" + std::to_string(i)};
      if (!AppendOperLogRecord(path, r)) return false;
    }
    return true;
  };
  // The processes first, while this one has no other threads.
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit leaves the child without running destructors or test teardown. With a normal exit path
    // the child could delete the temporary folder that the others are still writing to, or print
    // buffered test output twice.
    if (pid == 0) ::_exit(append("process" + std::to_string(p)) ? 0 : 1);
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      if (!append("thread" + std::to_string(t))) ++failures;
    });
  }
  // Joined before the children are waited for and before failures is read, so the file is complete
  // when it is opened below.
  for (auto& thread : threads) thread.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(failures.load(), 0);
  // (3 + 3) * 15 gives 90 records.
  const int total = (kProcesses + kThreads) * kEach;
  const CIniFile file(path);
  EXPECT_EQ(file.GetInt("OPERATE LOG", "sum", 0), total);
  std::set<std::string> texts;
  for (int n = 1; n <= total; ++n) {
    const std::string value = file.GetString("OPERATE LOG", std::to_string(n), "");
    const size_t end = value.rfind("\xA1\xEC");
    // A value ends with a separator, so the text lies between the last two. For a record ending in
    // 03:04:05, separator, thread1#4, separator, end is the last separator and start is the one
    // before it plus its two bytes, which leaves thread1#4.
    const size_t start = value.rfind("\xA1\xEC", end - 1) + 2;
    texts.insert(value.substr(start, end - start));
  }
  // The set drops repeated texts, so it reaches 90 only if no record was written twice in place of
  // another. The key count below adds one for sum and would show stray keys.
  EXPECT_EQ(texts.size(), static_cast<size_t>(total)) << "every record under its own number";
  EXPECT_EQ(file.GetKeyCount("OPERATE LOG"), total + 1);
}

// ---- Logins against a simulated recorder ------------------------------------------------

class DeviceLogin : public DeviceList {
 protected:
  // The base comes first, as it provides the folders and the log writer. The recorder accepts a
  // single account, so any other password is refused by it and not by the client.
  void SetUp() override {
    DeviceList::SetUp();
    ASSERT_EQ(NET_DVR_Init(), 1);
    soltest::RecorderSim::Options options;
    options.accounts = {{"admin", "12345"}};
    recorder_ = soltest::RecorderSim::start(options);
    ASSERT_TRUE(recorder_);
  }
  // Each part goes before what it uses: the list logs in through the library, and the library
  // talks to the recorder. The base goes last and withdraws the log writer.
  void TearDown() override {
    list_.reset();
    NET_DVR_Cleanup();
    recorder_.reset();
    DeviceList::TearDown();
  }
  // The new node is at the end of the list, so back() finds it. The address must not be in the
  // list yet: a duplicate adds nothing, and the last node would be returned whatever its address.
  DavirNetNode& Add(const char* address, const char* name = "bus") {
    list_->core.AddDvrNode(name, address, name, 15, Ip(address), 9999, 1, 1);
    return *list_->Nodes().back();
  }
  // Hands the workers' results over until the condition holds (a bound of
  // time that counts, testbed/Patience.h, through eventually).
  bool Until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
    return testsupport::eventually(
        [&] {
          // Workers change nodes only through tasks in this queue, so waiting without running it
          // would not see a login finish. Running it before the check lets a result that has just
          // come in count in the same round.
          list_->poster.RunAll();
          return done();
        },
        timeout);
  }
  static void SaveLogin(const char* key, const char* user, const char* password) {
    ASSERT_TRUE(SaveLoginPair(key, user, password));
  }
  static void DialogOption(int value) { SetShowLoginDialogOption(value); }
  // The dialog's login button, and its result handed over: the dialog shows
  // busy until it comes.
  void DialogLogin() {
    // The changes before this call are left out of the comparison, so the helper can be used
    // several times in one test.
    const size_t busy_before = list_->ui.login_busy_changes.size();
    list_->core.DialogLogin();
    EXPECT_TRUE(list_->core.DialogLoginRunning());
    ASSERT_TRUE(Until([&] { return !list_->core.DialogLoginRunning(); }));
    const std::vector<bool> busy(list_->ui.login_busy_changes.begin() + static_cast<long>(busy_before),
                                 list_->ui.login_busy_changes.end());
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
  }

  // Declared before the recorder and the list, so it is made first and destroyed last.
  LoopbackNet net_;
  std::unique_ptr<soltest::RecorderSim> recorder_;
  // Made together with the fixture, before SetUp has chosen folders or started the library. It
  // holds no recorder until a test calls Add.
  std::unique_ptr<TestDeviceList> list_ = std::make_unique<TestDeviceList>();
};

TEST_F(DeviceLogin, LoginWithoutTheDialogUsesTheRecordersOwnSettingsThenLogout) {
  DialogOption(0);
  SaveLogin("127.0.0.2", "admin", "12345");
  // Both options are saved as 0, the opposite of what is put into the form below, so the flag that
  // reaches the recorder tells which of the two was used.
  WriteLoginOption("NetType", "127.0.0.2", 0);
  WriteLoginOption("IsStopRecord", "127.0.0.2", 0);
  struct stat st {};
  ASSERT_EQ(::stat(DvrPasswdFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the saved passwords are the owner's alone";
  DavirNetNode& node = Add("127.0.0.2");
  list_->core.Form().lan = true;  // what the dialog last held is not used
  list_->core.Form().stop_record = true;

  // OnDoubleClick takes no item and acts on the one selected in the tree, so the selection has to
  // come first.
  list_->tree.SelectItem(list_->View(node).treeItem);
  list_->core.OnDoubleClick();
  EXPECT_EQ(list_->Texts()[0], "127.0.0.2(" + Text("IDS_ShowConnecting") + ")");
  EXPECT_EQ(list_->ui.dialogs_shown, 0);
  list_->core.OnDoubleClick();  // a second start while it connects changes nothing
  ASSERT_TRUE(Until([&] { return node.loggedIn != 0; }));
  const auto logins = recorder_->logins();
  ASSERT_EQ(logins.size(), 1u);
  // Two options of 0 make LoginMode 2; the form's two true values would have made it 1.
  EXPECT_EQ(logins[0].flag, 2) << "WAN, recording not stopped: the recorder's saved flags";
  EXPECT_GT(node.loginHandle, 0);
  EXPECT_EQ(node.channelCount, 4);
  EXPECT_EQ(node.infoCount, 1);
  EXPECT_EQ(node.userName, "admin");
  EXPECT_EQ(node.password, "12345");
  EXPECT_EQ(list_->Texts()[0], "bus(127.0.0.2)");
  EXPECT_EQ(list_->tree.ItemImage(list_->View(node).treeItem), kImageLoggedIn);
  EXPECT_TRUE(list_->tree.IsExpanded(list_->View(node).treeItem));
  const auto channels = list_->tree.Children(list_->View(node).treeItem);
  ASSERT_EQ(channels.size(), 4u);
  EXPECT_EQ(list_->tree.ItemText(channels[0]), "Channel 01");
  EXPECT_EQ(list_->tree.ItemText(channels[3]), "Channel 04");
  EXPECT_EQ(list_->tree.ItemImage(channels[3]), kImageChannelClosed);
  // channelItems counts from 0 while the texts count from 1: index 3 is Channel 04.
  EXPECT_EQ(list_->View(node).channelItems[3], channels[3]);
  EXPECT_EQ(list_->ui.title, "bus");
  EXPECT_EQ(log_.entries, std::vector<std::string>{"ann|bus|Logged in to bus(127.0.0.2)|0"});

  // The tree on a logged-in recorder.
  list_->core.OnDoubleClick();
  EXPECT_FALSE(list_->core.LoginRunning("127.0.0.2")) << "a double click on a logged-in recorder does nothing";
  list_->core.OnSelectionChanged(list_->View(node).treeItem);
  EXPECT_EQ(list_->ui.map_positions, std::vector<int32_t>{0});
  list_->tree.SelectItem(channels[1]);
  list_->core.OnDoubleClick();
  // The fake live view opens nothing and so does not change the tree. The image is set by hand,
  // and the next double click then takes the channel for open and closes it.
  list_->tree.SetItemImage(channels[1], kImageChannelOpen);
  list_->core.OnDoubleClick();
  // OnTreeCommand gets a command but no item; it works on what the last PrepareTreeMenu stored, so
  // this call has to come before it.
  ASSERT_TRUE(list_->core.PrepareTreeMenu(channels[1], true));
  EXPECT_EQ(list_->core.MenuState().kind, 3);
  EXPECT_EQ(list_->core.MenuState().channel, 1);
  EXPECT_TRUE(list_->core.MenuEnabled().at(kCmdTreeClose));
  list_->core.OnTreeCommand(kCmdTreeLookOn);
  // The live view is given channel numbers from 1, while the menu state counts from 0. The same
  // item, channels[1], therefore shows as 2 in the open and close calls and as 1 in the watch
  // call.
  EXPECT_EQ(list_->ui.live.calls,
            (std::vector<std::string>{"open 127.0.0.2 2", "close 127.0.0.2 2 1", "watch 1"}));
  // The level stays at 3 for the rest of the test. The logout further down still works, because
  // closing is the command that this level keeps on a logged-in recorder.
  Shell().operator_level = 3;
  list_->core.OnDoubleClick();
  EXPECT_EQ(list_->ui.messages, std::vector<std::string>{"IDS_Invalidfunction"});
  EXPECT_EQ(list_->ui.live.calls.size(), 3u);

  // Blinking: a logged-in recorder with an alarm flips its image; others keep theirs.
  DavirNetNode& other = Add("127.0.0.3", "other");
  list_->View(node).alarmBlink = 1;
  list_->core.OnTimer(kTimerBlink);
  EXPECT_EQ(list_->tree.ItemImage(list_->View(node).treeItem), kImageBlink);
  list_->core.OnTimer(kTimerBlink);
  EXPECT_EQ(list_->tree.ItemImage(list_->View(node).treeItem), kImageLoggedIn);
  EXPECT_EQ(list_->tree.ItemImage(list_->View(other).treeItem), kImageLoggedOut);
  list_->View(node).alarmBlink = 0;

  // Logout through the menu's close command.
  log_.entries.clear();
  // The last menu was prepared for a channel; without this call the close command would be aimed
  // at that channel and not at the recorder.
  ASSERT_TRUE(list_->core.PrepareTreeMenu(list_->View(node).treeItem, true));
  EXPECT_TRUE(list_->core.OnTreeCommand(kCmdTreeClose));
  EXPECT_TRUE(recorder_->wait_for(soltest::kSimLogout, 1, 2s));
  EXPECT_EQ(node.loggedIn, 0);
  EXPECT_TRUE(list_->tree.Children(list_->View(node).treeItem).empty());
  // The channel items have been removed from the tree, so handles kept here would point at items
  // that no longer exist.
  EXPECT_EQ(list_->View(node).channelItems[0], nullptr);
  EXPECT_EQ(list_->tree.ItemImage(list_->View(node).treeItem), kImageLoggedOut);
  EXPECT_FALSE(list_->tree.IsExpanded(list_->View(node).treeItem));
  EXPECT_EQ(list_->Texts()[0], "bus(127.0.0.2)") << "the text stays as the login left it";
  EXPECT_EQ(list_->ui.live.calls.back(), "clear 127.0.0.2");
  EXPECT_EQ(log_.entries, std::vector<std::string>{"ann|bus|Logged out of recorder 127.0.0.2|0"});
  EXPECT_EQ(list_->core.LogoutDvr("10.1.1.1", 0), 0) << "no such recorder";
}

TEST_F(DeviceLogin, FailedLoginsShowTheirReason) {
  DialogOption(0);
  SaveLogin("127.0.0.2", "admin", "wrong");
  // All three recorders need a saved pair. Without one a silent login is not tried at all and the
  // dialog opens instead, so the reasons expected here would not come up.
  SaveLogin("127.0.0.9", "admin", "12345");
  SaveLogin("001122334455", "admin", "12345");
  DavirNetNode& refused = Add("127.0.0.2");
  DavirNetNode& unreachable = Add("127.0.0.9", "far");
  list_->core.AddDvrNode("relayed", "001122334455", "relayed", 15, 0, 9999, 1, 2);
  // AddDvrNode returns nothing. The node was added right after the unreachable one, so it is the
  // next in the list.
  DavirNetNode& relayed = *unreachable.next;
  struct Case {
    DavirNetNode* node;
    std::string message;
    int dialogs;  // the dialog opens for a refused user name or password only
  };
  // The last number is the count of dialogs so far, not per case: the refused login opens one and
  // the other two add none. The refused recorder therefore has to come first.
  const Case cases[] = {
      {&refused, "127.0.0.2(bus) refused the user name or password.", 1},
      {&unreachable, "127.0.0.9(far) did not answer: it is not on line or cannot be reached.", 1},
      {&relayed, "The relay server is not connected.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node->dvrId);
    log_.entries.clear();
    // Only the unreachable recorder's time-out is shortened: the others'
    // answers may take their time on a busy machine.
    std::optional<sol::ScopedTimeScale> fast;
    // Lasts until the end of this round of the loop, so the relayed case after it runs at normal
    // speed again.
    if (c.node == &unreachable) fast.emplace(0.05);
    list_->core.StartDvrLogin(*c.node);
    ASSERT_TRUE(Until([&] { return !list_->core.LoginRunning(c.node->dvrId); }));
    EXPECT_EQ(c.node->loggedIn, 0);
    // The tree shows the general text for any failure; the exact reason goes to the operation log.
    // There the recorder is named by key and name together, while a successful login is logged
    // under the name alone.
    EXPECT_EQ(list_->tree.ItemText(list_->View(*c.node).treeItem), c.node->dvrId + "(" + Text("IDS_ShowConnectFaild") + ")");
    // The dialog opened for the refused recorder and holds its answer
    // alone: the others' logins ran without it.
    EXPECT_EQ(list_->core.Form().info, cases[0].message);
    EXPECT_EQ(list_->core.Form().key, "127.0.0.2");
    EXPECT_EQ(log_.entries, std::vector<std::string>{"ann|" + c.node->dvrId + "(" + c.node->busName + ")|" +
                                                       c.message + "|0"});
    EXPECT_EQ(list_->ui.dialogs_shown, c.dialogs);
  }
}

TEST_F(DeviceLogin, ASilentLoginWithoutSavedOrWithRefusedCredentialsOpensTheDialog) {
  DialogOption(0);
  DavirNetNode& node = Add("127.0.0.2");
  // A reference to the list's own form, so the checks below see each later change without fetching
  // it again.
  LoginForm& form = list_->core.Form();

  // Nothing saved for the recorder: no login is tried, the dialog says why.
  list_->tree.SelectItem(list_->View(node).treeItem);
  list_->core.OnDoubleClick();
  EXPECT_EQ(list_->ui.dialogs_shown, 1);
  EXPECT_FALSE(list_->core.LoginRunning("127.0.0.2"));
  EXPECT_EQ(form.key, "127.0.0.2");
  EXPECT_EQ(form.title, "127.0.0.2(bus)");
  EXPECT_EQ(form.user, Text("IDS_Administrator"));
  EXPECT_EQ(form.info, Text("IDS_NoSavedLogin"));
  EXPECT_EQ(recorder_->count(soltest::kSimLogin), 0u);

  // A saved pair that the recorder refuses: the dialog opens with the reason
  // and the user name that was tried.
  SaveLogin("127.0.0.2", "admin", "wrong");
  WriteLoginOption("NetType", "127.0.0.2", 0);
  list_->core.OnDoubleClick();
  // The dialog opens when the worker's refusal is handed over, not inside OnDoubleClick, so the
  // test waits for the second one to be shown.
  ASSERT_TRUE(Until([&] { return list_->ui.dialogs_shown == 2; }));
  EXPECT_EQ(form.info, "127.0.0.2(bus) refused the user name or password.");
  EXPECT_EQ(form.user, "admin");
  EXPECT_FALSE(form.lan) << "the recorder's own flags";
  // The operator gives the right password there.
  form.password = "12345";
  DialogLogin();
  ASSERT_EQ(node.loggedIn, 1);
  EXPECT_EQ(form.info, Text("IDS_Login_OK"));
}

TEST_F(DeviceLogin, DialogLoginThenLoginsWithoutTheDialog) {
  DavirNetNode& node = Add("127.0.0.2");
  list_->core.StartDvrLogin(node);
  ASSERT_EQ(list_->ui.dialogs_shown, 1);
  LoginForm& form = list_->core.Form();
  EXPECT_EQ(form.key, "127.0.0.2");
  EXPECT_EQ(form.user, "admin");
  EXPECT_FALSE(form.remember) << "IsSavePwd defaults to 0";

  form.password = "wrong";
  const size_t tried_before = recorder_->logins().size();
  list_->core.DialogLogin();
  list_->core.DialogLogin();  // a second click while it runs: nothing more
  ASSERT_TRUE(Until([&] { return !list_->core.DialogLoginRunning(); }));
  // Both clicks were made before any result was handed over; exactly one more attempt at the
  // recorder shows that the second did not start a login.
  EXPECT_EQ(recorder_->logins().size(), tried_before + 1);
  EXPECT_EQ(list_->ui.login_busy_changes, (std::vector<bool>{true, false}));
  EXPECT_EQ(node.loggedIn, 0);
  // A login from the dialog puts the general error text before the reason; a silent login that
  // opens the dialog shows the reason alone.
  EXPECT_EQ(form.info, Text("IDS_Login_Error") + " 127.0.0.2(bus) refused the user name or password.");
  EXPECT_EQ(list_->ui.dialog_hides, 0) << "the dialog stays open";
  EXPECT_TRUE(ShowLoginDialogOption());

  list_->core.SetStopRecord(false);
  form.password = "12345";
  DialogLogin();
  ASSERT_EQ(node.loggedIn, 1);
  EXPECT_EQ(recorder_->logins().back().flag, 0);
  EXPECT_EQ(form.info, Text("IDS_Login_OK"));
  EXPECT_EQ(list_->ui.dialog_hides, 1);
  EXPECT_FALSE(ShowLoginDialogOption()) << "later logins go without the dialog";
  const CIniFile saved(DvrPasswdFile());
  EXPECT_FALSE(saved.KeyExists("UserName", "127.0.0.2")) << "not remembered";
  EXPECT_FALSE(saved.KeyExists("Passwd", "127.0.0.2"));
  // The default is the opposite of the expected value, so a key that was not written would fail
  // here. The options are saved even though the user name and password are not.
  EXPECT_EQ(saved.GetInt("IsStopRecord", "127.0.0.2", 1), 0);
  EXPECT_EQ(list_->tree.Children(list_->View(node).treeItem).size(), 4u);

  // Logged out, the next login would go without the dialog, but nothing is
  // saved for the recorder: the dialog opens again, saying so, and no login
  // is tried.
  ASSERT_EQ(list_->core.LogoutDvr("127.0.0.2", 0), 1);
  const size_t tried = recorder_->logins().size();
  list_->core.StartDvrLogin(node);
  EXPECT_EQ(list_->ui.dialogs_shown, 2);
  EXPECT_EQ(form.info, Text("IDS_NoSavedLogin"));
  EXPECT_FALSE(list_->core.LoginRunning("127.0.0.2"));
  EXPECT_EQ(recorder_->logins().size(), tried);

  // Remembered, the pair is kept, and the next login goes without the dialog.
  list_->core.SetRemember(true);
  form.password = "12345";
  DialogLogin();
  ASSERT_EQ(node.loggedIn, 1);
  EXPECT_EQ(CIniFile(DvrPasswdFile()).GetString("Passwd", "127.0.0.2", ""), "12345");
  EXPECT_EQ(CIniFile(DvrPasswdFile()).GetInt("IsSavePwd", "127.0.0.2", 0), 1);
  ASSERT_EQ(list_->core.LogoutDvr("127.0.0.2", 0), 1);
  list_->core.StartDvrLogin(node);
  // Still two dialogs: the saved pair was found, so the login went straight to a worker.
  EXPECT_EQ(list_->ui.dialogs_shown, 2);
  ASSERT_TRUE(Until([&] { return node.loggedIn != 0; }));
}

TEST_F(DeviceLogin, ALoginFinishingAfterTheCloseIsLoggedOutAgain) {
  DialogOption(0);
  SaveLogin("127.0.0.2", "admin", "12345");
  soltest::RecorderSwitches late;
  // The delay keeps the answer back long enough for the close below to happen while the login is
  // still under way.
  late.answer_delay = 300ms;
  recorder_->set_switches(late);
  list_->core.StartDvrLogin(Add("127.0.0.2"));
  // The request must have reached the recorder before the list is closed; otherwise the close
  // could come before the login and there would be no late result to test.
  ASSERT_TRUE(recorder_->wait_for(soltest::kSimLogin, 1, 2s));
  list_->core.FreeNodeList();  // waits for the worker
  EXPECT_EQ(list_->core.NodeListHead(), nullptr);
  EXPECT_TRUE(recorder_->wait_for(soltest::kSimLogout, 1, 2s)) << "nobody holds the late login";
  // No task may be left in the queue, because it would be run for a node that has already been
  // freed.
  EXPECT_EQ(list_->poster.RunAll(), 0u);
}

}  // namespace
