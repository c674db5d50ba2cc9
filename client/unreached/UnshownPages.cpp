/*
 * Builds settings dialogs and pages with wxWidgets and moves their values between controls and
 * members. Constructors lay rows out through a FormGrid and finish with FinishDialog or
 * FinishPage; button and list handlers are bound on the window itself, which command events reach
 * from its child controls. ShowValues copies members into controls, and Save or an OK handler
 * copies controls back into members. List choices are held as positions, with -1 for none, and
 * per-channel values sit in vectors indexed by the position in the channel list. The record page
 * takes the schedule back from its dialog only after OK.
 */
#include "client/unreached/UnshownPages.h"

#include <wx/datectrl.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/spinbutt.h>
#include <wx/timectrl.h>

#include <cstdio>
#include <cstdlib>

#include "client/remote/IpAddressCtrl.h"
#include "client/shell/FormGrid.h"
#include "ui/widgets/UiText.h"

namespace {

// The labels are UTF-8 literals; converting them explicitly keeps them independent of the system's
// code page.
wxString U(const char* utf8) { return wxString::FromUTF8(utf8); }

// Numbers start at 1 but list positions at 0, so channel n sits at position n - 1, the same index
// as in the per-channel vectors. A count of 0 or less adds nothing.
void FillChannels(wxChoice* list, int count) {
  for (int i = 1; i <= count; ++i) list->Append(wxString::Format(U("通道%d"), i));
}

// Gives -1 both when nothing is selected and when the id is not a wxChoice, so callers need one
// test for the two cases.
int SelectionOf(wxWindow* parent, int id) {
  auto* list = dynamic_cast<wxChoice*>(parent->FindWindow(id));
  return list != nullptr ? list->GetSelection() : -1;
}

wxString TextOf(wxWindow* parent, int id) {
  auto* edit = dynamic_cast<wxTextCtrl*>(parent->FindWindow(id));
  return edit != nullptr ? edit->GetValue() : wxString();
}

void SetTextOf(wxWindow* parent, int id, const wxString& text) {
  // ChangeValue, unlike SetValue, sends no text event, so filling a field from code does not look
  // like typing.
  if (auto* edit = dynamic_cast<wxTextCtrl*>(parent->FindWindow(id))) edit->ChangeValue(text);
}

void Select(wxWindow* parent, int id, int position) {
  auto* list = dynamic_cast<wxChoice*>(parent->FindWindow(id));
  // A position outside the list clears the selection, so a stored -1 or an outdated value shows as
  // no choice.
  if (list != nullptr) list->SetSelection(position >= 0 && position < static_cast<int>(list->GetCount()) ? position : -1);
}

// Lays a dialog out with OK and Cancel below its grid.
void FinishDialog(wxDialog* dialog, FormGrid& form) {
  // Size hints come before centring, because centring works from the dialog's final size.
  LayOutWithOkCancel(dialog, form.Done(), 8)->SetSizeHints(dialog);
  dialog->Centre();
}

void FinishPage(wxPanel* page, FormGrid& form) {
  page->SetSizer(form.Done());
  page->Layout();
}

}  // namespace

// The order fixes what a position means: 0 is off, 1 to 4 the single channels, 5 to 10 the pairs,
// 11 to 14 the triples and 15 all four. Position 5 is channels 1,2 and position 11 is 1,2,3.
// Changing the loops would shift these meanings.
std::vector<std::string> AlarmContactChannelEntries() {
  std::vector<std::string> entries = {"关"};
  for (int a = 1; a <= 4; ++a) entries.push_back("通道" + std::to_string(a));
  for (int a = 1; a <= 4; ++a) {
    // Starting at a + 1 keeps the numbers ascending, so 1,2 appears but 2,1 and 1,1 do not.
    for (int b = a + 1; b <= 4; ++b) entries.push_back("通道" + std::to_string(a) + "," + std::to_string(b));
  }
  for (int a = 1; a <= 4; ++a) {
    for (int b = a + 1; b <= 4; ++b) {
      for (int c = b + 1; c <= 4; ++c) {
        entries.push_back("通道" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c));
      }
    }
  }
  entries.push_back("全部");
  return entries;
}

// ---- Dialogs --------------------------------------------------------------------

CAlarmContactDlg::CAlarmContactDlg(wxWindow* parent) : wxDialog(parent, kTemplate, U("报警联动")) {
  FormGrid form(this);
  form.Choice(kIdAlarmType, "报警类型", {"报警输入1", "报警输入2", "报警输入3", "报警输入4", "移动侦测报警"})
      ->SetSelection(0);
  wxChoice* channels = form.Choice(kIdChannels, "录像通道");
  for (const std::string& entry : AlarmContactChannelEntries()) channels->Append(U(entry.c_str()));
  form.Edit(kIdText, "报警文字");
  form.Choice(kIdLevel, "有效电平", {"低电平", "高电平"});
  form.Choice(kIdVideoSwitch, "视频切换", {"通道1", "通道2", "通道3", "通道4"});
  form.Choice(kIdOutput, "报警输出", {"关", "开"});
  form.Choice(kIdBuzzer, "蜂鸣器", {"关", "开"});
  FinishDialog(this, form);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // Read before EndModal, so the member already holds the entry when ShowModal returns.
    text = TextOf(this, kIdText);
    EndModal(wxID_OK);
  }, wxID_OK);
}

// Holds three periods as six times in seconds since midnight, start and end alternating in the
// order of the labels. The caller's array is copied, so cancelling leaves the caller's times
// untouched.
CScheduleRecDlg::CScheduleRecDlg(wxWindow* parent, const std::array<int32_t, 6>& held)
    : wxDialog(parent, kTemplate, U("定时录像")), seconds(held) {
  FormGrid form(this);
  const char* labels[6] = {"时段1开始", "时段1结束", "时段2开始", "时段2结束", "时段3开始", "时段3结束"};
  for (size_t i = 0; i < kIdPickers.size(); ++i) {
    auto* picker = form.Row(labels[i], new wxTimePickerCtrl(this, kIdPickers[i]));
    const int32_t s = seconds[i];
    // A value outside one day (0 to 86399) is not shown; the picker then keeps the time it was
    // created with.
    if (s >= 0 && s < 86400) picker->SetTime(s / 3600, (s / 60) % 60, 8);
  }
  FinishDialog(this, form);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // OK replaces all six values, including those that were out of range and so were never put
    // into their picker.
    for (size_t i = 0; i < kIdPickers.size(); ++i) {
      int h = 0, m = 0, s = 0;
      dynamic_cast<wxTimePickerCtrl*>(FindWindow(kIdPickers[i]))->GetTime(&h, &m, &s);
      // For example 8:30:08 becomes 28800 + 1800 + 8 = 30608.
      seconds[i] = h * 3600 + m * 60 + s;
    }
    EndModal(wxID_OK);
  }, wxID_OK);
}

// A negative count is turned into 0 before the cast, since as a size_t it would ask for an
// enormous vector.
CAVSetDlg::CAVSetDlg(wxWindow* parent, int channel_count)
    : wxDialog(parent, kTemplate, U("音视频设置")), channels(static_cast<size_t>(channel_count > 0 ? channel_count : 0)) {
  FormGrid form(this);
  FillChannels(form.Choice(kIdChannel, "通道"), channel_count);
  form.Check(kIdAllChannels, "所有通道")->SetValue(false);
  form.Choice(kIdSize, "图像大小", {"D1", "2/3D1"});
  form.Choice(kIdQuality, "图像质量", {"基本", "标准", "好", "高"});
  form.Choice(kIdRecordMode, "录像方式", {"手动", "自动", "不录像"});
  form.Choice(kIdNetwork, "网络传输", {"关", "开"});
  form.Choice(kIdAudio, "音频", {"关", "开"});
  FinishDialog(this, form);
  // A new quality or a new channel both set the size again, replacing a size picked by hand
  // before. To keep a different size, it has to be picked last.
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { PickSize(); }, kIdQuality);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { PickSize(); }, kIdChannel);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    Take();
    EndModal(wxID_OK);
  }, wxID_OK);
}

// The lowest quality (position 0) goes with the second size, 2/3D1; other qualities, and no
// quality at all, give D1.
void CAVSetDlg::PickSize() { Select(this, kIdSize, SelectionOf(this, kIdQuality) == 0 ? 1 : 0); }

void CAVSetDlg::Take() {
  // Positions are taken as they stand, so a list without a selection stores -1 for its field.
  const Channel picked{SelectionOf(this, kIdSize), SelectionOf(this, kIdQuality), SelectionOf(this, kIdRecordMode),
                       SelectionOf(this, kIdNetwork), SelectionOf(this, kIdAudio)};
  // With the box ticked the channel list is not consulted, so the settings reach every channel
  // even when none is selected.
  if (dynamic_cast<wxCheckBox*>(FindWindow(kIdAllChannels))->GetValue()) {
    for (Channel& c : channels) c = picked;
    return;
  }
  const int at = SelectionOf(this, kIdChannel);
  // With no channel selected nothing is stored.
  if (at >= 0 && at < static_cast<int>(channels.size())) channels[static_cast<size_t>(at)] = picked;
}

CPTZSetDlg::CPTZSetDlg(wxWindow* parent, int channel_count)
    : wxDialog(parent, kTemplate, U("云台设置")), channels(static_cast<size_t>(channel_count > 0 ? channel_count : 0)) {
  FormGrid form(this);
  wxChoice* list = form.Choice(kIdChannel, "通道");
  FillChannels(list, channel_count);
  // SetSelection sends no choice event, so ShowChannel does not run for this first channel.
  list->SetSelection(channel_count > 0 ? 0 : -1);
  form.Choice(kIdProtocol, "协议", {"PELCO-D", "PELCO-E"});
  form.Choice(kIdBaudRate, "波特率");
  form.Edit(kIdAddress, "地址");
  form.Edit(kIdScanSpeed, "扫描速度");
  form.Check(kIdAllChannels, "所有通道");
  FinishDialog(this, form);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ShowChannel(); }, kIdChannel);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // Edits are otherwise stored only on a change of channel, so OK has to take those of the
    // channel still on display.
    TakeChannel();
    EndModal(wxID_OK);
  }, wxID_OK);
}

// Stores the edits under shown_, the channel they belong to, and not under the list's selection,
// which has already moved on when a choice event arrives.
void CPTZSetDlg::TakeChannel() {
  if (shown_ >= 0 && shown_ < static_cast<int>(channels.size())) {
    channels[static_cast<size_t>(shown_)] = {TextOf(this, kIdAddress), TextOf(this, kIdScanSpeed)};
  }
}

void CPTZSetDlg::ShowChannel() {
  // Must come before shown_ changes. Going from position 0 to 2 stores the edits in channels[0],
  // sets shown_ to 2 and then loads channels[2]; in the other order the old texts would land in
  // channels[2].
  TakeChannel();
  shown_ = SelectionOf(this, kIdChannel);
  // Without a valid selection the edits keep their texts, but shown_ is then out of range too, so
  // a later TakeChannel does not store them anywhere.
  if (shown_ < 0 || shown_ >= static_cast<int>(channels.size())) return;
  SetTextOf(this, kIdAddress, channels[static_cast<size_t>(shown_)].address);
  SetTextOf(this, kIdScanSpeed, channels[static_cast<size_t>(shown_)].scanSpeed);
}

// Every channel starts with 50 for each of its four values. The array's order is that of the
// labels, and kIdEdits and kIdSpins are indexed the same way.
CVideoSetDlg::CVideoSetDlg(wxWindow* parent, int channel_count, int32_t login_handle)
    : wxDialog(parent, kTemplate, U("视频设置")),
      values(static_cast<size_t>(channel_count > 0 ? channel_count : 0), std::array<int, 4>{50, 50, 50, 50}),
      login_handle_(login_handle) {
  FormGrid form(this);
  wxChoice* list = form.Choice(kIdChannel, "通道");
  FillChannels(list, channel_count);
  list->SetSelection(channel_count > 0 ? 0 : -1);
  const char* labels[4] = {"亮度", "对比度", "色调", "饱和度"};
  for (size_t i = 0; i < 4; ++i) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxTextCtrl(this, kIdEdits[i], wxEmptyString, wxDefaultPosition, wxSize(80, -1)), 1);
    auto* spin = new wxSpinButton(this, kIdSpins[i], wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    // The button's own position carries no value. It rests at 0 with room on both sides and each
    // move is vetoed, so it never reaches an end and both arrows keep sending events.
    spin->SetRange(-1000, 1000);
    spin->SetValue(0);
    row->Add(spin, 0);
    form.Row(labels[i], row);
    // The row index is captured by value because the loop variable is gone by the time the arrow
    // is pressed.
    spin->Bind(wxEVT_SPIN_UP, [this, i](wxSpinEvent& e) {
      e.Veto();
      Step(i, true);
    });
    spin->Bind(wxEVT_SPIN_DOWN, [this, i](wxSpinEvent& e) {
      e.Veto();
      Step(i, false);
    });
  }
  form.Check(kIdAllChannels, "所有通道");
  form.Top()->Add(new wxPanel(this, kIdPicture, wxDefaultPosition, wxSize(176, 144)), 0, wxALL, 10);
  form.Button(kIdDefault, "默认");
  FinishDialog(this, form);
  // Runs after the edits exist and the first channel is selected, as it needs both.
  ShowValues();
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Defaults(); }, kIdDefault);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    if (login_handle_ != 0) {
      // Only the texts are blanked. The stored values stay, and the next Step on a row writes that
      // row's number back.
      for (int id : kIdEdits) SetTextOf(this, id, wxEmptyString);
    }
  }, kIdChannel);
}

// Returns without touching the edits when no channel is selected, which also covers a dialog
// opened with no channels.
void CVideoSetDlg::ShowValues() {
  const int at = SelectionOf(this, kIdChannel);
  if (at < 0 || at >= static_cast<int>(values.size())) return;
  for (size_t i = 0; i < 4; ++i) SetTextOf(this, kIdEdits[i], wxString::Format("%d", values[static_cast<size_t>(at)][i]));
}

// Changes the stored value and then rewrites the edit from it, so a number typed into the edit
// does not count.
void CVideoSetDlg::Step(size_t which, bool up) {
  const int at = SelectionOf(this, kIdChannel);
  if (at < 0 || at >= static_cast<int>(values.size()) || which >= 4) return;
  // A reference, so the step lands in the vector itself.
  int& value = values[static_cast<size_t>(at)][which];
  if (up) {
    ++value;
  } else if (value > 1) {
    --value;
  }
  SetTextOf(this, kIdEdits[which], wxString::Format("%d", value));
}

void CVideoSetDlg::Defaults() {
  const bool all = dynamic_cast<wxCheckBox*>(FindWindow(kIdAllChannels))->GetValue();
  const int at = SelectionOf(this, kIdChannel);
  for (size_t c = 0; c < values.size(); ++c) {
    // Without a selection `at` is -1 and equals no index, so only the ticked box can then reset
    // anything.
    if (all || static_cast<int>(c) == at) values[c] = {50, 50, 50, 50};
  }
  ShowValues();
}

// ---- Pages ------------------------------------------------------------------------

CTabDisplaySetDlg::CTabDisplaySetDlg(wxWindow* parent, int channel_count)
    : wxPanel(parent, kTemplate), channel_count_(channel_count) {
  FormGrid form(this);
  form.Choice(kIdOsd, "OSD显示", {"关", "开"})->SetSelection(0);
  FillChannels(form.Choice(kIdChannel, "通道"), channel_count);
  form.Edit(kIdName, "通道名称");
  form.Button(kIdVideo, "视频设置");
  form.Button(kIdPtz, "云台设置");
  form.Button(kIdReadName, "确定");
  form.Button(kIdSave, "保存");
  FinishPage(this, form);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // The dialog is built anew for each click with the login handle of that moment, so it opens
    // with its starting values.
    CVideoSetDlg dialog(this, channel_count_, loginHandle);
    dialog.ShowModal();
  }, kIdVideo);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    CPTZSetDlg dialog(this, channel_count_);
    dialog.ShowModal();
  }, kIdPtz);
  // The name and the OSD position are taken by separate buttons; pressing one leaves the other
  // member as it was.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { channelName = TextOf(this, kIdName); }, kIdReadName);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { osd = SelectionOf(this, kIdOsd); }, kIdSave);
}

CTabRecordSetDlg::CTabRecordSetDlg(wxWindow* parent, int channel_count)
    : wxPanel(parent, kTemplate), channel_count_(channel_count) {
  FormGrid form(this);
  form.Choice(kIdPackLength, "录像打包时间", {"5分钟", "10分钟", "15分钟", "20分钟", "30分钟", "45分钟", "60分钟"});
  form.Choice(kIdChannelMode, "通道模式", {"分离模式", "组合模式"});
  form.Button(kIdAv, "音视频设置");
  form.Button(kIdSchedule, "定时录像");
  form.Button(kIdExport, "导出配置");
  form.Button(kIdImport, "导入配置");
  FinishPage(this, form);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    CAVSetDlg dialog(this, channel_count_);
    dialog.ShowModal();
  }, kIdAv);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // The dialog works on its own copy of the periods, and a cancelled one changes nothing.
    CScheduleRecDlg dialog(this, periods);
    if (dialog.ShowModal() == wxID_OK) periods = dialog.seconds;
  }, kIdSchedule);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxDirDialog dialog(this, U("浏览文件夹"));
    // Cancelling keeps the folder chosen before. The path is held as UTF-8, as are the file paths
    // of the other pickers.
    if (dialog.ShowModal() == wxID_OK) exportFolder = dialog.GetPath().utf8_string();
  }, kIdExport);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxFileDialog dialog(this, U("打开文件"), wxEmptyString, wxEmptyString,
                        "Firmware Files (*.xml)|*.xml|All Files(*.*)|*.*", wxFD_OPEN);
    if (dialog.ShowModal() == wxID_OK) importFile = dialog.GetPath().utf8_string();
  }, kIdImport);
}

CTabSystem1SetDlg::CTabSystem1SetDlg(wxWindow* parent) : wxPanel(parent, kTemplate) {
  FormGrid form(this);
  form.Choice(kIdStandard, "制式", {"NTSC", "PAL"});
  form.Edit(kIdPassword, "登录密码", wxTE_PASSWORD);
  form.Edit(kIdRepeat, "确认密码", wxTE_PASSWORD);
  form.Choice(kIdLanguage, "语言", {"英文", "简体中文", "繁体中文", "日文", "法文"});
  form.Choice(kIdDateFormat, "日期格式", {"YY/MM/DD", "MM/DD/YY", "DD/MM/YY"});
  form.Row("日期", new wxDatePickerCtrl(this, kIdDate));
  form.Row("时间", new wxTimePickerCtrl(this, kIdTime));
  form.Button(kIdFirmware, "升级");
  form.Button(kIdFactory, "恢复出厂设置");
  form.Button(kIdRestartApp, "重启应用程序");
  form.Button(kIdRestartSystem, "重启系统");
  form.Button(kIdSave, "保存");
  FinishPage(this, form);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxFileDialog dialog(this, U("打开文件"), wxEmptyString, wxEmptyString,
                        "Firmware Files (*.tar)|*.tar|All Files(*.*)|*.*", wxFD_OPEN);
    if (dialog.ShowModal() == wxID_OK) firmwareFile = dialog.GetPath().utf8_string();
  }, kIdFirmware);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Save(); }, kIdSave);
}

// Puts placeholder texts, not the real password, into both fields; Save recognises them as an
// untouched password.
void CTabSystem1SetDlg::ShowValues() {
  SetTextOf(this, kIdPassword, kPasswordPlaceholder);
  SetTextOf(this, kIdRepeat, kRepeatPlaceholder);
  Select(this, kIdStandard, standard);
}

// Copies the page into the members and returns false when the two passwords differ.
bool CTabSystem1SetDlg::Save() {
  standard = SelectionOf(this, kIdStandard);
  language = SelectionOf(this, kIdLanguage);
  dateFormat = SelectionOf(this, kIdDateFormat);
  password = TextOf(this, kIdPassword);
  repeat = TextOf(this, kIdRepeat);
  // The fields are compared only when the password is neither placeholder, so saving other
  // settings without touching the password raises no message. By this point the members above are
  // already overwritten; on false only pickedTime keeps its former value.
  if (password != kPasswordPlaceholder && password != kRepeatPlaceholder && password != repeat) {
    AppMessageBox(U("两次输入的密码不一样,修改密码失败"), wxOK | wxCENTRE, this);
    return false;
  }
  const wxDateTime date = dynamic_cast<wxDatePickerCtrl*>(FindWindow(kIdDate))->GetValue();
  int h = 0, m = 0, s = 0;
  dynamic_cast<wxTimePickerCtrl*>(FindWindow(kIdTime))->GetTime(&h, &m, &s);
  char text[40];
  // wxDateTime counts months from 0, hence the + 1, and the year is cut to two digits, so 2031
  // gives 31. An invalid date gives zeros for all three parts.
  std::snprintf(text, sizeof text, "%02d-%02d-%02d%02d:%02d:%02d", date.IsValid() ? date.GetYear() % 100 : 0,
                date.IsValid() ? date.GetMonth() + 1 : 0, date.IsValid() ? date.GetDay() : 0, h, m, s);
  pickedTime = text;
  return true;
}

CTabNetSetDlg::CTabNetSetDlg(wxWindow* parent) : wxPanel(parent, kTemplate) {
  FormGrid form(this);
  form.Edit(kIdPort, "端口");
  form.Choice(kIdType, "网络类型", {"静态IP", "动态IP"});
  form.Row("IP地址", new CIPAddressCtrl(this, kIdAddress));
  form.Row("子网掩码", new CIPAddressCtrl(this, kIdMask));
  form.Row("网关", new CIPAddressCtrl(this, kIdGateway));
  form.Edit(kIdDns, "DNS");
  form.Edit(kIdHost, "主机名");
  form.Button(kIdSave, "保存");
  FinishPage(this, form);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Save(); }, kIdSave);
}

void CTabNetSetDlg::ShowValues() {
  // Packs dotted text with the first part in the highest byte: parts 1, 2, 3 and 4 give
  // 0x01020304. Save's `dotted` undoes this.
  const auto split = [](const std::string& dotted) {
    uint32_t value = 0;
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
      const size_t dot = dotted.find('.', at);
      const std::string piece = dotted.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
      // An empty or non-numeric piece counts as 0, and only the low byte is kept, so 300 becomes
      // 44 and cannot spill into the neighbouring part.
      value = (value << 8) | (static_cast<uint32_t>(std::atoi(piece.c_str())) & 0xFF);
      // After the last piece `at` rests at the end of the text, where substr still gives an empty
      // string. Missing parts therefore become 0: "1.2" gives 0x01020000.
      at = dot == std::string::npos ? dotted.size() : dot + 1;
    }
    return value;
  };
  dynamic_cast<CIPAddressCtrl*>(FindWindow(kIdAddress))->SetAddress(split(address));
  dynamic_cast<CIPAddressCtrl*>(FindWindow(kIdMask))->SetAddress(split(mask));
  dynamic_cast<CIPAddressCtrl*>(FindWindow(kIdGateway))->SetAddress(split(gateway));
  SetTextOf(this, kIdPort, port);
}

void CTabNetSetDlg::Save() {
  const auto dotted = [this](int id) {
    const uint32_t a = dynamic_cast<CIPAddressCtrl*>(FindWindow(id))->GetAddress();
    char text[20];
    // Four parts of up to three digits, three dots and the NUL need 16 bytes, which the buffer
    // holds.
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return std::string(text);
  };
  port = TextOf(this, kIdPort);
  type = SelectionOf(this, kIdType);
  address = dotted(kIdAddress);
  mask = dotted(kIdMask);
  gateway = dotted(kIdGateway);
  dns = TextOf(this, kIdDns);
  host = TextOf(this, kIdHost);
}

CTabStorageSetDlg::CTabStorageSetDlg(wxWindow* parent) : wxPanel(parent, kTemplate) {
  FormGrid form(this);
  form.Choice(kIdOverwrite, "自动覆盖", {"不覆盖", "覆盖"})->SetSelection(0);
  form.Choice(kIdDevice, "存储设备", {"磁盘1", "磁盘2"})->SetSelection(0);
  form.Edit(kIdTotal, "总容量");
  form.Edit(kIdFree, "剩余容量");
  form.Button(kIdFormat, "格式化");
  form.Button(kIdSave, "保存");
  FinishPage(this, form);
  // The lambda reads the list at the time of the click, so a changed choice reaches the member
  // only through the save button.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { overwrite = SelectionOf(this, kIdOverwrite); }, kIdSave);
}

CTabAlarm1SetDlg::CTabAlarm1SetDlg(wxWindow* parent) : wxPanel(parent, kTemplate) {
  FormGrid form(this);
  form.Choice(kIdPostRecord, "报警后录像", {"0 秒", "10 秒", "20 秒", "30 秒", "45 秒", "60 秒", "180 秒"});
  form.Choice(kIdSensitivity, "侦测灵敏度")->SetSelection(0);
  form.Button(kIdContact, "报警联动");
  form.Button(kIdMotionArea, "移动侦测区域");
  form.Button(kIdMotionLink, "移动侦测联动");
  form.Button(kIdSave, "保存");
  FinishPage(this, form);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    CAlarmContactDlg dialog(this);
    dialog.ShowModal();
  }, kIdContact);
}

CTabMotorSetDlg::CTabMotorSetDlg(wxWindow* parent) : wxPanel(parent, kTemplate) {
  FormGrid form(this);
  form.Choice(kIdPlatePrefix, "车牌前缀");
  form.Edit(kIdPlate, "车牌");
  form.Edit(kIdRoute, "线路");
  form.Edit(kIdOverspeed, "超速值");
  form.Choice(kIdOverspeedUnit, "超速单位", {"公里/小时", "英里/小时"});
  form.Choice(kIdSpeedDetect, "速度检测", {"从传感器获取", "从GPS获取", "关闭"});
  form.Edit(kIdPulses, "脉冲数");
  form.Choice(kIdPulseUnit, "脉冲单位", {"公里/小时", "英里/小时"});
  form.Button(kIdSave, "保存");
  FinishPage(this, form);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Save(); }, kIdSave);
}

// Fills the edits only; the lists keep whatever is selected in them.
void CTabMotorSetDlg::ShowValues() {
  SetTextOf(this, kIdPlate, plate);
  SetTextOf(this, kIdRoute, route);
  SetTextOf(this, kIdPulses, pulses);
  SetTextOf(this, kIdOverspeed, overspeed);
}

// The edits are kept as text without any conversion, so a number field may hold anything typed,
// while the lists give positions.
void CTabMotorSetDlg::Save() {
  platePrefix = SelectionOf(this, kIdPlatePrefix);
  plate = TextOf(this, kIdPlate);
  route = TextOf(this, kIdRoute);
  overspeed = TextOf(this, kIdOverspeed);
  speedDetect = SelectionOf(this, kIdSpeedDetect);
  pulses = TextOf(this, kIdPulses);
}

CTabGPRSSetDlg::CTabGPRSSetDlg(wxWindow* parent) : wxPanel(parent, kTemplate) {
  FormGrid form(this);
  form.Edit(kIdGpsDevice, "GPS设备");
  form.Choice(kIdBurnIn, "GPS老化");
  form.Edit(kIdGprsDevice, "GPRS设备");
  FinishPage(this, form);
}

CTabPowerSetDlg::CTabPowerSetDlg(wxWindow* parent) : wxPanel(parent, kTemplate) {
  FormGrid form(this);
  form.Row("定时开机", new wxTimePickerCtrl(this, kIdPowerOn));
  form.Row("定时关机", new wxTimePickerCtrl(this, kIdPowerOff));
  form.Edit(kIdDelay, "延时关机(秒)");
  form.Choice(kIdLevel, "点火信号", {"低电平", "高电平"});
  form.Top()->Add(new wxStaticText(this, wxID_ANY, U("低电平: 点火信号为低时开机; 高电平: 点火信号为高时开机")), 0,
                  wxLEFT | wxRIGHT, 10);
  form.Button(kIdSave, "保存");
  FinishPage(this, form);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Save(); }, kIdSave);
}

void CTabPowerSetDlg::ShowValues() {
  auto* on = dynamic_cast<wxTimePickerCtrl*>(FindWindow(kIdPowerOn));
  auto* off = dynamic_cast<wxTimePickerCtrl*>(FindWindow(kIdPowerOff));
  // Hour and minute are tested together: if either is out of range the picker keeps its present
  // time, as wxWidgets expects valid parts in SetTime.
  if (onHour >= 0 && onHour < 24 && onMinute >= 0 && onMinute < 60) on->SetTime(onHour, onMinute, 0);
  if (offHour >= 0 && offHour < 24 && offMinute >= 0 && offMinute < 60) off->SetTime(offHour, offMinute, 0);
  Select(this, kIdLevel, level);
  SetTextOf(this, kIdDelay, delay);
}

void CTabPowerSetDlg::Save() {
  // GetTime wants a place for the seconds as well; they are dropped, and ShowValues sets them to
  // 0.
  int s = 0;
  dynamic_cast<wxTimePickerCtrl*>(FindWindow(kIdPowerOn))->GetTime(&onHour, &onMinute, &s);
  dynamic_cast<wxTimePickerCtrl*>(FindWindow(kIdPowerOff))->GetTime(&offHour, &offMinute, &s);
  level = SelectionOf(this, kIdLevel);
  delay = TextOf(this, kIdDelay);
}
