// The pane registry: the one table through which the client reaches the
// main frame's panes and modeless dialogs. The frame's creation fills it and
// its close empties it; user-interface thread only.
#pragma once

#include <array>

#include "client/shell/PaneLayout.h"

class wxWindow;
class CMapDlg;
class CRealImage1;
class CRemoteSetDlg;
class IDeviceList;
class ILiveView;
class LiveViewCore;
class IOperLogRows;
class IStatusPane;

struct PaneRegistry {
  wxWindow* side = nullptr;        // dialog 130, right of the video area
  IDeviceList* device_list = nullptr;  // inside the side pane
  wxWindow* bottom = nullptr;      // dialog 133, below the video area
  wxWindow* lower_side = nullptr;  // dialog 151, with the recorder status pane
  IStatusPane* status = nullptr;
  ILiveView* live_view = nullptr;        // the live panes' side of the device list
  LiveViewCore* live_core = nullptr;     // the same object: pane slots and pane commands
  IOperLogRows* oper_log_rows = nullptr; // the bottom pane's information and alarm lists
  CMapDlg* map = nullptr;          // dialog 135
  std::array<CRealImage1*, kLivePaneCount> live{};  // dialog 132, index 0 to 15
  CRemoteSetDlg* remote_config = nullptr;  // dialog 407
  wxWindow* local_settings = nullptr;      // dialog 317
  wxWindow* recorder_list_page = nullptr;  // dialog 179
  wxWindow* recorder_login = nullptr;      // dialog 139
  wxWindow* password_change = nullptr;     // dialog 347
  wxWindow* remote_playback = nullptr;     // dialog 174
  wxWindow* upgrade = nullptr;             // dialog 182
  wxWindow* file_check = nullptr;          // dialog 183
  wxWindow* ptz = nullptr;                 // dialog 188

  // The lists the frame stretches when it is resized, each while its flag is
  // set: two controls of the side pane (to the frame's width less the video
  // area's) and the bottom pane's real-time information, alarm and download
  // lists (to the frame's width; the download list from x 152). The panes
  // register them; the frame's close clears the flags.
  struct Stretched {
    wxWindow* control = nullptr;
    bool enabled = false;
  };
  std::array<Stretched, 2> side_lists{};
  std::array<Stretched, 3> bottom_lists{};
};

PaneRegistry& Panes();
