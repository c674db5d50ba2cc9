/*
 * Opens and closes live views in the panes, takes snapshots and sends PTZ commands. Two arrays
 * hold the state: targets_ says what a pane is to show and changes with the request, while slots_
 * says what it shows and is filled only when an open has succeeded. Opens, stops and PTZ commands
 * run in JobChains, whose workers get copied values and touch neither nodes nor panes. A node can
 * vanish or log in again while a step waits, so steps carry the recorder's key and look the node
 * up afresh.
 */
#include "client/live/LiveView.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "client/devices/NetNode.h"
#include "client/shell/AppValues.h"
#include "client/shell/OperLog.h"
#include "ui/core/FileCopy.h"
#include "ui/core/Language.h"

namespace {

// Channels count from 1 here, while the node's arrays count from 0, hence the `channel - 1` at
// each access.
bool ValidChannel(int channel) { return channel >= 1 && channel <= static_cast<int>(kNodeChannels); }

// The integer at the start of the text (blanks and a sign allowed), as far
// as it has digits; 0 without any, saturated when out of range.
int32_t LeadingInt(const std::string& text) {
  // A long may be wider than 32 bits, so the value is clamped before the cast; cast alone, an
  // oversized number would wrap. "2400 baud" gives 2400.
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

PtzSettings PtzSettingsFromTexts(int protocol_index, const std::string& baud, const std::string& address,
                                 const std::string& speed) {
  return PtzSettings{protocol_index, LeadingInt(baud), LeadingInt(address), LeadingInt(speed)};
}

std::vector<MenuEntry> PaneMenuSpec(Edition edition, bool in_use, bool full_screen) {
  const auto item = [&](int id, const char* key) {
    // Local recording is listed but stays disabled, even for a pane in use.
    const bool enabled = in_use && id != kCmdPaneLocalRecord;
    return MenuEntry{id, LoadLangString(key).Utf8(), false, enabled, {}};
  };
  std::vector<MenuEntry> menu = {
      item(kCmdPaneClose, "IDS_CloseImage"),
      MenuEntry{},
      item(kCmdPaneSnapshot, "IDS_SnapImage"),
      item(kCmdPaneLocalRecord, "IDS_LocalRecord"),
      item(kCmdPanePtz, "IDS_Menu_PtzControl"),
      MenuEntry{},
      item(kCmdPaneFullScreen, full_screen ? "IDS_NoFullScreen" : "IDS_FullScreen"),
  };
  if (edition == Edition::Tessan) {
    // The higher index goes first: PTZ is at 4 and the separator at 1, and erasing 1 first would
    // move PTZ to 3. Close, snapshot, local record, a separator and full screen remain.
    menu.erase(menu.begin() + 4);  // PTZ
    menu.erase(menu.begin() + 1);  // the separator after close
  }
  return menu;
}

// Pane 0 if it is free, otherwise the first free pane that follows one in use: with 0 and 1 taken
// and 2 free the answer is 2. It is -1 only when all are taken.
int LiveViewCore::DoubleClickPane(const std::array<VideoPaneSlot, kLivePaneCount>& slots) {
  if (slots[0].inUse == 0) return 0;
  for (size_t p = 1; p < slots.size(); ++p) {
    if (slots[p].inUse == 0 && slots[p - 1].inUse != 0) return static_cast<int>(p);
  }
  return -1;
}

LiveViewCore::LiveViewCore(LivePanesUi& ui, UiThreadPoster& poster) : ui_(ui), poster_(poster) {}

LiveViewCore::~LiveViewCore() = default;

// Chains are made on first use. The index kLivePaneCount, one past the panes, is the chain
// CloseVideo uses for stops that belong to no pane.
JobChain& LiveViewCore::Chain(int pane) {
  std::unique_ptr<JobChain>& chain = chains_.at(static_cast<size_t>(pane));
  if (!chain) chain = std::make_unique<JobChain>(poster_);
  return *chain;
}

bool LiveViewCore::Busy() const {
  const auto busy = [](const std::unique_ptr<JobChain>& c) { return c && c->Busy(); };
  return std::any_of(chains_.begin(), chains_.end(), busy) ||
         std::any_of(ptz_.begin(), ptz_.end(), [&](const auto& entry) { return busy(entry.second); });
}

// Dropping a chain also drops its StepQueue, which decides what becomes of steps still waiting. A
// later request would make new chains.
void LiveViewCore::StopWork() {
  for (std::unique_ptr<JobChain>& chain : chains_) chain.reset();
  ptz_.clear();
}

// Searches the targets, so a view still being opened is found and one whose stop is queued is not.
int LiveViewCore::TargetPane(const std::string& key, int channel) const {
  for (int p = 0; p < kLivePaneCount; ++p) {
    const VideoPaneSlot& target = targets_[static_cast<size_t>(p)];
    if (target.inUse != 0 && target.dvrKey == key && target.channel == channel) return p;
  }
  return -1;
}

// The result is 1 in every case, also for a bad pane or channel or an unknown recorder, so it does
// not tell whether an open was queued. The outcome arrives in FinishOpen.
int LiveViewCore::OpenVideo(int pane, const std::string& key, int channel) {
  if (pane < 0 || pane >= kLivePaneCount || !ValidChannel(channel)) return 1;
  if (FindNode(ui_.LiveDeviceList(), key) == nullptr) return 1;
  VideoPaneSlot& target = targets_[static_cast<size_t>(pane)];
  // Marked before the open runs, so that the next double click already sees the pane as taken.
  target = VideoPaneSlot{NodeText(key, kDvrIdWidth), 1, static_cast<uint8_t>(channel), 0};
  // Counts the opens queued for the pane. With two queued the count goes 0, 1, 2 and back, so the
  // mark appears with the first and goes only when the second has ended.
  if (opening_[static_cast<size_t>(pane)]++ == 0) ui_.ShowPaneConnecting(pane, true);
  ClientInfo info{};
  info.channel = channel;
  info.linkMode = Shell().comm_protocol == 1 ? 3u : 0u;
  // Fetched here because the worker that makes the call must not ask a window for it.
  info.window = ui_.PaneWindowHandle(pane);
  Chain(pane).Add([this, pane, key, channel, info] {
    const DavirNetNode* node = FindNode(ui_.LiveDeviceList(), key);
    if (node == nullptr) {  // gone meanwhile
      // A step without work gets the result 0, so FinishOpen treats it as a failed open and the
      // count of opens still goes down.
      return JobChain::Step{{}, [this, pane, key, channel](int32_t) { FinishOpen(pane, key, channel, 0, 0); }};
    }
    // The login is read when the step's turn comes, and passed on so that FinishOpen can tell
    // whether it is still the node's login.
    const int32_t login = node->loginHandle;
    return JobChain::Step{[login, info] { return NET_DVR_RealPlay(login, &info, 0, 0, 0); },
                          [this, pane, key, channel, login](int32_t handle) {
                            FinishOpen(pane, key, channel, login, handle);
                          }};
  });
  return 1;
}

void LiveViewCore::OpenEnded(int pane) {
  if (--opening_[static_cast<size_t>(pane)] == 0) ui_.ShowPaneConnecting(pane, false);
}

void LiveViewCore::FinishOpen(int pane, const std::string& key, int channel, int32_t login, int32_t handle) {
  // Comes before the early returns, as each open has to lower the count whatever its outcome.
  OpenEnded(pane);
  IDeviceList* list = ui_.LiveDeviceList();
  DavirNetNode* node = FindNode(list, key);
  VideoPaneSlot& target = targets_[static_cast<size_t>(pane)];
  // The pane may have been closed or given another view during the call. Its target is then
  // someone else's and must not be cleared or overwritten below.
  const bool still_wanted = target.inUse != 0 && target.dvrKey == key && target.channel == channel;
  if (handle == 0) {
    if (node != nullptr) LogOperation(node->busName, FormatLangGbk("IDS_DVRImageOpenFail", {key, channel}));
    if (still_wanted) target = VideoPaneSlot{};  // the pane stays free
    return;
  }
  // If the view was opened under login 5 and the node now has login 6, the handle belongs to the
  // old session. It is stopped in the pane's chain, with an empty key so that FinishClose leaves
  // slots and log alone.
  if (node == nullptr || node->loggedIn == 0 || node->loginHandle != login) {
    // Logged out (or in again) meanwhile: nobody shows this view.
    Chain(pane).Add([this, pane, handle] { return StopStep({handle}, pane, "", 0); });
    if (still_wanted) target = VideoPaneSlot{};
    return;
  }
  const auto c = static_cast<size_t>(channel - 1);
  node->channelOpen[c] = 1;
  node->realPlayHandle[c] = handle;
  // Filled even when the view is no longer wanted: a close requested during the open is queued
  // behind it and needs the handle in the node and the matching slot to stop and clear the view.
  VideoPaneSlot& slot = slots_[static_cast<size_t>(pane)];
  slot.dvrKey = NodeText(key, kDvrIdWidth);
  slot.inUse = 1;
  slot.channel = static_cast<uint8_t>(channel);
  slot.dvrAddress = node->ipAddress;
  if (still_wanted) target = slot;
  list->SetChannelItemImage(*node, channel, 1);
  LogOperation(node->busName, FormatLangGbk("IDS_DVRImageOpenSuccess", {key, channel}));
}

// Several nodes may carry the key, and each gives its handle. A `stop` other than 1 gives an empty
// list, so the step after it stops nothing but still runs FinishClose.
std::vector<int32_t> LiveViewCore::ViewsOf(const std::string& key, int channel, int stop) {
  std::vector<int32_t> views;
  if (stop != 1 || !ValidChannel(channel)) return views;
  ForEachNode(ui_.LiveDeviceList(), [&](DavirNetNode& node) {
    if (node.dvrId == key) views.push_back(node.realPlayHandle[static_cast<size_t>(channel - 1)]);
  });
  return views;
}

JobChain::Step LiveViewCore::StopStep(std::vector<int32_t> views, int pane, const std::string& key, int channel) {
  return JobChain::Step{[views] {
                          for (int32_t view : views) NET_DVR_StopRealPlay(view);
                          return 0;
                        },
                        [this, pane, key, channel](int32_t) { FinishClose(pane, key, channel); }};
}

int LiveViewCore::CloseVideo(const std::string& key, int channel, int stop) {
  const int pane = TargetPane(key, channel);
  // Pane -1 tells FinishClose that there is no slot to clear, so only the log entry is written.
  if (pane < 0) {
    // No pane shows it: only the stop, of the views the nodes hold now.
    Chain(kLivePaneCount).Add([this, views = ViewsOf(key, channel, stop), key, channel] {
      return StopStep(views, -1, key, channel);
    });
    return 1;
  }
  // The pane shows it, or will once its open is through: the stop follows
  // the pane's earlier steps, and takes the views the nodes hold then.
  targets_[static_cast<size_t>(pane)] = VideoPaneSlot{};
  Chain(pane).Add([this, pane, key, channel, stop] { return StopStep(ViewsOf(key, channel, stop), pane, key, channel); });
  return 1;
}

// The library's stop cannot fail: an invalid handle is ignored.
void LiveViewCore::FinishClose(int pane, const std::string& key, int channel) {
  if (key.empty()) return;  // a view nobody showed
  IDeviceList* list = ui_.LiveDeviceList();
  ForEachNode(list, [&](DavirNetNode& node) {
    if (node.dvrId != key) return;
    if (pane >= 0) {
      VideoPaneSlot& slot = slots_[static_cast<size_t>(pane)];
      // Compared again because ClearPanesOf may have emptied the slot while the stop was waiting.
      // The pane is then not redrawn a second time, and the log entry is still written.
      if (slot.inUse != 0 && slot.dvrKey == key && slot.channel == channel) {
        slot = VideoPaneSlot{};
        ui_.RedrawPane(pane);
        list->SetChannelItemImage(node, channel, 0);
      }
    }
    LogOperation(node.busName, FormatLangGbk("IDS_DVRImageCloseSuccess", {key, channel}));
  });
}

void LiveViewCore::OnWatch(const TreeMenuState& menu) {
  if (Shell().operator_level == 3) {
    ui_.ShowLiveMessage("IDS_Invalidfunction");
    return;
  }
  if (menu.node == nullptr || menu.kind != 3) return;
  const int pane = ui_.SelectedLivePane();
  if (pane < 0 || pane >= kLivePaneCount) return;
  // Copies: closing may change the node's fields.
  const std::string key = menu.node->dvrId;
  const uint8_t kind = menu.node->kind;
  // Frees the target and queues the stop; the open below goes into the same chain, so the old view
  // has ended before the new one starts.
  ClosePane(pane);
  // The menu counts channels from 0, OpenVideo from 1: menu channel 0 opens channel 1.
  if (kind == kNodeAnnounced || kind == kNodeByAddress) OpenVideo(pane, key, menu.channel + 1);
}

void LiveViewCore::OpenByDoubleClick(const std::string& key, int channel) {
  // A channel being opened in a pane is not opened in a second one.
  if (TargetPane(key, channel) >= 0) return;
  // Chosen from the targets, not the slots: while pane 0 is still connecting, a second double
  // click on another channel gets pane 1.
  const int pane = DoubleClickPane(targets_);
  if (pane >= 0) OpenVideo(pane, key, channel);
}

// Forgets the recorder's views at once, without a stop call or a log entry; ClosePanesOf is the
// one that stops them.
void LiveViewCore::ClearPanesOf(const std::string& key) {
  for (int p = 0; p < kLivePaneCount; ++p) {
    VideoPaneSlot& target = targets_[static_cast<size_t>(p)];
    if (target.inUse != 0 && target.dvrKey == key) target = VideoPaneSlot{};
    VideoPaneSlot& slot = slots_[static_cast<size_t>(p)];
    if (slot.inUse == 0 || slot.dvrKey != key) continue;
    slot = VideoPaneSlot{};
    ui_.RedrawPane(p);
  }
}

void LiveViewCore::ClosePanesOf(const std::string& key) {
  for (int p = 0; p < kLivePaneCount; ++p) {
    if (targets_[static_cast<size_t>(p)].dvrKey == key) ClosePane(p);
  }
}

// Goes by the slots, so a pane whose open has not finished gives null, and neither a snapshot nor
// a PTZ command is possible there yet.
DavirNetNode* LiveViewCore::NodeOfPane(int pane) {
  if (pane < 0 || pane >= kLivePaneCount) return nullptr;
  const VideoPaneSlot& slot = slots_[static_cast<size_t>(pane)];
  if (slot.inUse == 0) return nullptr;
  return FindNode(ui_.LiveDeviceList(), slot.dvrKey);
}

void LiveViewCore::ClosePane(int pane) {
  if (pane < 0 || pane >= kLivePaneCount) return;
  // A copy is needed: CloseVideo takes the key by reference and clears this target before it
  // queues the stop, so a reference into targets_ would hand the step an empty key.
  const VideoPaneSlot shown = targets_[static_cast<size_t>(pane)];
  if (shown.inUse != 0) CloseVideo(shown.dvrKey, shown.channel, 1);
}

// `failed` names the file that could not be written, and stays as it was when the pane has no view
// or no valid channel. The JPEG is tried only after the bitmap succeeded.
bool LiveViewCore::TakeSnapshot(int pane, std::string* failed) {
  DavirNetNode* node = NodeOfPane(pane);
  if (node == nullptr) return false;
  const int channel = Slot(pane).channel;
  if (!ValidChannel(channel)) return false;
  const std::string bmp = SysConfigFile(kSnapshotBmp), jpeg = SysConfigFile(kSnapshotJpeg);
  const bool bmp_written = NET_DVR_CapturePicture(node->realPlayHandle[static_cast<size_t>(channel - 1)], bmp.c_str()) == 1;
  // This call takes the login and a channel counted from 0, unlike the bitmap, which is taken from
  // the running view.
  const bool jpeg_written = bmp_written && NET_DVR_CaptureJPEGPicture(node->loginHandle, channel - 1, 0, jpeg.c_str()) == 1;
  if (!jpeg_written) {
    if (failed != nullptr) *failed = bmp_written ? jpeg : bmp;
    return false;
  }
  LogOperation(node->busName, LoadLangString("IDS_SnapRealPlay").Gbk());
  return true;
}

bool LiveViewCore::CopySnapshot(std::string* failed) {
  // Whole or not at all: a temporary name until the copy is complete.
  const std::string copy = SysConfigFile(kSnapshotJpegCopy);
  if (CopyFileThroughLayer(SysConfigFile(kSnapshotJpeg), copy)) return true;
  if (failed != nullptr) *failed = copy;
  return false;
}

// `pane_number` counts from 1. True means that the command was queued, not that the recorder
// carried it out: the step has no `done`, so the library's result is dropped.
bool LiveViewCore::SendPtz(int pane_number, int command, int stop, const PtzSettings& settings) {
  DavirNetNode* node = NodeOfPane(pane_number - 1);
  if (node == nullptr) return false;
  // One chain for each recorder: commands sent from two panes of the same recorder, such as a
  // start and its stop, keep their order, and a slow recorder does not hold up another's.
  std::unique_ptr<JobChain>& chain = ptz_[node->dvrId];
  if (!chain) chain = std::make_unique<JobChain>(poster_);
  const int32_t login = node->loginHandle;
  chain->Add([login, command, stop, settings] {
    return JobChain::Step{[login, command, stop, settings] {
                            return NET_DVR_PTZControlWithSpeed_Other(login, settings.address, command, stop,
                                                                     settings.speed, settings.protocol, settings.baud);
                          },
                          {}};
  });
  return true;
}
