/*
 * Keeps a plain list of recorders, each entry owning its node and the text shown for it. Nodes are
 * also chained through `next` in list order, so callers can walk them without the entries. Changes
 * that need repainting go through RedrawTree, which tells one optional callback.
 */
#include "client/devices/DeviceList.h"

#include "client/devices/OperLog.h"
#include "client/shell/AppValues.h"
#include "client/shell/Language.h"

namespace {

std::string TreeText(std::string_view name, std::string_view address) {
  return std::string(name) + "(" + std::string(address) + ")";
}

}  // namespace

BasicDeviceList::Entry* BasicDeviceList::Find(const _DAVIR_Net_Node& node) {
  for (Entry& e : entries_) {
    if (e.node.get() == &node) return &e;
  }
  return nullptr;
}

void BasicDeviceList::AddDvrNode(std::string_view name, std::string_view address, std::string_view display_name,
                                 int, uint32_t ip, uint16_t port, int, int) {
  if (address.empty() && ip == 0) return;
  for (Entry& e : entries_) {
    // A known recorder gets only its text renewed. An address of 0 means unknown and must not
    // match, or all recorders without one would count as the same.
    if (e.node->address_key == address || (ip != 0 && e.node->ip == ip)) {
      e.text = TreeText(name, address);
      RedrawTree();
      return;
    }
  }
  _DAVIR_Net_Node node;
  node.name = std::string(name);
  node.address_key = std::string(address);
  node.display_name = std::string(display_name.substr(0, 16));
  node.ip = ip;
  node.port = port;
  node.sequence_index = static_cast<int32_t>(entries_.size());
  Append(node);
  RedrawTree();
}

_DAVIR_Net_Node& BasicDeviceList::Append(const _DAVIR_Net_Node& node) {
  auto added = std::make_unique<_DAVIR_Net_Node>(node);
  // The copy brings along the source's `next`, which would point into another chain; the new node
  // is the tail.
  added->next = nullptr;
  if (!entries_.empty()) entries_.back().node->next = added.get();
  entries_.push_back({std::move(added), TreeText(node.name, node.address_key)});
  return *entries_.back().node;
}

void BasicDeviceList::LogoutDvr(_DAVIR_Net_Node& node, int32_t value) {
  // A result of 0 is a refusal: it is logged and the node stays logged in with its handle and
  // channel items.
  if (NET_DVR_Logout(node.login_handle) == 0) {
    OperLogWriter().WriteOperLog(Shell().operator_name, node.display_name,
                                 LoadLangString("IDS_DVRLogoutFail").Gbk(), 0);
    return;
  }
  DeleteChannelItems(node);
  node.logged_in = 0;
  node.login_handle = value;
}

void BasicDeviceList::FreeNodeList() {
  entries_.clear();
  selected_ = nullptr;
  RedrawTree();
}

void BasicDeviceList::SetNodeText(_DAVIR_Net_Node& node, const std::string& text) {
  if (Entry* e = Find(node)) e->text = text;
}

void BasicDeviceList::RedrawTree() {
  if (changed_) changed_();
}

std::vector<std::string> BasicDeviceList::Texts() const {
  std::vector<std::string> texts;
  for (const Entry& e : entries_) texts.push_back(e.text);
  return texts;
}
