// The client's download tasks: its process-wide pair of task tables
// (ui/core/DownloadTasks.h), which the remote file list's download worker and
// progress timer fill from their threads, and what the bottom pane's
// download page (CDownloadInfo, BottomDlg.h) makes of a task: the texts of
// its row and the file a finished download opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/DownloadTasks.h"

// The client's tables, for the whole run.
DownloadTaskTables& ClientDownloadTasks();

// Columns of the download page's task list.
enum DownloadColumn : int {
  kColumnStatus = 0,
  kColumnBusNumber,
  kColumnChannel,
  kColumnDate,
  kColumnStart,
  kColumnEnd,
  kColumnSize,
  kColumnProgress,
  kColumnType,
  kDownloadColumns
};

// The nine cells of the task's row in the group's list (UTF-8): status
// (downloading, failed or done),
// bus number, channel, start date, start and stop time of day (local time),
// size, progress (empty in progress, "100%" completed) and type (empty for
// a type other than 0 and 1).
std::vector<std::string> DownloadRowTexts(const DownloadTask& task, int group);
// The size in MiB with one decimal and "M": 1572864 bytes "1.5M".
std::string DownloadSizeText(uint32_t size);

// The file a double click on a finished task opens: where the download was
// written, else the recording's own path, the first of them that is an
// existing regular file; empty when neither is.
std::string FinishedDownloadFile(const DownloadTask& task);
