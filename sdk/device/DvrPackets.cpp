/*
 * Translates between raw packet bytes and the structs used for device status, announcements,
 * registration, address lookup, relaying and online lists. The decoders compare length fields with
 * the bytes that arrived before they accept variable-sized content, and most report a bad packet
 * by returning false. The encoders start from a zeroed buffer, let encode_command_header write the
 * first 6 bytes and then fill in fields at fixed offsets. Numbers are little-endian, while IP
 * addresses are copied as they stand in network order. Nothing is sent here and no state is kept
 * between calls.
 */
#include "sdk/device/DvrPackets.h"

#include <algorithm>
#include <cstring>

#include "sdk/device/DvrCommand.h"
#include "sdk/util/LittleEndian.h"

namespace sol {
namespace {

constexpr uint8_t kTransparentMagic[4] = {'q', 'T', 0xFF, 0xFF};

// Copies a text of at most `count` bytes: a zero byte ends it, the rest of
// `out` stays zero.
void copy_text(const PacketView& view, size_t offset, uint8_t* out, size_t count) {
  // Relies on the caller having zeroed `out`. A text that fills all `count` bytes gets no
  // terminating zero.
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = view.u8(offset + i);
    if (c == 0) break;
    out[i] = c;
  }
}

// N is the size of the whole packet and is not checked against the length field: the keepalive has
// 14 bytes, a 6-byte header and a length field of 8.
template <size_t N>
std::array<uint8_t, N> packet_of(uint16_t type, uint16_t length_field) {
  std::array<uint8_t, N> p{};
  encode_command_header(type, length_field, p.data());
  return p;
}

}  // namespace

StatusFields decode_status(const uint8_t* data, size_t size) {
  const PacketView view(data, size);
  StatusFields s;
  // The length field decides which optional parts are present; the has_ flags tell the caller
  // which ones were filled.
  const uint16_t length = view.u16(4);
  if (length >= kStatusNameLength) {
    s.has_name = true;
    view.copy(kStatusNameOffset, s.name.data(), s.name.size());
  }
  if (length >= kStatusIdLength) {
    s.has_id = true;
    view.copy(kStatusIdOffset, s.device_id.data(), s.device_id.size());
    const uint8_t kind = view.u8(kStatusKindOffset);
    // A kind other than 1 or 2 is treated as 1.
    s.peer_kind = kind == 1 || kind == 2 ? kind : 1;
  }
  // A payload that did not arrive whole is never copied.
  if (length != 0 && length <= kStatusPayloadMax && view.holds(kCommandHeaderSize, length)) {
    s.payload_length = length;
  }
  return s;
}

bool decode_announcement(const uint8_t* data, size_t size, const NetAddress& from, DeviceFoundInfo* out) {
  CommandHeader h;
  if (out == nullptr || size < kAnnouncementMinSize || !decode_command_header(data, size, &h) ||
      h.type != kCmdAnnouncement) {
    return false;
  }
  const PacketView view(data, size);
  // Comes after all the checks, so a rejected packet leaves the caller's struct unchanged, and
  // before the text copies, which write no zeros themselves.
  std::memset(out, 0, sizeof *out);
  copy_text(view, 12, out->deviceId, sizeof out->deviceId);
  // The address is the one the packet came from, not one read out of its content.
  out->ip = from.ip;
  out->port = from.port;
  copy_text(view, 18, reinterpret_cast<uint8_t*>(out->name), sizeof out->name);
  out->kind = 1;
  return true;
}

DeviceFoundInfo make_device_found(const DeviceId& id, const NetAddress& address, const std::array<char, 16>& name,
                                  int32_t kind) {
  DeviceFoundInfo info;
  std::memset(&info, 0, sizeof info);
  std::memcpy(info.deviceId, id.data(), id.size());
  info.ip = address.ip;
  info.port = address.port;
  std::memcpy(info.name, name.data(), name.size());
  info.kind = kind;
  return info;
}

bool has_transparent_magic(const uint8_t* data, size_t size) {
  return data != nullptr && size >= sizeof kTransparentMagic &&
         std::memcmp(data, kTransparentMagic, sizeof kTransparentMagic) == 0;
}

bool decode_transparent(const uint8_t* data, size_t size, TransparentHeader* out) {
  if (size < kTransparentHeaderSize || !has_transparent_magic(data, size)) return false;
  TransparentHeader h;
  h.type = get_u16(data + 4);
  h.source = get_u32(data + 6);
  h.destination = get_u32(data + 10);
  h.inner_length = get_u32(data + 14);
  // Added in 64 bits, because in 32 bits an inner length near 0xFFFFFFFF would wrap to a small sum
  // and pass.
  if (h.type != kTransparentType || uint64_t{h.inner_length} + kTransparentHeaderSize > uint64_t{size}) return false;
  *out = h;
  return true;
}

bool decode_registration(const uint8_t* data, size_t size, std::vector<DeviceId>* ids) {
  // Cleared before any check, so a false result comes with an empty list.
  ids->clear();
  const PacketView view(data, size);
  const uint64_t count = view.u16(6);
  const uint64_t length = view.u16(4);
  // The payload is a 2-byte count and 6 bytes per id: three ids need a length of at least 20 and
  // start at offsets 8, 14 and 20.
  if (count > kRegistrationMaxIds || length < 6 * count + 2) return false;
  if (!view.holds(8, static_cast<size_t>(6 * count))) return false;  // the ids did not all arrive
  ids->resize(static_cast<size_t>(count));
  for (size_t i = 0; i < ids->size(); ++i) view.copy(8 + 6 * i, (*ids)[i].data(), 6);
  return true;
}

RegistrationAnswer encode_registration_answer(uint8_t status) {
  auto p = packet_of<7>(kCmdAddressAnswer, 1);
  p[6] = status;
  return p;
}

AddressAnswer encode_address_answer(bool found, uint32_t ip, uint16_t port, uint32_t session) {
  auto p = packet_of<20>(kCmdAddressAnswer, found ? 14 : 1);
  // The not-found answer keeps the full 20 bytes but announces a length of 1: just byte 6, set to
  // 1. When found, byte 6 stays 0.
  if (!found) {
    p[6] = 1;
    return p;
  }
  std::memcpy(p.data() + 8, &ip, 4);  // network order as it stands
  put_u32(p.data() + 12, port);
  put_u32(p.data() + 16, session);
  return p;
}

RelayForward encode_relay_forward(uint32_t requester_ip, uint16_t requester_port, const uint8_t* request,
                                  size_t request_size) {
  const PacketView view(request, request_size);
  auto p = packet_of<22>(kCmdRelayConnect, 16);
  std::memcpy(p.data() + 6, &requester_ip, 4);
  put_u16(p.data() + 10, requester_port);
  // These 4 bytes and the 6-byte id are passed on from the request unchanged; the requester's
  // address and port are put in front of them.
  view.copy(12, p.data() + 12, 4);
  view.copy(kRelayConnectIdOffset, p.data() + 16, 6);
  return p;
}

std::vector<std::vector<uint8_t>> encode_online_lists(const std::vector<OnlineEntry>& entries) {
  std::vector<std::vector<uint8_t>> packets;
  // With no entries one packet is still produced, with a count of 0, so the receiver gets an
  // answer at all.
  if (entries.empty()) {
    std::vector<uint8_t> p(8, 0);
    encode_command_header(kCmdOnlineList, 2, p.data());
    packets.push_back(std::move(p));
    return packets;
  }
  // Each packet takes up to kOnlineListMaxEntries entries and carries its own count; the last one
  // takes the remainder.
  for (size_t first = 0; first < entries.size(); first += kOnlineListMaxEntries) {
    const size_t count = std::min(kOnlineListMaxEntries, entries.size() - first);
    std::vector<uint8_t> p(kOnlineListEntriesOffset + 8 * count, 0);
    encode_command_header(kCmdOnlineList, static_cast<uint16_t>(8 * count + 58), p.data());
    put_u16(p.data() + 6, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
      // An entry takes 8 bytes: the id in 0 to 5, the online flag in 6, and byte 7 left zero.
      uint8_t* e = p.data() + kOnlineListEntriesOffset + 8 * i;
      std::memcpy(e, entries[first + i].id.data(), 6);
      e[6] = entries[first + i].online ? 1 : 0;
    }
    packets.push_back(std::move(p));
  }
  return packets;
}

KeepalivePacket encode_keepalive() { return packet_of<14>(kCmdKeepalive, 8); }

DiscoveryPacket encode_discovery() { return packet_of<6>(kCmdDiscovery, 0); }

}  // namespace sol
