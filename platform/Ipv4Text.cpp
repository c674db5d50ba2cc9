/*
 * Converts between an address in network byte order and its dotted text, without swapping bytes
 * either way.
 */
#include "platform/Ipv4Text.h"

#include <arpa/inet.h>

#include <cstdio>

namespace plat {

std::string ipv4_text(uint32_t ip) {
  const auto* b = reinterpret_cast<const uint8_t*>(&ip);  // network byte order
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

std::optional<uint32_t> dotted_to_ipv4(std::string_view text) {
  const std::string copy(text);
  const in_addr_t ip = ::inet_addr(copy.c_str());
  if (ip == INADDR_NONE) return std::nullopt;
  return static_cast<uint32_t>(ip);
}

}  // namespace plat
