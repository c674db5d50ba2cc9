/*
 * Turns the recorder list file into entries and back, with small parsers for the texts it holds.
 * Reading loads the whole document, takes the count from [NUMBER] and walks the numbered sections,
 * putting each id and address in binary form beside its text. Writing goes the other way from
 * plain rows, in one update of the file. Both sides build the section names alike, so they must
 * change together.
 */
#include "client/devices/DvrListFile.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/ProfileIni.h"
#include "platform/TextCode.h"

std::optional<uint32_t> ResolveHostIpv4(const std::string& name) {
  if (name.empty()) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
  // The cast holds because the hints ask for AF_INET only; the address is copied out before the
  // list is freed.
  const uint32_t ip = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return ip;
}

std::optional<DeviceId> ParseDeviceId(std::string_view text) {
  if (text.size() != 12) return std::nullopt;
  DeviceId id{};
  for (size_t i = 0; i < id.size(); ++i) {
    const int high = plat::hex_digit(text[2 * i]);
    const int low = plat::hex_digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit is the high half: "1a" gives 1 * 16 + 10 = 26.
    id[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return id;
}

bool IsDeviceIdKey(std::string_view text) {
  const auto id = ParseDeviceId(text);
  return id && *id != DeviceId{};
}

bool SameRecorderKey(std::string_view a, std::string_view b) {
  return plat::equal_nocase(plat::TextCode::Gbk, a, b);
}

DvrListFile ReadDvrListFile(const std::string& path, const HostResolver& resolve) {
  DvrListFile list;
  const plat::ini::Document file = plat::ini::load(path);
  const auto sum_text = file.find("NUMBER", "sum");
  const int sum = sum_text ? plat::ini::parse_int(*sum_text, 0) : 0;
  // A missing, zero or negative sum gives no entries, and 5000 gives 1024, which keeps i - 1
  // inside the fixed ids table.
  const size_t count = sum <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(sum), kDvrListMax);
  for (size_t i = 1; i <= count; ++i) {
    char section[16];
    std::snprintf(section, sizeof section, "DVR%02zu", i);
    DvrListEntry e;
    e.name = file.find(section, "DVRNAME").value_or("");
    e.description = file.find(section, "DVRDESCRIPTION").value_or("");
    e.device_id = file.find(section, "DVRMACADDRESS").value_or("");
    e.address = file.find(section, "DVRIPORDOMAIN").value_or("");
    e.port_text = file.find(section, "DVRPORT").value_or("8700");
    e.port = static_cast<uint16_t>(std::atoi(e.port_text.c_str()));
    const auto net_type = file.find(section, "DVRNETTYPE");
    e.net_type = net_type ? plat::ini::parse_int(*net_type, 1) : 1;
    e.bus_num = file.find(section, "BusNum").value_or("");
    // An id that does not parse leaves zeros in its slot, so ids and entries stay in step.
    if (const auto id = ParseDeviceId(e.device_id)) list.ids[i - 1] = *id;
    // The dotted form goes first, so a numeric address costs no lookup; an empty resolver is
    // tested for because calling it would throw.
    if (const auto ip = DottedToIpv4(e.address)) {
      e.ip = *ip;
    } else if (const auto resolved = resolve ? resolve(e.address) : std::nullopt) {
      e.ip = *resolved;
    }
    list.entries.push_back(std::move(e));
  }
  return list;
}

bool SaveDvrListRows(const std::string& path, const std::vector<DvrListRow>& rows, int row) {
  return plat::ini::update(path, [&](plat::ini::Document& file) {
    bool ok = file.write("NUMBER", "sum", std::to_string(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      // The sum is written even when a single row is chosen; row 2 touches DVR03 only.
      if (row != -1 && static_cast<size_t>(row) != i) continue;
      char section[32];
      std::snprintf(section, sizeof section, "DVR%02zu", i + 1);
      const DvrListRow& r = rows[i];
      ok = ok && file.write(section, "DVRNAME", r.name) && file.write(section, "DVRDESCRIPTION", r.description) &&
           file.write(section, "DVRMACADDRESS", r.device_id) && file.write(section, "DVRIPORDOMAIN", r.address) &&
           file.write(section, "DVRPORT", r.port);
    }
    return ok;
  });
}
