/*
 * Carries SDK messages over to the user-interface thread and applies them there to the nodes, the
 * panes and the GPS position. OnSdkMessage copies the record behind the pointer, then posts a
 * closure that looks up the target and calls HandleSdkEvent, which picks the handler by message.
 * InstallSdkEvents supplies the poster and the target; while there is no poster, messages are
 * dropped. The mutex guards just these two pointers: the nodes have no lock and rely on the
 * handlers running on the user-interface thread.
 */
#include "client/devices/SdkEvents.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "client/devices/DeviceList.h"
#include "platform/LittleEndian.h"
#include "platform/TextCode.h"
#include "recordtext/RecordText.h"
#include "ui/core/Language.h"

namespace {

// ---- Routing -------------------------------------------------------------------------

struct Routing {
  std::mutex lock;
  UiThreadPoster* poster = nullptr;
  SdkEventTarget* target = nullptr;
};

Routing& Route() {
  // Built on the first call, which C++ makes thread-safe, so a message may come before
  // InstallSdkEvents has run.
  static Routing routing;
  return routing;
}

// ---- Records -------------------------------------------------------------------------

constexpr size_t kGpsSentenceAt = 8;
// 8 + 128 = 136, so the sentence lies wholly within the kNodeStatusSize bytes that a node keeps.
constexpr size_t kGpsSentenceMax = 128;
constexpr size_t kOnlineCountAt = 0;
constexpr size_t kOnlineEntriesAt = 58;
constexpr size_t kOnlineEntrySize = 8;

// A number at the start of a field; 0 when there is none.
double Number(std::string_view text) {
  double value = 0;
  // Text after the number is ignored: "12.5x" gives 12.5, while WholeNumber rejects it.
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return 0;
  return value;
}

// A field that is a number as a whole.
std::optional<double> WholeNumber(std::string_view text) {
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

bool StartsWithLetter(const std::string& text, char upper) {
  return !text.empty() && (text[0] == upper || text[0] == upper + ('a' - 'A'));
}

// ---- Handlers ------------------------------------------------------------------------

void HandleLinkLost(SdkEventTarget& target, int32_t handle) {
  IDeviceList* list = target.DeviceList();
  if (list == nullptr) return;
  const LangText disconnecting = LoadLangString("IDS_DisConnecting");
  ForEachNode(list, [&](DavirNetNode& node) {
    // The flag is tested as well as the handle, because a node that never logged in has handle 0
    // and one that lost its link keeps its old handle.
    if (node.loginHandle != handle || node.loggedIn == 0) return;
    // Cleared first, so the calls below already find the node logged out.
    node.loggedIn = 0;
    node.copyRunning = 0;
    list->StopFolderCopy(node);
    if (ILiveView* live = target.LiveView()) live->ClosePanesOf(node.dvrId);
    list->SetNodeText(node, node.dvrId + "(" + disconnecting.Gbk() + ")");
    list->RedrawTree();
    list->DeleteChannelItems(node);
  });
}

void HandleStatus(SdkEventTarget& target, int32_t handle, const std::vector<uint8_t>& status) {
  auto position = std::make_unique<GpsPosition>();
  if (IDeviceList* list = target.DeviceList()) {
    IStatusPane* pane = target.StatusPane();
    ForEachNode(list, [&](DavirNetNode& node) {
      if (node.loginHandle != handle) return;
      std::copy_n(status.begin(), kNodeStatusSize, node.status.begin());
      if (pane != nullptr) {
        if (list->IsSelectedNode(node)) pane->ShowDvrStatus(node, 1);
        pane->UnpackStatus(node);
      }
      // If several nodes share the handle, node_count counts them, and the name and index are
      // those of the last one.
      ++position->node_count;
      position->vehicle_name = std::string(plat::cut_to_bytes(plat::TextCode::Gbk, node.busName, 8));
      position->node_index = node.sequence;
    });
  }
  // Read from the record and not from a node, so a position is posted even when no node has the
  // handle; node_count then keeps its initial value.
  const std::optional<StatusGpsFix> fix = GpsFixOf(StatusGpsSentence(status.data()));
  if (!fix) return;
  position->latitude = fix->latitude;
  position->longitude = fix->longitude;
  position->speed = fix->speed;
  target.PostGpsPosition(std::move(position));
}

void HandleDeviceFound(SdkEventTarget& target, const std::vector<uint8_t>& record) {
  DeviceFoundInfo info;
  std::memcpy(&info, record.data(), sizeof info);
  IDeviceList* list = target.DeviceList();
  if (info.kind != 1 || list == nullptr) return;
  // strnlen stops at the field's end, since a name that fills the field has no terminating zero.
  const std::string name(info.name, strnlen(info.name, sizeof info.name));
  const std::string id(reinterpret_cast<const char*>(info.deviceId),
                       strnlen(reinterpret_cast<const char*>(info.deviceId), sizeof info.deviceId));
  list->AddDvrNode(name, id, name, 15, info.ip, info.port, 0, 0);
}

void HandleOnlineList(SdkEventTarget& target, const std::vector<uint8_t>& record) {
  IDeviceList* list = target.DeviceList();
  if (list == nullptr) return;
  const size_t count = plat::get_u16(record.data() + kOnlineCountAt);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kOnlineEntriesAt + i * kOnlineEntrySize;
    // The count comes from the record itself, so it is checked against the bytes present: 3
    // entries need 58 + 24 = 82 bytes, and with 80 the loop ends after two.
    if (at + kOnlineEntrySize > record.size()) break;
    // Six bytes as 12 lower-case hex digits and the terminating zero, the form of the key of a
    // node reached by device id.
    char id[13];
    std::snprintf(id, sizeof id, "%02x%02x%02x%02x%02x%02x", record[at], record[at + 1], record[at + 2],
                  record[at + 3], record[at + 4], record[at + 5]);
    const uint16_t flag = plat::get_u16(record.data() + at + 6);
    DavirNetNode* node = FindNode(list, id);
    if (node != nullptr && node->online != flag) {
      node->online = flag != 0 ? 1 : 0;
      list->RedrawTree();
    }
  }
}

}  // namespace

// ---- GPS ------------------------------------------------------------------------------

std::string_view StatusGpsSentence(const uint8_t* status) {
  const auto* text = reinterpret_cast<const char*>(status + kGpsSentenceAt);
  // The view points into the status block, so it may be used only while that block exists.
  return std::string_view(text, strnlen(text, kGpsSentenceMax));
}

std::optional<StatusGpsFix> GpsFixOf(std::string_view sentence) {
  using namespace recordtext;
  GprmcFields fields;
  if (ParseGprmc(sentence, fields) != 0) return std::nullopt;
  // A sentence without a fix has empty coordinates, a garbled one
  // coordinates that are not numbers: there is no position.
  const std::optional<double> latitude = WholeNumber(fields[kGprmcLatitude]);
  const std::optional<double> longitude = WholeNumber(fields[kGprmcLongitude]);
  if (!latitude || !longitude) return std::nullopt;
  StatusGpsFix fix;
  // The hemisphere letter becomes the sign: 3112.5 with S gives -3112.5. The number is otherwise
  // left in the sentence's own notation.
  fix.latitude = *latitude;
  if (StartsWithLetter(fields[kGprmcLatitudeHemisphere], 'S')) fix.latitude = -fix.latitude;
  fix.longitude = *longitude;
  if (StartsWithLetter(fields[kGprmcLongitudeHemisphere], 'W')) fix.longitude = -fix.longitude;
  // The speed stays in knots; an empty field gives 0 and does not reject the fix.
  fix.speed = static_cast<float>(Number(fields[kGprmcSpeedKnots]));
  return fix;
}

// ---- Events ---------------------------------------------------------------------------

std::optional<SdkEvent> CopySdkEvent(uint32_t message, int32_t value1, int32_t value2, const void* data) {
  SdkEvent event{message, value1, value2, {}};
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t size = 0;
  switch (message) {
    // This message needs only its handle, so data may be null here, while the other messages are
    // dropped without data.
    case MSG_DVR_LINK_LOST: return event;
    case MSG_DVR_STATUS: size = NET_DVR_STATUS_SIZE; break;
    case MSG_DEVICE_FOUND: size = sizeof(DeviceFoundInfo); break;
    case MSG_SERVER_LINK: size = sizeof(ServerLinkState); break;
    case MSG_SERVER_NOTICE:
      if (bytes == nullptr) return std::nullopt;
      // The record's length follows from its count: 5 entries give 58 + 40 = 98 bytes.
      // NET_DVR_NOTICE_SIZE caps it, so a large count cannot stretch the copy beyond the notice.
      size = std::min<size_t>(kOnlineEntriesAt + kOnlineEntrySize * plat::get_u16(bytes + kOnlineCountAt),
                              NET_DVR_NOTICE_SIZE);
      break;
    default: return std::nullopt;
  }
  if (bytes == nullptr) return std::nullopt;
  event.record.assign(bytes, bytes + size);
  return event;
}

void InstallSdkEvents(UiThreadPoster* poster, SdkEventTarget* target) {
  Routing& route = Route();
  std::lock_guard<std::mutex> guard(route.lock);
  route.poster = poster;
  route.target = target;
}

void OnSdkMessage(uint32_t message, int32_t value1, int32_t value2, void* data) {
  // Copied before anything is posted, because the closure runs later and must not depend on the
  // caller's buffer.
  std::optional<SdkEvent> event = CopySdkEvent(message, value1, value2, data);
  if (!event) return;
  Routing& route = Route();
  // Held during Post, so InstallSdkEvents cannot replace the poster in the middle of the call.
  // Post must not run the closure at once on this thread: the closure takes the same mutex, which
  // is not recursive.
  std::lock_guard<std::mutex> guard(route.lock);
  if (route.poster == nullptr) return;
  route.poster->Post([event = std::move(*event)] {
    SdkEventTarget* target = nullptr;
    {
      std::lock_guard<std::mutex> held(Route().lock);
      // Looked up when the closure runs, so an event still queued when the target is removed is
      // dropped.
      target = Route().target;
    }
    // Called with the mutex released, so a long handler does not block the thread that delivers
    // messages.
    if (target != nullptr) HandleSdkEvent(*target, event);
  });
}

void HandleSdkEvent(SdkEventTarget& target, const SdkEvent& event) {
  const size_t size = event.record.size();
  switch (event.message) {
    case MSG_DVR_LINK_LOST: HandleLinkLost(target, event.value1); break;
    case MSG_DVR_STATUS:
      // HandleStatus reads at fixed offsets without testing the length, so a short record must be
      // stopped here.
      if (size >= NET_DVR_STATUS_SIZE) HandleStatus(target, event.value1, event.record);
      break;
    case MSG_DEVICE_FOUND:
      if (size >= sizeof(DeviceFoundInfo)) HandleDeviceFound(target, event.record);
      break;
    case MSG_SERVER_LINK: {
      if (size < sizeof(ServerLinkState)) break;
      ServerLinkState state;
      std::memcpy(&state, event.record.data(), sizeof state);
      target.OnServerLinkState(state);
      break;
    }
    case MSG_SERVER_NOTICE:
      // Only the part before the entries is required; HandleOnlineList checks each entry itself.
      if (size >= kOnlineEntriesAt) HandleOnlineList(target, event.record);
      break;
    default: break;
  }
}
