// The explorer's entries in the operation log the client keeps (OperLog.ini
// in SDFile/SysConfig under the documents folder; format in
// ui/core/OperLogFile.h): kind 0, the computer's name, no operator, the
// recorder text, the local time and the text. The log page, the backup
// and the snapshot dialogs write through it; the explorer shows no list of
// its own.
#pragma once

#include <string>

// Texts 8-bit. Makes SDFile/SysConfig when missing. False when the file
// could not be written (nobody is told).
bool WriteExplorerOperLog(const std::string& computer, const std::string& text, const std::string& recorder);
