// DavirNetNode: the client's record of one recorder, what the client knows
// of it (its keys and names, address, login, live views, status, copy and
// liveness). The device list owns the nodes (a singly linked list in the
// order the recorders were added, `next` leading on; nodes are never
// unlinked while the client runs) and gives out the head; every other part
// of the client reads and changes them on the user-interface thread only.
//
// How the device tree shows a recorder (its items, where its alarm icon was
// drawn, its blinking) is not part of the node: the device list keeps a
// NodeViewState beside each node, and only the device list reads it.
//
// Texts are 8-bit (code page 936). Each text field has the width it always
// had: a longer text is cut to the width less one byte, on a character
// boundary (NodeText). The node is never written to a file or sent as it
// is, so it is an ordinary class; the recording explorer learns the
// recorders from NetDvrList.ini (ui/core/NetDvrList.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "solbrin/NetDvr.h"
#include "ui/core/NetDvrList.h"

// The part of a recorder's status record that a node keeps.
inline constexpr size_t kNodeStatusSize = 136;
// Channels a node has places for (live view, channel items).
inline constexpr size_t kNodeChannels = 16;

// Widths of the text fields, terminating zero included.
inline constexpr size_t kDvrIdWidth = 18;
inline constexpr size_t kBusNameWidth = 16;
inline constexpr size_t kDvrNameWidth = 34;
inline constexpr size_t kUserNameWidth = 16;
inline constexpr size_t kPasswordWidth = 16;

// A tree item of the device tree (null: none).
using TreeItemHandle = void*;

// How a recorder was added and is reached.
enum NodeKind : uint8_t {
  kNodeAnnounced = 0,  // announced on the LAN, or saved without an address: by address
  kNodeByAddress = 1,  // list-file entry without device id, or saved with an address
  kNodeByDeviceId = 2, // list-file entry with a device id: through the relay server
};

// The text cut to a field of the width (at most width - 1 bytes).
std::string NodeText(std::string_view text, size_t width);

struct DavirNetNode {
  std::string dvrId;     // the key: dotted IPv4 address, else the text added with (12 hex digits of a device id)
  std::string busName;   // display name: the recorder in operation-log entries
  std::string dvrName;   // name in the device tree
  uint32_t ipAddress = 0;  // IPv4, network byte order; 0 when reached by device id
  uint16_t port = 0;
  int32_t loginHandle = 0;  // meaningful while loggedIn is set
  std::array<int32_t, kNodeChannels> realPlayHandle{};  // element n-1: channel n
  int32_t infoCount = 0;    // the first count byte of the last login's DvrDeviceInfo
  uint8_t channelCount = 0; // its fifth count byte; channels are walked only when at most 16
  std::string userName;  // of the last login
  std::string password;  // of the last login, plain
  std::array<uint8_t, kNodeStatusSize> status{};  // the latest status block
  int32_t fromList = 0;
  uint8_t loggedIn = 0;
  int32_t sequence = 0;  // creation number, unique for the life of the process
  std::array<uint8_t, kNodeChannels> channelOpen{};
  uint8_t online = 0;
  uint8_t kind = kNodeAnnounced;
  std::array<uint8_t, 4> alarmInput{};
  uint8_t copyRunning = 0;
  int32_t copyHandle = 0;
  DvrDeviceInfo deviceInfo{};  // what the last login reported (the remote configuration window takes it)
  // The node's timer (monotonic milliseconds, started when the node is
  // added) and its lost mark, both kept by the ageing pass (NodeUpkeep.h).
  int64_t seenAtMs = 0;
  uint8_t lostMark = 0;
  DavirNetNode* next = nullptr;
};

// How the device tree shows a node, kept by the device list beside it.
struct NodeViewState {
  TreeItemHandle treeItem = nullptr;
  std::array<TreeItemHandle, kNodeChannels> channelItems{};  // null when not built
  int32_t iconTop = 0;     // top of the recorder's tree text plus 2, as last drawn (its alarm icon)
  uint8_t alarmBlink = 0;  // the recorder's tree icon blinks
  std::array<uint8_t, 3> shownAlarm{};  // the status pane's alarm state after it last showed the node's status
};

// The recorders as NetDvrList.ini holds them, from the head on: the login
// handle only of a logged-in recorder.
std::vector<NetDvrRecord> NetDvrRecords(const DavirNetNode* head);
