// What the client shell and the other panes use of the device list (the
// recorder tree in the side pane and the node list behind it), of the
// recorder status pane and of the live panes. The main frame reaches them
// through the pane registry; the device-library events (SdkEvents.h) change
// nodes and the tree through these calls. User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "client/devices/DvrListFile.h"
#include "client/devices/NetNode.h"

class IDeviceList {
 public:
  virtual ~IDeviceList() = default;

  // The first node (null when there is none); the others follow `next`.
  virtual DavirNetNode* NodeListHead() = 0;
  // Adds a recorder (kind 1 by address, 2 by device id, 0 announced); texts
  // are 8-bit; `reserved` is not read. Nothing when both the key and the
  // IPv4 address are empty; a recorder already listed (by address, or by
  // device id) gets no second node.
  virtual void AddDvrNode(std::string_view name, std::string_view key, std::string_view display_name, int reserved,
                          uint32_t ip, uint16_t port, int from_list, int kind) = 0;
  // Removes the recorder whose tree text before "(" is the name from the
  // tree (the node stays); without such an item, nodes keyed by the name
  // lose their key.
  virtual void DropDvrItem(std::string_view name) = 0;
  // Reads DvrList.ini and hands the configured device ids to the relay
  // server; flag 0 also adds a node per entry.
  virtual void LoadDvrList(int flag) = 0;
  // Ends the login of the recorder with the key (reason 0: logout command or
  // shut-down, 1: the recorder restarts). 1 done; 0 no such recorder, or the
  // library refused.
  virtual int LogoutDvr(const std::string& key, int reason) = 0;
  // Frees every node (running logins are waited for); the head becomes null.
  virtual void FreeNodeList() = 0;

  // The tree: whether the node's item is the selected one, the node's item
  // text (8-bit), its channel items (deleted, or a channel's image: 0 closed,
  // 1 open; channel 1-based), and a redraw. A node whose item was removed
  // from the tree is left alone.
  virtual bool IsSelectedNode(const DavirNetNode& node) const = 0;
  virtual void SetNodeText(DavirNetNode& node, const std::string& text) = 0;
  virtual void DeleteChannelItems(DavirNetNode& node) = 0;
  virtual void SetChannelItemImage(DavirNetNode& node, int channel, int image) = 0;
  virtual void RedrawTree() = 0;
  // Stops the node's folder copy (the automatic backup).
  virtual void StopFolderCopy(DavirNetNode& node) = 0;
};

class IStatusPane {
 public:
  virtual ~IStatusPane() = default;
  // Processes the node's latest status as the selected recorder's (flag 1;
  // 0 does nothing): the pane's alarm state, the blink timer, alarm
  // entries in the operation log and the alarm line.
  virtual void ShowDvrStatus(DavirNetNode& node, int flag) = 0;
  // Unpacks the node's status block into its alarm-input flags and its
  // blinking.
  virtual void UnpackStatus(DavirNetNode& node) = 0;
  // Empties the pane's texts.
  virtual void ClearStatus() = 0;
};

// What the status pane changes of the device tree: a recorder's blinking,
// the alarm state the pane last showed for it, and the blink timer (22222,
// 200 ms), whose ticks flip the items of the blinking logged-in recorders.
class IRecorderAlarms {
 public:
  virtual ~IRecorderAlarms() = default;
  virtual void SetAlarmBlink(const DavirNetNode& node, bool on) = 0;
  virtual void SetShownAlarm(const DavirNetNode& node, const std::array<uint8_t, 3>& state) = 0;
  // Starts the blink timer (a running timer runs on as it is).
  virtual void StartBlinkTimer() = 0;
  // Stops the blink timer; the node's item gets the logged-in image.
  virtual void StopBlinkTimer(const DavirNetNode& node) = 0;
};

// Calls fn(node) for each node of the list, in order; nothing without a
// list.
template <class Fn>
void ForEachNode(IDeviceList* list, Fn fn) {
  if (list == nullptr) return;
  for (DavirNetNode* node = list->NodeListHead(); node != nullptr; node = node->next) fn(*node);
}

// The first node with the key (letter case not counting,
// SameRecorderKey), or null (also without a list).
inline DavirNetNode* FindNode(IDeviceList* list, std::string_view key) {
  if (list == nullptr) return nullptr;
  for (DavirNetNode* node = list->NodeListHead(); node != nullptr; node = node->next) {
    if (SameRecorderKey(node->dvrId, key)) return node;
  }
  return nullptr;
}

// The menu state the tree's right click leaves for the commands.
struct TreeMenuState {
  uint8_t kind = 0;      // 0 root, 1 recorder, 3 channel
  uint8_t channel = 0;   // 0-based channel of a channel item
  DavirNetNode* node = nullptr;  // null for the root
  TreeItemHandle item = nullptr;
};

// What the device list asks of the live panes.
class ILiveView {
 public:
  virtual ~ILiveView() = default;
  // The tree's double click on a closed channel (1-based): opens it in the
  // pane the double-click rule chooses.
  virtual void OpenByDoubleClick(const std::string& key, int channel) = 0;
  // Stops the channel's live view (stop 1) and frees its pane.
  virtual int CloseVideo(const std::string& key, int channel, int stop) = 0;
  // The watch command (32776) on the menu state.
  virtual void OnWatch(const TreeMenuState& menu) = 0;
  // A logout: the panes that show the recorder are freed and redrawn (the
  // library's logout has ended their live views).
  virtual void ClearPanesOf(const std::string& key) = 0;
  // A lost link: every pane that shows the recorder is closed as by
  // CloseVideo (key, its channel, stop 1).
  virtual void ClosePanesOf(const std::string& key) = 0;
};

// What the device commands ask of the remote configuration and
// maintenance windows (the remote configuration's feature provides it).
class IRecorderMaintenance {
 public:
  virtual ~IRecorderMaintenance() = default;
  // The firmware upgrade dialog for the recorder (login handle 0 and an
  // empty name when there is none), shown.
  virtual void OpenUpgrade(int32_t login_handle, const std::string& recorder_name) = 0;
  // The send-command dialog for the recorder, modal.
  virtual void RunSendCommand(int32_t login_handle) = 0;
  // The restart prompt, modal: true when the operator confirms.
  virtual bool ConfirmRestart() = 0;
  // The remote configuration window's G-sensor refresh stopped and the
  // window hidden (its recorder restarts).
  virtual void HideRemoteWindow() = 0;
};

// A recorder that restarts: every logged-in node with the login handle is
// marked logged out, its item text becomes "<key>(IDS_DisConnecting)", the
// tree is redrawn and the node logged out (reason 1). Nothing without a
// list.
void LogOutRestartingRecorder(IDeviceList* list, int32_t login_handle);

// A position for the map pane (message 150); the pane owns it.
struct GpsPosition {
  double longitude = 0;    // negative in the west
  double latitude = 0;     // negative in the south
  std::string vehicle_name;  // the node's display name cut to 8 bytes (8-bit); empty without a node
  int32_t node_index = -1;   // the node's sequence index; -1 without a node
  float speed = 0;           // knots, as the recorder sent them
  int32_t node_count = 0;    // nodes that carry the login handle
};

// What the device list and the device events ask of the map pane.
class IMapPane {
 public:
  virtual ~IMapPane() = default;
  // Message 150: the position is handled later on the user-interface thread
  // (dropped with the pane when the pane goes first).
  virtual void PostGpsPosition(std::unique_ptr<GpsPosition> position) = 0;
  virtual bool MapPageLoaded() const = 0;
  // The page's script setposition: follows the marker of the recorder with
  // that sequence number at zoom 17.
  virtual void SetPosition(int32_t sequence) = 0;
};
