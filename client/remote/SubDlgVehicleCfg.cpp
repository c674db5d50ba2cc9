/*
 * Edits a recorder's vehicle record and, in editions with a G-sensor, its three-axis thresholds.
 * Values move in steps: a load reads records on the window's worker, ShowRead copies them into the
 * page's members, and ShowMembers writes those into the edits; a Set goes back through
 * TakeControls and the two builder methods into the record slots, which are then sent. Lists,
 * radio buttons and pickers have no member and are read directly. The builders use the members, so
 * TakeControls has to run before them. Meanwhile a timer refreshes the current readings until
 * StopRefresh.
 */
#include "client/remote/SubDlgVehicleCfg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>
#include <wx/valtext.h>

#include "client/remote/CfgPageControls.h"
#include "client/remote/GSensor.h"
#include "client/shell/AppValues.h"
#include "client/shell/Edition.h"
#include "client/shell/FormGrid.h"
#include "client/shell/LanguageChoice.h"
#include "client/shell/OperLog.h"
#include "ui/widgets/UiText.h"

namespace {

using cfgpage::IntegerOf;
using cfgpage::RefillKeys;
using cfgpage::Select;
using cfgpage::Template;

// The position is the axis number used by each per-axis array of the page: 0 is X, 1 is Y, 2 is Z.
constexpr const char* kSwitchKeys[3] = {"SwitchX", "SwitchY", "SwitchZ"};
constexpr size_t kTextMax = 31;

// Sets a hidden time picker to an hour and minute of a record; a time it
// cannot show leaves it as it was.
void SetPicker(wxTimePickerCtrl* picker, int32_t hour, int32_t minute) {
  if (hour >= 0 && hour < 24 && minute >= 0 && minute < 60) picker->SetTime(hour, minute, 0);
}

}  // namespace

// The list position is what the record stores, so the order must stay as it is: "沪" is at position
// 8, and moving it would make stored records show another prefix.
const std::array<const char*, 44> CSubDlgVehicleCfg::kPlatePrefixes = {
    "   \t", "京\t", "津", "冀", "蒙", "辽", "吉", "黑", "沪", "苏", "浙", "皖", "闽", "赣", "鲁",
    "豫",    "鄂",   "湘", "粤", "桂", "琼", "渝", "川", "黔", "滇", "藏", "陕", "甘", "青", "宁",
    "新",    "港",   "澳", "台", "军", "空", "海", "北", "沈", "兰", "济", "南", "广", "成"};

CSubDlgVehicleCfg::CSubDlgVehicleCfg(wxWindow* parent, int id, IRemoteCfgWindow& window)
    : CRemoteCfgPage(parent, id, window), refresh_(this, kRefreshTimer) {
  // The reads run off the user-interface thread; results are posted back through AppUiPoster
  // because ShowReadings writes to controls.
  reader_ = std::make_unique<GSensorReader>(AppUiPoster(), [this](const GSensorCfg& record) { ShowReadings(record); });

  // Each text control keeps its own clone of the validator it is given, so these locals may end
  // with the constructor.
  const wxTextValidator digits(wxFILTER_DIGITS);
  wxTextValidator decimal(wxFILTER_INCLUDE_CHAR_LIST);
  decimal.SetCharIncludes("0123456789.");

  FormGrid form(this);
  // The helpers make the label and then its control, so the order of the calls below sets both the
  // order of the rows and the tab order.
  const auto list = [&](int label_id, const char* text, int list_id) {
    form.Label(text, label_id);
    return form.Fill(new wxChoice(this, list_id, wxDefaultPosition, wxSize(160, -1)));
  };
  const auto edit = [&](int label_id, const char* text, int edit_id, const wxValidator* validator) {
    form.Label(text, label_id);
    return form.Fill(new wxTextCtrl(this, edit_id, wxEmptyString, wxDefaultPosition, wxSize(160, -1), 0,
                                    validator != nullptr ? *validator : wxDefaultValidator));
  };
  const auto picker = [&](int label_id, const char* text, int picker_id) {
    form.Label(text, label_id);
    return form.Fill(new wxTimePickerCtrl(this, picker_id));
  };

  plate_prefix_ = list(kIdPlatePrefixLabel, "中文车牌前缀", kIdPlatePrefix);
  plate_edit_ = edit(kIdPlateLabel, "车牌", kIdPlate, nullptr);
  route_edit_ = edit(kIdRouteLabel, "路线", kIdRoute, nullptr);
  overspeed_edit_ = edit(kIdOverspeedLabel, "超速设置值", kIdOverspeed, &digits);
  speed_source_ = list(kIdSpeedSourceLabel, "速度源", kIdSpeedSource);
  pulse_count_edit_ = edit(kIdPulseCountLabel, "脉冲数", kIdPulseCount, &digits);
  pulse_unit_ = list(kIdPulseUnitLabel, "脉冲数单位", kIdPulseUnit);
  power_on_ = picker(kIdPowerOnLabel, "定时开机", kIdPowerOn);
  power_off_ = picker(kIdPowerOffLabel, "定时关机", kIdPowerOff);
  power_off_delay_edit_ = edit(kIdPowerOffDelayLabel, "点火关机延时(秒)", kIdPowerOffDelay, &digits);
  ignition_level_ = list(kIdIgnitionLevelLabel, "点火电平", kIdIgnitionLevel);
  acc_sleep_edit_ = edit(kIdAccSleepLabel, "Acc Sleep Delay(Second)", kIdAccSleep, &digits);
  alarm_sleep_edit_ = edit(kIdAlarmSleepLabel, "Alarm Sleep Delay(Second)", kIdAlarmSleep, &digits);
  // The limit counts characters, while the encoded record keeps 31 bytes. A Chinese character
  // takes two bytes in GBK, so 16 of them fit the edit but are 32 bytes and get cut on encoding.
  plate_edit_->SetMaxLength(kTextMax);
  route_edit_->SetMaxLength(kTextMax);
  for (const char* prefix : kPlatePrefixes) plate_prefix_->Append(Template(prefix));

  // The acceleration sensor: readings, axis switches, thresholds with their
  // up-down controls.
  auto* gsensor_box = new wxStaticBoxSizer(new wxStaticBox(this, kIdGSensorBox, Template("加速度传感器")), wxVERTICAL);
  wxWindow* box = gsensor_box->GetStaticBox();
  // Nine columns per axis: two cells for the reading, three for the switch, three for the
  // threshold and its up-down control, and one left empty.
  FormGrid axes(box, {.columns = 9, .gap = wxSize(6, 5), .growable = {}});
  gsensor_box->Add(axes.Grid(), 1, wxEXPAND | wxALL, 6);
  const struct {
    int current_label, current, switch_label, off, on, threshold_label, threshold, step;
    const char *current_text, *switch_text, *threshold_text;
  } rows[3] = {
      {kIdCurrentXLabel, kIdCurrentX, kIdXSwitchLabel, kIdXOff, kIdXOn, kIdThresholdXLabel, kIdThresholdX, kIdXStep,
       "横向X值", "X检测", "最大值X"},
      {kIdCurrentYLabel, kIdCurrentY, kIdYSwitchLabel, kIdYOff, kIdYOn, kIdThresholdYLabel, kIdThresholdY, kIdYStep,
       "纵向Y值", "X检测", "最大值Y"},
      {kIdCurrentZLabel, kIdCurrentZ, kIdZSwitchLabel, kIdZOff, kIdZOn, kIdThresholdZLabel, kIdThresholdZ, kIdZStep,
       "垂直Z值", "Z检测", "最大值Z"},
  };
  for (size_t axis = 0; axis < 3; ++axis) {
    const auto& r = rows[axis];
    axes.Label(r.current_text, r.current_label);
    current_edits_[axis] = axes.Place(
        new wxTextCtrl(box, r.current, wxEmptyString, wxDefaultPosition, wxSize(70, -1), wxTE_READONLY));
    axes.Label(r.switch_text, r.switch_label);
    // wxRB_GROUP opens a new group at each "关" button and the "开" button after it joins that
    // group. Without it the axes would share one group and only one of the six buttons could be
    // on.
    off_[axis] = new wxRadioButton(box, r.off, Template("关"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    on_[axis] = new wxRadioButton(box, r.on, Template("开"));
    axes.Place(off_[axis]);
    axes.Place(on_[axis]);
    axes.Label(r.threshold_text, r.threshold_label);
    threshold_edits_[axis] =
        axes.Place(new wxTextCtrl(box, r.threshold, wxEmptyString, wxDefaultPosition, wxSize(70, -1), 0, decimal));
    steps_[axis] = axes.Place(new wxSpinButton(box, r.step, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL));
    // The control only signals steps: its own position stays in the middle
    // of its range (every step is refused, OnStep), so it never runs out.
    steps_[axis]->SetRange(-1000, 1000);
    steps_[axis]->SetValue(0);
    // Fills the ninth cell, so that the next axis starts on a new row.
    axes.Skip();
  }

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, kIdSet, Template("设置")), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, kIdRestart, Template("重启应用程序")));

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(form.Grid(), 0, wxEXPAND | wxALL, 10);
  top->Add(gsensor_box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
  top->AddStretchSpacer();
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
  SetSizer(top);

  // Hidden as made: the timed power controls and the acceleration group.
  for (int control : {kIdPowerOnLabel, kIdPowerOn, kIdPowerOffLabel, kIdPowerOff}) FindWindow(control)->Hide();
  // The box is the parent of the axis controls, so hiding it hides them too; hiding the sizer's
  // item as well keeps the layout from reserving space for the group.
  box->Hide();
  top->Hide(gsensor_box);

  // Initialisation.
  TranslateDialog(this, kTemplate);
  // Hidden edits still take part in a load and a Set: ShowRead fills them and VehicleFromControls
  // reads them, so the record's delays go back unchanged.
  for (int control : {kIdAccSleepLabel, kIdAccSleep, kIdAlarmSleepLabel, kIdAlarmSleep}) FindWindow(control)->Hide();
  const Edition edition = CurrentEdition();
  if (edition == Edition::Marrowby) {
    for (int control : {kIdPlatePrefixLabel, kIdPlatePrefix}) FindWindow(control)->Hide();
    // Set after TranslateDialog, which could otherwise replace these fixed labels.
    FindWindow(kIdRouteLabel)->SetLabel("Fleet");
    FindWindow(kIdPlateLabel)->SetLabel("Cab No.");
    for (int control : {kIdPowerOnLabel, kIdPowerOn, kIdPowerOffLabel, kIdPowerOff}) FindWindow(control)->Hide();
    for (int control : {kIdAccSleepLabel, kIdAccSleep, kIdAlarmSleepLabel, kIdAlarmSleep}) FindWindow(control)->Show();
  }
  if (WantedClientLanguage() == "English") {
    for (int control : {kIdPlatePrefixLabel, kIdPlatePrefix}) FindWindow(control)->Hide();
  }
  display_ini_.SetFileName(SysConfigFile("Net_Display.ini"));
  for (size_t axis = 0; axis < 3; ++axis) {
    // A missing key counts as off, and a value other than 0 as on. SetValue raises no radio button
    // event, so restoring the switches does not write the file again.
    if (display_ini_.GetInt("G-Sensor", kSwitchKeys[axis], 0) != 0) {
      on_[axis]->SetValue(true);
    } else {
      off_[axis]->SetValue(true);
    }
  }
  if (HasGSensor(edition)) {
    box->Show();
    top->Show(gsensor_box);
  }
  // Runs after the last Show and Hide, so the space is shared out among the controls that this
  // edition and language really display.
  Layout();

  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnRefreshTick(); }, kRefreshTimer);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetConfig(); }, kIdSet);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RestartApplication(); }, kIdRestart);
  for (size_t axis = 0; axis < 3; ++axis) {
    // The axis is captured by value, because the loop variable is gone by the time an event
    // arrives.
    steps_[axis]->Bind(wxEVT_SPIN_UP, [this, axis](wxSpinEvent& event) {
      event.Veto();
      OnStep(axis, true);
    });
    steps_[axis]->Bind(wxEVT_SPIN_DOWN, [this, axis](wxSpinEvent& event) {
      event.Veto();
      OnStep(axis, false);
    });
    off_[axis]->Bind(wxEVT_RADIOBUTTON, [this, axis](wxCommandEvent&) { OnSwitch(axis, false); });
    on_[axis]->Bind(wxEVT_RADIOBUTTON, [this, axis](wxCommandEvent&) { OnSwitch(axis, true); });
    // Keeps the member in step with typing. OnSwitch calls ShowMembers without taking the edits
    // first, and a threshold just typed for another axis would otherwise be overwritten by its old
    // value.
    threshold_edits_[axis]->Bind(wxEVT_TEXT, [this, axis](wxCommandEvent&) {
      threshold_[axis] = GSensorTextValue(threshold_edits_[axis]->GetValue().utf8_string());
    });
  }
}

// Members are destroyed in reverse order, reader_ before refresh_, so the ticks that use the
// reader are ended first.
CSubDlgVehicleCfg::~CSubDlgVehicleCfg() { refresh_.Stop(); }

void CSubDlgVehicleCfg::TakeControls() {
  plate_ = plate_edit_->GetValue();
  route_ = route_edit_->GetValue();
  overspeed_ = IntegerOf(overspeed_edit_->GetValue());
  pulse_count_ = IntegerOf(pulse_count_edit_->GetValue());
  power_off_delay_ = IntegerOf(power_off_delay_edit_->GetValue());
  acc_sleep_ = IntegerOf(acc_sleep_edit_->GetValue());
  alarm_sleep_ = IntegerOf(alarm_sleep_edit_->GetValue());
  for (size_t axis = 0; axis < 3; ++axis) {
    current_[axis] = GSensorTextValue(current_edits_[axis]->GetValue().utf8_string());
    threshold_[axis] = GSensorTextValue(threshold_edits_[axis]->GetValue().utf8_string());
  }
}

// ChangeValue, unlike SetValue, raises no text event, so the threshold handlers do not run from
// here. All edits are rewritten at once: a caller that changes one member should have the others
// current.
void CSubDlgVehicleCfg::ShowMembers() {
  plate_edit_->ChangeValue(plate_);
  route_edit_->ChangeValue(route_);
  overspeed_edit_->ChangeValue(wxString::Format("%d", int{overspeed_}));
  pulse_count_edit_->ChangeValue(wxString::Format("%d", int{pulse_count_}));
  power_off_delay_edit_->ChangeValue(wxString::Format("%d", int{power_off_delay_}));
  acc_sleep_edit_->ChangeValue(wxString::Format("%d", int{acc_sleep_}));
  alarm_sleep_edit_->ChangeValue(wxString::Format("%d", int{alarm_sleep_}));
  for (size_t axis = 0; axis < 3; ++axis) {
    current_edits_[axis]->ChangeValue(GSensorText(current_[axis]));
    threshold_edits_[axis]->ChangeValue(GSensorThresholdText(threshold_[axis]));
  }
}

void CSubDlgVehicleCfg::LoadPage() {
  // The lists are filled before the reads start, since ShowRead selects by position: a speedSource
  // of 1 picks the GPS entry.
  RefillKeys(speed_source_, {"IDS_VehicleCfg_FromSensor", "IDS_VehicleCfg_FromGPS", "IDS_VehicleCfg_OFF"});
  RefillKeys(pulse_unit_, {"IDS_VehicleCfg_KiloMetre", "IDS_VehicleCfg_Mile"});
  RefillKeys(ignition_level_, {"IDS_VehicleCfg_LowLevel", "IDS_VehicleCfg_HighLevel"});
  // The reads run on the window's worker, over copies of the records.
  struct Reads {
    ConfigSlot<VehicleCfg> vehicle;
    ConfigSlot<GSensorCfg> gsensor;
    bool vehicle_read = false;
    bool gsensor_read = false;
  };
  // Asked once and handed to both functions, so the read and the display agree on whether there is
  // a sensor record.
  const bool with_gsensor = HasGSensor(CurrentEdition());
  // The first function works on the worker with copies and holds no pointer to the page. The
  // second gets the result and is the one to touch members and controls.
  window_.RunExchange<Reads>(
      [reads = Reads{vehicle_, gsensor_}, with_gsensor](int32_t login) mutable {
        reads.vehicle_read = ReadRecord(login, reads.vehicle, 0, ReadInto::kCleared);
        if (with_gsensor) reads.gsensor_read = ReadRecord(login, reads.gsensor, 0, ReadInto::kCleared);
        return reads;
      },
      [this, with_gsensor](Reads reads) {
        vehicle_ = reads.vehicle;
        gsensor_ = reads.gsensor;
        if (!reads.vehicle_read) AppMessageBox(LangUi("IDS_GetCFGFail"));
        if (with_gsensor && !reads.gsensor_read) AppMessageBox(LangUi("IDS_GetCFGFail"));
        // Without a sensor, gsensor_read stays false, so it counts only when with_gsensor is set;
        // otherwise a good load in those editions would never be logged.
        ShowRead(with_gsensor, reads.vehicle_read && (!with_gsensor || reads.gsensor_read));
      });
}

// Runs after failed reads too and shows what the working copies hold; `read` decides only whether
// the load is logged.
void CSubDlgVehicleCfg::ShowRead(bool with_gsensor, bool read) {
  if (with_gsensor) {
    const GSensorCfg g = gsensor_.Working();
    for (size_t axis = 0; axis < 3; ++axis) threshold_[axis] = GSensorShownG(g.threshold[axis]);
    // Drops a read left from an earlier load, so its older readings cannot replace the ones shown
    // now. Starting a running timer begins its period anew, so the first refresh comes 3 s after
    // this load.
    reader_->Drop();
    refresh_.Start(kRefreshMs);
    for (size_t axis = 0; axis < 3; ++axis) current_[axis] = GSensorShownG(g.current[axis]);
  }

  const VehicleCfg v = vehicle_.Working();
  ShowMembers();
  Select(plate_prefix_, v.platePrefix);
  plate_ = FromGbk(v.plateNumber);
  // Kept as the record's own GBK bytes, because SetConfig compares it with the encoded text of the
  // edit. A load is what updates it, not a Set.
  plate_last_read_ = v.plateNumber;
  route_ = FromGbk(v.route);
  overspeed_ = v.overspeed;
  Select(speed_source_, v.speedSource);
  pulse_count_ = v.pulseCount;
  Select(pulse_unit_, v.pulseUnit);
  SetPicker(power_on_, v.powerOnHour, v.powerOnMinute);
  SetPicker(power_off_, v.powerOffHour, v.powerOffMinute);
  power_off_delay_ = v.powerOffDelay;
  Select(ignition_level_, v.ignitionLevel);
  acc_sleep_ = v.accSleepDelay;
  alarm_sleep_ = v.alarmSleepDelay;
  // The members have just taken the record's values, and the edits show them only after this call.
  ShowMembers();
  if (read) LogOperation(window_.RecorderName(), LoadLangString("IDS_GetVehicleCFG_OK").Gbk());
}

void CSubDlgVehicleCfg::StopRefresh() {
  // Both steps are needed: stopping the timer prevents new reads, and Drop silences the one that
  // may still be on its way.
  refresh_.Stop();
  reader_->Drop();
}

bool CSubDlgVehicleCfg::RefreshReading() const { return reader_->Busy(); }

void CSubDlgVehicleCfg::OnRefreshTick() {
  const int32_t login = window_.LoginHandle();
  // With no login the tick does nothing but the timer runs on, so reading resumes at a later tick
  // once there is a handle.
  if (login == 0) return;
  // One read at a time: a tick while the last read still waits for the
  // recorder asks for nothing more.
  reader_->Read(login);
}

void CSubDlgVehicleCfg::ShowReadings(const GSensorCfg& record) {
  // A result that arrives after the refresh was stopped is ignored. Only the reading edits are
  // written below, not the whole page through ShowMembers, so a refresh does not disturb what the
  // operator is typing elsewhere.
  if (!refresh_.IsRunning()) return;
  for (size_t axis = 0; axis < 3; ++axis) {
    current_[axis] = GSensorShownG(record.current[axis]);
    current_edits_[axis]->ChangeValue(GSensorText(current_[axis]));
  }
}

void CSubDlgVehicleCfg::OnStep(size_t axis, bool up) {
  // Takes what is typed first, because ShowMembers rewrites every edit. With 0.50 in the edit, a
  // step up gives 0.51, and a step down from 0.00 stays at 0.
  TakeControls();
  threshold_[axis] = StepGSensorThreshold(threshold_[axis], up);
  ShowMembers();
}

// The switch is stored at the click and does not wait for a Set. Switching on again does not bring
// the old threshold back: it stays 0 until it is typed, stepped or loaded.
void CSubDlgVehicleCfg::OnSwitch(size_t axis, bool on) {
  display_ini_.WriteInt("G-Sensor", kSwitchKeys[axis], on ? 1 : 0);
  if (!on) {
    threshold_[axis] = 0;
    ShowMembers();
  }
  steps_[axis]->Enable(on);
}

VehicleCfg CSubDlgVehicleCfg::VehicleFromControls() const {
  VehicleCfg v;
  v.platePrefix = ChoiceValue(plate_prefix_->GetSelection());
  v.plateNumber = ToGbk(plate_);  // cut to 31 bytes when encoded
  v.route = ToGbk(route_);
  v.overspeed = overspeed_;
  v.speedSource = ChoiceValue(speed_source_->GetSelection());
  v.pulseCount = pulse_count_;
  v.pulseUnit = ChoiceValue(pulse_unit_->GetSelection());
  int hour = 0, minute = 0, second = 0;
  // The record holds hours and minutes only, so the seconds are read and dropped.
  power_on_->GetTime(&hour, &minute, &second);
  v.powerOnHour = hour;
  v.powerOnMinute = minute;
  power_off_->GetTime(&hour, &minute, &second);
  v.powerOffHour = hour;
  v.powerOffMinute = minute;
  v.powerOffDelay = power_off_delay_;
  v.ignitionLevel = ChoiceValue(ignition_level_->GetSelection());
  v.accSleepDelay = acc_sleep_;
  v.alarmSleepDelay = alarm_sleep_;
  return v;
}

GSensorCfg CSubDlgVehicleCfg::GSensorFromControls() const {
  GSensorCfg g;  // the current readings stay 0
  for (size_t axis = 0; axis < 3; ++axis) {
    // The switch outranks the edit, which still accepts typing while the axis is off: "关" with
    // 1.50 typed sends 0.
    g.threshold[axis] = off_[axis]->GetValue() ? 0 : GSensorFromG(threshold_[axis]);
  }
  return g;
}

void CSubDlgVehicleCfg::SetConfig() {
  // The order matters: the builders read the members filled here, and the copies for the worker
  // are made from the rebuilt slots.
  TakeControls();
  vehicle_.Rebuild(VehicleFromControls());
  gsensor_.Rebuild(GSensorFromControls());
  // The records go out on the window's worker, from copies.
  struct Sends {
    ConfigSlot<VehicleCfg> vehicle;
    ConfigSlot<GSensorCfg> gsensor;
    bool sent = false;
  };
  const bool with_gsensor = HasGSensor(CurrentEdition());
  window_.RunExchange<Sends>(
      [sends = Sends{vehicle_, gsensor_}, with_gsensor](int32_t login) mutable {
        sends.sent = with_gsensor ? SendRecords(login, {SendIfChanged(sends.vehicle), SendIfChanged(sends.gsensor)})
                                  : SendRecords(login, {SendIfChanged(sends.vehicle)});
        return sends;
      },
      [this](Sends sends) {
        // The slots come back as the sends left them and replace the page's, so later comparisons
        // start from that state.
        vehicle_ = sends.vehicle;
        gsensor_ = sends.gsensor;
        EndSet(sends.sent, ToGbk(plate_edit_->GetValue()) != plate_last_read_, IRemoteCfgWindow::Restart::kApplication,
               "IDS_SetVehicleCFG_OK");
      });
}

void CSubDlgVehicleCfg::RestartApplication() { window_.RestartRecorder(IRemoteCfgWindow::Restart::kApplication); }

bool CSubDlgVehicleCfg::CheckModified() {
  TakeControls();
  // Compares encoded bytes, so a difference that encoding removes, such as plate text past the
  // 31st byte, does not count as a change.
  bool changed = VehicleFromControls().Encode() != vehicle_.snapshot;
  if (HasGSensor(CurrentEdition())) changed = changed || GSensorFromControls().Encode() != gsensor_.snapshot;
  if (changed) {
    modified_ = true;
    AppMessageBox(Template("参数已经修改，请点设置进行保存"));
  }
  return changed;
}
