/*
 * Builds the menus as trees of plain entries. Resource128 makes the full tree without texts;
 * MainMenuSpec then fills in the texts and takes out or adds items for the edition. Commands are
 * found by id at any depth, while popups, which have id 0, are reached by position, so the order
 * of entries in Resource128 matters to the code after it.
 */
#include "client/shell/MainMenu.h"

#include "ui/core/Language.h"

namespace {

MenuEntry Item(int id, bool check = false) { return MenuEntry{id, {}, check, true, {}}; }
MenuEntry Separator() { return MenuEntry{}; }
MenuEntry Popup(std::vector<MenuEntry> items) { return MenuEntry{0, {}, false, true, std::move(items)}; }

// Menu 128 as its resource holds it.
std::vector<MenuEntry> Resource128() {
  std::vector<MenuEntry> layouts;
  for (int id = kCmdLayout1; id <= kCmdLayout16; ++id) layouts.push_back(Item(id));
  return {
      Popup({Item(kCmdToggleLogin), Item(kCmdSaveCurStatus), Separator(), Item(kCmdAppExit)}),
      Popup({Item(kCmdExplore), Separator(), Popup(std::move(layouts)), Separator(), Item(kCmdImageMax, true),
             Item(kCmdMapMax, true), Item(kCmdFourImage1, true), Item(kCmdFourImage2, true), Separator(),
             Item(kCmdImageFullScreen, true), Item(kCmdMapFullScreen, true)}),
      Popup({Item(kCmdLocalSet), Item(kCmdRemoteSet)}),
      Popup({Item(kCmdAppAbout)}),
  };
}

// Depth-first search, an entry before its own children. The last return casts null to the element
// pointer type so that both returns deduce the same type, for a const menu too; decltype does not
// evaluate menu[0], so an empty menu is fine.
template <class Menu>
auto* Find(Menu& menu, int id) {
  for (auto& e : menu) {
    // Id 0 never matches: popups share it, so it names no single entry.
    if (e.id == id && id != 0) return &e;
    if (auto* found = Find(e.children, id)) return found;
  }
  return static_cast<decltype(&menu[0])>(nullptr);
}

// Returns straight after the erase, which invalidates the iterator, so only the first match goes.
bool Remove(std::vector<MenuEntry>& menu, int id) {
  for (auto it = menu.begin(); it != menu.end(); ++it) {
    if (it->id == id && id != 0) {
      menu.erase(it);
      return true;
    }
    if (Remove(it->children, id)) return true;
  }
  return false;
}

void RemoveAt(std::vector<MenuEntry>& items, size_t position) {
  if (position < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(position));
}

void SetText(std::vector<MenuEntry>& menu, int id, const std::string& text) {
  if (MenuEntry* e = Find(menu, id)) e->text = text;
}

std::string Lang(const char* key) { return LoadLangString(key).Utf8(); }

}  // namespace

std::vector<MenuEntry> MainMenuSpec(Edition edition) {
  const bool marrowby = edition == Edition::Marrowby;
  const bool tessan = edition == Edition::Tessan;
  std::vector<MenuEntry> menu = Resource128();
  const char* popup_keys[] = {"IDS_Menu_System", "IDS_Menu_View", "IDS_Menu_Set", "IDS_Menu_Help"};
  for (size_t i = 0; i < menu.size(); ++i) menu[i].text = Lang(popup_keys[i]);

  SetText(menu, kCmdToggleLogin, Lang("IDS_Menu_System_Logout"));
  SetText(menu, kCmdSaveCurStatus, Lang("IDS_Menu_SaveCurStatus"));
  SetText(menu, kCmdAppExit, Lang("IDS_Menu_AppExit"));
  Remove(menu, kCmdSaveCurStatus);

  // Position 2 is the layouts popup, behind the explorer item and a separator. The reference stays
  // good because the later removals and the insert change only child lists, not the top-level
  // vector.
  std::vector<MenuEntry>& view = menu[1].children;
  view[2].text = Lang("IDS_Menu_Layout");
  const char* layout_keys[] = {"IDS_1Picture", "IDS_4Picture",  "IDS_6Picture",  "IDS_7Picture",
                               "IDS_9Picture", "IDS_10Picture", "IDS_13Picture", "IDS_16Picture"};
  // The keys follow the ids in step: i = 2 gives 32784 and the text for 6 panes, as in
  // kLayoutCounts.
  for (int i = 0; i < 8; ++i) SetText(menu, kCmdLayout1 + i, Lang(layout_keys[i]));
  if (marrowby) {
    // Ids 32784 to 32789 go, which leaves the layouts of 1 and 4 panes.
    for (int id = kCmdLayout1 + 2; id <= kCmdLayout16; ++id) Remove(menu, id);
  }
  SetText(menu, kCmdExplore, tessan ? "TAL-OREN Video Explorer" : Lang("IDS_Menu_Explore"));
  SetText(menu, kCmdImageMax, Lang("IDS_Menu_ImageMax"));
  SetText(menu, kCmdMapMax, Lang("IDS_Menu_MapMax"));
  SetText(menu, kCmdFourImage1, Lang("IDS_Menu_FourImageShow1"));
  SetText(menu, kCmdFourImage2, Lang("IDS_Menu_FourImageShow2"));
  SetText(menu, kCmdImageFullScreen, Lang("IDS_Menu_ImageFullScreen"));
  SetText(menu, kCmdMapFullScreen, Lang("IDS_Menu_MapFullScreen"));
  Remove(menu, kCmdImageFullScreen);
  Remove(menu, kCmdMapFullScreen);

  SetText(menu, kCmdLocalSet, tessan ? "TAL-OREN Setup" : Lang("IDS_Menu_LocalSet"));
  SetText(menu, kCmdRemoteSet, tessan ? "Remote DVR Setup" : Lang("IDS_Menu_RemoteSet"));
  SetText(menu, kCmdAppAbout, Lang("IDS_Menu_AppAbout"));
  if (tessan) {
    MenuEntry guide = Item(kCmdGuide);
    guide.text = "TAL-OREN Guide";
    menu[3].children.insert(menu[3].children.begin(), guide);
  }
  if (marrowby) {
    for (int id : {kCmdImageMax, kCmdMapMax, kCmdFourImage1, kCmdFourImage2}) Remove(menu, id);
    RemoveAt(view, 3);
    RemoveAt(view, 4);
    Remove(menu, kCmdRemoteSet);
  }
  return menu;
}

std::vector<MenuEntry> SpareMenuSpec(int operator_level) {
  MenuEntry local = Item(40001);
  local.text = Lang("IDS_Menu_LocalSet");
  MenuEntry remote = Item(40002);
  remote.text = Lang("IDS_Menu_RemoteSet");
  remote.enabled = operator_level != 3;
  return {Popup({local, remote})};
}

// The result points into the caller's vector, so it is good only until that vector is changed or
// destroyed.
const MenuEntry* FindMenuEntry(const std::vector<MenuEntry>& menu, int id) {
  return Find(menu, id);
}
