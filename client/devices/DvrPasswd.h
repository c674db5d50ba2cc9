// DvrPasswd.ini in SDFile/SysConfig: what the client keeps of each
// recorder's login, one key per recorder (its dvrId) in each of the
// sections UserName, Passwd, NetType (1 LAN, 0 WAN), IsSavePwd (remember
// the pair) and IsStopRecord (stop recording at the recorder during live
// view). The file format holds the password as typed, so the file is kept
// readable by its owner only (mode 0600, set by every write).
#pragma once

#include <string>
#include <string_view>

struct SavedLogin {
  bool saved = false;    // a user name is saved for the recorder
  std::string user;      // the language text of IDS_Administrator when none is saved
  std::string password;  // empty when none is saved
  bool lan = true;
  bool remember = false;
  bool stop_record = true;
};

std::string DvrPasswdFile();

SavedLogin ReadSavedLogin(std::string_view key);
// Stores or deletes (remember off) the user name and password of a recorder.
bool SaveLoginPair(std::string_view key, std::string_view user, std::string_view password);
bool DeleteLoginPair(std::string_view key);
// NetType, IsSavePwd or IsStopRecord of a recorder.
bool WriteLoginOption(std::string_view section, std::string_view key, int value);

// [Setting] IsShowLoginDialog of OtherSet.ini: read at every login start
// (default 1), written 0 after a login through the dialog.
bool ShowLoginDialogOption();
void SetShowLoginDialogOption(int value);
