// Hardware addresses of the machine's network interfaces.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace plat {

using HardwareAddress = std::array<uint8_t, 6>;

struct AdapterAddress {
  unsigned index = 0;  // interface index
  bool loopback = false;
  HardwareAddress address{};
};

// The interfaces that have a 6-byte hardware address.
std::vector<AdapterAddress> adapter_addresses();

// The address of the first adapter: the non-loopback interface with the
// lowest index whose address is not all zeros; zeros when there is none.
HardwareAddress first_adapter_address(const std::vector<AdapterAddress>& adapters);
HardwareAddress first_adapter_address();

}  // namespace plat
