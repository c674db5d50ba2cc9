// The items of the device tree without their drawing: a tree of texts and
// images with expanded states and one selected item. Item handles are
// numbers that are never reused, so a deleted item's handle is ignored by
// every call. CNetTreeCtrl draws it; tests use it as it is.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/devices/DeviceListCore.h"

class TreeItems : public DeviceTreeView {
 public:
  struct Row {
    Item item;
    int level;  // 0 the root
  };

  // ---- DeviceTreeView ----
  void DeleteAllItems() override;
  Item AddRoot(const std::string& text, int image) override;
  Item AppendItem(Item parent, const std::string& text, int image) override;
  void DeleteItem(Item item) override;
  void DeleteChildren(Item item) override;
  std::vector<Item> Children(Item item) const override;
  Item Parent(Item item) const override;
  std::string ItemText(Item item) const override;
  void SetItemText(Item item, const std::string& text) override;
  int ItemImage(Item item) const override;
  void SetItemImage(Item item, int image) override;
  void Expand(Item item) override;
  void Collapse(Item item) override;
  Item Selection() const override;
  void Redraw() override { OnChanged(false); }

  bool Exists(Item item) const { return Find(item) != nullptr; }
  bool IsExpanded(Item item) const;
  bool HasChildren(Item item) const;
  // Selects the item (reported when the selection changes).
  void SelectItem(Item item);
  // Opens a closed item with children, closes an open one.
  void Toggle(Item item);
  // The items shown: the root and the children of every shown open item.
  std::vector<Row> VisibleRows() const;

 protected:
  // Something changed (rows: items were added, deleted, opened or closed).
  virtual void OnChanged(bool rows) {}
  virtual void OnSelectionChanged(Item item) {}

 private:
  struct Node {
    uint64_t parent = 0;
    std::vector<uint64_t> children;
    std::string text;  // 8-bit
    int image = 0;
    bool expanded = false;
  };
  static Item Handle(uint64_t id) { return reinterpret_cast<Item>(static_cast<uintptr_t>(id)); }
  static uint64_t IdOf(Item item) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(item)); }
  const Node* Find(Item item) const;
  Node* Find(Item item);
  void Erase(uint64_t id);

  std::map<uint64_t, Node> nodes_;
  uint64_t root_ = 0;
  uint64_t next_id_ = 0;
  uint64_t selected_ = 0;
};
