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
    id[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return id;
}

bool IsDeviceIdKey(std::string_view text) {
  const auto id = ParseDeviceId(text);
  return id && *id != DeviceId{};
}

DvrListFile ReadDvrListFile(const std::string& path, const HostResolver& resolve) {
  DvrListFile list;
  const plat::ini::Document file = plat::ini::load(path);
  const auto sum_text = file.find("NUMBER", "sum");
  const int sum = sum_text ? plat::ini::parse_int(*sum_text, 0) : 0;
  const size_t count = sum <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(sum), kDvrListMax);
  for (size_t i = 1; i <= count; ++i) {
    char section[16];
    std::snprintf(section, sizeof section, "DVR%02zu", i);
    DvrListEntry e;
    e.name = file.find(section, "DVRNAME").value_or("");
    e.device_id = file.find(section, "DVRMACADDRESS").value_or("");
    e.address = file.find(section, "DVRIPORDOMAIN").value_or("");
    e.port = static_cast<uint16_t>(std::atoi(file.find(section, "DVRPORT").value_or("8700").c_str()));
    if (const auto id = ParseDeviceId(e.device_id)) list.ids[i - 1] = *id;
    if (const auto ip = DottedToIpv4(e.address)) {
      e.ip = *ip;
    } else if (const auto resolved = resolve ? resolve(e.address) : std::nullopt) {
      e.ip = *resolved;
    }
    list.entries.push_back(std::move(e));
  }
  return list;
}
