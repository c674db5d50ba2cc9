// The record file check without windows, shared by the client's check
// window (CCheckFileDlg) and the explorer's (CFileCheckDlg): the device
// library's integrity check of one file (NET_DVR_CheckAviFile), its reports
// brought to the user-interface thread, and what each report shows.
//
// The library calls the check's callback on its own thread, and the
// CheckRange a mismatch report points to lives only until the check is
// closed (the library overwrites it with the next stretch meanwhile). So
// the callback copies the report (the four values of a range included)
// before it posts it, and the user-interface thread drops the reports of a
// check that was closed or replaced meanwhile. The callback has no context
// of its own: every core whose reports are connected gets every report and
// keeps only those of its own check handle, so the client's and the
// explorer's checks may run in one process.
#pragma once

#include <cstdint>
#include <string>

#include "solbrin/NetDvr.h"

class UiThreadPoster;

// One report of the check callback, copied on the library's thread.
struct RecordCheckReport {
  int32_t kind = 0;  // CHECK_REPORT_*
  int32_t handle = 0;
  intptr_t value = 0;
  CheckRange range{};  // CHECK_REPORT_MISMATCH: the stretch's values
};

// The lines of a damaged stretch: the client's (offsets and frames, each
// on a line of its own) and the explorer's (the two offsets).
std::string CheckRangeText(const CheckRange& range);
std::string DamageLine(const CheckRange& range);

// The status texts.
inline constexpr const char* kCheckNoError = "check completed, no error";
inline constexpr const char* kCheckNoErrorsFound = "File Integrity Check Completed, No Errors Found!";
inline constexpr const char* kCheckErrorFound = "check completed, error found";
inline constexpr const char* kCheckFailed = "check failed";

// What a window shows of a check besides the progress: its verdicts and its
// line of a damaged stretch, and whether a start begins on an empty slider
// and status and shows a file the library refuses as failed (else a start
// only empties the list, and a refused file shows nothing).
struct RecordCheckTexts {
  const char* no_error;
  const char* error_found;
  const char* failed;  // a chunk too large for the check
  std::string (*range_line)(const CheckRange& range);
  bool fresh_start;
};
inline constexpr RecordCheckTexts kClientCheckTexts{kCheckNoError, kCheckErrorFound, kCheckFailed, &CheckRangeText,
                                                    true};
inline constexpr RecordCheckTexts kExplorerCheckTexts{kCheckNoErrorsFound, kCheckErrorFound, kCheckFailed,
                                                      &DamageLine, false};

// What the window shows: a slider, a status text and a list.
class RecordCheckView {
 public:
  virtual ~RecordCheckView() = default;
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void ShowProgress(int percent) = 0;  // the slider, 0 to 100
  virtual void AddRange(const std::string& text) = 0;
  virtual void ClearRanges() = 0;
};

// The device library's calls of a check. Their addresses are taken where a
// core is made (the default argument below), in the window's own code, so
// that they bind to the device library the window's program links: a test
// program that links the static library beside the explorer's static twin
// (which brings the shared one) checks in the static library, as the
// window's own calls did.
struct RecordCheckCalls {
  int32_t (*open)(const char* path, RecordCheckCallback callback) = &NET_DVR_CheckAviFile;
  void (*close)(int32_t check_handle) = &NET_DVR_CloseCheckAviFile;
};

class RecordCheckCore {
 public:
  RecordCheckCore(RecordCheckView& view, const RecordCheckTexts& texts, RecordCheckCalls calls = {})
      : view_(view), texts_(texts), calls_(calls) {}
  // Disconnects its reports and closes a check still running.
  ~RecordCheckCore();
  RecordCheckCore(const RecordCheckCore&) = delete;
  RecordCheckCore& operator=(const RecordCheckCore&) = delete;

  void SetFilePath(std::string path) { path_ = std::move(path); }
  const std::string& FilePath() const { return path_; }

  // Closes a check still running and empties the list (with fresh_start
  // also the slider and status), then starts the check of the file path.
  // False when the library refuses the file (with fresh_start the status
  // then says the check failed).
  bool StartCheck();
  // Closes the check (stopping it when it still runs); its reports still
  // on their way are dropped. Nothing when none is open.
  void CloseCheck();
  int32_t Handle() const { return handle_; }

  // From now on the callback's reports reach this core through the poster
  // (on the user-interface thread), until DisconnectReports. Disconnecting
  // returns once no callback uses the poster any more; reports posted
  // before reach no core. Call both on the user-interface thread.
  void ConnectReports(UiThreadPoster& poster);
  void DisconnectReports();

  // A report, on the user-interface thread: shown when it is one of the
  // open check's.
  void OnReport(const RecordCheckReport& report);

 private:
  RecordCheckView& view_;
  const RecordCheckTexts texts_;
  const RecordCheckCalls calls_;
  std::string path_;
  int32_t handle_ = 0;
  uint64_t link_ = 0;  // this core's entry among the connected ones, 0 for none
};
