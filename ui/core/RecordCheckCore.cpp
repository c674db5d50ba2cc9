/*
 * Runs one file check at a time and brings its reports from the library's thread to the view.
 * OnCheckReport copies a report and posts it once for each connected core; on the user-interface
 * thread ConnectedCore looks the core up again, and OnReport drops reports whose handle is not the
 * current one. The list of links is shared between threads and used under its lock; handle_ and
 * the view are used without it.
 */
#include "ui/core/RecordCheckCore.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "ui/core/UiThread.h"

namespace {

// The cores whose reports are connected, each with its poster.
struct Link {
  // Counted up from 1, so 0 can mean not connected, and not reused for a later link.
  uint64_t id = 0;
  RecordCheckCore* core = nullptr;
  UiThreadPoster* poster = nullptr;
};

struct Links {
  std::mutex lock;
  uint64_t last_id = 0;
  std::vector<Link> links;
};

Links& links() {
  static Links& l = *new Links;  // used by library threads up to the process's end
  return l;
}

// The core of a link still connected, on the user-interface thread.
RecordCheckCore* ConnectedCore(uint64_t id) {
  Links& l = links();
  // The lock covers only the lookup; the caller runs OnReport after it is released, so a view may
  // connect or disconnect there without deadlock.
  std::lock_guard<std::mutex> guard(l.lock);
  for (const Link& link : l.links) {
    if (link.id == id) return link.core;
  }
  return nullptr;
}

// The check callback (RecordCheckCallback), on the library's check thread.
void OnCheckReport(int32_t kind, int32_t handle, intptr_t value) {
  RecordCheckReport report;
  report.kind = kind;
  report.handle = handle;
  report.value = value;
  // The range lives only until the check is closed: copied now.
  if (kind == CHECK_REPORT_MISMATCH && value != 0) report.range = *reinterpret_cast<const CheckRange*>(value);
  Links& l = links();
  std::lock_guard<std::mutex> guard(l.lock);
  for (const Link& link : l.links) {
    // Carries the id and a copy of the report, not the core's pointer, as the core may be gone
    // before the task runs.
    link.poster->Post([id = link.id, report] {
      if (RecordCheckCore* core = ConnectedCore(id)) core->OnReport(report);
    });
  }
}

}  // namespace

std::string CheckRangeText(const CheckRange& r) {
  char text[160];
  std::snprintf(text, sizeof text, "check error\n file start:[%u], stop:[%u]\n frame start:[%u] stop:[%u]\n",
                r.startOffset, r.endOffset, r.firstFrame, r.lastFrame);
  return text;
}

std::string DamageLine(const CheckRange& r) {
  char line[96];
  std::snprintf(line, sizeof line, "check error, from [%9d] to [%9d]\n ", static_cast<int32_t>(r.startOffset),
                static_cast<int32_t>(r.endOffset));
  return line;
}

RecordCheckCore::~RecordCheckCore() {
  // Disconnecting first means tasks already posted find no core.
  DisconnectReports();
  CloseCheck();
}

bool RecordCheckCore::StartCheck() {
  CloseCheck();
  view_.ClearRanges();
  if (texts_.fresh_start) {
    view_.ShowProgress(0);
    view_.ShowStatus("");
  }
  handle_ = calls_.open(path_.c_str(), OnCheckReport);
  if (handle_ == 0 && texts_.fresh_start) view_.ShowStatus(texts_.failed);
  return handle_ != 0;
}

void RecordCheckCore::CloseCheck() {
  if (handle_ == 0) return;
  const int32_t handle = handle_;
  // Cleared before the close call, so reports handled from then on no longer match and a repeated
  // CloseCheck does nothing.
  handle_ = 0;
  calls_.close(handle);
}

void RecordCheckCore::ConnectReports(UiThreadPoster& poster) {
  Links& l = links();
  std::lock_guard<std::mutex> guard(l.lock);
  for (Link& link : l.links) {
    if (link.id == link_) {
      // An existing link keeps its id and only changes poster, so tasks already posted still find
      // the core.
      link.poster = &poster;
      return;
    }
  }
  link_ = ++l.last_id;
  l.links.push_back(Link{link_, this, &poster});
}

void RecordCheckCore::DisconnectReports() {
  if (link_ == 0) return;
  Links& l = links();
  std::lock_guard<std::mutex> guard(l.lock);
  std::erase_if(l.links, [this](const Link& link) { return link.id == link_; });
  link_ = 0;
}

void RecordCheckCore::OnReport(const RecordCheckReport& report) {
  if (report.handle == 0 || report.handle != handle_) return;  // a check closed or replaced since
  switch (report.kind) {
    case CHECK_REPORT_ENDED:
      view_.ShowStatus(report.value != 0 ? texts_.error_found : texts_.no_error);
      break;
    case CHECK_REPORT_TOO_LARGE:
      view_.ShowStatus(texts_.failed);
      break;
    case CHECK_REPORT_MISMATCH:
      view_.AddRange(texts_.range_line(report.range));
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
