// Settings of the device library that are secrets: the built-in keys. One
// table gives each its name, the environment variable that may replace it
// and its default value. Values are never logged.
#pragma once

#include <string_view>

#include "sdk/util/Des.h"

namespace sol {

enum class KeySetting {
  // DES key of record passwords, protected key frames and the enciphered
  // file container. Environment: SOLBRIN_RECORD_KEY.
  kRecordKey,
  // DES key of the user name and password in the login packet.
  // Environment: SOLBRIN_LOGIN_KEY.
  kLoginKey,
};

// The key's current value: the value set last, else the environment's
// (when it has exactly 8 bytes), else the default.
DesKey key_setting(KeySetting which);
inline DesKey record_key() { return key_setting(KeySetting::kRecordKey); }
inline DesKey login_key() { return key_setting(KeySetting::kLoginKey); }

// Sets a key; false (setting unchanged) unless the value has exactly 8 bytes.
bool set_key_setting(KeySetting which, std::string_view value);

// Forgets values that were set, so that the environment or the default
// holds again.
void reset_key_settings();

}  // namespace sol
