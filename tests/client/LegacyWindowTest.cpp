// The legacy remote settings window under Xvfb with real X input, over a
// recording stand-in of the legacy command link: each page loaded by its
// tab (the request, word, slot and length it asks with) and sent back by
// its Set button as the record the recorder is to get; the range checks,
// the PC time, the schedule's refusals, the alarm linkage's category, the
// quality's disk use, the information list and the configuration file's
// export and import. Without the load flags a tab change loads nothing.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/unreached/LegacyLink.h"
#include "client/unreached/NetRemoteCtrlDlg.h"
#include "platform/FileLayer.h"
#include "support/TempFolders.h"
#include "ui/core/Language.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<uint8_t>;

// Answers each word with the bytes given for it and keeps every request and
// record.
class RecordingLink : public ILegacyLink {
 public:
  // One request as the page made it. The request bytes are copied, because the caller's buffer
  // need not outlive the call.
  struct Get {
    Bytes request;
    uint16_t word;
    int slot;
    size_t length;
  };
  struct Set {
    uint16_t word;
    Bytes record;
  };
  // The request is recorded before it is answered, and a word without an answer is recorded too
  // while the caller's buffer stays untouched. The copy takes the smaller of the two lengths, so a
  // short answer leaves the rest of the buffer as it was.
  void LegacyGet(const uint8_t* request, size_t request_length, uint16_t word, int slot, uint8_t* answer,
                 size_t answer_length) override {
    gets.push_back({Bytes(request, request + request_length), word, slot, answer_length});
    const auto it = answers.find(word);
    if (it != answers.end()) std::memcpy(answer, it->second.data(), std::min(answer_length, it->second.size()));
  }
  void LegacySet(const uint8_t* record, size_t record_length, uint16_t word) override {
    sets.push_back({word, Bytes(record, record + record_length)});
  }
  std::map<uint16_t, Bytes> answers;
  std::vector<Get> gets;
  std::vector<Set> sets;
};

// Builds the usual set record by hand, so the expected bytes do not come from the code under test.
Bytes WithOne(const Bytes& body) {
  Bytes r(body.size() + 1, 0);
  r[0] = 1;
  for (size_t i = 0; i < body.size(); ++i) r[i + 1] = body[i];
  return r;
}

// Shows the window over the recording link for each test. Real X input goes to whatever is on
// screen, so the fixture waits until the window is shown before a test may click.
class LegacyWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    // Set before the window exists, so that no request can reach another link.
    SetLegacyLink(&link_);
    window_ = new CNetRemoteCtrlDlg(nullptr);
    window_->SetSize(wxRect(0, 0, 1200, 700));
    window_->AddPages();
    window_->SetLoadFlags(1, 1);
    window_->Show();
    ASSERT_TRUE(PumpUntil([&] { return window_->IsShownOnScreen(); }));
    PumpFor(100ms);
  }
  // Runs even when SetUp was skipped or failed half way, hence the check for a window.
  void TearDown() override {
    if (window_ != nullptr) {
      window_->Destroy();
      // wxWidgets deletes a destroyed top-level window only when events are handled. Pumping here
      // lets it go while the link it may use still exists.
      PumpFor(20ms);
    }
    // The link is a member of the fixture, so the global pointer is taken back before the member
    // dies.
    SetLegacyLink(nullptr);
    SetLanguageFilePath("");
  }

  template <class W>
  W* On(int page, int id) const {
    // Null when the page has no such control or it is of another class; the id alone does not say
    // which class was found.
    return dynamic_cast<W*>(window_->PageAt(page)->FindWindow(id));
  }

  // A screen point of the notebook where its hit test finds the tab.
  wxPoint TabPoint(int index) {
    CTabSheet* tabs = window_->Tabs();
    const wxSize size = tabs->GetClientSize();
    // Scans the notebook in steps of three pixels, row by row, and takes the first point that
    // belongs to the tab. This works without knowing the theme's tab sizes.
    for (int y = 1; y < size.y; y += 3) {
      for (int x = 1; x < size.x; x += 3) {
        // The hit test wants client coordinates and the input screen ones. The two extra pixels
        // move the click off the tab's very edge.
        if (tabs->HitTest(wxPoint(x, y)) == index) return tabs->ClientToScreen(wxPoint(x + 2, y + 2));
      }
    }
    // Not found; ClickTab recognises this by the negative x.
    return wxPoint(-1, -1);
  }
  // The tab clicked; true once it shows.
  bool ClickTab(int index) {
    // A click on the tab already shown changes nothing and so would load nothing. The inner call
    // goes to a tab that is not selected and cannot recurse further. With the load flags set, the
    // page visited on the way may make a request of its own.
    if (window_->Tabs()->GetSelection() == index) {
      // Away and back, so that the page is loaded by a change.
      if (!ClickTab(index == 0 ? 1 : 0)) return false;
    }
    const wxPoint at = TabPoint(index);
    if (at.x < 0) return false;
    input_.FocusTopLevelAt(at);
    input_.MoveTo(at);
    PumpFor(30ms);
    input_.Click(at);
    return PumpUntil([&] { return window_->Tabs()->GetSelection() == index; });
  }
  // The caller gives the number of records from before the click, and success is one more than
  // that. It suits only clicks that really send; refused ones go through a script that answers the
  // message.
  bool ClickButton(int page, int id, size_t sets_before) {
    input_.Click(window_->PageAt(page)->FindWindow(id));
    return PumpUntil([&] { return link_.sets.size() > sets_before; });
  }
  // Replaces an edit's text by typing, as an operator does.
  void Retype(InputScript& script, int page, int id, const std::string& text) {
    auto* edit = On<wxTextCtrl>(page, id);
    script.Retype([edit] { return edit; }, text);
  }
  void Run(InputScript& script) {
    script.Run();
    // Waits for the script to end first and then asks whether it ended by stalling, so the failure
    // names the step.
    ASSERT_TRUE(PumpUntil([&] { return script.done(); }, 40s));
    ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  }

  testsupport::TempFolder dir_;
  testsupport::ScopedEnv env_;
  XInput input_;
  RecordingLink link_;
  CNetRemoteCtrlDlg* window_ = nullptr;
};

TEST_F(LegacyWindow, EachPageLoadsItsRecordAndSetsItBack) {
  using P = CNetRemoteCtrlDlg;
  Bytes gprs(88, 0);
  std::memcpy(&gprs[4], "cmnet", 5);
  std::memcpy(&gprs[36], "*99#", 4);
  std::memcpy(&gprs[52], "user", 4);
  std::memcpy(&gprs[68], "pass", 4);
  gprs[84] = 4;
  gprs[87] = 8;
  // Same offsets as the answer, with byte 0 replaced by 1 and zeros from 88 on. The general "1 +
  // body" form would shift every field by one.
  Bytes gprs_set(123, 0);
  std::memcpy(gprs_set.data(), gprs.data(), gprs.size());
  gprs_set[0] = 1;
  // A count and ten entries of six bytes, 61 in all. Two are filled: 08:00 to 12:30, and one with
  // 8 in front and no times.
  Bytes schedule(61, 0);
  const uint8_t entries[] = {2, 1, 0, 8, 0, 12, 30, 8, 1, 0, 0, 0, 0};
  std::memcpy(schedule.data(), entries, sizeof entries);
  Bytes car(18, 0);
  std::memcpy(&car[1], "A12345B", 7);
  std::memcpy(&car[8], "R66", 3);
  car[14] = 2;
  // 0x10 + 0x27 * 256 = 10000.
  car[15] = 0x10;
  car[16] = 0x27;
  car[17] = 1;
  Bytes car_set = WithOne(car);
  car_set[1] = 0xFF;  // the plate prefix list holds nothing: no selection

  // One page's round trip. An empty expected record stands for the answer with a 1 in front; the
  // pages that send something else spell it out.
  struct Case {
    int page;
    uint16_t word;
    int slot;
    Bytes answer;
    int set_button;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {P::kSystemSet, 0x9400, 7, {1, 30, 1, 4, 3}, CTabSystemSetDlg::kIdSet, {}},
      {P::kPowerManage, 0x9D00, 5, {7, 30, 22, 15, 0x2C, 0x01, 1}, CTabPowerManageDlg::kIdSet, {}},
      {P::kSystemTime, 0x9E00, 9, {24, 5, 6, 7, 8, 9, 25, 2, 1, 1}, CTabSystemTimeDlg::kIdSet,
       {1, 24, 5, 6, 7, 8, 9, 25, 1, 2, 1}},
      {P::kPanPara, 0x9F00, 4, {1, 5, 200, 9}, CTabPanParaDlg::kIdSet, {}},
      {P::kNetParaSet, 0xA000, 3, {2, 0, 0, 10, 0, 255, 255, 255, 1, 0, 0, 10, 9, 0, 0, 192, 0x90, 0x1F, 7},
       CTabNetParaSetDlg::kIdSet, {}},
      {P::kGprsSet, 0xAF00, 13, gprs, CTabGprsSetDlg::kIdSet, gprs_set},
      {P::kRecSet, 0x9500, 6, {60, 1, 2, 1, 15}, CTabRecSetDlg::kIdSet, {}},
      {P::kRecPara, 0x9600, 1, {4, 2, 10, 0x00, 0x02, 1}, CTabRecParaDlg::kIdSet, {}},
      {P::kScheduleRecord, 0x9700, 11, schedule, CTabScheduleRecordDlg::kIdSet, {}},
      {P::kAlarmSet, 0x9800, 2, {3, 4, 5, 6, 80, 8}, CTabAlarmSetDlg::kIdSet, {}},
      {P::kAlarmContact, 0x9900, 12, {0, 1, 0, 1, 0, 4, 'B', 'U', 'S', '1', 1}, CTabAlarmContact::kIdSet, {}},
      {P::kAutoPlay, 0x9A00, 0, {1, 0}, CTabAutoPlayDlg::kIdSet, {}},
      {P::kCarManage, 0x9B00, 10, car, CTabCarManageDlg::kIdSet, car_set},
  };
  // The record passes from the answer into the page's controls and from there into the set record.
  // Equal bytes at the end therefore show that each control was filled and read back correctly.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " word " << std::hex << c.word);
    // Given before the tab is clicked, because the page asks as soon as it shows.
    link_.answers[c.word] = c.answer;
    link_.gets.clear();
    ASSERT_TRUE(ClickTab(c.page));
    ASSERT_TRUE(PumpUntil([&] { return !link_.gets.empty(); }));
    // The last request and not the first: reaching a tab that was already shown visits another
    // page, which asks too.
    const auto& get = link_.gets.back();
    EXPECT_EQ(get.word, c.word);
    EXPECT_EQ(get.slot, c.slot);
    EXPECT_EQ(get.length, c.answer.size());
    // The alarm contact page asks with a second byte, the category, which is 0 at first. The other
    // pages here ask with a single zero.
    EXPECT_EQ(get.request, c.word == 0x9900 ? Bytes({0, 0}) : Bytes({0}));
    const size_t before = link_.sets.size();
    ASSERT_TRUE(ClickButton(c.page, c.set_button, before));
    EXPECT_EQ(link_.sets.back().word, c.word);
    EXPECT_EQ(link_.sets.back().record, c.expected.empty() ? WithOne(c.answer) : c.expected);
  }
}

TEST_F(LegacyWindow, WithoutTheLoadFlagsATabChangeLoadsNothing) {
  // One missing flag is enough to keep the pages from loading.
  window_->SetLoadFlags(1, 0);
  ASSERT_TRUE(ClickTab(CNetRemoteCtrlDlg::kPanPara));
  ASSERT_TRUE(ClickTab(CNetRemoteCtrlDlg::kSystemSet));
  // Nothing can be waited for when nothing should happen, so a short pause gives a wrong request
  // time to show up.
  PumpFor(50ms);
  EXPECT_TRUE(link_.gets.empty());
  // The configuration file page has no loader.
  window_->SetLoadFlags(1, 1);
  ASSERT_TRUE(ClickTab(CNetRemoteCtrlDlg::kInOutPutSetup));
  PumpFor(50ms);
  EXPECT_TRUE(link_.gets.empty());
}

// Covers both sides of the checks: values from the recorder that are out of range are shown as 0,
// while values typed out of range stop the Set button.
TEST_F(LegacyWindow, RangeChecksStopTheSetAndPcTimeIsSentAsSevenBytes) {
  const int power = CNetRemoteCtrlDlg::kPowerManage;
  // Hour 30 and minute 70 are too large, while 22 and 15 are fine. The delay is 0x0010, that is
  // 16.
  link_.answers[0x9D00] = {30, 70, 22, 15, 0x10, 0x00, 0};
  ASSERT_TRUE(ClickTab(power));
  ASSERT_TRUE(PumpUntil([&] { return !link_.gets.empty(); }));
  EXPECT_EQ(On<wxTextCtrl>(power, CTabPowerManageDlg::kIdOnHour)->GetValue(), "0") << "an hour above 24 shows 0";
  EXPECT_EQ(On<wxTextCtrl>(power, CTabPowerManageDlg::kIdOnMinute)->GetValue(), "0") << "a minute above 60 shows 0";
  {
    InputScript script(input_);
    // The smallest refused minute; 59 below is the largest accepted one.
    Retype(script, power, CTabPowerManageDlg::kIdOffMinute, "60");
    script.Click([&] { return window_->PageAt(power)->FindWindow(CTabPowerManageDlg::kIdSet); }).AnswerMessage();
    Run(script);
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_NE(script.messages()[0].find("between 0 and 59"), std::string::npos) << script.messages()[0];
    EXPECT_TRUE(link_.sets.empty());
  }
  {
    InputScript script(input_);
    Retype(script, power, CTabPowerManageDlg::kIdOffMinute, "59");
    Retype(script, power, CTabPowerManageDlg::kIdDelay, "-5");
    // No message is expected here, so the script only clicks, and the pause after it gives a wrong
    // record time to arrive.
    script.Click([&] { return window_->PageAt(power)->FindWindow(CTabPowerManageDlg::kIdSet); });
    Run(script);
    PumpFor(100ms);
    EXPECT_TRUE(link_.sets.empty()) << "a negative delay is not sent";
  }
  {
    InputScript script(input_);
    Retype(script, power, CTabPowerManageDlg::kIdDelay, "300");
    Run(script);
    ASSERT_TRUE(ClickButton(power, CTabPowerManageDlg::kIdSet, 0));
    // 300 is 0x012C and goes out as 2C 01. The switch-on time is sent as the zeros shown, not as
    // the 30 and 70 that were loaded, and the 59 typed earlier is still there.
    EXPECT_EQ(link_.sets.back().record, (Bytes{1, 0, 0, 22, 59, 0x2C, 0x01, 0}));
  }

  const int time = CNetRemoteCtrlDlg::kSystemTime;
  link_.answers[0x9E00] = {31, 12, 30, 23, 58, 57, 0, 0, 0, 0};
  ASSERT_TRUE(ClickTab(time));
  // The clock is read on both sides of the click, so a month or year that turns in between still
  // matches one of them.
  const std::time_t before = std::time(nullptr);
  const size_t sets = link_.sets.size();
  const size_t gets = link_.gets.size();
  ASSERT_TRUE(ClickButton(time, CTabSystemTimeDlg::kIdPcTime, sets));
  const std::time_t after = std::time(nullptr);
  const Bytes record = link_.sets.back().record;
  ASSERT_EQ(record.size(), 7u);
  EXPECT_EQ(record[0], 1);
  std::tm a{}, b{};
  localtime_r(&before, &a);
  localtime_r(&after, &b);
  EXPECT_TRUE(record[1] == (a.tm_year + 1900) % 100 || record[1] == (b.tm_year + 1900) % 100);
  EXPECT_TRUE(record[2] == a.tm_mon + 1 || record[2] == b.tm_mon + 1);
  EXPECT_GT(link_.gets.size(), gets) << "the record is read again";
  // The link goes on answering with year 31, so the edit shows what was read again and not the
  // PC's year.
  EXPECT_EQ(On<wxTextCtrl>(time, CTabSystemTimeDlg::kIdYear)->GetValue(), "31");
}

TEST_F(LegacyWindow, ScheduleRowsAreCheckedBeforeTheyAreAdded) {
  const int page = CNetRemoteCtrlDlg::kScheduleRecord;
  Bytes answer(61, 0);
  answer[0] = 1;
  const uint8_t first[] = {1, 0, 8, 0, 8, 0};
  std::memcpy(&answer[1], first, 6);
  link_.answers[0x9700] = answer;
  ASSERT_TRUE(ClickTab(page));
  auto* list = On<CSortListCtrl>(page, CTabScheduleRecordDlg::kIdList);
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
  EXPECT_EQ(list->CellText(0, 1), "08:00-08:00");
  {
    InputScript script(input_);
    script.Click([&] { return window_->PageAt(page)->FindWindow(CTabScheduleRecordDlg::kIdAdd); }).AnswerMessage();
    Run(script);
    // Nothing was entered before Add was clicked, and the message shows that the page's begin and
    // end are then equal.
    EXPECT_EQ(script.messages(), std::vector<std::string>{LangUi("IDS_ScheduleRec_BeginEqualEnd").utf8_string()});
  }
  // Ten rows: an eleventh is refused.
  answer[0] = 10;
  // Row i runs from i:00 to i+1:00. The first field is i modulo 8, so rows 8 and 9 have 0 and 1
  // there and no row gets the 8 that goes without times.
  for (size_t i = 0; i < 10; ++i) {
    const uint8_t e[] = {static_cast<uint8_t>(i % 8), 0, static_cast<uint8_t>(i), 0, static_cast<uint8_t>(i + 1), 0};
    std::memcpy(&answer[1 + i * 6], e, 6);
  }
  link_.answers[0x9700] = answer;
  // The page is already shown, so this goes to another tab and back, which loads the new answer.
  ASSERT_TRUE(ClickTab(page));
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 10; }));
  {
    InputScript script(input_);
    script.Click([&] { return window_->PageAt(page)->FindWindow(CTabScheduleRecordDlg::kIdAdd); }).AnswerMessage();
    Run(script);
    EXPECT_EQ(script.messages(), std::vector<std::string>{LangUi("IDS_ScheduleRec_LowTenTasks").utf8_string()});
  }
  // Delete without a selection is refused; with one, the row goes.
  {
    InputScript script(input_);
    script.Click([&] { return window_->PageAt(page)->FindWindow(CTabScheduleRecordDlg::kIdDelete); }).AnswerMessage();
    Run(script);
    EXPECT_EQ(script.messages(), std::vector<std::string>{LangUi("IDS_ScheduleRec_SelectOne").utf8_string()});
  }
  // The last row is selected, so the nine left are the first nine entries of the answer in the
  // same order.
  list->SetItemState(9, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  input_.Click(window_->PageAt(page)->FindWindow(CTabScheduleRecordDlg::kIdDelete));
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 9; }));
  ASSERT_TRUE(ClickButton(page, CTabScheduleRecordDlg::kIdSet, 0));
  const Bytes sent = link_.sets.back().record;
  ASSERT_EQ(sent.size(), 62u);
  EXPECT_EQ(sent[1], 9) << "the count is the rows'";
  // The leading 1 moves everything by one: nine entries of six bytes are 2 to 55 in the record and
  // 1 to 54 in the answer. The deleted row's place must be zero and not keep its old bytes.
  EXPECT_EQ(Bytes(sent.begin() + 2, sent.begin() + 56), Bytes(answer.begin() + 1, answer.begin() + 55));
  EXPECT_EQ(Bytes(sent.begin() + 56, sent.end()), Bytes(6, 0));
}

TEST_F(LegacyWindow, AlarmCategoryQualityAndInformation) {
  const int contact = CNetRemoteCtrlDlg::kAlarmContact;
  link_.answers[0x9900] = {5, 1, 1, 1, 1, 2, 'L', 'O', 'N', 'G', 0};
  ASSERT_TRUE(ClickTab(contact));
  ASSERT_TRUE(PumpUntil([&] { return !link_.gets.empty(); }));
  // The motion-detection category (position 5) picked with the keyboard.
  auto* category = On<wxChoice>(contact, CTabAlarmContact::kIdCategory);
  InputScript pick(input_);
  // The steps with an empty action only wait. Keys sent before the list has opened would not reach
  // it.
  pick.Click([category] { return category; })
      .Then([this] { return !input_.Popup().IsEmpty(); }, [] {})
      .Keys({"Down", "Down", "Down", "Down", "Down", "Return"})
      .Then([category] { return category->GetSelection() == 5; }, [] {});
  Run(pick);
  // Picking a category makes the page ask again, with the position in the second byte.
  ASSERT_TRUE(PumpUntil([&] { return link_.gets.back().request == Bytes({0, 5}); }));
  EXPECT_FALSE(On<wxWindow>(contact, CTabAlarmContact::kIdActiveLevel)->IsEnabled());
  EXPECT_FALSE(On<wxWindow>(contact, CTabAlarmContact::kIdVideoSwitch)->IsEnabled());
  EXPECT_EQ(On<wxTextCtrl>(contact, CTabAlarmContact::kIdText)->GetValue(), "LONG");
  {
    InputScript script(input_);
    Retype(script, contact, CTabAlarmContact::kIdText, "ABCD");
    Run(script);
  }
  ASSERT_TRUE(ClickButton(contact, CTabAlarmContact::kIdSet, 0));
  // The two disabled controls are still sent with the values loaded, 2 and 0. Only the typed text
  // differs from the answer.
  EXPECT_EQ(link_.sets.back().record, (Bytes{1, 5, 1, 1, 1, 1, 2, 'A', 'B', 'C', 'D', 0}));

  // A custom quality with 512 kbit/s, "64K" and "2" channels: 253 MB an hour.
  const int quality = CNetRemoteCtrlDlg::kRecPara;
  // Quality 4 is the custom one, and the video rate is 0x0200 = 512.
  link_.answers[0x9600] = {4, 0, 10, 0x00, 0x02, 1};
  ASSERT_TRUE(ClickTab(quality));
  auto* list = On<wxChoice>(quality, CTabRecParaDlg::kIdQuality);
  ASSERT_TRUE(PumpUntil([&] { return list->GetSelection() == 4; }));
  EXPECT_TRUE(On<wxWindow>(quality, CTabRecParaDlg::kIdVideoRate)->IsEnabled());
  EXPECT_EQ(On<wxTextCtrl>(quality, CTabRecParaDlg::kIdDiskUse)->GetValue(), "512") << "the rate as it is";
  // Another quality, then the custom one again: each asks for its record.
  InputScript custom(input_);
  // Each request is awaited before the script goes on, and the first list has to close before it
  // is clicked again, or the second click would only hit the open popup.
  custom.Click([list] { return list; })
      .Then([this] { return !input_.Popup().IsEmpty(); }, [] {})
      .Keys({"Up", "Return"})
      .Then([this] { return link_.gets.back().request == Bytes({0, 3}); }, [] {})
      .Then([this] { return input_.Popup().IsEmpty(); }, [] {})
      .Click([list] { return list; })
      .Then([this] { return !input_.Popup().IsEmpty(); }, [] {})
      .Keys({"Down", "Return"})
      .Then([this] { return link_.gets.back().request == Bytes({0, 4}); }, [] {});
  Run(custom);
  // Picking the quality by hand does the calculation that loading did not: (512 + 64) * 3600 / 8 /
  // 1024 = 253.125, cut to 253.
  EXPECT_EQ(On<wxTextCtrl>(quality, CTabRecParaDlg::kIdDiskUse)->GetValue(), "253");
  EXPECT_TRUE(On<wxWindow>(quality, CTabRecParaDlg::kIdDiskUse)->IsEnabled());

  // Twenty entries announced: sixteen listed; a "Tolvex" content alone.
  const int info = CNetRemoteCtrlDlg::kSystemInfo;
  // The count byte and sixteen entries of 60 bytes, with names at 1 + 60 * i and contents 20 bytes
  // further on.
  Bytes answer(961, 0);
  answer[0] = 20;
  for (size_t i = 0; i < 16; ++i) {
    const std::string name = "n" + std::to_string(i);
    const std::string content = i == 1 ? "x Tolvex y" : "c" + std::to_string(i);
    std::memcpy(&answer[1 + i * 60], name.data(), name.size());
    std::memcpy(&answer[21 + i * 60], content.data(), content.size());
  }
  link_.answers[0xA100] = answer;
  ASSERT_TRUE(ClickTab(info));
  auto* rows = On<CSortListCtrl>(info, CTabSystemInfoDlg::kIdList);
  ASSERT_TRUE(PumpUntil([&] { return rows->GetItemCount() == 16; }));
  EXPECT_EQ(rows->CellText(1, 1), "Tolvex");
  EXPECT_EQ(rows->CellText(15, 0), "n15");
  input_.Click(window_->PageAt(info)->FindWindow(CTabSystemInfoDlg::kIdRefresh));
  ASSERT_TRUE(PumpUntil([&] { return link_.gets.back().word == 0xA100 && link_.gets.size() >= 2; }));
  // A refresh replaces the rows; added to the old ones they would be 32.
  EXPECT_EQ(rows->GetItemCount(), 16);
}

TEST_F(LegacyWindow, ConfigurationFileExportAndImport) {
  const int page = CNetRemoteCtrlDlg::kInOutPutSetup;
  // The number ends up in the exported file's name, checked below as "_7.cfg".
  window_->SetRecorderNumber(7);
  ASSERT_TRUE(ClickTab(page));
  // No folder: the message, nothing asked.
  {
    InputScript script(input_);
    script.Click([&] { return window_->PageAt(page)->FindWindow(CTabInOutPutSetupDlg::kIdExport); }).AnswerMessage();
    Run(script);
    EXPECT_EQ(script.messages(), std::vector<std::string>{LangUi("IDS_SetupSelectFilePath").utf8_string()});
    EXPECT_TRUE(link_.gets.empty());
  }
  testsupport::TempFolder out;
  // ChangeValue puts the text in without sending a text event, unlike typing.
  On<wxTextCtrl>(page, CTabInOutPutSetupDlg::kIdExportFolder)->ChangeValue(out.path());
  // A zero first byte: no file left behind.
  Bytes answer(1027, 0);
  // The configuration part is not empty, so it is the zero first byte alone that keeps the file
  // from being written.
  answer[3] = 0x11;
  link_.answers[0xAD00] = answer;
  input_.Click(window_->PageAt(page)->FindWindow(CTabInOutPutSetupDlg::kIdExport));
  ASSERT_TRUE(PumpUntil([&] { return !link_.gets.empty(); }));
  EXPECT_EQ(link_.gets.back().slot, 14);
  EXPECT_EQ(link_.gets.back().length, 1027u);
  // Leaves time for a file that should not appear before the folder is listed.
  PumpFor(50ms);
  std::vector<plat::FolderEntry> files;
  ASSERT_TRUE(plat::folder_list(out.path(), &files));
  EXPECT_TRUE(files.empty());
  // A non-zero first byte: the 1024 configuration bytes and the message.
  answer[0] = 0x11;
  // The last configuration byte, 3 + 1023. With the first one at 3 it marks both ends of what the
  // file must hold.
  answer[1026] = 0x22;
  link_.answers[0xAD00] = answer;
  {
    InputScript script(input_);
    script.Click([&] { return window_->PageAt(page)->FindWindow(CTabInOutPutSetupDlg::kIdExport); }).AnswerMessage();
    Run(script);
    ASSERT_EQ(script.messages().size(), 1u);
    EXPECT_NE(script.messages()[0].find("_7.cfg"), std::string::npos) << script.messages()[0];
  }
  ASSERT_TRUE(plat::folder_list(out.path(), &files));
  ASSERT_EQ(files.size(), 1u);
  const std::string written = testsupport::read_file(out.path() + "/" + files[0].name);
  // The three bytes before the configuration are not written, so the file starts with answer byte
  // 3.
  ASSERT_EQ(written.size(), 1024u);
  EXPECT_EQ(written.front(), 0x11);
  EXPECT_EQ(written.back(), 0x22);

  // Import: the file's first 1024 bytes with their sum.
  const std::string import = out.path() + "/in.cfg";
  // Longer than 1024 bytes, so the import has to cut it.
  testsupport::write_file(import, std::string(2000, '\x02'));
  On<wxTextCtrl>(page, CTabInOutPutSetupDlg::kIdImportFile)->ChangeValue(import);
  ASSERT_TRUE(ClickButton(page, CTabInOutPutSetupDlg::kIdImport, 0));
  const Bytes sent = link_.sets.back().record;
  EXPECT_EQ(link_.sets.back().word, 0xAD00);
  ASSERT_EQ(sent.size(), 1028u);
  // 1024 * 2 = 2048, whose low byte is 0; the higher part of the sum is not sent. The
  // configuration follows from offset 4.
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 5), (Bytes{1, 0, 0, 0, 2}));
  EXPECT_EQ(sent.back(), 2);
}

}  // namespace
