// The live panes' logic without windows: the pane slots (which recorder and
// channel each of the sixteen panes shows), opening and closing a channel
// in a pane, the watch command, the double-click rule, the pane menu's
// states, snapshots and PTZ commands. The live panes' feature
// (LiveFeature.h) owns one and gives it the panes' surroundings
// (LivePanesUi); the device list reaches it as its ILiveView.
//
// A live view's pictures never pass through here: NET_DVR_RealPlay names
// the pane's video target by the pane's window handle, and the library's
// display hands the pictures to that target (the pane window).
//
// The library's calls that wait on a recorder (opening and closing a live
// view, a PTZ command) run on workers (JobChain.h), never on the
// user-interface thread: the opens and closes of a pane one after the
// other, in the order asked (a close or a second open of a pane that is
// still connecting follows the open), and the PTZ commands of a recorder
// one after the other (a release never overtakes its press). While an open
// is on its way the pane shows that it is connecting; the slot changes,
// the tree's image is set and the operation log is written when the
// library has answered, as before.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/devices/DeviceList.h"
#include "client/live/JobChain.h"
#include "client/shell/Edition.h"
#include "client/shell/MainMenu.h"
#include "client/shell/PaneLayout.h"
#include "solbrin/VideoTarget.h"

// What one pane shows; a free slot has every field 0 (empty key).
struct VideoPaneSlot {
  std::string dvrKey;      // dvrId of the recorder shown, at most 17 bytes
  int32_t inUse = 0;
  uint8_t channel = 0;     // 1-based
  uint32_t dvrAddress = 0; // the recorder's ipAddress when the view opened
};

// Commands of the pane menu (menu 158).
enum PaneMenuCommand : int {
  kCmdPaneClose = 32792,
  kCmdPaneSnapshot = 32793,
  kCmdPaneLocalRecord = 32794,  // never enabled
  kCmdPaneFullScreen = 32795,
  kCmdPanePtz = 32810,
};

// Menu 158 for the edition: texts of the chosen language file, every item
// greyed except, for a pane that shows a channel, close, snapshot, PTZ and
// full screen; the full-screen item reads "back" while the pane is full
// screen.
std::vector<MenuEntry> PaneMenuSpec(Edition edition, bool in_use, bool full_screen);

// The snapshot files in the settings folder.
inline constexpr const char* kSnapshotJpeg = "temprealjpg.jpg";
inline constexpr const char* kSnapshotJpegCopy = "temprealjpg1.jpg";
inline constexpr const char* kSnapshotBmp = "temprealbmp.bmp";

// The PTZ dialog's values, as read at every press.
struct PtzSettings {
  int32_t protocol = 0;  // 0 Pelco-D, 1 Pelco-P
  int32_t baud = 9600;
  int32_t address = 1;   // the camera's address, sent as the channel
  int32_t speed = 10;
};

// The values from the controls' texts: the protocol list's index, the baud
// rate list's text and the address and speed edits, each text read as an
// integer as far as it has digits (0 without any).
PtzSettings PtzSettingsFromTexts(int protocol_index, const std::string& baud, const std::string& address,
                                 const std::string& speed);

// What the live panes' logic needs of the windows around it.
class LivePanesUi {
 public:
  virtual ~LivePanesUi() = default;
  // The device list (null while there is none).
  virtual IDeviceList* LiveDeviceList() = 0;
  // The window handle under which pane `pane` registered its video target.
  virtual SolWindowHandle PaneWindowHandle(int pane) = 0;
  // The pane shows no channel any more: back to black.
  virtual void RedrawPane(int pane) = 0;
  // The pane the operator selected last (0 to 15).
  virtual int SelectedLivePane() = 0;
  // A message box with the language text of the key.
  virtual void ShowLiveMessage(const char* key) = 0;
  // The pane shows that a live view is being opened in it (or no more).
  virtual void ShowPaneConnecting(int pane, bool connecting) = 0;
};

class LiveViewCore final : public ILiveView {
 public:
  LiveViewCore(LivePanesUi& ui, UiThreadPoster& poster);
  ~LiveViewCore() override;

  // ---- ILiveView (the device list's calls) ----
  void OpenByDoubleClick(const std::string& key, int channel) override;
  int CloseVideo(const std::string& key, int channel, int stop) override;
  void OnWatch(const TreeMenuState& menu) override;
  void ClearPanesOf(const std::string& key) override;
  void ClosePanesOf(const std::string& key) override;

  // Opens the channel (1-based) of the recorder with the key in the pane;
  // the pane must be free (callers close what it shows first). The open
  // runs after the pane's earlier opens and closes. 1.
  int OpenVideo(int pane, const std::string& key, int channel);
  // The pane the double-click rule chooses, -1 when none qualifies.
  static int DoubleClickPane(const std::array<VideoPaneSlot, kLivePaneCount>& slots);

  // What the panes show (the library has answered).
  const std::array<VideoPaneSlot, kLivePaneCount>& Slots() const { return slots_; }
  const VideoPaneSlot& Slot(int pane) const { return slots_.at(static_cast<size_t>(pane)); }
  // An open of the pane is on its way.
  bool Connecting(int pane) const { return opening_.at(static_cast<size_t>(pane)) > 0; }
  // A call of the library for a pane or a PTZ command runs or waits.
  bool Busy() const;
  // The close: no step starts or comes back any more (calls that run end
  // by themselves).
  void StopWork();
  // The first node keyed by the pane's slot (null when the pane is free or
  // the recorder is unknown).
  DavirNetNode* NodeOfPane(int pane);

  // ---- The pane menu's commands ----
  // Close (32792): stops what the pane shows.
  void ClosePane(int pane);
  // Snapshot (32793), first step: the BMP from the live view and the JPEG
  // of the channel into the settings folder, and the log entry. The caller
  // copies the JPEG 300 ms later (CopySnapshot). False when the pane shows
  // nothing, or when a picture could not be written: then `failed` names
  // that file and no log entry is written.
  bool TakeSnapshot(int pane, std::string* failed = nullptr);
  // False (the copy's name in `failed`) when the copy could not be made.
  static bool CopySnapshot(std::string* failed = nullptr);

  // PTZ: sends the command with the stop flag (0 press, 1 release) for the
  // pane number (1-based) through the recorder the pane shows, after the
  // recorder's earlier PTZ commands; false when it shows none (nothing is
  // sent). The library's answer is not looked at.
  bool SendPtz(int pane_number, int command, int stop, const PtzSettings& settings);

 private:
  // The pane's chain; kLivePaneCount: the closes of what no pane shows.
  JobChain& Chain(int pane);
  void OpenEnded(int pane);
  void FinishOpen(int pane, const std::string& key, int channel, int32_t login, int32_t handle);
  // The live views of the recorder's channel that its nodes hold now (none
  // unless stop is 1).
  std::vector<int32_t> ViewsOf(const std::string& key, int channel, int stop);
  // Stops the views, then FinishClose (an empty key: nothing more).
  JobChain::Step StopStep(std::vector<int32_t> views, int pane, const std::string& key, int channel);
  void FinishClose(int pane, const std::string& key, int channel);
  // The first pane that shows the recorder's channel or is opening it; -1.
  int TargetPane(const std::string& key, int channel) const;

  LivePanesUi& ui_;
  UiThreadPoster& poster_;
  std::array<VideoPaneSlot, kLivePaneCount> slots_{};
  // What each pane is to show once its steps are done: a channel being
  // opened counts, one being closed no more.
  std::array<VideoPaneSlot, kLivePaneCount> targets_{};
  std::array<int, kLivePaneCount> opening_{};  // opens on their way, per pane
  std::array<std::unique_ptr<JobChain>, kLivePaneCount + 1> chains_;
  std::map<std::string, std::unique_ptr<JobChain>> ptz_;  // per recorder key
};
