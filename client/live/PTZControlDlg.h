// CPTZControlDlg: the PTZ dialog (template 188), a modeless dialog that the
// live panes' feature creates hidden with the frame; a live pane's PTZ
// command gives it the pane's number and shows it. Ten buttons steer the camera behind the pane while
// they are held down: a left-button press sends the button's command with
// stop flag 0, the release sends it with stop flag 1, both with the
// protocol, baud rate, address and speed the controls hold at that moment
// (LiveViewCore::SendPtz, which sends on the recorder's PTZ worker, in the
// order pressed, so the dialog never waits for the recorder). Nothing is
// sent while the pane shows no recorder. Save and Cancel only hide the
// dialog; nothing is stored.
#pragma once

#include <wx/dialog.h>

#include <array>

#include "client/live/LiveView.h"

class wxChoice;
class wxTextCtrl;

// A steering button: its control id, the command it sends and its template
// text (UTF-8).
struct PtzButton {
  int id;
  int command;
  const char* text;
};

inline constexpr std::array<PtzButton, 10> kPtzButtons = {{
    {1204, 21, "上"},
    {1205, 22, "下"},
    {1206, 23, "左"},
    {1207, 24, "右"},
    {1208, 11, "拉近"},
    {1209, 12, "拉远"},
    {1212, 13, "聚焦-"},
    {1213, 14, "聚焦+"},
    {1211, 15, "光圈+"},
    {1210, 16, "光圈-"},
}};

inline constexpr std::array<const char*, 8> kPtzBaudRates = {"1200",  "2400",  "4800",  "9600",
                                                             "14400", "19200", "38400", "57600"};

class CPTZControlDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 188;
  enum ControlId {
    kIdProtocolLabel = 1228,
    kIdProtocol = 1231,
    kIdBaudLabel = 1081,
    kIdBaud = 1041,
    kIdAddressLabel = 1082,
    kIdAddress = 1229,
    kIdSpeedLabel = 1083,
    kIdSpeed = 1230,
    kIdSettingsBox = 1227,
  };

  explicit CPTZControlDlg(wxWindow* parent);

  // The pane (1-based) whose recorder the buttons steer.
  void SetPaneNumber(int number) { pane_number_ = number; }
  int PaneNumber() const { return pane_number_; }
  // The controls' values now.
  PtzSettings Settings() const;

 private:
  void OnButtonMouse(wxMouseEvent& event, int command, int stop);

  int pane_number_ = 0;
  wxChoice* protocol_ = nullptr;
  wxChoice* baud_ = nullptr;
  wxTextCtrl* address_ = nullptr;
  wxTextCtrl* speed_ = nullptr;
};
