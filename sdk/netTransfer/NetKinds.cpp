/*
 * Picks a transport's create function from a table by kind number, after checking the range.
 */
#include "sdk/netTransfer/NetKinds.h"

#include <iterator>

#include "platform/DebugLog.h"
#include "sdk/netTransfer/Udp.h"

namespace sol {
namespace {

// The transport kinds, indexed by kind.
struct NetKind {
  const char* name;
  std::unique_ptr<NetTransport> (*create)(const NetParams&);
};
// A row's position is its kind number, so udp must stay first to match kNetKindUdp (0).
constexpr NetKind kKinds[] = {{"udp", udp_create}};

}  // namespace

std::unique_ptr<NetTransport> net_create(const NetParams& params) {
  if (params.kind < 0 || static_cast<size_t>(params.kind) >= std::size(kKinds)) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  return kKinds[params.kind].create(params);
}

}  // namespace sol
