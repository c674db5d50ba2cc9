/*
 * Keeps the tree as a map from id to node, with the links to parent and children stored as ids. A
 * handle is such an id cast to a pointer and must not be dereferenced. A null handle is id 0,
 * which no node has, so it is treated like a deleted item. OnChanged gets true when the shown rows
 * may differ and false for a text, an image or a new selection.
 */
#include "client/devices/TreeItems.h"

#include <algorithm>

const TreeItems::Node* TreeItems::Find(Item item) const {
  const auto it = nodes_.find(IdOf(item));
  return it == nodes_.end() ? nullptr : &it->second;
}

TreeItems::Node* TreeItems::Find(Item item) {
  const auto it = nodes_.find(IdOf(item));
  return it == nodes_.end() ? nullptr : &it->second;
}

// next_id_ is not reset, so a handle from before the clearing cannot match an item added later.
void TreeItems::DeleteAllItems() {
  nodes_.clear();
  root_ = 0;
  selected_ = 0;
  OnChanged(true);
}

// There is one root at a time: adding one drops the whole earlier tree. The root starts expanded,
// appended items start closed.
TreeItems::Item TreeItems::AddRoot(const std::string& text, int image) {
  DeleteAllItems();
  root_ = ++next_id_;
  nodes_[root_] = Node{0, {}, text, image, true};
  OnChanged(true);
  return Handle(root_);
}

TreeItems::Item TreeItems::AppendItem(Item parent, const std::string& text, int image) {
  Node* p = Find(parent);
  if (p == nullptr) return nullptr;
  const uint64_t id = ++next_id_;
  p->children.push_back(id);
  nodes_[id] = Node{IdOf(parent), {}, text, image, false};
  OnChanged(true);
  return Handle(id);
}

// Removes the node and everything below it, but does not take the id out of the parent's child
// list; callers do that first. The loop may run over the node's own list because erasing other
// entries of a std::map leaves this one in place. A selection lost here is not reported through
// OnSelectionChanged.
void TreeItems::Erase(uint64_t id) {
  const auto it = nodes_.find(id);
  if (it == nodes_.end()) return;
  for (uint64_t child : it->second.children) Erase(child);
  if (selected_ == id) selected_ = 0;
  if (root_ == id) root_ = 0;
  nodes_.erase(id);
}

void TreeItems::DeleteItem(Item item) {
  const Node* node = Find(item);
  if (node == nullptr) return;
  // The root's parent is 0, an id never given out, so the lookup fails and only the erase is left
  // to do.
  if (Node* parent = Find(Handle(node->parent))) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), IdOf(item)), siblings.end());
  }
  Erase(IdOf(item));
  OnChanged(true);
}

void TreeItems::DeleteChildren(Item item) {
  Node* node = Find(item);
  if (node == nullptr) return;
  const std::vector<uint64_t> children = std::move(node->children);
  node->children.clear();
  for (uint64_t child : children) Erase(child);
  OnChanged(true);
}

std::vector<TreeItems::Item> TreeItems::Children(Item item) const {
  std::vector<Item> out;
  if (const Node* node = Find(item)) {
    for (uint64_t child : node->children) out.push_back(Handle(child));
  }
  return out;
}

TreeItems::Item TreeItems::Parent(Item item) const {
  const Node* node = Find(item);
  return node != nullptr && node->parent != 0 ? Handle(node->parent) : nullptr;
}

std::string TreeItems::ItemText(Item item) const {
  const Node* node = Find(item);
  return node != nullptr ? node->text : std::string();
}

void TreeItems::SetItemText(Item item, const std::string& text) {
  if (Node* node = Find(item)) {
    node->text = text;
    OnChanged(false);
  }
}

int TreeItems::ItemImage(Item item) const {
  const Node* node = Find(item);
  return node != nullptr ? node->image : -1;
}

void TreeItems::SetItemImage(Item item, int image) {
  if (Node* node = Find(item)) {
    node->image = image;
    OnChanged(false);
  }
}

void TreeItems::Expand(Item item) {
  if (Node* node = Find(item)) {
    node->expanded = true;
    OnChanged(true);
  }
}

void TreeItems::Collapse(Item item) {
  Node* node = Find(item);
  if (node == nullptr) return;
  node->expanded = false;
  // A selected item that the collapse hides gives the selection up.
  for (uint64_t p = selected_ != 0 ? nodes_.at(selected_).parent : 0; p != 0; p = nodes_.at(p).parent) {
    if (p == IdOf(item)) {
      selected_ = 0;
      break;
    }
  }
  OnChanged(true);
}

bool TreeItems::IsExpanded(Item item) const {
  const Node* node = Find(item);
  return node != nullptr && node->expanded;
}

bool TreeItems::HasChildren(Item item) const {
  const Node* node = Find(item);
  return node != nullptr && !node->children.empty();
}

TreeItems::Item TreeItems::Selection() const { return selected_ != 0 ? Handle(selected_) : nullptr; }

void TreeItems::SelectItem(Item item) {
  if (Find(item) == nullptr || IdOf(item) == selected_) return;
  // Set before the two calls, so a handler that asks for Selection gets the new item.
  selected_ = IdOf(item);
  OnChanged(false);
  OnSelectionChanged(item);
}

void TreeItems::Toggle(Item item) {
  if (!HasChildren(item)) return;
  if (IsExpanded(item)) Collapse(item);
  else Expand(item);
}

std::vector<TreeItems::Row> TreeItems::VisibleRows() const {
  std::vector<Row> rows;
  if (root_ == 0) return rows;
  std::vector<std::pair<uint64_t, int>> stack = {{root_, 0}};
  while (!stack.empty()) {
    const auto [id, level] = stack.back();
    stack.pop_back();
    rows.push_back({Handle(id), level});
    const Node& node = nodes_.at(id);
    if (!node.expanded) continue;
    // Pushed last to first, so the first child is popped next and its open subtree is listed
    // before its siblings. A root with children A (open, with child a) and B gives root 0, A 1, a
    // 2, B 1.
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back({*it, level + 1});
  }
  return rows;
}
