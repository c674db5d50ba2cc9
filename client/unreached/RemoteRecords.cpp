/*
 * Searches a recorder's recordings through the NET_DVR calls, turns found records into row texts
 * and runs their downloads on a worker. Both searches follow one pattern: open a handle, ask until
 * a result is neither an item nor 1002, then close the handle. RunRemoteDownload takes such
 * records, checks each header, claims a slot in the shared task tables, starts the fetch and
 * stores its handle there for the progress tick to poll. The decipher choice is process-wide and
 * outlives a run, while the password is kept in a buffer of one run.
 */
#include "client/unreached/RemoteRecords.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/TextCode.h"
#include "ui/core/Language.h"
#include "platform/LocalTime.h"

namespace {

// Atomic because the download worker writes it on its own thread while other threads may read it.
std::atomic<int> g_decipher_choice{0};

// A record time (the recorder's local date and time) as seconds, in local
// time with the system deciding daylight saving.
int64_t LocalSeconds(const int32_t (&t)[6]) {
  return plat::local_seconds({t[0], t[1], t[2], t[3], t[4], t[5]});
}

std::string TimeOfDay(const int32_t (&t)[6]) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t[3], t[4], t[5]);
  return text;
}

}  // namespace

// Zeroing the whole structure also sets the start's time of day to 00:00:00, so only the end needs
// its hour, minute and second filled in.
FileFindCond DaySearchCond(int year, int month, int day, int type) {
  FileFindCond cond;
  std::memset(&cond, 0, sizeof cond);
  cond.fileType = type == 1 ? kAlarmFileType : 0;
  cond.start[0] = cond.end[0] = year;
  cond.start[1] = cond.end[1] = month;
  cond.start[2] = cond.end[2] = day;
  cond.end[3] = 23;
  cond.end[4] = 59;
  cond.end[5] = 59;
  return cond;
}

std::optional<std::vector<std::string>> ListRecordDays(int32_t login) {
  FindDateCond cond{};
  const int32_t handle = NET_DVR_FindDate(login, &cond);
  // A refused search gives nullopt, which callers can tell from an empty list, the answer when the
  // search ran but found no dates.
  if (handle <= 0) return std::nullopt;
  std::vector<std::string> days;
  // The limit counts asks, not dates, so repeated 1002 results use it up too and the loop ends in
  // any case.
  for (int asks = 0; asks < 100; ++asks) {
    RecordDateEntry date{};
    const int32_t result = NET_DVR_FindNextDate(handle, &date);
    if (result == NET_DVR_FIND_ITEM) {
      char text[48];
      std::snprintf(text, sizeof text, "%d-%02d-%02d", date.year, date.month, date.day);
      days.emplace_back(text);
    } else if (result != 1002) {
      break;
    }
  }
  NET_DVR_FindDateClose(handle);
  return days;
}

bool ParseDayText(std::string_view text, int* year, int* month, int* day) {
  // sscanf needs a terminating NUL, which a string_view does not promise, hence the copy.
  const std::string s(text);
  return std::sscanf(s.c_str(), "%04d-%02d-%02d", year, month, day) == 3;
}

std::vector<FileFindRecord> SearchDay(int32_t login, int year, int month, int day, int type) {
  std::vector<FileFindRecord> found;
  const FileFindCond cond = DaySearchCond(year, month, day, type);
  const int32_t handle = NET_DVR_FindFile_V30(login, &cond);
  // A search that cannot be opened looks to the caller like a day without records: both give an
  // empty vector.
  if (handle <= 0) return found;
  while (found.size() < kRemoteResultsMax) {
    FileFindRecord record;
    std::memset(&record, 0, sizeof record);
    const int32_t result = NET_DVR_FindNextFile_V30(handle, &record);
    if (result == NET_DVR_FIND_ITEM) found.push_back(record);
    else if (result != 1002) break;
  }
  // The search's handle is freed here, so that day searches never use up the
  // library's search handles.
  NET_DVR_FindClose_V30(handle);
  return found;
}

std::string RecordBusNumber(const FileFindRecord& record) {
  // The field may be filled to its last byte without a NUL, so strnlen bounds the read by the
  // array's size.
  return std::string(record.busNumber, strnlen(record.busNumber, sizeof record.busNumber));
}

std::string RemoteFileSizeText(uint32_t size) {
  char text[48];
  // The size is in bytes: 1572864 / 1024 / 1024 gives "1.5 M".
  std::snprintf(text, sizeof text, "%0.1f M", static_cast<double>(size) / 1024.0 / 1024.0);
  return text;
}

int RecordChannel(const FileFindRecord& record) {
  // The lowest set bit wins when several are set: a mask of 6 (bits 1 and 2) gives channel 2.
  for (int bit = 0; bit < 8; ++bit) {
    if ((record.channelMask >> bit) & 1) return bit + 1;
  }
  return 0;
}

int RecordAlarmType(const FileFindRecord& record) { return record.fileType == kAlarmFileType ? 1 : 0; }

std::vector<std::string> RemoteFileRowTexts(const FileFindRecord& record) {
  char channel[16];
  std::snprintf(channel, sizeof channel, "%d", RecordChannel(record));
  return {RecordBusNumber(record), channel, TimeOfDay(record.start), TimeOfDay(record.end),
          RemoteFileSizeText(record.fileSize)};
}

std::string RecordFileName(std::string_view path) {
  // Without a separator the whole path is already the name.
  const size_t last = path.find_last_of("\\/");
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

DownloadTarget RemoteDownloadTarget(const std::string& backup_root, const FileFindRecord& record, bool decipher) {
  char day[48];
  std::snprintf(day, sizeof day, "%04d%02d%02d", record.start[0], record.start[1], record.start[2]);
  DownloadTarget target;
  target.folder = backup_root + "/SDFile/Record/" + day;
  std::string name = RecordFileName(std::string_view(record.path, strnlen(record.path, sizeof record.path)));
  if (decipher) {
    // Only the last extension goes: "a.b.dat" becomes "a.b_d.avi". A name without a dot just gets
    // the suffix appended.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    name += "_d.avi";
  }
  target.path = target.folder + "/" + name;
  return target;
}

int RemoteDecipherChoice() { return g_decipher_choice; }
void SetRemoteDecipherChoice(int choice) { g_decipher_choice = choice; }

std::string LangTextWith(const char* key, std::string_view text) {
  return FormatLangGbk(key, {std::string(text)});
}

std::string ProgressText(int position) { return std::to_string(position) + "%"; }

std::string PlayTimeText(int64_t milliseconds) {
  char text[48];
  // Minutes are not carried into hours: 3725000 ms gives 62 minutes and a remainder of 5000 ms, so
  // "62:05".
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(milliseconds / 60000),
                static_cast<int>(milliseconds % 60000 / 1000));
  return text;
}

void RunRemoteDownload(const RemoteDownloadJob& job, RemoteDownloadUi& ui, DownloadTaskTables& tables,
                       std::stop_token stop) {
  std::error_code ignored;
  // The error_code overload does not throw, so a folder that cannot be made does not end the run
  // at this point.
  std::filesystem::create_directories(job.backup_root + "/SDFile/Record", ignored);
  bool asked = false;
  char password[8] = {};
  for (const FileFindRecord& record : job.records) {
    if (stop.stop_requested()) return;
    const std::string path(record.path, strnlen(record.path, sizeof record.path));
    ui.WriteLog(job.bus_name, LangTextWith("IDS_FileList_StartDownload%s", path));

    RecordHeaderInfo header;
    // Cleared first, so a failed read that fills nothing leaves endFlag at 0 and the record is
    // skipped below.
    std::memset(&header, 0, sizeof header);
    const bool read = NET_DVR_RecordInfoHeader(path.c_str(), &header) == 1;
    const bool encrypted = read && header.protection != 0;
    // Only this record is left out; a cancelled question, a wrong password, full tables or a
    // refused fetch end the whole run instead.
    if (header.endFlag != 2) {
      ui.ShowMessage("IDS_FileWrongToBackup");
      continue;
    }
    if (encrypted) {
      if (!asked) {
        const std::optional<SaveChoiceAnswer> answer = ui.AskBackupPassword(stop);
        if (!answer) return;
        asked = true;
        SetRemoteDecipherChoice(answer->decipher);
        std::memset(password, 0, sizeof password);
        // At most 8 bytes are kept. A shorter password is padded with the zeros set just before,
        // and a longer one is cut.
        std::memcpy(password, answer->password.data(), std::min(answer->password.size(), sizeof password));
      }
      if (RemoteDecipherChoice() != 0) {
        // A password of 8 bytes fills its buffer without a NUL; the ninth byte here ends the text
        // for the check.
        char typed[9] = {};
        std::memcpy(typed, password, sizeof password);
        if (NET_DVR_RecordCheckPassword(path.c_str(), typed) != 1) {
          ui.ShowMessage("IDS_Play_Password_Error");
          return;
        }
      }
    }
    // Read after the question, so an answer just given already applies to this record's options
    // and file name.
    const int decipher = RemoteDecipherChoice();
    uint8_t option[16] = {};
    option[0] = static_cast<uint8_t>(decipher);
    std::memcpy(option + 4, password, sizeof password);
    // The password as typed: the library enciphers it into the frame key
    // (the key frames are enciphered with that form, not the typed text).
    option[12] = 1;
    const DownloadTarget target = RemoteDownloadTarget(job.backup_root, record, decipher != 0);
    std::filesystem::create_directories(target.folder, ignored);

    DownloadTask task;
    task.loginHandle = job.login;
    task.startTime = LocalSeconds(record.start);
    task.stopTime = LocalSeconds(record.end);
    task.channel = RecordChannel(record);
    task.type = RecordAlarmType(record);
    task.size = record.fileSize;
    task.busNumber = RecordBusNumber(record);
    task.recordPath = path;
    task.localPath = target.path;
    // The slot is claimed before the fetch starts, so a full table is noticed while there is
    // nothing to stop. A refused fetch must then give the slot back.
    const int index = tables.Claim(task);
    if (index < 0) {
      ui.ShowMessage("IDS_FileList_Max10FileDownload");
      return;
    }
    const int32_t handle = NET_DVR_GetFileByName_V30(job.login, path.c_str(), target.path.c_str(), option);
    if (handle <= 0) {
      tables.Release(index);
      ui.WriteLog(job.bus_name, LangTextWith("IDS_FileList_Download%sFail", path));
      return;
    }
    // The progress tick passes over entries whose handle is 0, so it starts polling this one from
    // here on.
    tables.SetDownloadHandle(index, handle);
    ui.ShowDownloadGroup(kGroupInProgress);
    if (!ui.Pause(500, stop)) return;
  }
}
