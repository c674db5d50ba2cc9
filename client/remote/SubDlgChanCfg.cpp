/*
 * Edits one channel's record and the PTZ record beside it. Loading and picking a channel share
 * ReadRecords, which reads copies on the worker and shows both records together; SetConfig
 * rebuilds both slots from the controls and sends them in one exchange. The PTZ and
 * timed-recording controls are hidden but still take part: they are filled by ShowRecords and read
 * back on a Set. The name last shown is kept aside, because only a changed name calls for the
 * restart prompt.
 */
#include "client/remote/SubDlgChanCfg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include "client/remote/CfgPageControls.h"
#include "client/shell/FormGrid.h"
#include "client/shell/OperLog.h"
#include "ui/widgets/UiText.h"

namespace {

using cfgpage::IntegerOf;
using cfgpage::Refill;
using cfgpage::RefillKeys;
using cfgpage::Select;
using cfgpage::Template;

// Byte offset of the mode in the encoded record; the code below treats it as four bytes, lowest
// first.
constexpr size_t kRecordModeAt = 40;

// Keeps the low 4 bits of the record mode in the record's bytes.
void KeepRecordModeLowBits(ChannelCfg::Bytes& bytes) {
  // The low nibble stays and the three higher bytes become zero: 12 01 00 00 in hexadecimal turns
  // into 02 00 00 00, so the mode reads as 2.
  bytes[kRecordModeAt] &= 0x0F;
  for (size_t i = 1; i < 4; ++i) bytes[kRecordModeAt + i] = 0;
}

}  // namespace

CSubDlgChanCfg::CSubDlgChanCfg(wxWindow* parent, int id, IRemoteCfgWindow& window) : CRemoteCfgPage(parent, id, window) {
  // The parent is a parameter because the grouped controls are children of their static box, while
  // the others belong to the page.
  const auto list = [](FormGrid& grid, wxWindow* parent, int label_id, const char* text, int list_id) {
    grid.Label(text, label_id);
    return grid.Fill(new wxChoice(parent, list_id, wxDefaultPosition, wxSize(160, -1)));
  };
  const auto edit = [](FormGrid& grid, wxWindow* parent, int label_id, const char* text, int edit_id) {
    grid.Label(text, label_id);
    return grid.Fill(new wxTextCtrl(parent, edit_id, wxEmptyString, wxDefaultPosition, wxSize(160, -1)));
  };

  FormGrid main(this);
  channel_list_ = list(main, this, kIdChannelLabel, "通道:", kIdChannel);
  name_ = edit(main, this, kIdNameLabel, "通道名称:", kIdName);
  // Counts characters, while the record's limit is 31 bytes: 16 Chinese characters pass here and
  // come to 32 bytes in GBK.
  name_->SetMaxLength(31);
  quality_ = list(main, this, kIdQualityLabel, "图像质量:", kIdQuality);
  frame_rate_ = list(main, this, kIdFrameRateLabel, "帧率:", kIdFrameRate);
  record_mode_ = list(main, this, kIdRecordModeLabel, "录像模式:", kIdRecordMode);
  audio_ = list(main, this, kIdAudioLabel, "音频:", kIdAudio);
  net_transfer_ = list(main, this, kIdNetTransferLabel, "网络传输:", kIdNetTransfer);

  // PTZ: built, never shown.
  auto* ptz_box = new wxStaticBoxSizer(new wxStaticBox(this, kIdPtzBox, Template("云台参数")), wxVERTICAL);
  wxWindow* ptz = ptz_box->GetStaticBox();
  FormGrid ptz_grid(ptz);
  ptz_box->Add(ptz_grid.Grid(), 1, wxEXPAND | wxALL, 6);
  // These controls must exist although they stay hidden, since ShowRecords and PtzFromControls use
  // them without a test.
  ptz_protocol_ = list(ptz_grid, ptz, kIdPtzProtocolLabel, "协议:", kIdPtzProtocol);
  ptz_baud_rate_ = list(ptz_grid, ptz, kIdPtzBaudRateLabel, "波特率:", kIdPtzBaudRate);
  ptz_address_ = edit(ptz_grid, ptz, kIdPtzAddressLabel, "地址:", kIdPtzAddress);
  ptz_speed_ = edit(ptz_grid, ptz, kIdPtzSpeedLabel, "速度:", kIdPtzSpeed);

  // Timed recording: built, never shown.
  auto* schedule_box = new wxStaticBoxSizer(new wxStaticBox(this, kIdScheduleBox, Template("定时录像")), wxVERTICAL);
  wxWindow* schedule = schedule_box->GetStaticBox();
  FormGrid schedule_grid(schedule, {.columns = 3, .growable = {}});
  schedule_box->Add(schedule_grid.Grid(), 1, wxEXPAND | wxALL, 6);
  const int period_labels[3] = {kIdPeriod1Label, kIdPeriod2Label, kIdPeriod3Label};
  const char* const period_texts[3] = {"时段1:", "时段2:", "时段3:"};
  const int period_ids[6] = {kIdPeriod1Start, kIdPeriod1End, kIdPeriod2Start,
                             kIdPeriod2End,   kIdPeriod3Start, kIdPeriod3End};
  for (size_t p = 0; p < 3; ++p) {
    schedule_grid.Label(period_texts[p], period_labels[p]);
    for (size_t k = 0; k < 2; ++k) {
      // Start and end alternate in periods_: the end of the second period, p = 1 and k = 1, is
      // entry 3. ShowRecords and ChannelFromControls count on this order.
      periods_[2 * p + k] =
          schedule_grid.Place(new wxTimePickerCtrl(schedule, period_ids[2 * p + k]), wxALIGN_TOP);
    }
  }

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, kIdSet, Template("设置")), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, kIdRestart, Template("重启应用程序")));

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(main.Grid(), 0, wxEXPAND | wxALL, 10);
  top->Add(ptz_box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
  top->Add(schedule_box, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
  top->AddStretchSpacer();
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
  SetSizer(top);

  // Initialisation (the pickers show hours, minutes and seconds): translated,
  // the PTZ and timed-recording groups hidden, the lists filled, the channel
  // list built for the window's channel count.
  TranslateDialog(this, kTemplate);
  // Hiding the box hides the controls inside it; hiding it in the sizer also gives its space to
  // the rest of the page.
  ptz->Hide();
  top->Hide(ptz_box);
  schedule->Hide();
  top->Hide(schedule_box);
  RefillKeys(quality_, {"IDS_ChanCfg_Basic", "IDS_ChanCfg_Normal", "IDS_ChanCfg_Good", "IDS_ChanCfg_High"});
  Refill(frame_rate_, kFrameRates);
  RefillKeys(record_mode_, {"IDS_ChanCfg_Manual", "IDS_ChanCfg_Auto", "IDS_ChanCfg_OFF"});
  RefillKeys(audio_, {"IDS_ChanCfg_OFF", "IDS_ChanCfg_ON"});
  RefillKeys(net_transfer_, {"IDS_ChanCfg_OFF", "IDS_ChanCfg_ON"});
  Refill(ptz_protocol_, kPtzCfgProtocols);
  Refill(ptz_baud_rate_, kPtzCfgBaudRates);
  SetChannelCount(window_.ChannelCount());
  Layout();

  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChannelPicked(); }, kIdChannel);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetConfig(); }, kIdSet);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RestartApplication(); }, kIdRestart);
}

void CSubDlgChanCfg::SetChannelCount(int count) {
  channel_list_->Clear();
  const LangText format = LoadLangString("IDS_ChanCfg_Channel%d");
  // Shown numbers start at 1 but positions at 0, and the position is what the exchanges use: the
  // third entry stands for channel index 2.
  for (int n = 1; n <= count; ++n) channel_list_->Append(ToUi(FormatLangText(format, {n})));
  channel_list_->SetSelection(count > 0 ? 0 : wxNOT_FOUND);
}

namespace {

// Reads the channel's ChannelCfg into the slot's working copy, the record
// mode kept as its low 4 bits; false when the read failed.
bool ReadChannel(int32_t login, ConfigSlot<ChannelCfg>& slot, int channel) {
  if (!GetConfigBytes(login, ChannelCfg::kGetCode, channel, slot.work.data(), ChannelCfg::kSize,
                      ReadInto::kPreviousContents)) {
    return false;
  }
  // Comes before Accept, so that the bytes the slot accepts already hold the reduced mode.
  KeepRecordModeLowBits(slot.work);
  slot.Accept();
  return true;
}

}  // namespace

// The flag tells a choice from the list (true) from a page load (false): only a choice reads the
// PTZ record of that channel and logs its success, while a load uses index 0 and logs nothing.
void CSubDlgChanCfg::ReadRecords(int channel, bool picked) {
  // The reads run on the window's worker, over copies of the records: the
  // channel's record, then (a load reads it in any case, a pick only after
  // the channel's) the PTZ record.
  window_.RunExchange<Reads>(
      [reads = Reads{channel_, ptz_}, channel, picked](int32_t login) mutable {
        reads.channel_read = ReadChannel(login, reads.channel, channel);
        // When a pick's channel read fails, the PTZ read is left out, ptz_tried stays false, one
        // message appears and the controls keep their contents. A load in the same case still
        // tries the PTZ record and can show two messages.
        if (reads.channel_read || !picked) {
          reads.ptz_tried = true;
          reads.ptz_read = ReadRecord(login, reads.ptz, picked ? channel : 0, ReadInto::kPreviousContents);
        }
        return reads;
      },
      [this, picked](Reads reads) {
        channel_ = reads.channel;
        ptz_ = reads.ptz;
        if (!reads.channel_read) AppMessageBox(LangUi("IDS_GetCFGFail"));
        if (!reads.ptz_tried) return;
        if (!reads.ptz_read) {
          AppMessageBox(LangUi("IDS_GetCFGFail"));
        } else if (picked) {
          LogOperation(window_.RecorderName(), LoadLangString("IDS_GetChannelCFG_OK").Gbk());
        }
        ShowRecords();
      });
}

void CSubDlgChanCfg::LoadPage() {
  // SetSelection sends no choice event, so the read is started explicitly and runs once.
  if (!channel_list_->IsEmpty()) channel_list_->SetSelection(0);
  ReadRecords(0, false);
}

void CSubDlgChanCfg::OnChannelPicked() { ReadRecords(channel_list_->GetSelection(), true); }

void CSubDlgChanCfg::ShowRecords() {
  const ChannelCfg c = channel_.Working();
  name_->ChangeValue(FromGbk(c.name));
  // Kept in GBK, the form in which SetConfig compares the control's text; a Set does not renew it,
  // only the next showing does.
  name_last_read_ = c.name;
  Select(quality_, c.quality);
  Select(frame_rate_, c.frameRate);
  Select(record_mode_, c.recordMode);
  Select(audio_, c.audio);
  Select(net_transfer_, c.netTransfer);
  const int32_t values[6] = {c.periodStart[0], c.periodEnd[0], c.periodStart[1],
                             c.periodEnd[1],   c.periodStart[2], c.periodEnd[2]};
  for (size_t i = 0; i < periods_.size(); ++i) {
    // A time of day the picker cannot show leaves it as it was.
    const int32_t v = values[i];
    // Seconds since midnight: 30645 gives 8 hours, 30 minutes and 45 seconds; 86399 is the last
    // that fits, and 86400 is passed over.
    if (v >= 0 && v < 24 * 3600) periods_[i]->SetTime(v / 3600, v % 3600 / 60, v % 60);
  }
  const PtzCfg p = ptz_.Working();
  Select(ptz_protocol_, p.protocol);
  Select(ptz_baud_rate_, p.baudRate);
  ptz_address_->ChangeValue(wxString::Format("%d", int{p.address}));
  ptz_speed_->ChangeValue(wxString::Format("%d", int{p.scanSpeed}));
}

ChannelCfg CSubDlgChanCfg::ChannelFromControls() const {
  ChannelCfg c;
  c.name = ToGbk(name_->GetValue());  // cut to 31 bytes when encoded
  // Values come from list positions alone, so the entry order set in the constructor must stay.
  c.quality = ChoiceValue(quality_->GetSelection());
  c.frameRate = ChoiceValue(frame_rate_->GetSelection());
  c.recordMode = ChoiceValue(record_mode_->GetSelection());
  c.audio = ChoiceValue(audio_->GetSelection());
  c.netTransfer = ChoiceValue(net_transfer_->GetSelection());
  int32_t values[6] = {};
  for (size_t i = 0; i < periods_.size(); ++i) {
    int hour = 0, minute = 0, second = 0;
    periods_[i]->GetTime(&hour, &minute, &second);
    // The reverse of ShowRecords: 8:30:45 gives 28800 + 1800 + 45 = 30645.
    values[i] = hour * 3600 + minute * 60 + second;
  }
  for (size_t p = 0; p < 3; ++p) {
    c.periodStart[p] = values[2 * p];
    c.periodEnd[p] = values[2 * p + 1];
  }
  return c;
}

PtzCfg CSubDlgChanCfg::PtzFromControls() const {
  PtzCfg p;
  p.protocol = ChoiceValue(ptz_protocol_->GetSelection());
  p.baudRate = ChoiceValue(ptz_baud_rate_->GetSelection());
  p.address = IntegerOf(ptz_address_->GetValue());
  p.scanSpeed = IntegerOf(ptz_speed_->GetValue());
  return p;
}

void CSubDlgChanCfg::SetConfig() {
  const int channel = channel_list_->GetSelection();
  // Both slots are rebuilt before the exchange, since the job must not touch controls; the channel
  // is fixed here for the same reason.
  channel_.Rebuild(ChannelFromControls());
  ptz_.Rebuild(PtzFromControls());
  // The records go out on the window's worker, from copies.
  struct Sends {
    ConfigSlot<ChannelCfg> channel;
    ConfigSlot<PtzCfg> ptz;
    bool sent = false;
  };
  window_.RunExchange<Sends>(
      [sends = Sends{channel_, ptz_}, channel](int32_t login) mutable {
        // Both entries refer to the job's own copies, which must outlive SendRecords and then
        // travel back as the result.
        sends.sent = SendRecords(login, {SendIfChanged(sends.channel, channel), SendIfChanged(sends.ptz, channel)});
        return sends;
      },
      [this](Sends sends) {
        channel_ = sends.channel;
        ptz_ = sends.ptz;
        EndSet(sends.sent, ToGbk(name_->GetValue()) != name_last_read_, IRemoteCfgWindow::Restart::kApplication,
               "IDS_SetChannelCFG_OK");
      });
}

void CSubDlgChanCfg::RestartApplication() { window_.RestartRecorder(IRemoteCfgWindow::Restart::kApplication); }

bool CSubDlgChanCfg::CheckModified() {
  // Encoded bytes are compared with the snapshots; either record differing is enough, and the
  // slots themselves are not rebuilt.
  const bool changed =
      ChannelFromControls().Encode() != channel_.snapshot || PtzFromControls().Encode() != ptz_.snapshot;
  if (changed) {
    modified_ = true;
    AppMessageBox(Template("参数已经修改，请点设置进行保存"));
  }
  return changed;
}
