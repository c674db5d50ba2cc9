/*
 * Keeps the login data of each recorder in one ini file, with the recorder's key repeated in a
 * section per value. A read takes one snapshot of the file and fills gaps with defaults; the
 * writes to it pass through UpdatePrivate, so the file mode is set in one place. The login dialog
 * option lives in another file and does not take that route.
 */
#include "client/devices/DvrPasswd.h"

#include <functional>
#include <optional>
#include <string>

#include "client/shell/AppValues.h"
#include "platform/IniFile.h"
#include "platform/ProfileIni.h"
#include "ui/core/Language.h"

namespace {

// One change of the file, which only its owner may read.
bool UpdatePrivate(const std::function<bool(plat::ini::Document&)>& change) {
  return plat::ini::update(DvrPasswdFile(), change, 0600);
}

// Both keys of a login pair in one write of the file: false when the file
// cannot be written or either key fails (the other is still written).
bool WriteLoginPair(std::string_view key, std::optional<std::string_view> user,
                    std::optional<std::string_view> password) {
  bool ok = true;
  const bool written = UpdatePrivate([&](plat::ini::Document& doc) {
    // Unlike &&, &= still tries the second write after a failed first; the lambda returns true so
    // that the one that worked is kept, and ok carries the failure out.
    ok &= doc.write("UserName", key, user);
    ok &= doc.write("Passwd", key, password);
    return true;
  });
  return written && ok;
}

std::string OtherSetFile() { return SysConfigFile("OtherSet.ini"); }

}  // namespace

std::string DvrPasswdFile() { return SysConfigFile("DvrPasswd.ini"); }

SavedLogin ReadSavedLogin(std::string_view key) {
  const plat::ini::Document file = plat::ini::load(DvrPasswdFile());
  const auto number = [&](std::string_view section, int default_value) {
    const auto text = file.find(section, key);
    return text ? plat::ini::parse_int(*text, default_value) : default_value;
  };
  SavedLogin saved;
  const auto user = file.find("UserName", key);
  // The key's presence counts, not its text: a stored empty name is still a saved login.
  saved.saved = user.has_value();
  saved.user = user.value_or(LoadLangString("IDS_Administrator").Gbk());
  saved.password = file.find("Passwd", key).value_or("");
  saved.lan = number("NetType", 1) != 0;
  saved.remember = number("IsSavePwd", 0) != 0;
  saved.stop_record = number("IsStopRecord", 1) != 0;
  return saved;
}

bool SaveLoginPair(std::string_view key, std::string_view user, std::string_view password) {
  return WriteLoginPair(key, user, password);
}

// No value, as opposed to an empty text, removes the keys, so a later read reports saved as false.
bool DeleteLoginPair(std::string_view key) { return WriteLoginPair(key, std::nullopt, std::nullopt); }

bool WriteLoginOption(std::string_view section, std::string_view key, int value) {
  const std::string text = std::to_string(value);
  return UpdatePrivate([&](plat::ini::Document& doc) { return doc.write(section, key, text); });
}

bool ShowLoginDialogOption() { return CIniFile(OtherSetFile()).GetInt("Setting", "IsShowLoginDialog", 1) != 0; }

void SetShowLoginDialogOption(int value) { CIniFile(OtherSetFile()).WriteInt("Setting", "IsShowLoginDialog", value); }
