// The recording, alarm and vehicle pages of the legacy remote settings
// window (NetRemoteCtrlDlg.h).
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datetime.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <cstdlib>

#include "client/unreached/LegacyLink.h"
#include "client/unreached/NetRemoteCtrlDlg.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/UiText.h"

namespace {

// Asks the current link for a record and lets it fill the page's answer buffer, whose length comes
// from the array type. The request is a zero byte, followed by the index only when request_length
// is 2, the most it may be. The buffer isn't cleared first, so if the link writes nothing, the
// caller decodes what the buffer held before.
template <size_t N>
void Get(uint16_t word, int slot, std::array<uint8_t, N>& answer, uint8_t index = 0, size_t request_length = 1) {
  const uint8_t request[2] = {0, index};
  LegacyLinkNow().LegacyGet(request, request_length, word, slot, answer.data(), N);
}

// Takes the length from the array type, so the size passed to the link can't differ from the
// encoded record.
template <size_t N>
void Send(const std::array<uint8_t, N>& record, uint16_t word) {
  LegacyLinkNow().LegacySet(record.data(), N, word);
}

// The order is part of the record format: Load and Set use the position in this table as the day
// mode, from 0 for IDS_Schedule_Everyday to 8 for IDS_Schedule_AfterBoot. The record types below
// work the same way, with 0 and 1. Reordering either table would change the meaning of stored
// schedules.
constexpr const char* kDayModes[] = {"IDS_Schedule_Everyday", "IDS_Schedule_Monday",   "IDS_Schedule_Tuesday",
                                     "IDS_Schedule_Wednesday", "IDS_Schedule_Thursday", "IDS_Schedule_Friday",
                                     "IDS_Schedule_Saturday",  "IDS_Schedule_Sunday",   "IDS_Schedule_AfterBoot"};
constexpr const char* kRecordTypes[] = {"IDS_Schedule_ContinuumRecord", "IDS_Schedule_AlarmRecord"};

// Works on its own copy, first the right end and then the left; blanks inside the text stay.
wxString Trimmed(wxString text) {
  text.Trim(true);
  text.Trim(false);
  return text;
}

}  // namespace

// ---- CTabRecSetDlg --------------------------------------------------------------

CTabRecSetDlg::CTabRecSetDlg(wxWindow* parent, int id) : CLegacyPage(parent, id) {
  AddEdit(kIdDiskPack, "硬盘文件打包时间(分钟)");
  // The choices are stored by position, so the order of the entries is the record's coding: 0 is
  // IDS_Combo_Close here, while in the card mode below the same text is 2.
  AddChoice(kIdDiskOverwrite, "硬盘自动覆盖", {"IDS_Combo_Close", "IDS_Combo_Open"});
  AddChoice(kIdCardMode, "CF卡录像方式", {"IDS_Combo_RecType1", "IDS_Combo_RecType2", "IDS_Combo_Close"});
  AddChoice(kIdCardOverwrite, "CF卡自动覆盖", {"IDS_Combo_Close", "IDS_Combo_Open"});
  AddEdit(kIdCardPack, "CF卡文件打包时间(分钟)");
  AddButton(kIdSet, "设置");
  Finish(kTemplate);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Set(); }, kIdSet);
}

void CTabRecSetDlg::Load() {
  Get(LegacyRecSet::kWord, LegacyRecSet::kSlot, answer);
  const auto r = LegacyRecSet::Decode(answer);
  ShowNumber(kIdDiskPack, r.diskPackTime);
  SelectPosition(kIdDiskOverwrite, r.diskOverwrite);
  SelectPosition(kIdCardMode, r.cardRecordMode);
  SelectPosition(kIdCardOverwrite, r.cardOverwrite);
  ShowNumber(kIdCardPack, r.cardPackTime);
}

// Both pack times are one byte in the record, hence the range 0 to 255. They are checked before
// the record is built, so a refused number ends the method with nothing sent.
void CTabRecSetDlg::Set() {
  int disk = 0, card = 0;
  if (!TakeNumber(kIdDiskPack, 0, 255, &disk) || !TakeNumber(kIdCardPack, 0, 255, &card)) return;
  // Positional initialisation: the values must stay in the member order of LegacyRecSet, or
  // settings of the same byte type would change places without a compile error.
  LegacyRecSet r{static_cast<uint8_t>(disk), Position(kIdDiskOverwrite), Position(kIdCardMode),
                 Position(kIdCardOverwrite), static_cast<uint8_t>(card)};
  Send(LegacySetRecord(r.Encode()), LegacyRecSet::kWord);
}

// ---- CTabRecParaDlg -------------------------------------------------------------

CTabRecParaDlg::CTabRecParaDlg(wxWindow* parent, int id) : CLegacyPage(parent, id) {
  AddChoice(kIdQuality, "画质", {"IDS_Best", "IDS_Midding", "IDS_Common", "IDS_Simple", "IDS_Custom"});
  AddChoice(kIdResolution, "分辨率", {"DVD", "SVCD", "VCD"});
  AddChoice(kIdAudioRate, "音频码率",
            {"384K", "320K", "256K", "224K", "192K", "160K", "128K", "112K", "96K", "80K", "64K"});
  AddEdit(kIdVideoRate, "视频码率(kbps)");
  AddChoice(kIdChannels, "音频通道", {"0", "2", "4"});
  AddEdit(kIdDiskUse, "硬盘占用(MB/小时)");
  AddButton(kIdSet, "设置");
  Finish(kTemplate);
  // The detail controls start locked; they open when the quality is the custom one, in Load or
  // OnQualityChange.
  EnableDetails(false);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Set(); }, kIdSet);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnQualityChange(); }, kIdQuality);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { RecomputeDiskUse(); }, kIdAudioRate);
  // The video rate and the disk use are two views of one setting: a change in either edit
  // recomputes the other, using the audio rate and channel count. The video rate is the one that
  // Set stores.
  Bind(wxEVT_TEXT, [this](wxCommandEvent&) { RecomputeDiskUse(); }, kIdVideoRate);
  Bind(wxEVT_TEXT, [this](wxCommandEvent&) { RecomputeVideo(); }, kIdDiskUse);
}

// Leaves the quality and the disk use alone, so that OnQualityChange can show another quality's
// values without moving the operator's choice. Each caller fills in the disk use itself.
void CTabRecParaDlg::ShowRecord(const LegacyRecPara& r) {
  SelectPosition(kIdResolution, r.resolution);
  SelectPosition(kIdAudioRate, r.audioRate);
  ShowNumber(kIdVideoRate, r.videoRate);
  SelectPosition(kIdChannels, r.audioChannels);
}

// The quality choice and the set button are not in the list, so they stay usable while the details
// are locked.
void CTabRecParaDlg::EnableDetails(bool enable) {
  for (int id : {kIdResolution, kIdAudioRate, kIdChannels, kIdVideoRate, kIdDiskUse}) FindWindow(id)->Enable(enable);
}

// The calculation needs the rate itself, not the position that the record stores. It is read from
// the entry's text: "384K" loses its last letter and gives 384. Without a selection the rate is 0.
int CTabRecParaDlg::AudioNumber() const {
  auto* list = Control<wxChoice>(kIdAudioRate);
  const int at = list->GetSelection();
  if (at == wxNOT_FOUND) return 0;
  wxString text = list->GetString(static_cast<unsigned>(at));
  if (text.EndsWith("K")) text.RemoveLast();
  return std::atoi(text.utf8_string().c_str());
}

// The number comes from the text as well: the second entry is position 1 in the record but counts
// as 2 channels here.
int CTabRecParaDlg::ChannelNumber() const {
  auto* list = Control<wxChoice>(kIdChannels);
  const int at = list->GetSelection();
  return at == wxNOT_FOUND ? 0 : std::atoi(list->GetString(static_cast<unsigned>(at)).utf8_string().c_str());
}

// atoi turns an empty or non-numeric edit into 0, so the calculation also runs while the operator
// is still typing.
void CTabRecParaDlg::RecomputeDiskUse() {
  const int video = std::atoi(EditText(kIdVideoRate).utf8_string().c_str());
  ShowNumber(kIdDiskUse, LegacyDiskUse(video, AudioNumber(), ChannelNumber()));
}

// The reverse direction of RecomputeDiskUse, with the same audio rate and channel count, for an
// operator who starts from the disk use.
void CTabRecParaDlg::RecomputeVideo() {
  const int disk = std::atoi(EditText(kIdDiskUse).utf8_string().c_str());
  ShowNumber(kIdVideoRate, LegacyVideoFromDiskUse(disk, AudioNumber(), ChannelNumber()));
}

void CTabRecParaDlg::Load() {
  Get(LegacyRecPara::kWord, LegacyRecPara::kSlot, answer);
  const auto r = LegacyRecPara::Decode(answer);
  SelectPosition(kIdQuality, r.quality);
  ShowRecord(r);
  // The video rate as it is, not converted.
  ShowNumber(kIdDiskUse, r.videoRate);
  if (Position(kIdQuality) == LegacyRecPara::kCustomQuality) EnableDetails(true);
}

// Fetches the values that belong to the newly chosen quality and shows them in place of the
// current ones. The details are locked first and opened again just for the custom quality, so
// moving from custom to another quality closes them.
void CTabRecParaDlg::OnQualityChange() {
  const uint8_t quality = Position(kIdQuality);
  // The length of 2 sends the quality along as the index: choosing the third entry asks with the
  // bytes 0 and 2. Load sends the single zero byte and takes the quality from the answer.
  Get(LegacyRecPara::kWord, LegacyRecPara::kSlot, answer, quality, 2);
  ShowRecord(LegacyRecPara::Decode(answer));
  EnableDetails(false);
  // Must come after ShowRecord, because it reads the video rate, audio rate and channels back from
  // the controls.
  RecomputeDiskUse();
  if (quality == LegacyRecPara::kCustomQuality) EnableDetails(true);
}

// The video rate has 16 bits in the record, hence the limit of 65535. The disk use is not sent,
// being derived from the other values.
void CTabRecParaDlg::Set() {
  int video = 0;
  if (!TakeNumber(kIdVideoRate, 0, 65535, &video)) return;
  LegacyRecPara r;
  r.quality = Position(kIdQuality);
  r.resolution = Position(kIdResolution);
  r.audioRate = Position(kIdAudioRate);
  r.videoRate = static_cast<uint16_t>(video);
  r.audioChannels = Position(kIdChannels);
  Send(LegacySetRecord(r.Encode()), LegacyRecPara::kWord);
}

// ---- CTabScheduleRecordDlg ------------------------------------------------------

CTabScheduleRecordDlg::CTabScheduleRecordDlg(wxWindow* parent, int id) : CLegacyPage(parent, id) {
  wxChoice* days = AddChoice(kIdDayMode, "日期", {});
  for (const char* key : kDayModes) days->Append(LangUi(key));
  wxChoice* types = AddChoice(kIdRecordType, "录像类型", {});
  for (const char* key : kRecordTypes) types->Append(LangUi(key));
  for (int picker_id : {kIdStart, kIdEnd}) {
    form_.Label(picker_id == kIdStart ? "开始时间" : "结束时间");
    form_.Fill(new wxTimePickerCtrl(this, picker_id));
  }
  list_ = new CSortListCtrl(this, kIdList, wxDefaultPosition, wxSize(440, 220));
  // The column order is fixed by Rows, which reads mode, time and type from cells 0, 1 and 2; Load
  // and Add fill them in the same order.
  list_->SetHeadings(wxString::Format("%s,100;%s,180;%s,135;", LangUi("IDS_Record_Mode"), LangUi("IDS_Record_Time"),
                                      LangUi("IDS_Record_Type")));
  form_.Top()->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
  AddButton(kIdAdd, "添加");
  AddButton(kIdDelete, "删除");
  AddButton(kIdSet, "设置");
  Finish(kTemplate);
  // Both choices start on an entry, so that Add has a day and a type text even before anything is
  // loaded.
  days->SetSelection(0);
  types->SetSelection(0);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Add(); }, kIdAdd);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Delete(); }, kIdDelete);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Set(); }, kIdSet);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnDayMode(); }, kIdDayMode);
}

// A schedule that starts after boot has no clock times, so both pickers are locked for it.
void CTabScheduleRecordDlg::OnDayMode() {
  const bool times = Position(kIdDayMode) != LegacySchedule::kAfterBoot;
  FindWindow(kIdStart)->Enable(times);
  FindWindow(kIdEnd)->Enable(times);
}

// The list control is the page's store of the schedule; no separate copy is kept. Add checks a new
// row against these texts, and Set turns them back into record values.
std::vector<LegacyScheduleRow> CTabScheduleRecordDlg::Rows() const {
  std::vector<LegacyScheduleRow> rows;
  for (long i = 0; i < list_->GetItemCount(); ++i) {
    rows.push_back({list_->CellText(i, 0).utf8_string(), list_->CellText(i, 1).utf8_string(),
                    list_->CellText(i, 2).utf8_string()});
  }
  return rows;
}

void CTabScheduleRecordDlg::Load() {
  Get(LegacySchedule::kWord, LegacySchedule::kSlot, answer);
  const auto r = LegacySchedule::Decode(answer);
  list_->DeleteAllItems();
  // The count comes from the answer, so it is limited to the size of the entries array before it
  // serves as the loop bound.
  const size_t count = r.count < LegacySchedule::kMaxEntries ? r.count : LegacySchedule::kMaxEntries;
  auto* days = Control<wxChoice>(kIdDayMode);
  auto* types = Control<wxChoice>(kIdRecordType);
  // A code outside the choice gives an empty cell, where GetString would be called with an invalid
  // index.
  const auto text_of = [](wxChoice* list, int at) {
    return at >= 0 && at < static_cast<int>(list->GetCount()) ? list->GetString(static_cast<unsigned>(at)) : wxString();
  };
  for (size_t i = 0; i < count; ++i) {
    const auto& e = r.entries[i];
    list_->AddItem({text_of(days, e.dayMode), wxString::FromUTF8(LegacyScheduleTimeText(e)),
                    text_of(types, e.recordType)});
    // The first entry is also copied into the input controls as a starting point for the operator.
    // With an empty schedule they keep what they showed.
    if (i == 0) {
      SelectPosition(kIdDayMode, e.dayMode);
      SelectPosition(kIdRecordType, e.recordType);
      // An hour above 23 or a minute above 59 is no valid time for the picker, which then keeps
      // its earlier value; the list row is added all the same.
      if (e.startHour < 24 && e.startMinute < 60) Control<wxTimePickerCtrl>(kIdStart)->SetTime(e.startHour, e.startMinute, 0);
      if (e.endHour < 24 && e.endMinute < 60) Control<wxTimePickerCtrl>(kIdEnd)->SetTime(e.endHour, e.endMinute, 0);
      // Called directly because wxChoice raises no event for a selection made in code, and the
      // pickers have to follow the day mode just set.
      OnDayMode();
    }
  }
}

void CTabScheduleRecordDlg::Add() {
  int sh = 0, sm = 0, ss = 0, eh = 0, em = 0, es = 0;
  Control<wxTimePickerCtrl>(kIdStart)->GetTime(&sh, &sm, &ss);
  Control<wxTimePickerCtrl>(kIdEnd)->GetTime(&eh, &em, &es);
  const int day = Control<wxChoice>(kIdDayMode)->GetSelection();
  const int type = Control<wxChoice>(kIdRecordType)->GetSelection();
  // This entry serves to format the time text, so that an added row reads exactly like a loaded
  // one. The seconds from the pickers are dropped.
  LegacySchedule::Entry entry{static_cast<uint8_t>(day), 0, static_cast<uint8_t>(sh), static_cast<uint8_t>(sm),
                              static_cast<uint8_t>(eh), static_cast<uint8_t>(em)};
  const LegacyScheduleRow row{Control<wxChoice>(kIdDayMode)->GetStringSelection().utf8_string(),
                              LegacyScheduleTimeText(entry),
                              Control<wxChoice>(kIdRecordType)->GetStringSelection().utf8_string()};
  (void)type;
  // The check returns null for an acceptable row, otherwise the language key of the message to
  // show. On a refusal the list stays unchanged.
  if (const char* refusal = LegacyScheduleRefusal(Rows(), row, day, sh, sm, eh, em)) {
    AppMessageBox(LangUi(refusal), wxOK | wxCENTRE, this);
    return;
  }
  list_->AddItem({wxString::FromUTF8(row.dayText), wxString::FromUTF8(row.timeText), wxString::FromUTF8(row.typeText)});
}

void CTabScheduleRecordDlg::Delete() {
  // Starting at -1 searches from the top, so the first selected row is the one deleted; -1 comes
  // back when none is selected. The recorder learns of the deletion when Set sends the whole list.
  const long selected = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (selected < 0) {
    AppMessageBox(LangUi("IDS_ScheduleRec_SelectOne"), wxOK | wxCENTRE, this);
    return;
  }
  list_->DeleteItem(selected);
}

// Rebuilds the record from the texts of the list, the reverse of Load. The complete schedule is
// sent each time, not just the changed rows.
void CTabScheduleRecordDlg::Set() {
  const std::vector<LegacyScheduleRow> rows = Rows();
  auto* days = Control<wxChoice>(kIdDayMode);
  auto* types = Control<wxChoice>(kIdRecordType);
  LegacySchedule r;
  r.count = static_cast<uint8_t>(rows.size());
  for (size_t i = 0; i < rows.size() && i < LegacySchedule::kMaxEntries; ++i) {
    auto& e = r.entries[i];
    // The code is the position of the exact, case-sensitive text in the choice: the Monday text is
    // found at 1 and gives day mode 1. This needs the entries of a choice to differ from each
    // other, since the first match counts.
    e.dayMode = static_cast<uint8_t>(days->FindString(wxString::FromUTF8(rows[i].dayText), true));
    e.recordType = static_cast<uint8_t>(types->FindString(wxString::FromUTF8(rows[i].typeText), true));
    // An after-boot row carries no times to parse, so its four time fields keep their initial
    // values.
    if (e.dayMode != LegacySchedule::kAfterBoot) {
      LegacyParseScheduleTime(rows[i].timeText, &e.startHour, &e.startMinute, &e.endHour, &e.endMinute);
    }
  }
  Send(LegacySetRecord(r.Encode()), LegacySchedule::kWord);
}

// ---- CTabAlarmSetDlg ------------------------------------------------------------

CTabAlarmSetDlg::CTabAlarmSetDlg(wxWindow* parent, int id) : CLegacyPage(parent, id) {
  // Each recording time is a pair of edits joined by a colon label, and the two numbers are stored
  // as separate bytes of one pair in the record.
  AddEdit(kIdPre1, "预录像");
  AddEdit(kIdPre2, ":");
  AddEdit(kIdPost1, "报警后录像");
  AddEdit(kIdPost2, ":");
  AddEdit(kIdOverspeed, "超速值(km/h)");
  // The stored value is the position, one less than the number shown: the entry "5" is sent as 4.
  AddChoice(kIdSensitivity, "侦测灵敏度", {"1", "2", "3", "4", "5", "6", "7", "8", "9"});
  AddButton(kIdSet, "设置");
  Finish(kTemplate);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Set(); }, kIdSet);
}

void CTabAlarmSetDlg::Load() {
  Get(LegacyAlarmSet::kWord, LegacyAlarmSet::kSlot, answer);
  const auto r = LegacyAlarmSet::Decode(answer);
  ShowNumber(kIdPre1, r.preRecord[0]);
  ShowNumber(kIdPre2, r.preRecord[1]);
  ShowNumber(kIdPost1, r.postRecord[0]);
  ShowNumber(kIdPost2, r.postRecord[1]);
  ShowNumber(kIdOverspeed, r.overspeed);
  SelectPosition(kIdSensitivity, r.sensitivity);
}

void CTabAlarmSetDlg::Set() {
  int v[5] = {};
  // The order matches the use of v below: 0 and 1 for the pre-record pair, 2 and 3 for the
  // post-record pair, 4 for the overspeed value.
  const int ids[5] = {kIdPre1, kIdPre2, kIdPost1, kIdPost2, kIdOverspeed};
  for (int i = 0; i < 5; ++i) {
    // The first refused number ends the method, so a partly checked record is never sent.
    if (!TakeNumber(ids[i], 0, 255, &v[i])) return;
  }
  LegacyAlarmSet r;
  r.preRecord = {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1])};
  r.postRecord = {static_cast<uint8_t>(v[2]), static_cast<uint8_t>(v[3])};
  r.overspeed = static_cast<uint8_t>(v[4]);
  r.sensitivity = Position(kIdSensitivity);
  Send(LegacySetRecord(r.Encode()), LegacyAlarmSet::kWord);
}

// ---- CTabAlarmContact -------------------------------------------------------------

CTabAlarmContact::CTabAlarmContact(wxWindow* parent, int id) : CLegacyPage(parent, id) {
  // The position is the category index sent to the recorder, and Load tests it by number: 0 to 3
  // are the alarm inputs, 4 video loss, 5 motion, 6 to 11 the sensors, 12 overspeed. An entry
  // inserted in the middle would shift both uses.
  AddChoice(kIdCategory, "报警类型",
            {"IDS_Contact_AlarmInput1", "IDS_Contact_AlarmInput2", "IDS_Contact_AlarmInput3",
             "IDS_Contact_AlarmInput4", "IDS_Contact_VideoLost", "IDS_Contact_MotionDetect", "IDS_Contact_Sensor1",
             "IDS_Contact_Sensor2", "IDS_Contact_Sensor3", "IDS_Contact_Sensor4", "IDS_Contact_Sensor5",
             "IDS_Contact_Sensor6", "IDS_Contact_Overspeed"});
  AddChoice(kIdRecord, "报警录像", {"IDS_Contact_Close", "IDS_Contact_Open"});
  AddChoice(kIdBuzzer, "蜂鸣器", {"IDS_Contact_Close", "IDS_Contact_Open"});
  AddChoice(kIdOutput1, "报警输出1", {"IDS_Contact_Close", "IDS_Contact_Open"});
  AddChoice(kIdOutput2, "报警输出2", {"IDS_Contact_Close", "IDS_Contact_Open"});
  AddChoice(kIdVideoSwitch, "视频切换", {"IDS_Contact_Close", "1", "2", "3", "4"});
  AddEdit(kIdText, "信息")->SetMaxLength(LegacyAlarmContact::kTextWidth);
  AddChoice(kIdActiveLevel, "有效电平", {"IDS_Contact_Low", "IDS_Contact_High"});
  AddButton(kIdSet, "设置");
  Finish(kTemplate);
  SelectPosition(kIdCategory, 0);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Set(); }, kIdSet);
  // Each category has its own record, so choosing another one loads the page again and replaces
  // edits that were not sent.
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { Load(); }, kIdCategory);
}

void CTabAlarmContact::Load() {
  auto* category = Control<wxChoice>(kIdCategory);
  // The index needs a real position; without a selection, -1 would be sent as 255.
  if (category->GetSelection() == wxNOT_FOUND) category->SetSelection(0);
  const int at = category->GetSelection();
  // Both controls are enabled first, because the category shown before may have locked them.
  FindWindow(kIdActiveLevel)->Enable(true);
  FindWindow(kIdVideoSwitch)->Enable(true);
  // Video loss (4), motion (5) and overspeed (12) have no active level to choose; motion has no
  // video switch either.
  if (at == 4 || at == 5 || at == 12) FindWindow(kIdActiveLevel)->Enable(false);
  if (at == 5) FindWindow(kIdVideoSwitch)->Enable(false);
  // The two-byte request names the category: video loss asks with the bytes 0 and 4.
  Get(LegacyAlarmContact::kWord, LegacyAlarmContact::kSlot, answer, static_cast<uint8_t>(at), 2);
  const auto r = LegacyAlarmContact::Decode(answer);
  SelectPosition(kIdRecord, r.record);
  SelectPosition(kIdBuzzer, r.buzzer);
  SelectPosition(kIdOutput1, r.output1);
  SelectPosition(kIdOutput2, r.output2);
  SelectPosition(kIdVideoSwitch, r.videoSwitch);
  ShowText(kIdText, r.text);
  SelectPosition(kIdActiveLevel, r.activeLevel);
}

// Sends the settings of the selected category alone; the category goes into the record, so the
// others aren't addressed. Controls locked by Load are read like the rest.
void CTabAlarmContact::Set() {
  LegacyAlarmContact r;
  r.category = Position(kIdCategory);
  r.record = Position(kIdRecord);
  r.buzzer = Position(kIdBuzzer);
  r.output1 = Position(kIdOutput1);
  r.output2 = Position(kIdOutput2);
  r.videoSwitch = Position(kIdVideoSwitch);
  r.text = ToGbk(EditText(kIdText));
  r.activeLevel = Position(kIdActiveLevel);
  Send(LegacySetRecord(r.Encode()), LegacyAlarmContact::kWord);
}

// ---- CTabAutoPlayDlg --------------------------------------------------------------

CTabAutoPlayDlg::CTabAutoPlayDlg(wxWindow* parent, int id) : CLegacyPage(parent, id) {
  // The order is the reverse of the overwrite choices on the recording page: here position 0 is
  // IDS_Combo_Open and 1 is IDS_Combo_Close.
  AddChoice(kIdAutoPlay, "自动回放", {"IDS_Combo_Open", "IDS_Combo_Close"});
  AddChoice(kIdResume, "断电续放", {"IDS_Combo_Open", "IDS_Combo_Close"});
  AddButton(kIdSet, "设置");
  Finish(kTemplate);
  SelectPosition(kIdAutoPlay, 0);
  SelectPosition(kIdResume, 0);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Set(); }, kIdSet);
}

void CTabAutoPlayDlg::Load() {
  Get(LegacyAutoPlay::kWord, LegacyAutoPlay::kSlot, answer);
  const auto r = LegacyAutoPlay::Decode(answer);
  SelectPosition(kIdAutoPlay, r.autoPlay);
  SelectPosition(kIdResume, r.resumePlay);
}

void CTabAutoPlayDlg::Set() {
  // Positional again: the auto play value comes before the resume value, as in LegacyAutoPlay.
  LegacyAutoPlay r{Position(kIdAutoPlay), Position(kIdResume)};
  Send(LegacySetRecord(r.Encode()), LegacyAutoPlay::kWord);
}

// ---- CTabCarManageDlg -------------------------------------------------------------

CTabCarManageDlg::CTabCarManageDlg(wxWindow* parent, int id) : CLegacyPage(parent, id) {
  AddChoice(kIdPlatePrefix, "车牌前缀", {});
  AddEdit(kIdPlate, "车牌")->SetMaxLength(LegacyCarManage::kPlateWidth);
  AddEdit(kIdRoute, "线路")->SetMaxLength(LegacyCarManage::kRouteWidth);
  AddChoice(kIdSpeedSource, "速度来源", {"IDS_Combo_Close", "IDS_Combo_GetFromSensor", "IDS_Combo_GetFromGPS"});
  AddEdit(kIdPulses, "脉冲数");
  AddChoice(kIdUnit, "单位", {"km", "Mile"});
  AddButton(kIdSet, "设置");
  Finish(kTemplate);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Set(); }, kIdSet);
}

void CTabCarManageDlg::Load() {
  Get(LegacyCarManage::kWord, LegacyCarManage::kSlot, answer);
  const auto r = LegacyCarManage::Decode(answer);
  SelectPosition(kIdPlatePrefix, r.platePrefix);
  ShowText(kIdPlate, r.plate);
  ShowText(kIdRoute, r.route);
  SelectPosition(kIdSpeedSource, r.speedSource);
  ShowNumber(kIdPulses, r.pulses);
  SelectPosition(kIdUnit, r.distanceUnit);
}

void CTabCarManageDlg::Set() {
  int pulses = 0;
  // The pulse count has 16 bits in the record. It is the one number on the page that can be
  // refused, so it is checked before anything is collected.
  if (!TakeNumber(kIdPulses, 0, 65535, &pulses)) return;
  LegacyCarManage r;
  r.platePrefix = Position(kIdPlatePrefix);
  // Blanks at the ends are removed before the conversion, so they take up none of the record's
  // fixed text width; the record holds 8-bit GBK text.
  r.plate = ToGbk(Trimmed(EditText(kIdPlate)));
  r.route = ToGbk(Trimmed(EditText(kIdRoute)));
  r.speedSource = Position(kIdSpeedSource);
  r.pulses = static_cast<uint16_t>(pulses);
  r.distanceUnit = Position(kIdUnit);
  Send(LegacySetRecord(r.Encode()), LegacyCarManage::kWord);
}
