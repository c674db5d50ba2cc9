// The record source every search, playback and download of the explorer
// works on: a recorder the host logged in (window mode 0; its login handle
// comes from NetDvrList.ini) or a local folder or drive (other modes; a
// handle from NET_DVR_Login_Path, which nothing logs out). The source is
// chosen in the file-list page's source list; LoadDateList turns the
// choice into a handle and lists the days that hold recordings.
//
// Window-free: the page's lists are reached through DateListView, the
// device library through DateSearchCalls (its exports unless a test gives
// others). A listing has three steps: ChooseSource and ShowDates on the
// user-interface thread, ListDates (which waits while the library walks
// the source) on a worker between them; LoadDateList runs all three in
// turn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "solbrin/NetDvr.h"

// The file-list page's source list, date list and status line.
class DateListView {
 public:
  virtual ~DateListView() = default;
  virtual bool HasSources() const = 0;
  // The source list's text as the library takes it: a folder's path, or a
  // recorder item (8-bit).
  virtual std::string SourceText() const = 0;
  virtual void ClearDates() = 0;
  virtual void AddDate(const std::string& text) = 0;
  virtual int DateCount() const = 0;
  virtual void SelectDate(int index) = 0;
  // The language text of the key in the status line; null clears it.
  virtual void ShowStatus(const char* key) = 0;
};

struct DateSearchCalls {
  int32_t (*login_path)(const char* path) = NET_DVR_Login_Path;
  int32_t (*find_date)(int32_t login, const FindDateCond* cond) = NET_DVR_FindDate;
  int32_t (*next_date)(int32_t search, RecordDateEntry* date) = NET_DVR_FindNextDate;
  void (*close_date)(int32_t search) = NET_DVR_FindDateClose;
};

// The answer of a date search that asks to be asked again, and how often
// one listing asks again at most.
inline constexpr int32_t kFindDateBusy = 1002;
inline constexpr int kMaxBusyAnswers = 100;

// The recorder key of a source item: the DVRID before the first "(" (an
// item without one gives ""), or the whole text in the Marrowby edition.
std::string RecorderKeyOf(std::string_view item, bool marrowby);
// The folder of a folder-mode source text: without one trailing '/' (the
// root "/" stays).
std::string FolderOf(std::string_view text);
// "%d-%02d-%02d".
std::string DateText(const RecordDateEntry& date);

// What a date search brought: nothing when it could not be opened, else
// the days in the order the library gave them.
struct DateListing {
  bool opened = false;
  std::vector<std::string> days;
};
// The date search over a handle (any thread): repeated busy answers end it
// after kMaxBusyAnswers.
DateListing ListDates(const DateSearchCalls& calls, int32_t handle);

class RecordSource {
 public:
  explicit RecordSource(DateSearchCalls calls = {}) : calls_(calls) {}

  // Empties the date list, finds the source's handle (a recorder item
  // without a matching recorder keeps the previous one) and lists its
  // days in the order the library gives them, the first selected. 1 when
  // the date search could not be opened, else 0.
  int LoadDateList(DateListView& view);
  // The listing's first step: empties the date list, finds the handle as
  // above and shows that days are being found. False (nothing more to do)
  // without sources.
  bool ChooseSource(DateListView& view);
  // Its last step: the days into the date list, the first selected, and
  // the status line. 1 when the search could not be opened, else 0.
  int ShowDates(DateListView& view, const DateListing& listing);

  int32_t Handle() const { return handle_; }
  const DateSearchCalls& Calls() const { return calls_; }

  // The recording chosen to be opened by itself, and its folder.
  void SetSingleFile(const std::string& path);
  const std::string& SingleFile() const { return single_file_; }
  const std::string& SingleFolder() const { return single_folder_; }

 private:
  DateSearchCalls calls_;
  int32_t handle_ = 0;
  std::string single_file_;
  std::string single_folder_;
};
