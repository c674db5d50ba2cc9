/*
 * Holds the process's one set of download task tables and turns a task into what the download page
 * shows or opens. Times are broken down in the computer's local time zone, and texts leave here as
 * UTF-8 whatever the task stored.
 */
#include "client/panes/DownloadList.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "platform/TextCode.h"
#include "ui/core/Language.h"

namespace {

std::tm LocalTime(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // The _r form writes to the caller's own tm, so threads do not overwrite each other's result.
  localtime_r(&t, &tm);
  return tm;
}

std::string TimeOfDay(const std::tm& tm) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string Lang(const char* key) { return LoadLangString(key).Utf8(); }

// stat follows symbolic links, so a link to a regular file counts, while a folder or a dangling
// link does not.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

DownloadTaskTables& ClientDownloadTasks() {
  // Built on the first call; C++ makes that initialisation happen once even when several threads
  // arrive together.
  static DownloadTaskTables tables;
  return tables;
}

std::string DownloadSizeText(uint32_t size) {
  char text[32];
  // Small sizes round down to nothing: 50000 bytes are about 0.048 MiB and show as "0.0M".
  std::snprintf(text, sizeof text, "%0.1fM", static_cast<double>(size) / 1048576.0);
  return text;
}

std::vector<std::string> DownloadRowTexts(const DownloadTask& task, int group) {
  const bool completed = group == kGroupCompleted;
  std::vector<std::string> cells(kDownloadColumns);
  // The completed group decides before the state is looked at; kTaskFailed shows only for a task
  // listed in another group.
  cells[kColumnStatus] = Lang(completed                       ? "IDS_DownInfo_HaveComplete"
                              : task.state == kTaskFailed ? "IDS_DownInfo_Failed"
                                                          : "IDS_DownInfo_NoComplete");
  cells[kColumnBusNumber] = plat::to_utf8(plat::TextCode::Gbk, task.busNumber);
  cells[kColumnChannel] = std::to_string(task.channel);
  const std::tm start = LocalTime(task.startTime);
  char date[48];
  // tm counts years from 1900 and months from 0, so 124, 0 and 5 become "2024-01-05".
  std::snprintf(date, sizeof date, "%d-%02d-%02d", start.tm_year + 1900, start.tm_mon + 1, start.tm_mday);
  cells[kColumnDate] = date;
  cells[kColumnStart] = TimeOfDay(start);
  cells[kColumnEnd] = TimeOfDay(LocalTime(task.stopTime));
  cells[kColumnSize] = DownloadSizeText(task.size);
  if (completed) cells[kColumnProgress] = "100%";
  if (task.type == 0) cells[kColumnType] = Lang("IDS_DownInfo_NormalRecord");
  else if (task.type == 1) cells[kColumnType] = Lang("IDS_DownInfo_AlarmRecord");
  return cells;
}

std::string FinishedDownloadFile(const DownloadTask& task) {
  if (IsRegularFile(task.localPath)) return task.localPath;
  if (IsRegularFile(task.recordPath)) return task.recordPath;
  return {};
}
