// The explorer map's note at the first position a recording plays while the
// computer is offline ("IDS_NETWORKNOONLINE" of the shipped English
// language file, which the explorer's tests give it). Tests that play
// recordings in a namespace without a default route meet it on the way; a
// PassingNote of it (XInput.h) answers it there.
#pragma once

#include <string>

#include "platform/IniFile.h"
#include "support/TestPaths.h"

inline std::string ExplorerOfflineNote() {
  return CIniFile(std::string(SolSourceDir()) + "/resources/PlayerLanguage/English.ini")
      .GetString("String", "IDS_NETWORKNOONLINE", "");
}
