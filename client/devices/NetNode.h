// _DAVIR_Net_Node: the client's record of one recorder. The device list owns
// the nodes (a singly linked list in the order the recorders were added,
// `next` leading on; nodes are never unlinked while the client runs) and
// gives out the head; every other part of the client reads and changes them
// on the user-interface thread only.
//
// Texts are 8-bit (code page 936). Each text field has the width it always
// had: a longer text is cut to the width less one byte, on a character
// boundary (NodeText). The node is never written to a file or sent as it
// is, so it is an ordinary class.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "solbrin/NetDvr.h"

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

struct _DAVIR_Net_Node {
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
  TreeItemHandle treeItem = nullptr;
  std::array<TreeItemHandle, kNodeChannels> channelItems{};  // null when not built
  std::array<uint8_t, kNodeStatusSize> status{};  // the latest status block
  std::array<uint8_t, 3> shownAlarm{};
  int32_t fromList = 0;
  uint8_t loggedIn = 0;
  int32_t sequence = 0;  // creation number, unique for the life of the process
  std::array<uint8_t, kNodeChannels> channelOpen{};
  uint8_t online = 0;
  uint8_t kind = kNodeAnnounced;
  int32_t iconTop = 0;   // top of the recorder's tree text plus 2, as last drawn
  std::array<uint8_t, 4> alarmInput{};
  uint8_t alarmBlink = 0;
  uint8_t copyRunning = 0;
  int32_t copyHandle = 0;
  DvrDeviceInfo deviceInfo{};  // what the last login reported (the remote configuration window takes it)
  // The node's timer (monotonic milliseconds, started when the node is
  // added) and its lost mark, both kept by the ageing pass (FrameUpkeep.h).
  int64_t seenAtMs = 0;
  uint8_t lostMark = 0;
  _DAVIR_Net_Node* next = nullptr;
};
