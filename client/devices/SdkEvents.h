// The device library's events in the client.
//
// OnSdkMessage is the exception callback the recorders' feature
// (DevicesFeature.h) registers when the main frame starts it. It runs on the
// library's dispatcher thread and does nothing there but copy the event's
// record and post the event to the user-interface thread; the library's
// record is valid only during the call, and no window, node or pane is
// touched from that thread. On the user-interface thread HandleSdkEvent does
// the work against the target installed then (the recorders' feature): a lost
// link or a status changes the nodes that carry the login handle, a status's
// $GPRMC sentence becomes a GpsPosition posted to the map pane (message 150),
// an announced recorder is added to the device list, the relay-server link
// state goes to the device list and the frame's status bar (message 1055) and
// an online list sets the nodes' online marks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "solbrin/NetDvr.h"
#include "ui/core/UiThread.h"

#include "client/devices/DeviceList.h"

// ---- GPS ------------------------------------------------------------------------------

// What a status's $GPRMC sentence tells: the position in the numbers the
// map takes (negative in the south and the west) and the speed over ground
// in knots, as the recorder sent it.
struct StatusGpsFix {
  double latitude = 0;
  double longitude = 0;
  float speed = 0;
};

// The sentence of a status block (from byte 8, at most 128 bytes).
std::string_view StatusGpsSentence(const uint8_t* status);
// The fix of a sentence; nullopt for one that is not a $GPRMC sentence, is
// cut short, or whose latitude or longitude is missing or not a number as
// a whole.
std::optional<StatusGpsFix> GpsFixOf(std::string_view sentence);

// ---- Events ---------------------------------------------------------------------------

struct SdkEvent {
  uint32_t message = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  std::vector<uint8_t> record;  // the event's own copy
};

// The event with its own copy of the record (256 bytes of a status, a
// DeviceFoundInfo, a ServerLinkState, an online list up to its last
// entry); nullopt for messages the client does not handle and for a
// missing record.
std::optional<SdkEvent> CopySdkEvent(uint32_t message, int32_t value1, int32_t value2, const void* data);

// What the events reach on the user-interface thread.
class SdkEventTarget {
 public:
  virtual ~SdkEventTarget() = default;
  virtual IDeviceList* DeviceList() = 0;
  virtual IStatusPane* StatusPane() = 0;
  // The live panes; null while there are none.
  virtual ILiveView* LiveView() = 0;
  // Posts message 150 to the map pane; false when there is no map pane.
  virtual bool PostGpsPosition(std::unique_ptr<GpsPosition> position) = 0;
  // Message 1055: the relay-server link state.
  virtual void OnServerLinkState(const ServerLinkState& state) = 0;
};

// User-interface thread. Until it is called, and after it is called with
// nulls, events are dropped; an event posted earlier and handled later goes
// to the target installed when it is handled (none: dropped). When it
// returns, no callback uses the previous poster any more.
void InstallSdkEvents(UiThreadPoster* poster, SdkEventTarget* target);

// The exception callback (NET_DVR_SetExceptionCallBack_V30).
void OnSdkMessage(uint32_t message, int32_t value1, int32_t value2, void* data);

// The work of one event, on the user-interface thread.
void HandleSdkEvent(SdkEventTarget& target, const SdkEvent& event);
