/*
 * Builds the page's controls, copies records into them and turns them back into records for
 * sending. A load runs its reads on copies in a worker job, and a second lambda stores the copies
 * in the page and fills the controls. A Set goes the other way: the controls are rebuilt into the
 * held records, copies are sent, and the slots that come back replace the page's. The selected
 * positions stand for the record values, so the lists must be filled before records are shown, and
 * the records shown before the controls are read back.
 */
#include "client/remote/SubDlgDeviceCfg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <ctime>
#include <initializer_list>

#include "client/remote/CfgPageControls.h"
#include "client/remote/IpAddressCtrl.h"
#include "client/shell/Edition.h"
#include "client/shell/FormGrid.h"
#include "client/shell/OperLog.h"
#include "ui/widgets/UiText.h"

namespace {

using cfgpage::Refill;
using cfgpage::RefillKeys;
using cfgpage::RefillTexts;
using cfgpage::Select;
using cfgpage::Template;

// The computer's local date and time as a time record.
SystemTimeCfg ComputerClock() {
  // The C library counts years from 1900 and months from 0, so tm_year 125 and tm_mon 0 become
  // year 2025, month 1. The load calls this from its worker job; localtime_r writes to the local
  // tm, not to a buffer shared between threads.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return SystemTimeCfg{uint32_t(local.tm_year + 1900), uint32_t(local.tm_mon + 1), uint32_t(local.tm_mday),
                       uint32_t(local.tm_hour),        uint32_t(local.tm_min),     uint32_t(local.tm_sec)};
}

}  // namespace

CSubDlgDeviceCfg::CSubDlgDeviceCfg(wxWindow* parent, int id, IRemoteCfgWindow& window)
    : CRemoteCfgPage(parent, id, window) {
  // Four columns hold two label and control pairs per row; columns 1 and 3, which hold the
  // controls, take up the spare width. The grid's sizer is put in the box here, so callers only
  // have to add cells.
  const auto grid_of = [](wxStaticBoxSizer* box) {
    FormGrid grid(box->GetStaticBox(), {.columns = 4, .growable = {1, 3}});
    box->Add(grid.Grid(), 1, wxEXPAND | wxALL, 6);
    return grid;
  };
  // Text made here is for display only: the edit is disabled at once and its content changes only
  // through ShowRecords. The label takes the cell before it, so the order of the calls is the
  // order on screen.
  const auto edit = [](FormGrid& grid, wxWindow* box, int label_id, const char* text, int edit_id) {
    grid.Label(text, label_id);
    auto* e = grid.Fill(new wxTextCtrl(box, edit_id, wxEmptyString, wxDefaultPosition, wxSize(150, -1)));
    e->Enable(false);
    return e;
  };
  const auto list = [](FormGrid& grid, wxWindow* box, int label_id, const char* text, int list_id) {
    grid.Label(text, label_id);
    return grid.Fill(new wxChoice(box, list_id, wxDefaultPosition, wxSize(150, -1)));
  };

  // Device information.
  auto* device_box = new wxStaticBoxSizer(new wxStaticBox(this, kIdDeviceBox, Template("设备信息")), wxVERTICAL);
  // Controls are created as children of the static box, not of the page. Hiding the box window
  // therefore hides everything in it, which the security and network groups rely on below.
  wxWindow* device = device_box->GetStaticBox();
  FormGrid device_grid = grid_of(device_box);
  name_ = edit(device_grid, device, kIdNameLabel, "设备名称:", kIdName);
  device_type_ = list(device_grid, device, kIdTypeLabel, "设备类型:", kIdDeviceType);
  device_type_->Enable(false);
  const struct {
    int label_id;
    const char* text;
    int edit_id;
  } info_rows[] = {{kIdChannelsLabel, "通道数:", kIdChannels},    {kIdDisksLabel, "硬盘数:", kIdDisks},
                   {kIdDiskSizeLabel, "硬盘容量:", kIdDiskSize},   {kIdAlarmInsLabel, "报警输入:", kIdAlarmIns},
                   {kIdAlarmOutsLabel, "报警输出:", kIdAlarmOuts}, {kIdSoftwareLabel, "软件版本:", kIdSoftware},
                   {kIdMcuLabel, "MCU版本:", kIdMcu}};
  // The rows are matched by index alone: info_rows, info_edits_ and the texts array in ShowRecords
  // must keep the same order and the same length of seven. Adding a row means changing all three.
  for (size_t i = 0; i < info_edits_.size(); ++i) {
    info_edits_[i] = edit(device_grid, device, info_rows[i].label_id, info_rows[i].text, info_rows[i].edit_id);
  }

  // System information.
  auto* system_box = new wxStaticBoxSizer(new wxStaticBox(this, kIdSystemBox, Template("系统信息")), wxVERTICAL);
  wxWindow* system = system_box->GetStaticBox();
  FormGrid system_grid = grid_of(system_box);
  recycle_ = list(system_grid, system, kIdRecycleLabel, "循环录像:", kIdRecycle);
  show_osd_ = list(system_grid, system, kIdShowOsdLabel, "显示OSD:", kIdShowOsd);
  osd_attribute_ = list(system_grid, system, kIdOsdAttributeLabel, "OSD属性:", kIdOsdAttribute);
  pack_time_ = list(system_grid, system, kIdPackTimeLabel, "打包时间:", kIdPackTime);
  tv_standard_ = list(system_grid, system, kIdTvStandardLabel, "视频制式:", kIdTvStandard);
  record_mode_ = list(system_grid, system, kIdRecordModeLabel, "录像模式:", kIdRecordMode);
  language_ = list(system_grid, system, kIdLanguageLabel, "语言:", kIdLanguage);
  daylight_saving_ = list(system_grid, system, kIdDaylightSavingLabel, "夏令时:", kIdDaylightSaving);
  time_zone_ = list(system_grid, system, kIdTimeZoneLabel, "时区:", kIdTimeZone);
  toggle_interval_ = list(system_grid, system, kIdToggleLabel, "轮巡间隔:", kIdToggleInterval);
  system_grid.Label("日期:", kIdDateLabel);
  date_ = system_grid.Fill(new wxDatePickerCtrl(system, kIdDate, wxDefaultDateTime, wxDefaultPosition, wxDefaultSize,
                                                wxDP_DROPDOWN | wxDP_SHOWCENTURY));
  system_grid.Label("时间:", kIdTimeLabel);
  clock_ = system_grid.Fill(new wxTimePickerCtrl(system, kIdTime));

  // Network.
  auto* network_box =
      new wxStaticBoxSizer(new wxStaticBox(this, kIdNetworkBox, Template("网络配置信息")), wxVERTICAL);
  wxWindow* network = network_box->GetStaticBox();
  FormGrid network_grid = grid_of(network_box);
  address_mode_ = list(network_grid, network, kIdAddressModeLabel, "IP获取方式:", kIdAddressMode);
  const struct {
    int label_id;
    const char* text;
    int control_id;
  } address_rows[] = {{kIdAddressLabel, "IP地址:", kIdAddress},
                      {kIdMaskLabel, "子网掩码:", kIdMask},
                      {kIdGatewayLabel, "网关:", kIdGateway},
                      {kIdDnsLabel, "DNS:", kIdDns}};
  // Index order is address, mask, gateway, DNS. ShowClockAndNetwork and NetworkFromControls use
  // the same indexes, so swapping two rows here would swap the values sent.
  for (size_t i = 0; i < addresses_.size(); ++i) {
    network_grid.Label(address_rows[i].text, address_rows[i].label_id);
    addresses_[i] = network_grid.Place(new CIPAddressCtrl(network, address_rows[i].control_id), wxALIGN_TOP);
  }

  // Security: built, never shown.
  auto* security_box = new wxStaticBoxSizer(new wxStaticBox(this, kIdSecurityBox, Template("安全设置")), wxVERTICAL);
  wxWindow* security = security_box->GetStaticBox();
  FormGrid security_grid = grid_of(security_box);
  verify_ = list(security_grid, security, kIdVerifyLabel, "登录验证:", kIdVerify);
  change_password_ = security_grid.Place(new wxCheckBox(security, kIdChangePassword, Template("修改密码")));
  // The verification label, its list and the check box take three of the four cells. Filling the
  // fourth makes the old password label start a new row and keeps labels and edits in their
  // columns.
  security_grid.Skip();
  const auto password = [&](int label_id, const char* text, int edit_id) {
    security_grid.Label(text, label_id);
    auto* e = security_grid.Fill(
        new wxTextCtrl(security, edit_id, wxEmptyString, wxDefaultPosition, wxSize(150, -1), wxTE_PASSWORD));
    e->SetMaxLength(PasswordCfg::kPasswordMax);
    return e;
  };
  old_password_ = password(kIdOldPasswordLabel, "旧密码:", kIdOldPassword);
  new_password_ = password(kIdNewPasswordLabel, "新密码:", kIdNewPassword);
  confirm_password_ = password(kIdConfirmPasswordLabel, "确认密码:", kIdConfirmPassword);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, kIdSet, Template("设置")), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, kIdRestart, Template("重启应用程序")));

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(device_box, 0, wxEXPAND | wxALL, 6);
  top->Add(system_box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
  top->Add(network_box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
  top->Add(security_box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
  SetSizer(top);

  // Initialisation: translated; the toggle interval and its label and the
  // security section hidden; in the Tessan edition the network group too;
  // the password edits disabled.
  TranslateDialog(this, kTemplate);
  // The braced list needs a single element type, hence the cast of the wxChoice pointer to
  // wxWindow. The toggle interval is hidden but still in use: ShowRecords selects its value and
  // SystemFromControls reads it back, so the control must exist and be filled.
  for (wxWindow* w : {FindWindow(kIdToggleLabel), static_cast<wxWindow*>(toggle_interval_),
                      static_cast<wxWindow*>(security)}) {
    w->Hide();
  }
  // Hiding the box's sizer in the page's sizer as well keeps the layout from reserving room for
  // the group. The Layout call at the end comes after all the hiding for the same reason.
  top->Hide(security_box);
  if (CurrentEdition() == Edition::Tessan) {
    network->Hide();
    top->Hide(network_box);
  }
  for (wxTextCtrl* e : {old_password_, new_password_, confirm_password_}) e->Enable(false);
  FillLists();
  Layout();

  // Command events travel up from a control to its parents, so binding on the page by id also
  // catches the check box, which sits inside the security box.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetConfig(); }, kIdSet);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RestartApplication(); }, kIdRestart);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnablePasswordEdits(); }, kIdChangePassword);
}

// The order of the entries is part of the record format, because the records are rebuilt from
// selected positions. With NTSC at 0 and PAL at 1, reordering the two would change what an
// existing tvStandard value shows and what a Set sends. New entries belong at the end unless the
// recorder's numbering says otherwise.
void CSubDlgDeviceCfg::FillLists() {
  RefillTexts(device_type_, {"DVR"});
  RefillKeys(recycle_, {"IDS_DeviceCfg_RecycleRecord_OFF", "IDS_DeviceCfg_RecycleRecord_ON"});
  RefillKeys(show_osd_, {"IDS_DeviceCfg_ShowOSD_OFF", "IDS_DeviceCfg_ShowOSD_ON"});
  RefillKeys(osd_attribute_, {"IDS_DeviceCfg_Opaque", "IDS_DeviceCfg_Semitransparent", "IDS_DeviceCfg_Transparent"});
  Refill(toggle_interval_, kToggleIntervals);
  Refill(pack_time_, kPackTimes);
  RefillTexts(tv_standard_, {"NTSC", "PAL"});
  RefillKeys(record_mode_, {"IDS_DeviceCfg_Separate", "IDS_DeviceCfg_Composite"});
  Refill(language_, kRecorderLanguages);
  Refill(daylight_saving_, kDaylightSavingRules);
  Refill(time_zone_, kTimeZones);
  RefillKeys(address_mode_, {"IDS_DeviceCfg_StaticIP", "IDS_DeviceCfg_DHCP"});
  RefillKeys(verify_, {"IDS_DeviceCfg_Login_Verify_No", "IDS_DeviceCfg_Login_Verify_Yes"});
}

// Refilling comes first because showing a record selects a position in these lists. When modified_
// is set, the held records are shown again without any exchange with the recorder.
void CSubDlgDeviceCfg::LoadPage() {
  FillLists();
  if (modified_) {
    ShowRecords();
    ShowClockAndNetwork();
    return;
  }
  // The reads run on the window's worker, over copies of the records.
  struct Reads {
    ConfigSlot<DeviceInfoCfg> info;
    ConfigSlot<SystemCfg> system;
    ConfigSlot<NetworkCfg> network;
    SystemTimeCfg::Bytes time;
    bool read = false;
  };
  // The first lambda works on its own copies and does not capture the page, so the worker touches
  // neither members nor controls. It is mutable because the reads write into those captured
  // copies. Page state changes only in the second lambda, which receives the finished result.
  window_.RunExchange<Reads>(
      [reads = Reads{info_, system_, network_, time_}](int32_t login) mutable {
        // The && stops at the first failure, so a failed device information read leaves the system
        // record unrequested. The same flag then guards the time read and the network read.
        bool read = ReadRecord(login, reads.info, 0, ReadInto::kPreviousContents) &&
                    ReadRecord(login, reads.system, 0, ReadInto::kPreviousContents);
        if (read) {
          // The recorder's answer decides only whether the load goes on: on success its bytes are
          // replaced by the computer's clock. The date and time controls thus show the computer's
          // time, and a Set without further edits sends that to the recorder.
          read = GetConfigBytes(login, SystemTimeCfg::kGetCode, 0, reads.time.data(), reads.time.size(),
                                ReadInto::kPreviousContents);
          if (read) reads.time = ComputerClock().Encode();
        }
        reads.read = read && ReadRecord(login, reads.network, 0, ReadInto::kPreviousContents);
        return reads;
      },
      [this](Reads reads) {
        // The copies are taken back even after a failed read, and the controls are filled in
        // either case. Records read before the failure are therefore shown along with the earlier
        // contents of those not reached.
        info_ = reads.info;
        system_ = reads.system;
        network_ = reads.network;
        time_ = reads.time;
        if (reads.read) {
          LogOperation(window_.RecorderName(), LoadLangString("IDS_GetDEVICECFG_OK").Gbk());
        } else {
          AppMessageBox(LangUi("IDS_GetCFGFail"));
        }
        ShowRecords();
        ShowClockAndNetwork();
      });
}

// Fills the controls of the device and system groups. It must run before ShowClockAndNetwork,
// which remembers the TV standard and record mode positions selected here.
void CSubDlgDeviceCfg::ShowRecords() {
  const DeviceInfoCfg info = info_.Working();
  const SystemCfg system = system_.Working();
  name_->ChangeValue(FromGbk(system.deviceName));
  // Device types count from 1 and list positions from 0, so type 1 gives position 0, the "DVR"
  // entry. The subtraction is unsigned: type 0 wraps to 4294967295, far above the item count that
  // is passed along as the limit.
  device_type_->SetSelection(ChoicePosition(uint32_t(info.deviceType) - 1u, device_type_->GetCount()));
  const LangText disk = FormatLangText(LoadLangString("IDS_DiskSizeInfo"),
                                       {int(int32_t(info.diskSizeFirst)), int(int32_t(info.diskSizeSecond))});
  // The braces widen the counts to the int that %d expects, and would refuse to compile for a
  // field type that could lose values. The order is that of info_edits_.
  const wxString texts[7] = {wxString::Format("%d", int{info.channelCount}),
                             wxString::Format("%d", int{info.diskCount}),
                             ToUi(disk),
                             wxString::Format("%d", int{info.alarmInCount}),
                             wxString::Format("%d", int{info.alarmOutCount}),
                             FromGbk(info.softwareVersion),
                             FromGbk(info.mcuVersion)};
  for (size_t i = 0; i < info_edits_.size(); ++i) info_edits_[i]->ChangeValue(texts[i]);
  Select(recycle_, system.recycleRecord);
  Select(show_osd_, system.showOsd);
  Select(osd_attribute_, system.osdAttribute);
  Select(toggle_interval_, system.toggleInterval);
  Select(pack_time_, system.packTime);
  Select(tv_standard_, system.tvStandard);
  Select(record_mode_, system.recordMode);
  Select(language_, system.language);
  Select(daylight_saving_, system.daylightSaving);
  Select(time_zone_, system.timeZone);
  Select(verify_, password_.Working().verify);
}

bool CSubDlgDeviceCfg::ShowClockAndNetwork() {
  const SystemTimeCfg t = SystemTimeCfg::Decode(time_);
  // Accepts the years 1971 to 2037. A rejected date returns before any control is touched, so the
  // date, clock, address controls and remembered positions all stay as they were.
  if (!(t.year > 1970 && t.year < 2038 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31)) return false;
  const auto month = static_cast<wxDateTime::Month>(t.month - 1);
  // A day the month does not have (the 31st of April) cannot be shown.
  if (t.day > wxDateTime::GetNumberOfDays(month, static_cast<int>(t.year))) return false;
  const wxDateTime day(static_cast<wxDateTime::wxDateTime_t>(t.day), month, static_cast<int>(t.year));
  date_->SetValue(day);
  // The time of day is checked apart from the date. With hour 24, for example, the date is still
  // shown and the network part still runs, while the clock control keeps its previous time.
  if (t.hour < 24 && t.minute < 60 && t.second < 60) {
    clock_->SetTime(static_cast<int>(t.hour), static_cast<int>(t.minute), static_cast<int>(t.second));
  }
  const NetworkCfg network = network_.Working();
  Select(address_mode_, network.addressMode);
  const std::string* texts[4] = {&network.address, &network.subnetMask, &network.gateway, &network.dns};
  for (size_t i = 0; i < addresses_.size(); ++i) addresses_[i]->SetAddress(DottedToAddress(*texts[i]));
  // These positions are the reference for the restart question after a Set. They are taken from
  // the lists, not from the record, so they compare directly with a later GetSelection.
  tv_standard_at_load_ = tv_standard_->GetSelection();
  record_mode_at_load_ = record_mode_->GetSelection();
  return true;
}

// Starts from a default record, not from the held one, and takes each value from a control. A
// setting added to SystemCfg needs a line here as well as in ShowRecords, or a Set would not carry
// the value shown.
SystemCfg CSubDlgDeviceCfg::SystemFromControls() const {
  SystemCfg c;
  c.deviceName = ToGbk(name_->GetValue());  // cut to its field when encoded
  c.recycleRecord = ChoiceValue(recycle_->GetSelection());
  c.showOsd = ChoiceValue(show_osd_->GetSelection());
  c.osdAttribute = static_cast<uint8_t>(ChoiceValue(osd_attribute_->GetSelection()));
  c.toggleInterval = ChoiceValue(toggle_interval_->GetSelection());
  c.packTime = ChoiceValue(pack_time_->GetSelection());
  c.tvStandard = ChoiceValue(tv_standard_->GetSelection());
  c.recordMode = ChoiceValue(record_mode_->GetSelection());
  c.language = ChoiceValue(language_->GetSelection());
  c.daylightSaving = ChoiceValue(daylight_saving_->GetSelection());
  c.timeZone = ChoiceValue(time_zone_->GetSelection());
  return c;
}

NetworkCfg CSubDlgDeviceCfg::NetworkFromControls() const {
  NetworkCfg c;
  c.addressMode = ChoiceValue(address_mode_->GetSelection());
  c.address = AddressToDotted(addresses_[0]->GetAddress());
  c.subnetMask = AddressToDotted(addresses_[1]->GetAddress());
  c.gateway = AddressToDotted(addresses_[2]->GetAddress());
  c.dns = AddressToDotted(addresses_[3]->GetAddress());
  return c;
}

SystemTimeCfg CSubDlgDeviceCfg::TimeFromControls() const {
  SystemTimeCfg c;
  const wxDateTime day = date_->GetValue();
  // Without a valid date the year, month and day keep the record's defaults. wxDateTime months
  // start at 0, so January comes out as 0 and is stored as 1, the reverse of the step in
  // ShowClockAndNetwork.
  if (day.IsValid()) {
    c.year = static_cast<uint32_t>(day.GetYear());
    c.month = static_cast<uint32_t>(day.GetMonth()) + 1;
    c.day = day.GetDay();
  }
  int hour = 0, minute = 0, second = 0;
  clock_->GetTime(&hour, &minute, &second);
  c.hour = static_cast<uint32_t>(hour);
  c.minute = static_cast<uint32_t>(minute);
  c.second = static_cast<uint32_t>(second);
  return c;
}

// The system, network and time records are rebuilt before the passwords are checked. A password
// mismatch then sends nothing, but the page already holds the values from the controls.
void CSubDlgDeviceCfg::SetConfig() {
  system_.Rebuild(SystemFromControls());
  network_.Rebuild(NetworkFromControls());
  time_ = TimeFromControls().Encode();
  // The password is taken from the snapshot, the verification setting from its list. With the
  // check box clear the password goes through unchanged, so only a changed verification setting
  // can make this record differ.
  PasswordCfg password{ChoiceValue(verify_->GetSelection()), PasswordCfg::Decode(password_.snapshot).password};
  if (change_password_->GetValue()) {
    // The old password is compared in GBK, the encoding the record holds; the two new entries are
    // compared as typed. Either mismatch ends the Set before anything is sent.
    if (ToGbk(old_password_->GetValue()) != password.password ||
        new_password_->GetValue() != confirm_password_->GetValue()) {
      AppMessageBox(LangUi("IDS_CheckPassword"));
      return;
    }
    password.password = ToGbk(new_password_->GetValue());
  }
  password_.Rebuild(password);

  // The records go out on the window's worker, from copies.
  struct Sends {
    SystemTimeCfg::Bytes time;
    ConfigSlot<SystemCfg> system;
    ConfigSlot<PasswordCfg> password;
    ConfigSlot<NetworkCfg> network;
    bool sent = false;
  };
  window_.RunExchange<Sends>(
      [sends = Sends{time_, system_, password_, network_}](int32_t login) mutable {
        // The list order is the sending order. The time goes out on every Set, while the other
        // three are sent only when they differ from their snapshots.
        sends.sent = SendRecords(login, {SendAlways<SystemTimeCfg>(sends.time), SendIfChanged(sends.system),
                                         SendIfChanged(sends.password), SendIfChanged(sends.network)});
        return sends;
      },
      [this](Sends sends) {
        // The slots come back from the worker because sending can update them, and the next Set
        // must compare against that state. The time has no snapshot, so it is not copied back.
        system_ = sends.system;
        password_ = sends.password;
        network_ = sends.network;
        // A restart is due when either list stands elsewhere than at the last load, for example TV
        // standard 0 then and 1 now. The positions are read when the exchange has finished, not
        // when Set was pressed.
        EndSet(sends.sent,
               tv_standard_->GetSelection() != tv_standard_at_load_ ||
                   record_mode_->GetSelection() != record_mode_at_load_,
               IRemoteCfgWindow::Restart::kReboot, "IDS_SetChannelCFG_OK");
      });
}

// Asks for an application restart only; the restart that can follow a Set is a full reboot,
// kReboot.
void CSubDlgDeviceCfg::RestartApplication() { window_.RestartRecorder(IRemoteCfgWindow::Restart::kApplication); }

bool CSubDlgDeviceCfg::CheckModified() {
  const bool changed = SystemFromControls().Encode() != system_.snapshot ||
                       NetworkFromControls().Encode() != network_.snapshot ||
                       PasswordCfg{ChoiceValue(verify_->GetSelection()), PasswordCfg::Decode(password_.snapshot).password}
                               .Encode() != password_.snapshot;
  if (changed) {
    modified_ = true;
    AppMessageBox(Template("参数已经修改，请点设置进行保存"));
  }
  return changed;
}

// Clearing the check box disables the edits but leaves their text in place. SetConfig looks at the
// check box before it reads them, so leftover text has no effect.
void CSubDlgDeviceCfg::EnablePasswordEdits() {
  const bool on = change_password_->GetValue();
  for (wxTextCtrl* e : {old_password_, new_password_, confirm_password_}) e->Enable(on);
}
