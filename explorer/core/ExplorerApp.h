// The explorer library's process-wide state, which MIRKETDLL_Init sets up:
// the window mode, the settings file and the folders read from it, the
// edition key and the language chosen from the host's folder.
//
// The host folder is the host program's data folder (plat::program_folder:
// $PELMORA_PROGRAM_DIR, else share/pelmora beside the running program),
// where the host keeps Copyright.ini, Language.ini and the explorer's
// language files (PlayerLanguage/*.ini). Documents is the user's documents
// folder. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "explorer/core/Edition.h"

struct ExplorerSettings {
  // 0: a captioned window beside a host that owns logged-in recorders;
  // anything else: a borderless window over the host's client area that
  // browses folders and drives. 1 until MIRKETDLL_Init.
  int32_t window_mode = 1;
  std::string host_folder;     // with a trailing '/'
  std::string documents;       // the documents folder, without a trailing '/'
  std::string settings_file;   // Display.ini in SDFile/SysConfig under documents
  std::string speed_unit;      // [Setting] SpeedUnit: "0" km/h, else mph
  std::string snapshot_root;   // [Setting] SnapshotsPath, default documents
  std::string backup_root;     // [Setting] BackupPath, default documents
  std::string edition_key = std::string(kDefaultEditionKey);
  std::string language_name;   // the language asked for

  bool recorder_mode() const { return window_mode == 0; }
  ExplorerEdition edition() const { return ExplorerEditionOf(edition_key); }
};

ExplorerSettings& Explorer();

// SDFile/SysConfig under the documents folder, with a trailing '/'.
std::string ExplorerSysConfigFolder();

// MIRKETDLL_Init's work: stores the mode, makes SDFile/SysConfig under the
// documents folder, reads Display.ini and the edition key, selects the log
// file and writes the start line.
void InitExplorer(int32_t mode);

// Chooses the language file: of PlayerLanguage/*.ini in the host folder
// (ordered by file name without case), the first that calls itself the
// language named (an empty name: [Language] Language of the host folder's
// Language.ini, "English" when missing). Without a match the choice stays.
// True when a file was chosen.
bool SelectExplorerLanguage(const std::string& name);
