/*
 * Lists the 6-byte hardware addresses that getifaddrs reports and picks one of them by interface
 * index. The choice works on a list passed in, so a caller that already has one need not ask the
 * system again.
 */
#include "platform/NetAdapter.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace plat {

std::vector<AdapterAddress> adapter_addresses() {
  std::vector<AdapterAddress> out;
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (struct ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    // An entry can come without an address, so the pointer is tested before the family is read.
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const struct sockaddr_ll*>(i->ifa_addr);
    if (link->sll_halen != 6) continue;
    AdapterAddress a;
    a.index = static_cast<unsigned>(link->sll_ifindex);
    a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
    std::memcpy(a.address.data(), link->sll_addr, 6);
    out.push_back(a);
  }
  freeifaddrs(list);
  return out;
}

HardwareAddress first_adapter_address(const std::vector<AdapterAddress>& adapters) {
  const AdapterAddress* best = nullptr;
  for (const AdapterAddress& a : adapters) {
    if (a.loopback) continue;
    if (std::all_of(a.address.begin(), a.address.end(), [](uint8_t b) { return b == 0; })) continue;
    // Comparing indexes makes the result independent of the order of the list.
    if (best == nullptr || a.index < best->index) best = &a;
  }
  return best ? best->address : HardwareAddress{};
}

HardwareAddress first_adapter_address() { return first_adapter_address(adapter_addresses()); }

}  // namespace plat
