// The main frame's menus as data: menu 128 as the frame's creation leaves it
// for each edition (texts set, removed items gone), menu 252 and the items
// that the session lock greys. The frame builds its menu bar from this.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "client/shell/Edition.h"
#include "ui/core/MenuEntry.h"

// Command ids of menu 128.
enum MenuCommand : int {
  kCmdToggleLogin = 32779,
  kCmdSaveCurStatus = 32778,
  kCmdAppExit = 57665,
  kCmdExplore = 32804,
  kCmdLayout1 = 32782,  // to kCmdLayout16 = 32789: 1, 4, 6, 7, 9, 10, 13, 16 panes
  kCmdLayout16 = 32789,
  kCmdImageMax = 32773,
  kCmdMapMax = 32774,
  kCmdFourImage1 = 32775,
  kCmdFourImage2 = 32796,
  kCmdImageFullScreen = 32776,
  kCmdMapFullScreen = 32777,
  kCmdLocalSet = 32780,
  kCmdRemoteSet = 32781,
  kCmdGuide = 40010,
  kCmdAppAbout = 57664,
};

// The pane count of layout command 32782 + i.
inline constexpr std::array<int, 8> kLayoutCounts = {1, 4, 6, 7, 9, 10, 13, 16};

// The items greyed while the session is locked (the explorer too: no
// window opens before the next login).
inline constexpr std::array<int, 13> kLockedMenuItems = {32778, 32782, 32783, 32784, 32785, 32786, 32787,
                                                         32788, 32789, 32780, 32781, 57664, 32804};

// Menu 128 for the edition, with the texts of the chosen language file.
std::vector<MenuEntry> MainMenuSpec(Edition edition);

// Menu 252 (40001 local settings, 40002 remote settings, greyed for
// operator level 3). It is never shown and its commands have no handler.
std::vector<MenuEntry> SpareMenuSpec(int operator_level);

// The entry with the id anywhere in the menu, or null.
const MenuEntry* FindMenuEntry(const std::vector<MenuEntry>& menu, int id);
