// CRemotePlayDlg: the remote playback window (template 174). It plays one
// record file of a recorder, started by CFileListDlg::PlayRemoteFile
// (FileListDlg.h), into its video area (1169, a video target of the
// device library), with play, pause, stop, slow, fast, single-frame step,
// seeking with its seek bar (a CXScrollBar in place of 1218), snapshots
// (the snapshot viewer) and a full-screen toggle by double click, all
// through the library's playback exports. The played and total times
// (1171, 1172) follow the file list's position timer (timer 8).
//
// The window calls the list back through IRemotePlayList, which the list
// implements and hands in when it starts a playback.
//
// Made once with the main frame, hidden and centred (RemoteRecordsFeature);
// PlayRemoteFile shows it and closing only hides it. Nothing in the client
// opens the file list that starts it: tests and the device log viewer
// reach it through CFileListDlg::Instance().
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <cstdint>
#include <memory>
#include <string>

class CXScrollBar;
class WxVideoTarget;
class wxStaticText;

// What the window asks of the file list that plays into it (CFileListDlg):
// the list's position timer (timer 8), the playback's total time and end,
// which the two share, and the list's selected record, which Play after a
// stop or the end plays again.
class IRemotePlayList {
 public:
  virtual void StopPositionTimer() = 0;
  virtual bool TotalTimeKnown() const = 0;
  virtual int32_t TotalTime() const = 0;
  virtual void SetTotalTime(int32_t ms) = 0;
  virtual bool PlaybackEnded() const = 0;
  virtual void SetPlaybackEnded(bool ended) = 0;
  // The record path of the list's selected row ("" without one).
  virtual std::string SelectedRecordPath() const = 0;
  virtual void PlayRemoteFile(const std::string& path, int32_t start_offset) = 0;

 protected:
  ~IRemotePlayList() = default;
};

class CRemotePlayDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 174;
  enum ControlId {
    kIdPlay = 1164,
    kIdPause = 1165,
    kIdStop = 1166,
    kIdSlow = 1167,
    kIdFast = 1168,
    kIdVideo = 1169,
    kIdStep = 1170,
    kIdPlayed = 1171,
    kIdTotal = 1172,
    kIdSnapshot = 1174,
    kIdClose = 1175,
    kIdSeekBar = 1218,
  };
  // Position ticks during which the seek bar stays where the operator put it.
  static constexpr int kSeekHoldTicks = 3;

  explicit CRemotePlayDlg(wxWindow* parent);
  ~CRemotePlayDlg() override;

  // The window the main frame made (null before and after).
  static CRemotePlayDlg* Instance();

  // Ends the current playback: timer 8 of the file list stopped, pause and
  // step cleared, the seek bar at 0, the playback stopped.
  void StopPlayback();

  // PlayRemoteFile's steps. The list that plays into the window, which the
  // window calls back (null before the first playback and once that list
  // is gone).
  void SetPlayList(IRemotePlayList* list) { list_ = list; }
  IRemotePlayList* PlayList() const { return list_; }
  void SetStartTime(int64_t seconds) { start_time_ = seconds; }
  uintptr_t VideoHandle() const;
  // A playback started: its handles, the recorder's bus number and the
  // file name.
  void TakePlayback(int32_t play_handle, int32_t login_handle, const std::string& bus_name,
                    const std::string& file_name);

  // One tick of the file list's position timer (timer 8): the total time
  // once known, the played time, the seek bar and the end of the file.
  void OnPositionTick();

  int32_t PlayHandle() const { return play_handle_; }
  bool Paused() const { return paused_; }
  bool Stepping() const { return stepping_; }
  bool SpeedChanged() const { return speed_changed_; }
  bool FullScreen() const { return full_screen_; }
  int SeekHold() const { return seek_hold_; }
  CXScrollBar* SeekBar() const { return seek_bar_; }
  wxWindow* VideoArea() const { return video_area_; }
  uint64_t PicturesShown() const;
  const std::string& FileName() const { return file_name_; }

 private:
  void OnPlay();
  void OnPause();
  void OnStop();
  void OnSlow();
  void OnFast();
  void OnStep();
  void OnSnapshot();
  void OnSnapshotReady();
  void OnSeek(int position);
  void OnDoubleClick(const wxPoint& in_window);
  void Log(const char* key);
  void PlaceControls();

  wxStaticText* played_ = nullptr;
  wxStaticText* total_ = nullptr;
  wxWindow* video_area_ = nullptr;
  std::unique_ptr<WxVideoTarget> video_;
  CXScrollBar* seek_bar_ = nullptr;
  bool paused_ = false;
  bool stepping_ = false;
  bool speed_changed_ = false;
  bool stopped_ = false;
  int32_t play_handle_ = 0;
  int64_t start_time_ = 0;
  bool full_screen_ = false;
  wxRect saved_video_rect_;
  wxRect saved_window_rect_;
  int32_t login_handle_ = 0;
  std::string bus_name_;
  std::string file_name_;
  int seek_hold_ = 0;
  IRemotePlayList* list_ = nullptr;
  wxTimer snapshot_timer_;
  int64_t shot_time_ = 0;
};
