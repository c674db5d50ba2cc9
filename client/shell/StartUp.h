// The client's start-up up to the point where windows are created, and the
// pieces of its shut-down that do not belong to a window.
#pragma once

#include <string>

#include "client/shell/LocalLogin.h"

// Reads the edition key, finds the program and documents folders (creating
// SDFile/SysConfig), chooses the language, reads the computer name, writes
// the start entry of the operation log, hands the port of OtherSet.ini to
// the device library and runs the operator's login (mode 1). False when the
// login failed or was cancelled: the program then ends without a window and
// without starting the device library.
bool StartUpBeforeWindows(LoginUi& ui, const std::string& legacy_file = kLegacyPasswordFile);

// The profile key of the application's settings in the registry store.
inline constexpr const char* kProfileKey = "Local AppWizard-Generated Applications";
