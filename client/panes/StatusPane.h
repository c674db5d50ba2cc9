// The recorder status pane's logic (the window is CStatusDlg, SidePanes.h):
// what the status blocks that recorders report (message 0x8014, handled on
// the user-interface thread by SdkEvents.h) do. Every status sets the
// reporting recorders' alarm-input flags and blinking (UnpackStatus); the
// status of the recorder selected in the tree also drives the pane's alarm
// state: the blink timer, an alarm entry (kind 1) in the operation log for
// each active alarm input when the state changes, its row in the real-time
// list coloured red, and the alarm line. The status of a logged-in selected
// recorder also shows its vehicle: its display name as the bus number, and
// the position and speed of its $GPRMC sentence (empty without a fix).
//
// The pane keeps one alarm state for all recorders: the status of whichever
// recorder is selected when a status arrives overwrites it.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/devices/DeviceList.h"
#include "client/shell/OperLog.h"

// Status block: the alarm-input bit mask (bytes 0 to 3, little-endian, bit i
// = input i + 1) and the three alarm state bytes (4 to 6; byte 4 the bit
// mask of active alarm inputs).
inline constexpr size_t kStatusInputsAt = 0;
inline constexpr size_t kStatusAlarmAt = 4;
inline constexpr int kAlarmInputs = 4;
inline constexpr uint32_t kAlarmRowColour = 0xFF0000;

// What the pane's logic asks of its window and of the other panes.
class StatusPaneUi {
 public:
  virtual ~StatusPaneUi() = default;
  // The alarm line (control 1103), UTF-8.
  virtual void ShowAlarmLine(const std::string& text) = 0;
  // The vehicle's bus number (1096) and GPS line, UTF-8.
  virtual void ShowVehicle(const std::string& bus_number, const std::string& gps) = 0;
  // Controls 1096 to 1104 emptied.
  virtual void ClearTexts() = 0;
  // The device tree; the bottom pane's lists. Null while there is none.
  virtual IRecorderAlarms* RecorderAlarms() = 0;
  virtual IOperLogRows* OperLogRows() = 0;
};

// The GPS line of a status block: "<latitude>, <longitude>  <speed> km/h"
// (the speed turned from knots), empty when its sentence gives no fix.
std::string StatusGpsText(const uint8_t* status);

class StatusPaneCore final : public IStatusPane {
 public:
  explicit StatusPaneCore(StatusPaneUi& ui) : ui_(ui) {}

  void ShowDvrStatus(DavirNetNode& node, int process) override;
  void UnpackStatus(DavirNetNode& node) override;
  void ClearStatus() override { ui_.ClearTexts(); }

  uint32_t CurrentAlarmState() const { return current_; }
  uint32_t PreviousAlarmState() const { return previous_; }

 private:
  StatusPaneUi& ui_;
  uint32_t current_ = 0;   // its lowest byte: byte 4 of the last processed status
  uint32_t previous_ = 0;
};
