/*
 * Fills one log record with the current time and the caller's texts, makes the folder first so the
 * append can create its file, and returns the append's result.
 */
#include "explorer/main/ExplorerOperLog.h"

#include "explorer/core/ExplorerApp.h"
#include "platform/UserFolders.h"
#include "ui/core/OperLogFile.h"

bool WriteExplorerOperLog(const std::string& computer, const std::string& text, const std::string& recorder) {
  OperLogRecord record;
  record.kind = 0;
  record.computer = computer;
  record.recorder = recorder;
  record.time = OperLogTimeNow();
  record.text = text;
  plat::make_folders(ExplorerSysConfigFolder());
  return AppendOperLogRecord(ExplorerSysConfigFolder() + "OperLog.ini", record);
}
