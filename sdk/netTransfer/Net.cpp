/*
 * Holds the process-wide network settings behind one mutex and hands them out as whole copies, so
 * a reader never sees half an update.
 */
#include "sdk/netTransfer/Net.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <mutex>

#include "platform/DebugLog.h"

namespace sol {
namespace {

std::mutex g_settings_lock;
NetSettings g_settings;

}  // namespace

bool net_startup() {
  net_settings_from_environment();
  return true;
}
void net_cleanup() {}

NetSettings net_settings() {
  std::lock_guard<std::mutex> guard(g_settings_lock);
  return g_settings;
}

void set_net_settings(const NetSettings& settings) {
  std::lock_guard<std::mutex> guard(g_settings_lock);
  g_settings = settings;
}

void net_settings_from_environment() {
  const auto read = [](const char* name, uint32_t* setting) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return;
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1) {
      plat::debug_log("%s ignored: not a dotted IPv4 address\n", name);
      return;
    }
    *setting = a.s_addr;
  };
  // Held across both reads, since the lambda writes through bare pointers without locking.
  std::lock_guard<std::mutex> guard(g_settings_lock);
  read("SOLBRIN_BIND_ADDRESS", &g_settings.bind_address);
  read("SOLBRIN_BROADCAST_ADDRESS", &g_settings.broadcast_target);
}

AddressText address_text(uint32_t ip) {
  AddressText out{};
  in_addr a{};
  a.s_addr = ip;
  if (inet_ntop(AF_INET, &a, out.text, sizeof out.text) == nullptr) out.text[0] = '\0';
  return out;
}

}  // namespace sol
