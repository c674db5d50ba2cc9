// The record file check as the client shows it, without windows: the
// device library's integrity check of one file (NET_DVR_CheckAviFile), its
// reports brought to the user-interface thread, and what each report shows
// (CCheckFileDlg, CheckFileDlg.h, is the window).
//
// The library calls the check's callback on its own thread, and the
// CheckRange a mismatch report points to lives only until the check is
// closed. So the callback copies the report (the four values of a range
// included) before it posts it, and the user-interface thread drops the
// reports of a check that was closed or replaced meanwhile.
#pragma once

#include <cstdint>
#include <string>

#include "solbrin/NetDvr.h"

class UiThreadPoster;

// One report of the check callback, copied on the library's thread.
struct CheckReport {
  int32_t kind = 0;
  int32_t handle = 0;
  intptr_t value = 0;
  CheckRange range{};  // CHECK_REPORT_MISMATCH: the stretch's values
};

// The list entry of a damaged stretch.
std::string CheckRangeText(const CheckRange& range);
// The status texts.
inline constexpr const char* kCheckNoError = "check completed, no error";
inline constexpr const char* kCheckErrorFound = "check completed, error found";
inline constexpr const char* kCheckFailed = "check failed";

// What the dialog shows.
class CheckFileView {
 public:
  virtual ~CheckFileView() = default;
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void ShowProgress(int percent) = 0;  // the slider, 0 to 100
  virtual void AddRange(const std::string& text) = 0;
  virtual void ClearRanges() = 0;
};

class CheckFileCore {
 public:
  explicit CheckFileCore(CheckFileView& view) : view_(view) {}
  // Closes a check still running.
  ~CheckFileCore();
  CheckFileCore(const CheckFileCore&) = delete;
  CheckFileCore& operator=(const CheckFileCore&) = delete;

  void SetFilePath(std::string path) { path_ = std::move(path); }
  const std::string& FilePath() const { return path_; }

  // Starts the check of the file path with OnCheckProgress as its callback
  // (a check still running is closed first), after the list and slider of
  // the previous check are cleared. False when the library refuses the
  // file; the status then says the check failed.
  bool StartCheck();
  // Closes the check (stopping it when it still runs); its reports still
  // on their way are dropped. Nothing when none is open.
  void CloseCheck();
  int32_t Handle() const { return handle_; }

  // A report, on the user-interface thread.
  void OnReport(const CheckReport& report);

 private:
  CheckFileView& view_;
  std::string path_;
  int32_t handle_ = 0;
};

// Where the callback's reports go: the core, reached on the user-interface
// thread through the poster. Installing null for both returns once no
// callback uses the poster any more; reports posted before reach no core.
void InstallCheckReports(CheckFileCore* core, UiThreadPoster* poster);
// The check callback (RecordCheckCallback), on the library's check thread.
void OnCheckProgress(int32_t kind, int32_t handle, intptr_t value);
