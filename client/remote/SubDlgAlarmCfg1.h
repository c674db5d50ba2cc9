// CSubDlgAlarmCfg1: the alarm page of the remote configuration window
// (template 136). How the recorder reacts to its alarm rows (alarm inputs
// 1 to 3, speed, emergency button and, in the G-sensor editions, a sixth
// input): per row the channels that record, the trigger level, a display
// text, the alarm output and the buzzer, and one post-alarm recording time
// for all rows. Exchanges AlarmCfg on the page pattern of the window
// (RemoteCfgPage.h, ConfigExchange.h) without a restart condition:
// - every load translates the page again, refills its lists and reads the
//   record into a cleared working copy (a failed read shows zeros);
// - a row's linked-recording list shows the mask's bits 0 to 3;
// - row 6 shows only in the G-sensor editions; elsewhere its fields are
//   read and written back unchanged;
// - display texts take at most 15 characters (and 15 bytes when sent).
#pragma once

#include <array>

#include "client/remote/ConfigExchange.h"
#include "client/remote/RemoteCfgPage.h"

class wxChoice;
class wxTextCtrl;

class CSubDlgAlarmCfg1 : public CRemoteCfgPage {
 public:
  static constexpr int kTemplate = 136;
  static constexpr size_t kRows = AlarmCfg::kRows;
  // The controls of a row.
  struct RowIds {
    int label;
    int linked;
    int level;
    int text;
    int output;
    int buzzer;
  };
  static constexpr std::array<RowIds, kRows> kRowIds = {{
      {1198, 1194, 1196, 1700, 1199, 1195},
      {1080, 1067, 1065, 1701, 1200, 1064},
      {1082, 1071, 1069, 1702, 1201, 1068},
      {1083, 1075, 1073, 1703, 1202, 1072},
      {1084, 1079, 1077, 1704, 1203, 1076},
      {1087, 1086, 1081, 1705, 1204, 1078},
  }};
  enum ControlId {
    kIdPostRecord = 1054,
    kIdPostRecordLabel = 1059,
    kIdLinkedHeading = 1060,
    kIdBuzzerHeading = 1061,
    kIdLevelHeading = 1062,
    kIdTextHeading = 1063,
    kIdOutputHeading = 1085,
    kIdSet = 1152,
    kIdRestart = 1153,
  };
  static constexpr size_t kTextMax = 15;

  CSubDlgAlarmCfg1(wxWindow* parent, int id, IRemoteCfgWindow& window);

  // LoadAlarmPage.
  void LoadPage() override;
  // The Set button; its record goes out on the window's worker. The
  // operation-log entry follows a Set that worked.
  void SetConfig();
  // The restart button: the application restarts, without a prompt.
  void RestartApplication();
  // Rebuilds the record from the controls and compares it with the
  // snapshot; when it differs, the page is marked modified and the
  // operator told to press Set. Nothing calls it.
  bool CheckModified();

  const ConfigSlot<AlarmCfg>& Alarm() const { return alarm_; }

 private:
  struct Row {
    wxChoice* linked = nullptr;
    wxChoice* level = nullptr;
    wxTextCtrl* text = nullptr;
    wxChoice* output = nullptr;
    wxChoice* buzzer = nullptr;
  };
  void FillLists();
  void ShowRecord();
  AlarmCfg AlarmFromControls() const;

  ConfigSlot<AlarmCfg> alarm_;
  bool modified_ = false;
  wxChoice* post_record_ = nullptr;
  std::array<Row, kRows> rows_{};
};
