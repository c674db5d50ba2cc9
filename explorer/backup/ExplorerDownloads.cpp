/*
 * Downloads recorded files and copies spans of time, keeping each as an entry of a task table.
 * RunDownload checks each row's header and password, claims an entry, starts the transfer and
 * stores its handle in the entry; StartCopyByTime does much the same for one span but keeps the
 * handle in members. The polls then ask for progress through those handles, stop ended transfers,
 * settle failures and completed downloads in the table and update the panel. A small event class
 * lets threads wait until it is set or stopped.
 */
#include "explorer/backup/ExplorerDownloads.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/LocalTime.h"

namespace fs = std::filesystem;

namespace {

// Makes missing parent folders too. The error is dropped, so callers go on whether or not the
// folder could be made.
void MakeFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
}

// A record's times are the recorder's local time: kept as local calendar time.
int64_t LocalTimeOf(const int32_t (&t)[6]) {
  return plat::local_seconds({t[0], t[1], t[2], t[3], t[4], t[5]});
}

// Puts the parts in the order of a record's time array, year first, so both forms convert alike.
int64_t LocalTimeOf(int year, int month, int day, int hour, int minute, int second) {
  const int32_t t[6] = {year, month, day, hour, minute, second};
  return LocalTimeOf(t);
}

}  // namespace

// Byte 0 is the decipher flag, bytes 4 to 11 hold the password, and bytes 1 to 3 and 12 to 15 stay
// zero.
std::array<uint8_t, 16> DownloadOptionBytes(bool decipher, const std::array<uint8_t, 8>& password) {
  std::array<uint8_t, 16> bytes{};
  bytes[0] = decipher ? 1 : 0;  // u32 little-endian
  std::memcpy(bytes.data() + 4, password.data(), password.size());
  return bytes;
}

// Text shorter than 8 bytes is filled up with zeros and longer text is cut, so "1234" gives its
// four characters and four zeros. A caller that must refuse longer text has to compare the lengths
// itself.
std::array<uint8_t, 8> RecordPasswordBytes(const std::string& typed) {
  std::array<uint8_t, 8> bytes{};
  std::memcpy(bytes.data(), typed.data(), std::min(typed.size(), bytes.size()));
  return bytes;
}

// Fills in what is known before the transfer starts; the handle follows through SetDownloadHandle.
// The channel is taken from the record's fileType field, and texts without a closing zero end at
// their array's size.
DownloadTask DownloadTaskOf(const FileFindRecord& record, const std::string& local_path) {
  DownloadTask task;
  task.state = kTaskDownloading;
  task.busNumber.assign(record.busNumber, strnlen(record.busNumber, sizeof record.busNumber));
  task.channel = record.fileType;
  task.startTime = LocalTimeOf(record.start);
  task.stopTime = LocalTimeOf(record.end);
  task.size = record.fileSize;
  task.type = record.standard;
  task.recordPath.assign(record.path, strnlen(record.path, sizeof record.path));
  task.localPath = local_path;
  return task;
}

// A start of 2024, 3, 7, 9 gives "2024030709", so records that start within the same hour share a
// folder.
std::string HourFolderOf(const FileFindRecord& record) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d", record.start[0], record.start[1], record.start[2],
                record.start[3]);
  return text;
}

// Works through the rows in order. A record without its end time is skipped, while a cancelled or
// wrong password, a full table or a transfer that does not start ends the run. Downloads started
// before that go on.
void ExplorerDownloads::RunDownload(const std::vector<ListedRow>& rows, const FileFindRecord* marked, int32_t login,
                                    const std::string& backup_root, DownloadLayout layout, DownloadRunUi& ui) {
  // 1. The destination base.
  std::string base;
  if (layout == DownloadLayout::kChosenFile) {
    std::string name;
    // Without a marked row the suggested name stays empty.
    if (marked != nullptr) name = WithoutExtension(FileNameOf(std::string(marked->path, strnlen(marked->path, 260))));
    const std::string chosen = ui.AskSavePath(backup_root + "/" + name);
    // An empty answer falls back to the backup folder.
    base = chosen.empty() ? backup_root : chosen;
  } else if (layout == DownloadLayout::kFlat) {
    base = backup_root;
  } else {
    MakeFolder(backup_root + "/SDFile");
    MakeFolder(backup_root + "/SDFile/Record");
    base = backup_root + "/SDFile/Record";
  }
  // 2. At most 1024 rows.
  const size_t count = std::min(rows.size(), static_cast<size_t>(kDownloadTaskSlots));
  // The password is asked for at the first protected record and serves the rest of the run, so its
  // state lives outside the loop.
  bool asked = false;
  bool typed_too_long = false;
  std::array<uint8_t, 8> password{};
  // The stop request is read before each row, not in the middle of one.
  for (size_t i = 0; i < count && !ui.Stopped(); ++i) {
    const FileFindRecord& r = rows[i].record;
    const std::string path(r.path, strnlen(r.path, sizeof r.path));
    const std::string name = FileNameOf(path);
    // 3.1 The destination.
    std::string destination;
    if (layout == DownloadLayout::kHourFolders) {
      const std::string hour = HourFolderOf(r);
      MakeFolder(base + "/" + hour);
      destination = base + "/" + hour + "/" + name;
    } else {
      destination = base + "/" + name;
    }
    // 3.2 Only a record with its end time (header byte 2) is taken.
    RecordHeaderInfo header{};
    // Whatever a failed call left in the header is thrown away, so the checks below never see
    // half-filled data.
    if (calls_.record_header(path.c_str(), &header) == 0) header = RecordHeaderInfo{};
    if (header.endFlag != 2) {
      ui.Message("IDS_FileWrongToBackup");
      continue;
    }
    // 3.3 A record password: asked once a run.
    if (header.protection == 1) {
      if (!asked) {
        const std::optional<BackupPasswordAnswer> answer = ui.AskBackupPassword();
        if (!answer) return;
        decrypt_choice_ = answer->decipher;
        password = RecordPasswordBytes(answer->password);
        // Measured on the typed text, because password is already cut: 10 typed bytes would
        // otherwise be tested by their first 8.
        typed_too_long = answer->password.size() > password.size();
        asked = true;
      }
      if (decrypt_choice_) {
        // A password longer than the record's 8 bytes cannot be its own.
        if (typed_too_long) {
          ui.Message("IDS_Play_Password_Error");
          return;
        }
        // One byte more than the password, so that 8 full bytes still end with a zero.
        char typed[9] = {};
        std::memcpy(typed, password.data(), password.size());
        // Each protected record is tested with the run's one password, so a selection with
        // different passwords stops at the first mismatch.
        if (calls_.check_password(path.c_str(), typed) == 0) {
          ui.Message("IDS_Play_Password_Error");
          return;
        }
      }
    }
    // 3.4 Deciphered downloads are named "_d.avi".
    if (decrypt_choice_) destination = WithoutExtension(destination) + "_d.avi";
    // 3.5 to 3.7 An entry of the table, and the download.
    if (tables_.ActiveCount() >= kDownloadTaskSlots) {
      ui.Message("IDS_FileList_Max10FileDownload");
      return;
    }
    ui.ShowDownloadPanel();
    // Claimed before the transfer starts, so that an entry is there to take the handle. Claim can
    // refuse as well, with a negative index, even after the count was checked.
    const int entry = tables_.Claim(DownloadTaskOf(r, destination));
    if (entry < 0) {
      ui.Message("IDS_FileList_Max10FileDownload");
      return;
    }
    const std::array<uint8_t, 16> option = DownloadOptionBytes(decrypt_choice_, password);
    const int32_t handle = calls_.get_file(login, path.c_str(), destination.c_str(), option.data());
    // A handle of 0 (the library out of memory) starts nothing either.
    if (handle <= 0) {
      // Nothing is running, so the entry is given back at once.
      tables_.Release(entry);
      return;
    }
    // PollDownloads passes over entries whose handle is 0, so the entry is polled only from here
    // on.
    tables_.SetDownloadHandle(entry, handle);
    // 3.8
    ui.ShowRunningDownloads();
  }
}

// A full table returns without a start and without setting failed; failed is set only when an
// entry was claimed but the library did not start the copy. The destination is filled in either
// way.
ExplorerDownloads::CopyByTimeStart ExplorerDownloads::StartCopyByTime(int32_t login, const std::string& backup_root,
                                                                       const CopyByTimeCond& cond, DownloadRunUi& ui) {
  CopyByTimeStart start;
  char day[32];
  std::snprintf(day, sizeof day, "%d%02d%02d", cond.year, cond.month, cond.day);
  const std::string folder = backup_root + "/" + day;
  MakeFolder(folder);
  char name[64];
  // A start at 09:05:00 on 7 March 2024 gives "20240307/20240307-090500.avi" under the backup
  // folder.
  std::snprintf(name, sizeof name, "%d%02d%02d-%02d%02d%02d.avi", cond.year, cond.month, cond.day, cond.startHour,
                cond.startMinute, cond.startSecond);
  start.destination = folder + "/" + name;
  if (tables_.ActiveCount() >= kDownloadTaskSlots) {
    ui.Message("IDS_FileList_Max10FileDownload");
    return start;
  }
  ui.ShowDownloadPanel();
  DownloadTask task;
  task.state = kTaskDownloading;
  task.channel = cond.channel;
  task.startTime = LocalTimeOf(cond.year, cond.month, cond.day, cond.startHour, cond.startMinute, cond.startSecond);
  // Both ends use the same date, so the span lies within one calendar day.
  task.stopTime = LocalTimeOf(cond.year, cond.month, cond.day, cond.endHour, cond.endMinute, cond.endSecond);
  task.localPath = start.destination;
  start.entry = tables_.Claim(task);
  if (start.entry < 0) {
    ui.Message("IDS_FileList_Max10FileDownload");
    return start;
  }
  start.handle = calls_.copy_by_time(login, start.destination.c_str(), &cond);
  if (start.handle <= 0) {
    // Not started (the source cannot be reached, the path is too long, ...):
    // listed, then failed at once, rather than running for ever.
    ui.ShowRunningDownloads();
    tables_.Fail(start.entry);
    // A negative code becomes 0, so the caller sees one value for a copy that is not running.
    start.handle = 0;
    start.failed = true;
    return start;
  }
  // PollCopyByTime works from these three members, which are set only once the copy has started.
  copy_by_time_handle_ = start.handle;
  copy_by_time_entry_ = start.entry;
  copy_by_time_destination_ = start.destination;
  ui.ShowRunningDownloads();
  return start;
}

// Returns the destination only in the poll that finds the failure, because the handle is cleared
// then. The ordinary downloads are polled in each call, whether or not a copy by time is running.
std::optional<std::string> ExplorerDownloads::PollCopyByTime(DownloadPanelView& panel) {
  std::optional<std::string> failed;
  if (copy_by_time_handle_ != 0) {
    const int32_t p = calls_.copy_by_time_progress(copy_by_time_handle_);
    if (p < 0) {
      // Ended without its files (or the handle is gone): no "-2%" for ever.
      calls_.stop_copy_by_time(copy_by_time_handle_);
      copy_by_time_handle_ = 0;
      if (copy_by_time_entry_ >= 0) tables_.Fail(copy_by_time_entry_);
      copy_by_time_entry_ = -1;
      failed = copy_by_time_destination_;
    } else {
      panel.SetProgressText(0, std::to_string(p) + "%");
      // The text is set before the handle is given back; the 0 then keeps later polls from asking
      // for it.
      if (p == 100) {
        calls_.stop_copy_by_time(copy_by_time_handle_);
        copy_by_time_handle_ = 0;
      }
    }
  }
  PollDownloads(panel);
  return failed;
}

void ExplorerDownloads::PollDownloads(DownloadPanelView& panel) {
  int row = 0;
  for (const IndexedTask& t : tables_.Snapshot(kGroupInProgress)) {
    // An entry without a handle has no transfer to ask about here.
    if (t.task.downloadHandle == 0) continue;
    const int32_t p = calls_.download_pos(t.task.downloadHandle);
    if (p == NET_DVR_DOWNLOAD_FAILED) {
      // A download that failed left nothing at its path: its entry is
      // freed rather than kept running for ever.
      calls_.stop_get_file(t.task.downloadHandle);
      tables_.Fail(t.index);
      if (panel.PanelMode() == kGroupInProgress) panel.ShowRunningDownloads();
      continue;
    }
    // Other values, 0 among them, change nothing, and the entry is asked again at the next poll.
    if (p < 1 || p > 100) continue;
    if (p == 100) {
      calls_.stop_get_file(t.task.downloadHandle);
      // Completed before the count is read, so the last download to end brings it to 0 and opens
      // the finished page; otherwise the running page is shown again.
      tables_.Complete(t.index);
      if (tables_.ActiveCount() == 0) {
        panel.ShowFinishedDownloads();
      } else {
        panel.ShowRunningDownloads();
      }
    }
    // The mode is read after the page changes above, so the text goes to the page now shown.
    if (panel.PanelMode() == kGroupInProgress) {
      panel.SetProgressText(row, std::to_string(p) + "%");
      ++row;
    } else if (panel.PanelMode() == kGroupCompleted) {
      // Every finished row shows its 100 %.
      const int finished = tables_.CompletedCount();
      for (int i = 0; i < finished; ++i) panel.SetProgressText(i, "100%");
    }
  }
}

// The event stays set until Reset, so a thread that calls Wait later passes at once, and each
// waiting thread is woken.
void NextFileEvent::Set() {
  std::lock_guard<std::mutex> guard(lock_);
  set_ = true;
  changed_.notify_all();
}

// Clears only set_; a stop stays in force.
void NextFileEvent::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  set_ = false;
}

// The condition covers an event set before the wait began and wake-ups without cause. Passing does
// not clear the event, and a stop gives false even when it is set.
bool NextFileEvent::Wait() {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [this] { return set_ || stopped_; });
  return !stopped_;
}

// None of these methods clears stopped_, so each later Wait returns false at once.
void NextFileEvent::Stop() {
  std::lock_guard<std::mutex> guard(lock_);
  stopped_ = true;
  changed_.notify_all();
}

// Tells only whether the event is set; a stop does not show here.
bool NextFileEvent::IsSet() const {
  std::lock_guard<std::mutex> guard(lock_);
  return set_;
}
