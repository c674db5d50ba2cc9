/*
 * Runs one file check at a time and carries its reports from the library's thread to the view.
 * OnCheckProgress copies each report and posts it; the posted task looks up the installed core and
 * hands it to OnReport, which drops reports whose handle is not the current one. The installed
 * core and poster are shared between threads under one lock.
 */
#include "client/shell/CheckFile.h"

#include <mutex>

#include <cstdio>
#include "ui/core/UiThread.h"

namespace {

struct Reports {
  std::mutex lock;
  CheckFileCore* core = nullptr;
  UiThreadPoster* poster = nullptr;
};

Reports& reports() {
  static Reports& r = *new Reports;  // used by library threads up to the process's end
  return r;
}

}  // namespace

std::string CheckRangeText(const CheckRange& r) {
  // The fixed text takes 60 characters and four numbers of up to ten digits 40 more, so the buffer
  // holds it whole.
  char text[160];
  std::snprintf(text, sizeof text, "check error\n file start:[%u], stop:[%u]\n frame start:[%u] stop:[%u]\n",
                r.startOffset, r.endOffset, r.firstFrame, r.lastFrame);
  return text;
}

CheckFileCore::~CheckFileCore() { CloseCheck(); }

bool CheckFileCore::StartCheck() {
  CloseCheck();
  view_.ClearRanges();
  view_.ShowProgress(0);
  view_.ShowStatus("");
  handle_ = NET_DVR_CheckAviFile(path_.c_str(), OnCheckProgress);
  if (handle_ == 0) view_.ShowStatus(kCheckFailed);
  return handle_ != 0;
}

void CheckFileCore::CloseCheck() {
  if (handle_ == 0) return;
  // handle_ is cleared before the library closes the check, so a report handled from here on no
  // longer matches.
  const int32_t handle = handle_;
  handle_ = 0;
  NET_DVR_CloseCheckAviFile(handle);
}

void CheckFileCore::OnReport(const CheckReport& report) {
  if (report.handle == 0 || report.handle != handle_) return;  // a check closed or replaced since
  switch (report.kind) {
    case CHECK_REPORT_ENDED:
      view_.ShowStatus(report.value != 0 ? kCheckErrorFound : kCheckNoError);
      break;
    case CHECK_REPORT_TOO_LARGE:
      view_.ShowStatus(kCheckFailed);
      break;
    case CHECK_REPORT_MISMATCH:
      view_.AddRange(CheckRangeText(report.range));
      break;
    case CHECK_REPORT_PROGRESS: {
      const int percent = static_cast<int>(report.value);
      view_.ShowProgress(percent);
      view_.ShowStatus(std::to_string(percent) + "%");
      break;
    }
    default:
      break;
  }
}

void InstallCheckReports(CheckFileCore* core, UiThreadPoster* poster) {
  Reports& r = reports();
  std::lock_guard<std::mutex> guard(r.lock);
  r.core = core;
  r.poster = poster;
}

void OnCheckProgress(int32_t kind, int32_t handle, intptr_t value) {
  CheckReport report;
  report.kind = kind;
  report.handle = handle;
  report.value = value;
  // The range lives only until the check is closed: copied now.
  if (kind == CHECK_REPORT_MISMATCH && value != 0) report.range = *reinterpret_cast<const CheckRange*>(value);
  Reports& r = reports();
  // Held across the Post: InstallCheckReports waits for it, so the poster is not in use once null
  // is installed.
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.poster == nullptr) return;
  r.poster->Post([report] {
    CheckFileCore* core = nullptr;
    {
      std::lock_guard<std::mutex> held(reports().lock);
      // Looked up when the task runs, not captured when it was posted, so a core removed meanwhile
      // is not called.
      core = reports().core;
    }
    if (core != nullptr) core->OnReport(report);
  });
}
