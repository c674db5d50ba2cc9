// The client's backup root, under which the automatic copy, the
// configuration export and import and the firmware files keep their
// folders (SDFile/Record, SDFile/Config, SDFile/FW).
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The backup folder the other-settings page holds (else Net_Display.ini's
// BackupPath, section Setting) when that folder exists, else the user's
// documents folder; without a trailing '/'. A set folder that is missing
// is told once (per folder text) through the report below. Snapshots, the automatic copy,
// configuration files and firmware all keep their folders under it.
std::string BackupRoot();

// The folder <root>/SDFile/<name>: SDFile and the folder are made when
// missing (only these two levels; a failure shows when the folder is
// used). Without a trailing '/'.
std::string MakeBackupFolder(std::string_view name);

// Who tells the operator that the set backup folder is missing and which
// folder is used instead (the main frame: a message on the user-interface
// thread); called on the thread that asked for the root. Empty: nobody.
void SetMissingBackupFolderReport(std::function<void(const std::string& set, const std::string& used)> report);
