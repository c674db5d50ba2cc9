// IPv4 addresses (network byte order) and their dotted texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// "a.b.c.d".
std::string ipv4_text(uint32_t ip);
// The system's dotted conversion (inet_addr: also the short and
// hexadecimal forms); nullopt when the text is not an address, and for
// 255.255.255.255, which the conversion cannot tell from a failure.
std::optional<uint32_t> dotted_to_ipv4(std::string_view text);

}  // namespace plat
