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

bool ValidChannel(int channel) { return channel >= 1 && channel <= static_cast<int>(kNodeChannels); }

// The integer at the start of the text (blanks and a sign allowed), as far
// as it has digits; 0 without any, saturated when out of range.
int32_t LeadingInt(const std::string& text) {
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
    menu.erase(menu.begin() + 4);  // PTZ
    menu.erase(menu.begin() + 1);  // the separator after close
  }
  return menu;
}

int LiveViewCore::DoubleClickPane(const std::array<VideoPaneSlot, kLivePaneCount>& slots) {
  if (slots[0].inUse == 0) return 0;
  for (size_t p = 1; p < slots.size(); ++p) {
    if (slots[p].inUse == 0 && slots[p - 1].inUse != 0) return static_cast<int>(p);
  }
  return -1;
}

int LiveViewCore::OpenVideo(int pane, const std::string& key, int channel) {
  if (pane < 0 || pane >= kLivePaneCount || !ValidChannel(channel)) return 1;
  IDeviceList* list = ui_.LiveDeviceList();
  DavirNetNode* node = FindNode(list, key);
  if (node == nullptr) return 1;
  ClientInfo info{};
  info.channel = channel;
  info.linkMode = Shell().comm_protocol == 1 ? 3u : 0u;
  info.window = ui_.PaneWindowHandle(pane);
  const int32_t handle = NET_DVR_RealPlay(node->loginHandle, &info, 0, 0, 0);
  if (handle == 0) {
    LogOperation(node->busName, FormatLangGbk("IDS_DVRImageOpenFail", {key, channel}));
    return 1;
  }
  const auto c = static_cast<size_t>(channel - 1);
  node->channelOpen[c] = 1;
  node->realPlayHandle[c] = handle;
  VideoPaneSlot& slot = slots_[static_cast<size_t>(pane)];
  slot.dvrKey = NodeText(key, kDvrIdWidth);
  slot.inUse = 1;
  slot.channel = static_cast<uint8_t>(channel);
  slot.dvrAddress = node->ipAddress;
  list->SetChannelItemImage(*node, channel, 1);
  LogOperation(node->busName, FormatLangGbk("IDS_DVRImageOpenSuccess", {key, channel}));
  return 1;
}

int LiveViewCore::CloseVideo(const std::string& key, int channel, int stop) {
  IDeviceList* list = ui_.LiveDeviceList();
  ForEachNode(list, [&](DavirNetNode& node) {
    if (node.dvrId != key) return;
    int pane = -1;
    for (int p = 0; p < kLivePaneCount; ++p) {
      const VideoPaneSlot& slot = slots_[static_cast<size_t>(p)];
      if (slot.inUse != 0 && slot.dvrKey == key && slot.channel == channel) {
        pane = p;
        break;
      }
    }
    // The library's stop cannot fail: an invalid handle is ignored.
    if (stop == 1 && ValidChannel(channel)) NET_DVR_StopRealPlay(node.realPlayHandle[static_cast<size_t>(channel - 1)]);
    if (pane >= 0) {
      slots_[static_cast<size_t>(pane)] = VideoPaneSlot{};
      ui_.RedrawPane(pane);
      list->SetChannelItemImage(node, channel, 0);
    }
    LogOperation(node.busName, FormatLangGbk("IDS_DVRImageCloseSuccess", {key, channel}));
  });
  return 1;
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
  ClosePane(pane);
  if (kind == kNodeAnnounced || kind == kNodeByAddress) OpenVideo(pane, key, menu.channel + 1);
}

void LiveViewCore::OpenByDoubleClick(const std::string& key, int channel) {
  const int pane = DoubleClickPane(slots_);
  if (pane >= 0) OpenVideo(pane, key, channel);
}

void LiveViewCore::ClearPanesOf(const std::string& key) {
  for (int p = 0; p < kLivePaneCount; ++p) {
    VideoPaneSlot& slot = slots_[static_cast<size_t>(p)];
    if (slot.inUse == 0 || slot.dvrKey != key) continue;
    slot = VideoPaneSlot{};
    ui_.RedrawPane(p);
  }
}

void LiveViewCore::ClosePanesOf(const std::string& key) {
  for (int p = 0; p < kLivePaneCount; ++p) {
    if (slots_[static_cast<size_t>(p)].dvrKey == key) ClosePane(p);
  }
}

DavirNetNode* LiveViewCore::NodeOfPane(int pane) {
  if (pane < 0 || pane >= kLivePaneCount) return nullptr;
  const VideoPaneSlot& slot = slots_[static_cast<size_t>(pane)];
  if (slot.inUse == 0) return nullptr;
  return FindNode(ui_.LiveDeviceList(), slot.dvrKey);
}

void LiveViewCore::ClosePane(int pane) {
  if (pane < 0 || pane >= kLivePaneCount) return;
  const VideoPaneSlot shown = slots_[static_cast<size_t>(pane)];
  if (shown.inUse != 0) CloseVideo(shown.dvrKey, shown.channel, 1);
}

bool LiveViewCore::TakeSnapshot(int pane, std::string* failed) {
  DavirNetNode* node = NodeOfPane(pane);
  if (node == nullptr) return false;
  const int channel = Slot(pane).channel;
  if (!ValidChannel(channel)) return false;
  const std::string bmp = SysConfigFile(kSnapshotBmp), jpeg = SysConfigFile(kSnapshotJpeg);
  const bool bmp_written = NET_DVR_CapturePicture(node->realPlayHandle[static_cast<size_t>(channel - 1)], bmp.c_str()) == 1;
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

bool LiveViewCore::SendPtz(int pane_number, int command, int stop, const PtzSettings& settings) {
  DavirNetNode* node = NodeOfPane(pane_number - 1);
  if (node == nullptr) return false;
  NET_DVR_PTZControlWithSpeed_Other(node->loginHandle, settings.address, command, stop, settings.speed,
                                    settings.protocol, settings.baud);
  return true;
}
