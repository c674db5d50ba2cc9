/*
 * Supplies the tree's popup menu as two separate parts. TreeMenuSpec turns the item table into
 * menu entries for an edition, and ApplyTreeMenuStates writes into a map of states, kept by the
 * caller, what a click on the root, a recorder or a channel means for the commands. Commands a
 * click does not mention keep the state of the click before.
 */
#include "client/devices/TreeMenu.h"

#include <initializer_list>

#include "ui/core/Language.h"

namespace {

struct TreeItemText {
  int command;
  const char* key;
  const char* tessan;  // null: the language text in every edition
};

constexpr TreeItemText kItems[] = {
    {kCmdTreeRefresh, "IDS_Menu_Refresh", nullptr},
    {kCmdTreeLogin, "IDS_Menu_Login", nullptr},
    {kCmdTreeClose, "IDS_Menu_Close", nullptr},
    {kCmdTreeLookOn, "IDS_Menu_LookOn", nullptr},
    {kCmdTreeExplore, "IDS_Menu_Explore", "TAL-OREN Video Explorer"},
    {kCmdTreeExploreWindows, "IDS_Menu_ExploreWindows", "Open in Windows Explore"},
    {kCmdTreeControl, "IDS_Menu_Control", nullptr},
    {kCmdTreeLoginAs, "IDS_Menu_LoginAs", nullptr},
    {kCmdTreeImportConfig, "IDS_Menu_ImportConfigFile", "Upload Config File to DVR"},
    {kCmdTreeExportConfig, "IDS_Menu_ExportConfigFile", "Download DVR Config to File"},
    {kCmdTreeUpgrade, "IDS_Menu_NetUpgrade", "Update DVR form File"},
    {kCmdTreeRestart, "IDS_Menu_RestartDVR", nullptr},
    {kCmdTreeAddDvr, "IDS_ModAddDVR", "DVR Network Setup(Modify/Add)"},
};

// Adds an entry for a command the map does not hold yet.
void Set(std::map<int, bool>& enabled, std::initializer_list<int> commands, bool on) {
  for (int c : commands) enabled[c] = on;
}

}  // namespace

std::vector<MenuEntry> TreeMenuSpec(Edition edition) {
  const bool tessan = edition == Edition::Tessan;
  std::vector<MenuEntry> items;
  for (const TreeItemText& t : kItems) {
    // The command stays in the table and still gets its states below, but no popup shows it.
    if (t.command == kCmdTreeLoginAs) continue;
    if (t.command == kCmdTreeExploreWindows && !tessan) continue;
    MenuEntry e;
    e.id = t.command;
    e.text = tessan && t.tessan != nullptr ? std::string(t.tessan) : LoadLangString(t.key).Utf8();
    items.push_back(std::move(e));
  }
  return items;
}

// The states depend on what came before, so the same map has to be passed for each click.
// kCmdTreeExploreWindows is not set at any level, and a level other than 0, 1 or 2 changes
// nothing.
void ApplyTreeMenuStates(std::map<int, bool>& enabled, const TreeMenuTarget& target) {
  switch (target.level) {
    case 0:
      Set(enabled, {kCmdTreeRefresh, kCmdTreeAddDvr}, true);
      Set(enabled,
          {kCmdTreeLogin, kCmdTreeClose, kCmdTreeLookOn, kCmdTreeControl, kCmdTreeLoginAs, kCmdTreeRestart,
           kCmdTreeImportConfig, kCmdTreeExportConfig, kCmdTreeUpgrade, kCmdTreeExplore},
          false);
      break;
    case 1:
      Set(enabled, {kCmdTreeRefresh, kCmdTreeLookOn, kCmdTreeAddDvr}, false);
      if (target.image == 3) {  // not logged in
        Set(enabled,
            {kCmdTreeControl, kCmdTreeImportConfig, kCmdTreeExportConfig, kCmdTreeClose, kCmdTreeRestart,
             kCmdTreeUpgrade, kCmdTreeExplore},
            false);
        // Without the focus the two login items are left as the last click set them; they are not
        // switched off.
        if (target.focused) Set(enabled, {kCmdTreeLogin, kCmdTreeLoginAs}, true);
      } else {
        const bool level1 = target.operator_level == 1;
        const bool level2 = target.operator_level == 2;
        // Operator level 1 gets all six of these commands, level 2 gets four but not the import
        // and export of the configuration, and other levels get none. Closing is open to every
        // level.
        Set(enabled, {kCmdTreeControl, kCmdTreeRestart, kCmdTreeUpgrade, kCmdTreeExplore}, level1 || level2);
        Set(enabled, {kCmdTreeImportConfig, kCmdTreeExportConfig}, level1);
        Set(enabled, {kCmdTreeClose}, true);
        Set(enabled, {kCmdTreeLogin, kCmdTreeLoginAs}, false);
      }
      break;
    case 2:
      Set(enabled,
          {kCmdTreeRestart, kCmdTreeRefresh, kCmdTreeLogin, kCmdTreeLoginAs, kCmdTreeAddDvr, kCmdTreeControl,
           kCmdTreeImportConfig, kCmdTreeExportConfig, kCmdTreeUpgrade, kCmdTreeExplore},
          false);
      // Exactly one of the two is enabled: image 0 offers watching, any other image offers
      // closing.
      Set(enabled, {kCmdTreeClose}, target.image != 0);
      Set(enabled, {kCmdTreeLookOn}, target.image == 0);
      break;
    default: break;
  }
}
