// Packets that recorders and viewer peers send without being asked, the
// answers the library gives to peers, and what the exception callback hands
// out: statuses, announcements, transparent packets, registrations of device
// ids, address answers, relay connect forwards and online lists.
//
// Offsets count from the start of the packet, little-endian, as in
// DvrCommand.h. Every decoder reads only bytes that arrived and does its
// length arithmetic in 64 bits, so no length field can wrap or reach beyond
// the datagram.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/netTransfer/Net.h"
#include "sdk/util/Util.h"
#include "solbrin/NetDvr.h"

namespace sol {

// ---- Status (type 0x8006) ---------------------------------------------------------
//   6   n   payload (n = length field), copied into the status record when
//           1 <= n <= 250
//   11  1   peer kind: 1 recorder, 2 viewer (anything else counts as 1)
//   142 6   device id    (read when the length field is at least 142)
//   148 16  name         (read when the length field is at least 158)
inline constexpr size_t kStatusPayloadMax = 250;
inline constexpr size_t kStatusKindOffset = 11;
inline constexpr size_t kStatusIdOffset = 142;
inline constexpr size_t kStatusNameOffset = 148;
inline constexpr uint16_t kStatusIdLength = 142;
inline constexpr uint16_t kStatusNameLength = 158;

struct StatusFields {
  bool has_id = false;  // device id and peer kind
  DeviceId device_id{};
  int32_t peer_kind = 0;
  bool has_name = false;
  std::array<char, 16> name{};
  size_t payload_length = 0;  // bytes to copy from offset 6; 0: none (empty or longer than 250)
};

// Reads a whole status packet (command_packet_complete holds for it).
StatusFields decode_status(const uint8_t* data, size_t size);

// ---- Announcement (type 0x7001, headerless) ---------------------------------------
//   12  6   device id
//   18  16  name
inline constexpr size_t kAnnouncementMinSize = 34;

// Fills a zeroed DeviceFoundInfo (kind 1) from an announcement and its
// sender. The id and the name are copied as texts: a zero byte ends each and
// what follows stays zero. False (nothing written) for anything that is not
// an announcement of at least 34 bytes.
bool decode_announcement(const uint8_t* data, size_t size, const NetAddress& from, DeviceFoundInfo* out);

// A zeroed DeviceFoundInfo with the fields given (a peer's first status).
DeviceFoundInfo make_device_found(const DeviceId& id, const NetAddress& address, const std::array<char, 16>& name,
                                  int32_t kind);

// ---- Transparent packet ("qT" FF FF) -------------------------------------------------
//   0   4   "qT" 0xFF 0xFF
//   4   2   u16 type 0x6001
//   6   4   source session
//   10  4   destination session
//   14  4   inner length
//   18  n   the inner command packet
inline constexpr size_t kTransparentHeaderSize = 18;
inline constexpr uint16_t kTransparentType = 0x6001;

struct TransparentHeader {
  uint16_t type = 0;
  uint32_t source = 0;
  uint32_t destination = 0;
  uint32_t inner_length = 0;
};

// True when the bytes start with "qT" 0xFF 0xFF.
bool has_transparent_magic(const uint8_t* data, size_t size);
// Reads the header: false for fewer than 18 bytes, another magic, another
// type than 0x6001, or an inner length that reaches beyond the bytes
// received.
bool decode_transparent(const uint8_t* data, size_t size, TransparentHeader* out);

// ---- Registration of device ids (type 0x7008) ---------------------------------------
//   6   2   count n (at most 128)
//   8   6n  ids
inline constexpr size_t kRegistrationMaxIds = 128;

// The ids of a whole registration packet; false (ids cleared) when the count
// is above 128 or the length field is below 6n + 2.
bool decode_registration(const uint8_t* data, size_t size, std::vector<DeviceId>* ids);

// The answer (type 0xF007, 7 bytes, length field 1): status 1 registered or
// refused, 2 the table of registered ids became full.
using RegistrationAnswer = std::array<uint8_t, 7>;
RegistrationAnswer encode_registration_answer(uint8_t status);

// ---- Address query (type 0x7007) and answer (type 0xF007, 20 bytes) ------------------
//   query:  6  6  device id
//   answer found:     length field 14; 6 status 0; 8 IPv4 (network order);
//                     12 port (u32); 16 session handle
//   answer not found: length field 1; 6 status 1
inline constexpr size_t kAddressQueryIdOffset = 6;
using AddressAnswer = std::array<uint8_t, 20>;
AddressAnswer encode_address_answer(bool found, uint32_t ip, uint16_t port, uint32_t session);

// ---- Relay connect (type 0x7004) and its forward (22 bytes, length field 16) ----------
//   request: 12 4 the requester's session handle; 16 6 the recorder's id
//   forward: 6 4 the requester's IPv4; 10 2 its port; 12 4 copied from the
//            request; 16 6 the recorder's id
inline constexpr size_t kRelayConnectIdOffset = 16;
using RelayForward = std::array<uint8_t, 22>;
RelayForward encode_relay_forward(uint32_t requester_ip, uint16_t requester_port, const uint8_t* request,
                                  size_t request_size);

// ---- Online list (type 0xF009) ---------------------------------------------------------
//   6   2   count (at most 100)
//   8   56  zero
//   64  8n  entries: device id, u8 online flag, u8 zero
// Without entries the packet is 8 bytes (length field 2, count 0).
inline constexpr size_t kOnlineListMaxEntries = 100;
inline constexpr size_t kOnlineListEntriesOffset = 64;

struct OnlineEntry {
  DeviceId id{};
  bool online = false;
};
// The packets for a list of entries, 100 per packet, in order; one empty
// packet for no entries.
std::vector<std::vector<uint8_t>> encode_online_lists(const std::vector<OnlineEntry>& entries);

// ---- Keepalive (type 6, length field 8, eight zero bytes) --------------------------------
using KeepalivePacket = std::array<uint8_t, 14>;
KeepalivePacket encode_keepalive();

// ---- Discovery (type 0x0E, length field 0) -----------------------------------------------
using DiscoveryPacket = std::array<uint8_t, 6>;
DiscoveryPacket encode_discovery();

}  // namespace sol
