// Menus as data: an entry is an item, a separator or a popup with its
// items. Programs describe their menus with entries and build them with
// AppendMenuEntries (UiText.h).
#pragma once

#include <string>
#include <vector>

struct MenuEntry {
  int id = 0;            // 0: a separator (or a popup)
  std::string text;      // UTF-8
  bool check = false;    // a check item
  bool enabled = true;
  std::vector<MenuEntry> children;  // a popup's items

  bool popup() const { return !children.empty(); }
};

// wx item ids are 16-bit (below 32767) while the menus' command ids lie above
// 32767: a menu item carries its command id less 32768.
inline constexpr int MenuItemId(int command) { return command - 32768; }
inline constexpr int MenuCommand(int item_id) { return item_id + 32768; }
