/*
 * Turns a recorder's raw status block into input flags, blinking, log entries and display texts.
 * UnpackStatus works on the reporting node alone, while ShowDvrStatus compares the new alarm byte
 * with the one kept from the call before and logs only when it differs. Other panes are asked for
 * at each use and may be null.
 */
#include "client/panes/StatusPane.h"

#include <cstdio>

#include "client/devices/SdkEvents.h"
#include "client/shell/AppValues.h"
#include "platform/LittleEndian.h"
#include "platform/TextCode.h"
#include "ui/core/Language.h"

namespace {

constexpr double kKmhPerKnot = 1.852;

}  // namespace

std::string StatusGpsText(const uint8_t* status) {
  const std::optional<StatusGpsFix> fix = GpsFixOf(StatusGpsSentence(status));
  if (!fix) return {};
  char text[96];
  // A speed of 10 knots shows as "18.5 km/h".
  std::snprintf(text, sizeof text, "%.5f, %.5f  %.1f km/h", fix->latitude, fix->longitude,
                static_cast<double>(fix->speed) * kKmhPerKnot);
  return text;
}

void StatusPaneCore::UnpackStatus(DavirNetNode& node) {
  const uint8_t* status = node.status.data();
  // Bytes 4 to 6 joined, lowest first; any bit set in the three makes the node blink.
  const uint32_t state = status[kStatusAlarmAt] | (uint32_t{status[kStatusAlarmAt + 1]} << 8) |
                         (uint32_t{status[kStatusAlarmAt + 2]} << 16);
  if (IRecorderAlarms* alarms = ui_.RecorderAlarms()) alarms->SetAlarmBlink(node, state > 0);
  const uint32_t inputs = plat::get_u32(status + kStatusInputsAt);
  // An input mask of 5 (binary 101) sets the flags of inputs 1 and 3 and clears the others.
  for (size_t i = 0; i < node.alarmInput.size(); ++i) node.alarmInput[i] = ((inputs >> i) & 1) != 0 ? 1 : 0;
}

void StatusPaneCore::ShowDvrStatus(DavirNetNode& node, int process) {
  if (process == 0) return;
  current_ = (current_ & ~uint32_t{0xFF}) | node.status[kStatusAlarmAt];
  IRecorderAlarms* alarms = ui_.RecorderAlarms();
  if (alarms != nullptr) {
    if (current_ > 0) alarms->StartBlinkTimer();
    else alarms->StopBlinkTimer(node);
  }
  // An unchanged state logs nothing. On a change every active input is logged, not just the new
  // one: going from 1 to 3 writes entries for inputs 1 and 2.
  if (current_ > 0 && current_ != previous_) {
    const std::string activated = LoadLangString("IDS_AlarmInputActivated").Gbk();
    for (int input = 1; input <= kAlarmInputs; ++input) {
      if (((current_ >> (input - 1)) & 1) == 0) continue;
      OperLogWriter().WriteOperLog(Shell().operator_name, node.busName, activated + " " + std::to_string(input), 1);
      // Follows each write directly, because it colours whatever row is last.
      if (IOperLogRows* rows = ui_.OperLogRows()) rows->ColourLastRealTimeRow(kAlarmRowColour);
    }
  }
  // Stored for 0 too, so an input that clears and comes back is logged again.
  previous_ = current_;
  if (current_ > 0 && node.loggedIn != 0) {
    ui_.ShowAlarmLine(FormatLangText(LoadLangString("IDS_AlarmInput%s"), {""}).Utf8());
  }
  if (node.loggedIn != 0) {
    ui_.ShowVehicle(plat::to_utf8(plat::TextCode::Gbk, node.busName), StatusGpsText(node.status.data()));
  }
  if (alarms != nullptr) {
    alarms->SetShownAlarm(node, {static_cast<uint8_t>(current_), static_cast<uint8_t>(current_ >> 8),
                                 static_cast<uint8_t>(current_ >> 16)});
  }
}
