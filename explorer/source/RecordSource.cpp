/*
 * Turns the chosen source into a library handle and the handle into a list of days. ChooseSource
 * stores the handle, from a path login or from the recorder's node; ListDates uses only its
 * arguments, which lets it run away from the view; ShowDates then fills the view. The stored
 * handle outlives the listing.
 */
#include "explorer/source/RecordSource.h"

#include <cstdio>

#include "explorer/core/ExplorerApp.h"
#include "explorer/core/ExplorerNodes.h"

std::string RecorderKeyOf(std::string_view item, bool marrowby) {
  if (marrowby) return std::string(item);
  const size_t open = item.find('(');
  return open == std::string_view::npos ? std::string() : std::string(item.substr(0, open));
}

std::string FolderOf(std::string_view text) {
  std::string folder(text);
  // The length test keeps "/" from becoming an empty path.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string DateText(const RecordDateEntry& date) {
  char text[48];
  std::snprintf(text, sizeof text, "%d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

DateListing ListDates(const DateSearchCalls& calls, int32_t handle) {
  DateListing listing;
  FindDateCond cond{};
  const int32_t search = calls.find_date(handle, &cond);
  if (search == -1) return listing;
  listing.opened = true;
  int busy = 0;
  for (;;) {
    RecordDateEntry date{};
    const int32_t answer = calls.next_date(search, &date);
    if (answer == NET_DVR_FIND_ITEM) {
      // busy counts over the whole listing and is not reset by a day found: 100 busy answers are
      // asked again, the 101st ends the search. Days found until then are kept, and the search is
      // closed either way.
      listing.days.push_back(DateText(date));
    } else if (answer != kFindDateBusy || ++busy > kMaxBusyAnswers) {
      break;
    }
  }
  calls.close_date(search);
  return listing;
}

bool RecordSource::ChooseSource(DateListView& view) {
  view.ClearDates();
  if (!view.HasSources()) return false;
  const std::string text = view.SourceText();
  if (!Explorer().recorder_mode()) {
    handle_ = calls_.login_path(FolderOf(text).c_str());
  } else if (const NetDvrRecord* node = FindExplorerNode(RecorderKeyOf(text, Explorer().edition().marrowby))) {
    handle_ = node->loginHandle;  // the host's login, used as it is
  }
  view.ShowStatus("IDS_FindingFile");
  return true;
}

int RecordSource::ShowDates(DateListView& view, const DateListing& listing) {
  if (!listing.opened) {
    // Clears the text that ChooseSource put up, which would otherwise stay.
    view.ShowStatus(nullptr);
    return 1;
  }
  for (const std::string& day : listing.days) view.AddDate(day);
  if (view.DateCount() > 0) {
    view.SelectDate(0);
    view.ShowStatus(nullptr);
  } else {
    view.ShowStatus("IDS_NO_FILE_FOUND");
  }
  return 0;
}

int RecordSource::LoadDateList(DateListView& view) {
  if (!ChooseSource(view)) return 0;
  return ShowDates(view, ListDates(calls_, handle_));
}

void RecordSource::SetSingleFile(const std::string& path) {
  single_file_ = path;
  const size_t slash = path.find_last_of('/');
  // "/x/a.avi" gives "/x", "/a.avi" gives "/" and a bare "a.avi" gives "".
  single_folder_ = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
}
