// Disc burning on libisoburn's xorriso: the files to burn are staged in a
// folder, and xorriso writes an ISO 9660 image (with Joliet names) of that
// folder to the drive. One process-wide burning state, as the explorer
// keeps one burn list; every function returns 0 on success, -1 on failure.
//
// The drive: [Setting] BurnDrive of Display.ini when set (any drive address
// xorriso takes, "stdio:<file>" writes an image file), else the first
// optical drive xorriso lists. The staging folder: SDFile/BurnArea under
// the documents folder.
//
// Any thread, one call at a time (a lock serialises them); BurnStart blocks
// while xorriso writes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline constexpr int kBurnMaxStaged = 128;
inline constexpr size_t kBurnMaxPath = 260;

struct BurnSetup {
  std::string staging;    // the staging folder
  std::string drive;      // the drive address; empty: the first optical drive
  std::string program = "xorriso";
};

// Where BurnInit takes its setup from (the explorer's settings by default).
BurnSetup ExplorerBurnSetup();

// Creates the state unless it exists: the staging folder and a recordable
// drive must be there.
int BurnInit();
// Copies a file into the staging folder; a file of a name staged before
// is staged as "name(2).ext" ("name(3).ext", ...), so both stay.
int BurnAddFile(const std::string& path);
// Writes exactly the staged files to the drive and reads the drive back:
// it must hold them, by name and size, and nothing else. On success the
// staging folder is emptied.
int BurnStart();
// Deletes every file in the staging folder; the staged files are gone.
int BurnClearStaging();
// Frees the state.
int BurnRelease();

// The state for tests: whether it exists, the drive and the staged paths.
bool BurnStateExists();
std::string BurnDrive();
std::vector<std::string> BurnStagedPaths();
// Why the last BurnInit or BurnStart failed (xorriso's last error line).
std::string BurnLastError();
