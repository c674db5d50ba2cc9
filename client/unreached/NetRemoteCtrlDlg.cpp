#include "client/unreached/NetRemoteCtrlDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "client/remote/IpAddressCtrl.h"
#include "client/unreached/LegacyLink.h"
#include "platform/FileLayer.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

namespace {

// One request byte 0, the answer into the page's buffer.
template <size_t N>
void Get(uint16_t word, int slot, std::array<uint8_t, N>& answer) {
  const uint8_t request[2] = {0, 0};
  LegacyLinkNow().LegacyGet(request, 1, word, slot, answer.data(), N);
}

template <size_t N>
void Send(const std::array<uint8_t, N>& record, uint16_t word) {
  LegacyLinkNow().LegacySet(record.data(), N, word);
}

// The page titles of this program (the window's member order).
constexpr const char* kTitles[CNetRemoteCtrlDlg::kPageCount] = {
    "Alarm", "Playback", "Network", "PTZ", "Power", "Quality", "Record", "Info",
    "System", "Time", "Vehicle", "Schedule", "Linkage", "GPRS", "Config"};

constexpr int kTemplates[CNetRemoteCtrlDlg::kPageCount] = {
    CTabAlarmSetDlg::kTemplate,     CTabAutoPlayDlg::kTemplate,     CTabNetParaSetDlg::kTemplate,
    CTabPanParaDlg::kTemplate,      CTabPowerManageDlg::kTemplate,  CTabRecParaDlg::kTemplate,
    CTabRecSetDlg::kTemplate,       CTabSystemInfoDlg::kTemplate,   CTabSystemSetDlg::kTemplate,
    CTabSystemTimeDlg::kTemplate,   CTabCarManageDlg::kTemplate,    CTabScheduleRecordDlg::kTemplate,
    CTabAlarmContact::kTemplate,    CTabGprsSetDlg::kTemplate,      CTabInOutPutSetupDlg::kTemplate};

}  // namespace

// ---- Page base ----------------------------------------------------------------

CLegacyPage::CLegacyPage(wxWindow* parent, int id) : wxPanel(parent, id), form_(this) { SetSizer(form_.Top()); }

wxChoice* CLegacyPage::AddChoice(int id, const char* label, std::initializer_list<const char*> items) {
  return form_.Choice(id, label, items);
}

wxTextCtrl* CLegacyPage::AddEdit(int id, const char* label, long style) { return form_.Edit(id, label, style); }

CIPAddressCtrl* CLegacyPage::AddAddress(int id, const char* label) {
  form_.Label(label);
  return form_.Fill(new CIPAddressCtrl(this, id));
}

wxButton* CLegacyPage::AddButton(int id, const char* label) { return form_.Button(id, label); }

void CLegacyPage::Finish(int template_id) {
  form_.Done();
  TranslateDialog(this, template_id);
  Layout();
}

bool CLegacyPage::TakeNumber(int id, int low, int high, int* value) {
  auto* edit = Control<wxTextCtrl>(id);
  const std::string text = edit != nullptr ? edit->GetValue().utf8_string() : std::string();
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(begin, &end, 10);
  bool whole = end != begin && errno == 0;
  while (whole && (*end == ' ' || *end == '\t')) ++end;
  whole = whole && *end == '\0';
  if (!whole || number < low || number > high) {
    AppMessageBox(wxString::Format(LangUi("IDS_EnterIntegerRange"), low, high), wxOK | wxICON_EXCLAMATION, this);
    if (edit != nullptr) {
      edit->SetFocus();
      edit->SelectAll();
    }
    return false;
  }
  *value = static_cast<int>(number);
  return true;
}

void CLegacyPage::ShowNumber(int id, long value) {
  if (auto* edit = Control<wxTextCtrl>(id)) edit->ChangeValue(wxString::Format("%ld", value));
}

wxString CLegacyPage::EditText(int id) const {
  auto* edit = Control<wxTextCtrl>(id);
  return edit != nullptr ? edit->GetValue() : wxString();
}

void CLegacyPage::ShowText(int id, const std::string& gbk) {
  if (auto* edit = Control<wxTextCtrl>(id)) edit->ChangeValue(FromGbk(gbk));
}

uint8_t CLegacyPage::Position(int id) const {
  auto* list = Control<wxChoice>(id);
  return static_cast<uint8_t>(list != nullptr ? list->GetSelection() : -1);
}

void CLegacyPage::SelectPosition(int id, int position) {
  auto* list = Control<wxChoice>(id);
  if (list == nullptr) return;
  list->SetSelection(position >= 0 && position < static_cast<int>(list->GetCount()) ? position : wxNOT_FOUND);
}

// ---- CTabSystemSetDlg -----------------------------------------------------------

CTabSystemSetDlg::CTabSystemSetDlg(wxWindow* parent, int id) : CLegacyPage(parent, id) {
  AddChoice(kIdTvStandard, "视频制式", {"PAL", "NTSC"});
  AddEdit(kIdAutoLogout, "自动注销(分钟)");
  AddChoice(kIdStatusRecord, "状态记录", {"OSD", "Overlay"});
  AddChoice(kIdRecordChannel, "录像通道", {"ALL", "1", "2", "3", "4"});
  AddChoice(kIdSerialDevice, "串口2设备", {"GPS", "Stalker", "Kustom", "Vobe1", "QrnP406"});
  AddButton(kIdSet, "设置");
  Finish(kTemplate);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Set(); }, kIdSet);
}

void CTabSystemSetDlg::Load() {
  Get(LegacySystemSet::kWord, LegacySystemSet::kSlot, answer);
  const auto r = LegacySystemSet::Decode(answer);
  SelectPosition(kIdTvStandard, r.tvStandard);
  ShowNumber(kIdAutoLogout, r.autoLogout);
  SelectPosition(kIdStatusRecord, r.statusRecord);
  SelectPosition(kIdRecordChannel, r.recordChannel);
  SelectPosition(kIdSerialDevice, r.serialDevice);
}

void CTabSystemSetDlg::Set() {
  int logout = 0;
  if (!TakeNumber(kIdAutoLogout, 0, 255, &logout)) return;
  LegacySystemSet r;
  r.tvStandard = Position(kIdTvStandard);
  r.autoLogout = static_cast<uint8_t>(logout);
  r.statusRecord = Position(kIdStatusRecord);
  r.recordChannel = Position(kIdRecordChannel);
  r.serialDevice = Position(kIdSerialDevice);
  Send(LegacySetRecord(r.Encode()), LegacySystemSet::kWord);
}

// ---- CTabPowerManageDlg ---------------------------------------------------------

CTabPowerManageDlg::CTabPowerManageDlg(wxWindow* parent, int id) : CLegacyPage(parent, id) {
  AddEdit(kIdOnHour, "定时开机(时)");
  AddEdit(kIdOnMinute, "定时开机(分)");
  AddEdit(kIdOffHour, "定时关机(时)");
  AddEdit(kIdOffMinute, "定时关机(分)");
  AddEdit(kIdDelay, "延时关机(分钟)");
  AddChoice(kIdIgnition, "点火信号", {"IDS_High_Elec", "IDS_Low_Elec"});
  AddButton(kIdSet, "设置");
  Finish(kTemplate);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Set(); }, kIdSet);
}

void CTabPowerManageDlg::Load() {
  Get(LegacyPowerManage::kWord, LegacyPowerManage::kSlot, answer);
  const auto r = LegacyPowerManage::Decode(answer);
  ShowNumber(kIdOnHour, r.powerOnHour > 24 ? 0 : r.powerOnHour);
  ShowNumber(kIdOnMinute, r.powerOnMinute > 60 ? 0 : r.powerOnMinute);
  ShowNumber(kIdOffHour, r.powerOffHour > 24 ? 0 : r.powerOffHour);
  ShowNumber(kIdOffMinute, r.powerOffMinute > 60 ? 0 : r.powerOffMinute);
  ShowNumber(kIdDelay, r.powerOffDelay);
  SelectPosition(kIdIgnition, r.ignitionLevel);
}

void CTabPowerManageDlg::Set() {
  int on_hour = 0, on_minute = 0, off_hour = 0, off_minute = 0, delay = 0;
  if (!TakeNumber(kIdOnHour, 0, 24, &on_hour) || !TakeNumber(kIdOnMinute, 0, 59, &on_minute) ||
      !TakeNumber(kIdOffHour, 0, 24, &off_hour) || !TakeNumber(kIdOffMinute, 0, 59, &off_minute) ||
      !TakeNumber(kIdDelay, -32768, 32767, &delay)) {
    return;
  }
  // A negative delay is not sent.
  if (delay < 0) return;
  LegacyPowerManage r;
  r.powerOnHour = static_cast<uint8_t>(on_hour);
  r.powerOnMinute = static_cast<uint8_t>(on_minute);
  r.powerOffHour = static_cast<uint8_t>(off_hour);
  r.powerOffMinute = static_cast<uint8_t>(off_minute);
  r.powerOffDelay = static_cast<int16_t>(delay);
  r.ignitionLevel = Position(kIdIgnition);
  Send(LegacySetRecord(r.Encode()), LegacyPowerManage::kWord);
}

// ---- CTabSystemTimeDlg ----------------------------------------------------------

CTabSystemTimeDlg::CTabSystemTimeDlg(wxWindow* parent, int id) : CLegacyPage(parent, id) {
  AddEdit(kIdYear, "年");
  AddEdit(kIdMonth, "月");
  AddEdit(kIdDay, "日");
  AddEdit(kIdHour, "时");
  AddEdit(kIdMinute, "分");
  AddEdit(kIdSecond, "秒");
  wxChoice* zones = AddChoice(kIdTimeZone, "时区", {});
  for (const char* zone : kLegacyTimeZones) zones->Append(zone);
  AddChoice(kIdDaylight, "夏令时", {"IDS_Combo_Close", "USA", "Europe"});
  AddChoice(kIdDateFormat, "日期格式", {"YYMMDD", "MMDDYY", "DDMMYY"});
  AddChoice(kIdGpsSync, "GPS校时", {"IDS_Combo_Close", "IDS_Combo_Open"});
  AddButton(kIdSet, "设置");
  AddButton(kIdPcTime, "IDS_PcTimeToDvr");
  Finish(kTemplate);
  FindWindow(kIdPcTime)->SetLabel(LangUi("IDS_PcTimeToDvr"));
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Set(); }, kIdSet);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SendPcTime(); }, kIdPcTime);
}

void CTabSystemTimeDlg::Load() {
  Get(LegacySystemTime::kWord, LegacySystemTime::kSlot, answer);
  const auto r = LegacySystemTime::Decode(answer);
  ShowNumber(kIdYear, r.year);
  ShowNumber(kIdMonth, r.month);
  ShowNumber(kIdDay, r.day);
  ShowNumber(kIdHour, r.hour);
  ShowNumber(kIdMinute, r.minute);
  ShowNumber(kIdSecond, r.second);
  SelectPosition(kIdTimeZone, r.timeZone);
  SelectPosition(kIdDaylight, r.daylightSaving);
  SelectPosition(kIdDateFormat, r.dateFormat);
  SelectPosition(kIdGpsSync, r.gpsSync);
}

void CTabSystemTimeDlg::Set() {
  int v[6] = {};
  const int ids[6] = {kIdYear, kIdMonth, kIdDay, kIdHour, kIdMinute, kIdSecond};
  for (int i = 0; i < 6; ++i) {
    if (!TakeNumber(ids[i], 0, 255, &v[i])) return;
  }
  LegacySystemTime r;
  r.year = static_cast<uint8_t>(v[0]);
  r.month = static_cast<uint8_t>(v[1]);
  r.day = static_cast<uint8_t>(v[2]);
  r.hour = static_cast<uint8_t>(v[3]);
  r.minute = static_cast<uint8_t>(v[4]);
  r.second = static_cast<uint8_t>(v[5]);
  r.timeZone = Position(kIdTimeZone);
  r.daylightSaving = Position(kIdDaylight);
  r.dateFormat = Position(kIdDateFormat);
  r.gpsSync = Position(kIdGpsSync);
  Send(r.SetRecord(), LegacySystemTime::kWord);
}

void CTabSystemTimeDlg::SendPcTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  Send(LegacyPcTimeRecord(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec),
       LegacySystemTime::kWord);
  Get(LegacySystemTime::kWord, LegacySystemTime::kSlot, answer);
  const auto r = LegacySystemTime::Decode(answer);
  ShowNumber(kIdYear, r.year);
  ShowNumber(kIdMonth, r.month);
  ShowNumber(kIdDay, r.day);
  ShowNumber(kIdHour, r.hour);
  ShowNumber(kIdMinute, r.minute);
  ShowNumber(kIdSecond, r.second);
}

// ---- CTabPanParaDlg -------------------------------------------------------------

CTabPanParaDlg::CTabPanParaDlg(wxWindow* parent, int id) : CLegacyPage(parent, id) {
  AddChoice(kIdProtocol, "协议", {"PELCO-D", "PELCO-P"});
  AddChoice(kIdBaudRate, "波特率", {"1200", "2400", "4800", "9600", "19200", "57600"});
  AddEdit(kIdPanSpeed, "水平速度");
  AddEdit(kIdTiltSpeed, "垂直速度");
  AddButton(kIdSet, "设置");
  Finish(kTemplate);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Set(); }, kIdSet);
}

void CTabPanParaDlg::Load() {
  Get(LegacyPanPara::kWord, LegacyPanPara::kSlot, answer);
  const auto r = LegacyPanPara::Decode(answer);
  SelectPosition(kIdProtocol, r.protocol);
  SelectPosition(kIdBaudRate, r.baudRate);
  ShowNumber(kIdPanSpeed, r.panSpeed);
  ShowNumber(kIdTiltSpeed, r.tiltSpeed);
}

void CTabPanParaDlg::Set() {
  int pan = 0, tilt = 0;
  if (!TakeNumber(kIdPanSpeed, 0, 255, &pan) || !TakeNumber(kIdTiltSpeed, 0, 255, &tilt)) return;
  LegacyPanPara r{Position(kIdProtocol), Position(kIdBaudRate), static_cast<uint8_t>(pan),
                  static_cast<uint8_t>(tilt)};
  Send(LegacySetRecord(r.Encode()), LegacyPanPara::kWord);
}

// ---- CTabNetParaSetDlg ----------------------------------------------------------

CTabNetParaSetDlg::CTabNetParaSetDlg(wxWindow* parent, int id) : CLegacyPage(parent, id) {
  AddAddress(kIdAddress, "IP地址");
  AddAddress(kIdMask, "子网掩码");
  AddAddress(kIdGateway, "网关");
  AddAddress(kIdServer, "服务器地址");
  AddEdit(kIdPort, "服务器端口");
  AddEdit(kIdCompression, "压缩比");
  AddButton(kIdSet, "设置");
  Finish(kTemplate);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Set(); }, kIdSet);
}

void CTabNetParaSetDlg::Load() {
  Get(LegacyNetPara::kWord, LegacyNetPara::kSlot, answer);
  const auto r = LegacyNetPara::Decode(answer);
  Control<CIPAddressCtrl>(kIdAddress)->SetAddress(r.address);
  Control<CIPAddressCtrl>(kIdMask)->SetAddress(r.subnetMask);
  Control<CIPAddressCtrl>(kIdGateway)->SetAddress(r.gateway);
  Control<CIPAddressCtrl>(kIdServer)->SetAddress(r.server);
  ShowNumber(kIdPort, r.serverPort);
  ShowNumber(kIdCompression, r.compression);
}

void CTabNetParaSetDlg::Set() {
  int port = 0, ratio = 0;
  if (!TakeNumber(kIdPort, 0, 65535, &port) || !TakeNumber(kIdCompression, 0, 255, &ratio)) return;
  LegacyNetPara r;
  r.address = Control<CIPAddressCtrl>(kIdAddress)->GetAddress();
  r.subnetMask = Control<CIPAddressCtrl>(kIdMask)->GetAddress();
  r.gateway = Control<CIPAddressCtrl>(kIdGateway)->GetAddress();
  r.server = Control<CIPAddressCtrl>(kIdServer)->GetAddress();
  r.serverPort = static_cast<uint16_t>(port);
  r.compression = static_cast<uint8_t>(ratio);
  Send(LegacySetRecord(r.Encode()), LegacyNetPara::kWord);
}

// ---- CTabSystemInfoDlg ----------------------------------------------------------

CTabSystemInfoDlg::CTabSystemInfoDlg(wxWindow* parent, int id) : CLegacyPage(parent, id) {
  list_ = new CSortListCtrl(this, kIdList, wxDefaultPosition, wxSize(540, 320));
  list_->SetHeadings(wxString::Format("%s,120;%s,400;", LangUi("IDS_InfoName"), LangUi("IDS_InfoContent")));
  form_.Top()->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
  AddButton(kIdRefresh, "刷新");
  Finish(kTemplate);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Load(); }, kIdRefresh);
}

void CTabSystemInfoDlg::Load() {
  Get(LegacySystemInfo::kWord, LegacySystemInfo::kSlot, answer);
  const auto r = LegacySystemInfo::Decode(answer);
  list_->DeleteAllItems();
  for (const auto& entry : r.entries) {
    list_->AddItem({FromGbk(entry.name), FromGbk(LegacyInfoContentShown(entry.content))});
  }
}

// ---- CTabGprsSetDlg -------------------------------------------------------------

CTabGprsSetDlg::CTabGprsSetDlg(wxWindow* parent, int id) : CLegacyPage(parent, id) {
  AddChoice(kIdGprsOn, "GPRS", {"IDS_Combo_Close", "IDS_Combo_Open"});
  AddEdit(kIdApn, "APN")->SetMaxLength(LegacyGprs::kApnWidth);
  AddEdit(kIdDial, "拨号号码")->SetMaxLength(LegacyGprs::kDialWidth);
  AddEdit(kIdUser, "用户名")->SetMaxLength(LegacyGprs::kUserWidth);
  // The dial-up password is not shown.
  AddEdit(kIdPassword, "密码", wxTE_PASSWORD)->SetMaxLength(LegacyGprs::kPasswordWidth);
  AddAddress(kIdDns, "DNS");
  AddEdit(kIdServer, "服务器");
  AddEdit(kIdPort, "端口");
  AddEdit(kIdCompression, "压缩比");
  AddButton(kIdSet, "设置");
  Finish(kTemplate);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Set(); }, kIdSet);
}

void CTabGprsSetDlg::Load() {
  Get(LegacyGprs::kWord, LegacyGprs::kSlot, answer);
  const auto r = LegacyGprs::Decode(answer);
  ShowText(kIdApn, r.apn);
  ShowText(kIdDial, r.dial);
  ShowText(kIdUser, r.user);
  ShowText(kIdPassword, r.password);
  Control<CIPAddressCtrl>(kIdDns)->SetAddress(r.dns);
}

void CTabGprsSetDlg::Set() {
  LegacyGprs r;
  r.apn = ToGbk(EditText(kIdApn));
  r.dial = ToGbk(EditText(kIdDial));
  r.user = ToGbk(EditText(kIdUser));
  r.password = ToGbk(EditText(kIdPassword));
  r.dns = Control<CIPAddressCtrl>(kIdDns)->GetAddress();
  Send(r.SetRecord(), LegacyGprs::kWord);
}

// ---- CTabInOutPutSetupDlg -------------------------------------------------------

CTabInOutPutSetupDlg::CTabInOutPutSetupDlg(wxWindow* parent, int id, const CNetRemoteCtrlDlg& window)
    : CLegacyPage(parent, id), window_(window) {
  AddEdit(kIdExportFolder, "导出目录");
  AddEdit(kIdImportFile, "导入文件");
  AddButton(kIdFolder, "浏览目录");
  AddButton(kIdFile, "浏览文件");
  AddButton(kIdExport, "导出");
  AddButton(kIdImport, "导入");
  Finish(kTemplate);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxDirDialog dialog(this, LangUi("IDS_Folder"), EditText(kIdExportFolder));
    if (dialog.ShowModal() == wxID_OK) Control<wxTextCtrl>(kIdExportFolder)->ChangeValue(dialog.GetPath());
  }, kIdFolder);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    wxFileDialog dialog(this, LangUi("IDS_OpenFile"), wxEmptyString, wxEmptyString,
                        "CFG Files (*.cfg)|*.cfg|All Files(*.*)|*.*", wxFD_OPEN);
    if (dialog.ShowModal() == wxID_OK) Control<wxTextCtrl>(kIdImportFile)->ChangeValue(dialog.GetPath());
  }, kIdFile);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Export(); }, kIdExport);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Import(); }, kIdImport);
}

void CTabInOutPutSetupDlg::Export() {
  const std::string folder = EditText(kIdExportFolder).utf8_string();
  if (folder.empty()) {
    AppMessageBox(LangUi("IDS_SetupSelectFilePath"), wxOK | wxCENTRE, this);
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  const std::string path = LegacyExportFileName(folder, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                                                t.tm_min, t.tm_sec, window_.RecorderNumber());
  answer.fill(0);
  Get(LegacyConfigFile::kWord, LegacyConfigFile::kSlot, answer);
  if (answer[0] == 0) {
    // Nothing to keep: no file is left behind.
    plat::file_remove(path);
    return;
  }
  const auto record = LegacyConfigFile::Decode(answer);
  auto file = plat::file_open(path, plat::OpenMode::kCreate);
  if (file == nullptr) return;
  const bool written = file->write(record.config.data(), record.config.size());
  file->close();
  if (written) {
    AppMessageBox(LangUi("IDS_SetupExportPath") + wxString::FromUTF8(path), wxOK | wxCENTRE, this);
  }
}

void CTabInOutPutSetupDlg::Import() {
  std::vector<uint8_t> bytes(LegacyConfigFile::kConfigSize, 0);
  auto file = plat::file_open(EditText(kIdImportFile).utf8_string(), plat::OpenMode::kRead);
  if (file != nullptr) {
    const int64_t n = file->read(bytes.data(), bytes.size());
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  } else {
    bytes.clear();
  }
  Send(LegacyImportRecord(bytes), LegacyConfigFile::kWord);
}

// ---- The window ---------------------------------------------------------------

CNetRemoteCtrlDlg::CNetRemoteCtrlDlg(wxWindow* parent)
    : wxDialog(parent, kTemplate, wxString::FromUTF8("远程控制"), wxDefaultPosition, wxSize(1100, 640),
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER),
      parent_(parent) {
  tabs_ = new CTabSheet(this, kIdTabs);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(tabs_, 1, wxEXPAND);
  SetSizer(top);
  tabs_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    event.Skip();
    if (event.GetEventObject() == tabs_) OnPageChanged(event.GetSelection());
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    show_flag_ = 0;
    Hide();
  });
}

void CNetRemoteCtrlDlg::AddPages() {
  if (tabs_->PageCount() > 0) return;
  for (int i = 0; i < kPageCount; ++i) {
    tabs_->AddPage(wxString::FromUTF8(kTitles[i]),
                   [this, i](wxWindow* parent, int id) -> wxWindow* {
                     CLegacyPage* page = nullptr;
                     switch (i) {
                       case kAlarmSet: page = new CTabAlarmSetDlg(parent, id); break;
                       case kAutoPlay: page = new CTabAutoPlayDlg(parent, id); break;
                       case kNetParaSet: page = new CTabNetParaSetDlg(parent, id); break;
                       case kPanPara: page = new CTabPanParaDlg(parent, id); break;
                       case kPowerManage: page = new CTabPowerManageDlg(parent, id); break;
                       case kRecPara: page = new CTabRecParaDlg(parent, id); break;
                       case kRecSet: page = new CTabRecSetDlg(parent, id); break;
                       case kSystemInfo: page = new CTabSystemInfoDlg(parent, id); break;
                       case kSystemSet: page = new CTabSystemSetDlg(parent, id); break;
                       case kSystemTime: page = new CTabSystemTimeDlg(parent, id); break;
                       case kCarManage: page = new CTabCarManageDlg(parent, id); break;
                       case kScheduleRecord: page = new CTabScheduleRecordDlg(parent, id); break;
                       case kAlarmContact: page = new CTabAlarmContact(parent, id); break;
                       case kGprsSet: page = new CTabGprsSetDlg(parent, id); break;
                       default: page = new CTabInOutPutSetupDlg(parent, id, *this); break;
                     }
                     pages_[static_cast<size_t>(i)] = page;
                     return page;
                   },
                   kTemplates[i]);
  }
  tabs_->InitPages();
  Layout();
}

void CNetRemoteCtrlDlg::OnPageChanged(int index) {
  if (load_flag_first_ == 0 || load_flag_second_ == 0) return;
  if (index < 0 || index >= kPageCount) return;
  CLegacyPage* page = pages_[static_cast<size_t>(index)];
  if (page != nullptr && page->HasLoader()) page->Load();
}

void CNetRemoteCtrlDlg::OnParentOpening() {
  if (show_flag_ != 0) Show();
}
