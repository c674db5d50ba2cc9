// DvrList.ini in SDFile/SysConfig: the configured recorders.
//
//   [NUMBER] sum=<count>
//   [DVR01] ... [DVR99], [DVR100] ...: DVRNAME, DVRMACADDRESS (a device id
//   as twelve hexadecimal digits), DVRIPORDOMAIN (dotted address or host
//   name), DVRPORT (default 8700)
//
// Reading the file is pure apart from the name resolution, which the caller
// may replace.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ipv4Text.h"

inline constexpr size_t kDvrListMax = 1024;
inline constexpr uint16_t kDvrListDefaultPort = 8700;
// The address an entry gets when its text is neither an address nor a host
// that resolves (the failure value of the dotted conversion).
inline constexpr uint32_t kNoAddress = 0xFFFFFFFFu;

using DeviceId = std::array<uint8_t, 6>;

struct DvrListEntry {
  std::string name;        // DVRNAME
  std::string device_id;   // DVRMACADDRESS as written
  std::string address;     // DVRIPORDOMAIN as written
  uint16_t port = kDvrListDefaultPort;
  uint32_t ip = kNoAddress;  // the address, network byte order
};

struct DvrListFile {
  std::vector<DvrListEntry> entries;  // at most kDvrListMax
  // Entry i holds the device id of entries[i] (zeros where it has none);
  // the table handed to the relay-server client with entries.size().
  std::array<DeviceId, kDvrListMax> ids{};
};

// A text to an IPv4 address in network byte order: nullopt when it is not
// one. The dotted conversion of the platform (inet_addr: also the short and
// hexadecimal forms); 255.255.255.255 counts as a failure, as it always did.
inline std::optional<uint32_t> DottedToIpv4(std::string_view text) { return plat::dotted_to_ipv4(text); }
// The first IPv4 address of a host name (the system's resolver).
std::optional<uint32_t> ResolveHostIpv4(const std::string& name);
// "a.b.c.d" of an address in network byte order.
inline std::string Ipv4Text(uint32_t ip) { return plat::ipv4_text(ip); }

// Six two-digit hexadecimal bytes without separators (either letter case);
// nullopt otherwise.
std::optional<DeviceId> ParseDeviceId(std::string_view text);
// True when the text is a device id that is not all zeros.
bool IsDeviceIdKey(std::string_view text);

using HostResolver = std::function<std::optional<uint32_t>(const std::string&)>;

// Reads the file: a missing file or section gives no entries.
DvrListFile ReadDvrListFile(const std::string& path, const HostResolver& resolve = ResolveHostIpv4);
