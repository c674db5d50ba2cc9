// The client's operation log: its entries (this computer, the current
// operator) appended to OperLog.ini in SDFile/SysConfig of the documents
// folder (the file's records: ui/core/OperLogFile.h), and the writer that every
// part of the client logs through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/OperLogFile.h"

std::string OperLogFile();

// A record of this computer, appended to OperLog.ini; at the current time
// unless a time text is given.
bool AppendOperLogEntry(std::string_view operator_name, std::string_view recorder, std::string_view text,
                        int kind, const std::string& time = OperLogTimeNow());

// The writer of operation-log entries. The device list, once it exists,
// installs itself (it also shows each entry in the bottom pane's lists,
// IOperLogRows); until then the entries only go to the file.
class IOperLogWriter {
 public:
  virtual ~IOperLogWriter() = default;
  // 8-bit texts; kind 0 for an ordinary entry.
  virtual void WriteOperLog(std::string_view operator_name, std::string_view recorder, std::string_view text,
                            int kind) = 0;
};

// The installed writer (the file writer when none is installed).
IOperLogWriter& OperLogWriter();
// Installs a writer; null restores the file writer. User-interface thread.
void SetOperLogWriter(IOperLogWriter* writer);
// An ordinary entry (kind 0) of the current operator, through the installed
// writer.
void LogOperation(std::string_view recorder, std::string_view text);

// The bottom pane's real-time information list and alarm list, where the
// device list's writer shows each entry as it writes it: a row (recorder,
// time, text) in the real-time list, and for a kind other than 0 the same
// row in the alarm list; each list then shows its last row. Texts are
// 8-bit. User-interface thread.
class IOperLogRows {
 public:
  virtual ~IOperLogRows() = default;
  virtual void AddOperLogRow(std::string_view recorder, std::string_view time, std::string_view text, int kind) = 0;
  // The text colour (0xRRGGBB) of the real-time list's last row (an alarm
  // entry's row is red).
  virtual void ColourLastRealTimeRow(uint32_t rgb) = 0;
};
