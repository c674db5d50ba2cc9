// What the client shell uses of the device list (the recorder tree in the
// side pane and the node list behind it) and of the recorder status pane.
// The main frame reaches both through the pane registry; the device-library
// events (SdkEvents.h) change nodes and the tree through these calls on the
// user-interface thread.
//
// BasicDeviceList is the list the frame uses until the full device list
// exists: it keeps nodes and the text each would show in the tree, adds the
// recorders that announce themselves and logs recorders out; it has no tree
// window of its own (the side pane shows its texts).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/devices/NetNode.h"

class IDeviceList {
 public:
  virtual ~IDeviceList() = default;

  // The first node (null when there is none); the others follow `next`.
  virtual _DAVIR_Net_Node* NodeListHead() = 0;
  // Adds a recorder (kind 1 by address, 2 by device id, 0 announced); texts
  // are 8-bit. Nothing when both the address text and the IPv4 address are
  // empty; a recorder already listed by address text or IPv4 address only
  // gets its tree text again.
  virtual void AddDvrNode(std::string_view name, std::string_view address, std::string_view display_name,
                          int unused, uint32_t ip, uint16_t port, int from_list, int kind) = 0;
  // Reads DvrList.ini and registers the configured device ids with the relay
  // server; flag 0 also adds a node per entry.
  virtual void LoadDvrList(int flag) = 0;
  // Logs the node's recorder out; on success the node is no longer logged in
  // and keeps `value` as its login handle.
  virtual void LogoutDvr(_DAVIR_Net_Node& node, int32_t value) = 0;
  // Frees every node; the head becomes null.
  virtual void FreeNodeList() = 0;

  // The tree: whether the node's item is the selected one, the node's item
  // text (8-bit), its channel items, and a redraw.
  virtual bool IsSelectedNode(const _DAVIR_Net_Node& node) const = 0;
  virtual void SetNodeText(_DAVIR_Net_Node& node, const std::string& text) = 0;
  virtual void DeleteChannelItems(_DAVIR_Net_Node& node) = 0;
  virtual void RedrawTree() = 0;
  // Stops the node's folder copy (the automatic backup).
  virtual void StopFolderCopy(_DAVIR_Net_Node& node) = 0;
};

class IStatusPane {
 public:
  virtual ~IStatusPane() = default;
  // Shows the node's status (flag 1: the selected node's latest status).
  virtual void ShowDvrStatus(_DAVIR_Net_Node& node, int flag) = 0;
  // Unpacks the node's status block (alarm-input bits, status bytes).
  virtual void UnpackStatus(_DAVIR_Net_Node& node) = 0;
};

class BasicDeviceList final : public IDeviceList {
 public:
  BasicDeviceList() = default;
  BasicDeviceList(const BasicDeviceList&) = delete;
  BasicDeviceList& operator=(const BasicDeviceList&) = delete;

  _DAVIR_Net_Node* NodeListHead() override { return entries_.empty() ? nullptr : entries_.front().node.get(); }
  void AddDvrNode(std::string_view name, std::string_view address, std::string_view display_name, int unused,
                  uint32_t ip, uint16_t port, int from_list, int kind) override;
  void LoadDvrList(int) override {}
  void LogoutDvr(_DAVIR_Net_Node& node, int32_t value) override;
  void FreeNodeList() override;
  bool IsSelectedNode(const _DAVIR_Net_Node& node) const override { return &node == selected_; }
  void SetNodeText(_DAVIR_Net_Node& node, const std::string& text) override;
  void DeleteChannelItems(_DAVIR_Net_Node&) override {}
  void RedrawTree() override;
  void StopFolderCopy(_DAVIR_Net_Node&) override {}

  // Appends a node as it is given (its `next` is set here).
  _DAVIR_Net_Node& Append(const _DAVIR_Net_Node& node);
  size_t size() const { return entries_.size(); }
  void Select(const _DAVIR_Net_Node* node) { selected_ = node; }
  // The tree text of each node, in list order (8-bit).
  std::vector<std::string> Texts() const;
  // Called after every change of the texts (the side pane's view).
  void SetChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }

 private:
  struct Entry {
    std::unique_ptr<_DAVIR_Net_Node> node;
    std::string text;
  };
  Entry* Find(const _DAVIR_Net_Node& node);

  std::vector<Entry> entries_;
  const _DAVIR_Net_Node* selected_ = nullptr;
  std::function<void()> changed_;
};
