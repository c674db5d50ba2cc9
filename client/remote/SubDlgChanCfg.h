// CSubDlgChanCfg: the channel page of the remote configuration window
// (template 410). Configures one video channel at a time: its name and
// recording settings (ChannelCfg) and its PTZ serial settings (PtzCfg),
// both exchanged with the 0-based channel index, on the page pattern of the
// window (RemoteCfgPage.h, ConfigExchange.h), with these particulars:
// - the records are read over their previous contents; the record mode is
//   kept as its low 4 bits (in the working copy and the snapshot);
// - the channel list holds one entry per channel of the recorder
//   (SetChannelCount, at every opening); the loader always shows channel
//   1 and writes no log entry; picking a channel reads and shows it, and
//   stops at a failed ChannelCfg read (the controls keep the previous
//   channel's values);
// - the PTZ group and the timed-recording group are hidden; their values
//   are read, kept and written back unchanged;
// - a Set that renames the channel (against the name last read) asks to
//   restart and, on OK, restarts the recorder's application.
#pragma once

#include <array>
#include <string>

#include "client/remote/ConfigExchange.h"
#include "client/remote/RemoteCfgPage.h"

class wxChoice;
class wxTextCtrl;
class wxTimePickerCtrl;

class CSubDlgChanCfg : public CRemoteCfgPage {
 public:
  static constexpr int kTemplate = 410;
  enum ControlId {
    kIdChannel = 1033,
    kIdName = 1034,
    kIdQuality = 1035,
    kIdFrameRate = 1036,
    kIdRecordMode = 1037,
    kIdAudio = 1602,
    kIdNetTransfer = 1603,
    kIdPtzProtocol = 1040,
    kIdPtzBaudRate = 1041,
    kIdPtzAddress = 1042,
    kIdPtzSpeed = 1043,
    kIdPeriod1Start = 1052,
    kIdPeriod1End = 1053,
    kIdPeriod2Start = 1054,
    kIdPeriod2End = 1055,
    kIdPeriod3Start = 1056,
    kIdPeriod3End = 1057,
    kIdSet = 1153,
    kIdRestart = 1154,
    // Group boxes and labels.
    kIdPtzBox = 1161,
    kIdScheduleBox = 1084,
    kIdChannelLabel = 1100,
    kIdNameLabel = 1101,
    kIdQualityLabel = 1102,
    kIdFrameRateLabel = 1103,
    kIdRecordModeLabel = 1104,
    kIdAudioLabel = 1105,
    kIdNetTransferLabel = 1106,
    kIdPtzProtocolLabel = 1107,
    kIdPtzBaudRateLabel = 1108,
    kIdPtzAddressLabel = 1109,
    kIdPtzSpeedLabel = 1110,
    kIdPeriod1Label = 1111,
    kIdPeriod2Label = 1112,
    kIdPeriod3Label = 1113,
  };

  CSubDlgChanCfg(wxWindow* parent, int id, IRemoteCfgWindow& window);

  // LoadChannelPage (the window always shows channel index 0).
  void LoadPage() override;
  // The channel list for the recorder's channel count; its first entry
  // selected.
  void SetChannelCount(int count) override;
  // The operator picked another channel: read it and show it.
  void OnChannelPicked();
  // The Set button; its records go out on the window's worker. The
  // operation-log entry follows a Set that worked.
  void SetConfig();
  // The restart button: the application restarts, without a prompt.
  void RestartApplication();
  // Rebuilds the records from the controls and compares them with the
  // snapshots; when one differs, the page is marked modified and the
  // operator told to press Set. Nothing calls it.
  bool CheckModified();

  const ConfigSlot<ChannelCfg>& Channel() const { return channel_; }
  const ConfigSlot<PtzCfg>& Ptz() const { return ptz_; }

 private:
  // What the reads of a load or a channel pick bring back.
  struct Reads {
    ConfigSlot<ChannelCfg> channel;
    ConfigSlot<PtzCfg> ptz;
    bool channel_read = false;
    bool ptz_tried = false;
    bool ptz_read = false;
  };
  // The reads of a load (channel 0) or of a picked channel.
  void ReadRecords(int channel, bool picked);
  void ShowRecords();
  ChannelCfg ChannelFromControls() const;
  PtzCfg PtzFromControls() const;

  ConfigSlot<ChannelCfg> channel_;
  ConfigSlot<PtzCfg> ptz_;
  std::string name_last_read_;  // 8-bit
  bool modified_ = false;

  wxChoice* channel_list_ = nullptr;
  wxTextCtrl* name_ = nullptr;
  wxChoice* quality_ = nullptr;
  wxChoice* frame_rate_ = nullptr;
  wxChoice* record_mode_ = nullptr;
  wxChoice* audio_ = nullptr;
  wxChoice* net_transfer_ = nullptr;
  wxChoice* ptz_protocol_ = nullptr;
  wxChoice* ptz_baud_rate_ = nullptr;
  wxTextCtrl* ptz_address_ = nullptr;
  wxTextCtrl* ptz_speed_ = nullptr;
  std::array<wxTimePickerCtrl*, 6> periods_{};  // start 1, end 1, start 2, end 2, start 3, end 3
};
