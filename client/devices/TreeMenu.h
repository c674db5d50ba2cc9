// The device tree's context menu (menu 142) as data: its items per edition
// and the states a right click gives them.
#pragma once

#include <map>
#include <vector>

#include "client/shell/Edition.h"
#include "client/shell/MainMenu.h"

enum TreeCommand : int {
  kCmdTreeRefresh = 32772,
  kCmdTreeLogin = 32773,
  kCmdTreeClose = 32775,
  kCmdTreeLookOn = 32776,
  kCmdTreeExplore = 32805,
  kCmdTreeExploreWindows = 32807,
  kCmdTreeControl = 32778,
  kCmdTreeLoginAs = 32779,
  kCmdTreeImportConfig = 32800,
  kCmdTreeExportConfig = 32801,
  kCmdTreeUpgrade = 32802,
  kCmdTreeRestart = 32797,
  kCmdTreeAddDvr = 40009,
  // No menu holds it: the send-command dialog's command.
  kCmdTreeSendCommand = 32812,
};

// The popup's items in order, with the texts of the chosen language file
// (fixed English texts in the Tessan edition); 32779 is never in it, 32807
// only in the Tessan edition. Every item starts enabled.
std::vector<MenuEntry> TreeMenuSpec(Edition edition);

// What a right click hit.
struct TreeMenuTarget {
  int level = 0;         // 0 root, 1 recorder, 2 channel
  int image = 0;         // the item's image
  bool focused = true;   // the item has the focus (a recorder's login items)
  int operator_level = 1;
};

// Sets the states this click gives (true enabled); the other entries keep
// theirs, as the menu's items keep their states between popups.
void ApplyTreeMenuStates(std::map<int, bool>& enabled, const TreeMenuTarget& target);
