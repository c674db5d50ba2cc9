/*
 * Carries one alarm record between the recorder and a grid of controls. A load translates the
 * page, refills the lists, reads on the worker and shows the result; a Set takes the way back,
 * from the controls into the slot, through the worker and into EndSet. The worker handles copies
 * of the slot only, and alarm_ is replaced on the user-interface thread when the copy returns. The
 * lists must be filled before ShowRecord selects in them.
 */
#include "client/remote/SubDlgAlarmCfg1.h"

#include <utility>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/remote/CfgPageControls.h"
#include "client/shell/Edition.h"
#include "client/shell/FormGrid.h"
#include "client/shell/OperLog.h"
#include "ui/widgets/UiText.h"

namespace {

using cfgpage::Refill;
using cfgpage::RefillKeys;
using cfgpage::Select;
using cfgpage::Template;

// One text per row: with fewer texts than kRows the rest would be null pointers.
constexpr const char* kRowTexts[CSubDlgAlarmCfg1::kRows] = {"报警1", "报警2", "报警3", "速度", "紧急按钮", "紧急按钮"};

}  // namespace

CSubDlgAlarmCfg1::CSubDlgAlarmCfg1(wxWindow* parent, int id, IRemoteCfgWindow& window)
    : CRemoteCfgPage(parent, id, window) {
  FormGrid form(this, {.columns = 6, .gap = wxSize(8, 6), .growable = {}});
  // The empty first cell stands over the row labels, which leaves five headings for the five
  // control columns.
  form.Skip();
  // The headings stand centred over their columns' bottom.
  for (const auto& [heading_id, text] : {std::pair{kIdLinkedHeading, "报警联动录像"}, std::pair{kIdLevelHeading, "报警触发电平"},
                                         std::pair{kIdTextHeading, "报警显示字符"}, std::pair{kIdOutputHeading, "报警输出"},
                                         std::pair{kIdBuzzerHeading, "报警联动蜂鸣器"}}) {
    form.Place(new wxStaticText(this, heading_id, Template(text)), wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);
  }
  // The lists are as wide as their longest entries in the language in use.
  const auto list = [this, &form](int list_id) { return form.Fill(new wxChoice(this, list_id)); };
  for (size_t r = 0; r < kRows; ++r) {
    const RowIds& ids = kRowIds[r];
    form.Label(kRowTexts[r], ids.label);
    Row& row = rows_[r];
    // Cells fill from left to right, so the controls are made in the order of the headings above.
    row.linked = list(ids.linked);
    row.level = list(ids.level);
    row.text = form.Fill(new wxTextCtrl(this, ids.text, wxEmptyString, wxDefaultPosition, wxSize(120, -1)));
    // The limit counts characters: eight Chinese ones pass it yet take 16 bytes in GBK, one more
    // than the record's text keeps, hence the cut on encoding.
    row.text->SetMaxLength(kTextMax);
    row.output = list(ids.output);
    row.buzzer = list(ids.buzzer);
  }

  auto* post = new wxBoxSizer(wxHORIZONTAL);
  post->Add(new wxStaticText(this, kIdPostRecordLabel, Template("报警延录时间(秒)")), 0,
            wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  post_record_ = new wxChoice(this, kIdPostRecord, wxDefaultPosition, wxSize(130, -1));
  post->Add(post_record_);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, kIdSet, Template("设置")), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, kIdRestart, Template("重启应用程序")));

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(form.Grid(), 0, wxALL, 10);
  top->Add(post, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  top->AddStretchSpacer();
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
  SetSizer(top);

  // Row 6 is hidden until a load in a G-sensor edition shows it.
  const RowIds& sixth = kRowIds[kRows - 1];
  for (int control : {sixth.label, sixth.linked, sixth.level, sixth.text, sixth.output, sixth.buzzer}) {
    FindWindow(control)->Hide();
  }
  Layout();

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetConfig(); }, kIdSet);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RestartApplication(); }, kIdRestart);
}

void CSubDlgAlarmCfg1::FillLists() {
  Refill(post_record_, kPostAlarmRecords);
  for (Row& row : rows_) {
    // Entry order is part of the record's meaning, because AlarmFromControls takes its values from
    // positions alone: off stands at position 0 and on at 1.
    Refill(row.linked, kLinkedRecordMasks);
    RefillKeys(row.level, {"IDS_AlarmCfg_Low", "IDS_AlarmCfg_High"});
    RefillKeys(row.output, {"IDS_AlarmCfg_OFF", "IDS_AlarmCfg_ON"});
    RefillKeys(row.buzzer, {"IDS_AlarmCfg_OFF", "IDS_AlarmCfg_ON"});
  }
}

void CSubDlgAlarmCfg1::LoadPage() {
  TranslateDialog(this, kTemplate);
  FillLists();
  if (HasGSensor(CurrentEdition())) {
    const RowIds& sixth = kRowIds[kRows - 1];
    // Nothing hides the row again, so this has an effect on the first load only.
    for (int control : {sixth.label, sixth.linked, sixth.level, sixth.text, sixth.output, sixth.buzzer}) {
      FindWindow(control)->Show();
    }
  }
  Layout();
  // The read runs on the window's worker, over a copy of the record.
  using Read = std::pair<ConfigSlot<AlarmCfg>, bool>;
  window_.RunExchange<Read>(
      [read = Read{alarm_, false}](int32_t login) mutable {
        // Writes into the lambda's own copy, which is why it is mutable; the page's slot stays
        // untouched until the result arrives.
        read.second = ReadRecord(login, read.first, 0, ReadInto::kCleared);
        return read;
      },
      [this](Read read) {
        // Taken over after a failure too, so the controls then show the cleared copy and not the
        // previous record.
        alarm_ = read.first;
        if (read.second) {
          LogOperation(window_.RecorderName(), LoadLangString("IDS_GetAlarmCFG_OK").Gbk());
        } else {
          AppMessageBox(LangUi("IDS_GetCFGFail"));
        }
        ShowRecord();
        Layout();
      });
}

void CSubDlgAlarmCfg1::ShowRecord() {
  const AlarmCfg a = alarm_.Working();
  Select(post_record_, a.postRecord);
  for (size_t r = 0; r < kRows; ++r) {
    Row& row = rows_[r];
    row.linked->SetSelection(LinkedRecordPosition(a.linkedRecord[r]));
    Select(row.level, a.triggerLevel[r]);
    Select(row.output, a.output[r]);
    Select(row.buzzer, a.buzzer[r]);
    // ChangeValue, unlike SetValue, sends no text event.
    row.text->ChangeValue(FromGbk(a.text[r]));
  }
}

AlarmCfg CSubDlgAlarmCfg1::AlarmFromControls() const {
  AlarmCfg a;
  a.postRecord = ChoiceValue(post_record_->GetSelection());
  // Covers the sixth row even while it is hidden: its controls hold what the load showed, so the
  // values go back as read.
  for (size_t r = 0; r < kRows; ++r) {
    const Row& row = rows_[r];
    a.linkedRecord[r] = ChoiceValue(row.linked->GetSelection());
    a.buzzer[r] = ChoiceValue(row.buzzer->GetSelection());
    a.triggerLevel[r] = ChoiceValue(row.level->GetSelection());
    a.output[r] = ChoiceValue(row.output->GetSelection());
    a.text[r] = ToGbk(row.text->GetValue());  // cut to 15 bytes when encoded
  }
  return a;
}

void CSubDlgAlarmCfg1::SetConfig() {
  // The controls may be read on the user-interface thread only, so the record is complete before
  // the job starts.
  alarm_.Rebuild(AlarmFromControls());
  // The record goes out on the window's worker, from a copy.
  using Send = std::pair<ConfigSlot<AlarmCfg>, bool>;
  window_.RunExchange<Send>(
      [send = Send{alarm_, false}](int32_t login) mutable {
        send.second = SendRecords(login, {SendIfChanged(send.first)});
        return send;
      },
      [this](Send send) {
        alarm_ = send.first;
        // No alarm setting needs a restart, so EndSet goes straight to its message and the log.
        EndSet(send.second, false, IRemoteCfgWindow::Restart::kApplication, "IDS_SetAlarmCFG_OK");
      });
}

void CSubDlgAlarmCfg1::RestartApplication() { window_.RestartRecorder(IRemoteCfgWindow::Restart::kApplication); }

bool CSubDlgAlarmCfg1::CheckModified() {
  // Both sides are encoded bytes, so text beyond the 15-byte cut makes no difference.
  const bool changed = AlarmFromControls().Encode() != alarm_.snapshot;
  if (changed) {
    modified_ = true;
    AppMessageBox(Template("参数已经修改，请点设置进行保存"));
  }
  return changed;
}
