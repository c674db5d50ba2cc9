#include "sdk/netTransfer/Net.h"

#include <arpa/inet.h>

#include <mutex>

#include "platform/DebugLog.h"
#include "sdk/netTransfer/Udp.h"

namespace sol {
namespace {

// The transport kinds, indexed by kind.
struct NetKind {
  const char* name;
  std::unique_ptr<NetTransport> (*create)(const NetParams&);
};
constexpr NetKind kKinds[] = {{"udp", udp_create}};

std::mutex g_settings_lock;
NetSettings g_settings;

}  // namespace

std::unique_ptr<NetTransport> net_create(const NetParams& params) {
  if (params.kind < 0 || static_cast<size_t>(params.kind) >= std::size(kKinds)) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  return kKinds[params.kind].create(params);
}

bool net_startup() { return true; }
void net_cleanup() {}

NetSettings net_settings() {
  std::lock_guard<std::mutex> guard(g_settings_lock);
  return g_settings;
}

void set_net_settings(const NetSettings& settings) {
  std::lock_guard<std::mutex> guard(g_settings_lock);
  g_settings = settings;
}

AddressText address_text(uint32_t ip) {
  AddressText out{};
  in_addr a{};
  a.s_addr = ip;
  if (inet_ntop(AF_INET, &a, out.text, sizeof out.text) == nullptr) out.text[0] = '\0';
  return out;
}

}  // namespace sol
