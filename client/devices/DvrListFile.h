// DvrList.ini in SDFile/SysConfig: the recorders the operator entered on
// the recorder list page (client/settings/LocalTabAddDvr.h), which writes
// it; the device list reads it at start-up.
//
//   [NUMBER] sum=<count n>
//   [DVR01] ... [DVR99], [DVR100] ... (entries 1 to n, in the page's order):
//     DVRNAME         the recorder's name ("")
//     DVRDESCRIPTION  free text, read by the page only ("")
//     DVRMACADDRESS   the 6-byte device id as twelve hexadecimal digits,
//                     first byte first; empty for a recorder reached by
//                     address ("")
//     DVRIPORDOMAIN   dotted address or host name, used when the device id
//                     is empty ("")
//     DVRPORT         the recorder's command port, decimal ("8700")
//     DVRNETTYPE      integer, read and never used (1)
//     BusNum          text, read and never used ("")
// Sections numbered above sum may remain after a delete; nothing reads them.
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
  std::string description; // DVRDESCRIPTION
  std::string device_id;   // DVRMACADDRESS as written
  std::string address;     // DVRIPORDOMAIN as written
  std::string port_text = "8700";  // DVRPORT as written
  uint16_t port = kDvrListDefaultPort;
  uint32_t ip = kNoAddress;  // the address, network byte order
  int net_type = 1;        // DVRNETTYPE
  std::string bus_num;     // BusNum
};

// An entry as the recorder list page shows and writes it: its five texts
// (8-bit) as written.
struct DvrListRow {
  std::string name;
  std::string description;
  std::string device_id;
  std::string address;
  std::string port;
};

struct DvrListFile {
  std::vector<DvrListEntry> entries;  // at most kDvrListMax
  // Entry i holds the device id of entries[i] (zeros where it has none);
  // the table handed to the relay-server client with entries.size().
  std::array<DeviceId, kDvrListMax> ids{};
};

// A text to an IPv4 address in network byte order: nullopt when it is not
// one. The dotted conversion of the platform (inet_addr: also the short and
// hexadecimal forms); 255.255.255.255 counts as a failure, the value inet_addr
// gives for one.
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
// Whether two recorder keys (device ids, dotted addresses) name the same
// recorder: ASCII letter case does not count, so an id typed in capitals
// matches the lower-case id of an online list. Ids keep the case they were
// typed in.
bool SameRecorderKey(std::string_view a, std::string_view b);

using HostResolver = std::function<std::optional<uint32_t>(const std::string&)>;

// Reads the file: a missing file or section gives no entries. Without a
// resolver, host names are not looked up.
DvrListFile ReadDvrListFile(const std::string& path, const HostResolver& resolve = ResolveHostIpv4);

// Writes [NUMBER] sum (the number of rows) and the section of the row
// (DVR<row + 1>: DVRNAME, DVRDESCRIPTION, DVRMACADDRESS, DVRIPORDOMAIN,
// DVRPORT), or of every row for -1, in one replacement of the file. False
// when the file cannot be written; it is then left as it was.
bool SaveDvrListRows(const std::string& path, const std::vector<DvrListRow>& rows, int row);
