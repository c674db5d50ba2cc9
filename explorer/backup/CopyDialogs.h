// The two dialogs that put the record files of the file list's selected
// rows elsewhere: CFilesToCopyDlg (template 167) copies them into dated
// folders under the backup folder with each file's progress, CBurnDVDDlg
// (template 168) collects rows into a list of files to burn and writes
// them to a disc (DiscBurner.h). Both are modeless, created once and shown
// or hidden. User-interface thread only; the burn itself runs on a worker
// of the burn dialog, whose result comes back to this thread.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "explorer/backup/ExplorerDownloads.h"

class CSortListCtrl;
class wxButton;
class wxTextCtrl;

// The selected rows of the file list page, in list order, read when asked.
using RowSelection = std::function<std::vector<ListedRow>()>;

// The folder a copied record goes to: "%04d-%02d-%02d" of its start under the root.
std::string CopyDayFolder(const std::string& root, const FileFindRecord& record);

struct CopyCalls {
  int32_t (*copy)(const char* source, const char* destination, const CopyAviRange* range) = NET_DVR_CopyAviFile;
  int32_t (*progress)(int32_t handle) = NET_DVR_GetCopyProgress;
  void (*stop)(int32_t handle) = NET_DVR_StopCopyAviFile;
};

class CFilesToCopyDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 167;
  enum Control { kDestinationLabel = 1100, kDestination = 1101, kBrowse = 1082, kGroup = 1102, kList = 1103, kCopy = 1104 };
  static constexpr int kProgressTimer = 33;
  static constexpr int kSlots = 256;

  CFilesToCopyDlg(wxWindow* parent, RowSelection selection, CopyCalls calls = {});
  ~CFilesToCopyDlg() override;

  // Empties the list and lists the page's selected rows; the Copy button
  // enabled again.
  void FillFromSelection();
  void StartCopy();
  void PollProgress();
  CSortListCtrl* List() const { return list_; }

 private:
  void OnBrowse();
  void OnCloseButton();
  // The row of a slot shows the failure; its destination is told.
  void MarkFailed(size_t slot, std::vector<std::string>* failed);
  void TellFailed(const std::vector<std::string>& failed);

  RowSelection selection_;
  CopyCalls calls_;
  wxTextCtrl* destination_ = nullptr;
  wxButton* copy_ = nullptr;
  CSortListCtrl* list_ = nullptr;
  wxTimer timer_;
  std::array<int32_t, kSlots> handles_{};
  std::array<std::string, kSlots> destinations_;
};

class CBurnDVDDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 168;
  enum Control { kList = 1106, kBurn = 1107, kDelete = 1108, kClose = 1109 };

  explicit CBurnDVDDlg(wxWindow* parent);
  ~CBurnDVDDlg() override;

  // Lists the page's selected rows after the rows already there.
  void AddSelection(const std::vector<ListedRow>& rows);
  void BurnFiles();
  bool Burning() const { return burning_; }
  CSortListCtrl* List() const { return list_; }

 private:
  // How a burn on the worker ended.
  struct BurnOutcome {
    enum Step { kDone, kNoBurner, kNotStaged, kNotBurnt } step = kDone;
    std::string file;    // the file that could not be staged
    std::string reason;  // why the burn failed
  };
  void OnDelete();
  void BurnEnded(const BurnOutcome& outcome);
  // The dialog widened so that its list shows every column whole (the
  // screen's width at most).
  void WidenToColumns();

  CSortListCtrl* list_ = nullptr;
  std::thread worker_;
  bool burning_ = false;
  std::shared_ptr<std::atomic<bool>> alive_;
};
