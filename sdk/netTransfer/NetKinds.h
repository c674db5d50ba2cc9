// The transport kinds of the network layer (Net.h) and the create that
// chooses among them. The only kind is 0, UDP (Udp.h).
#pragma once

#include <memory>

#include "sdk/netTransfer/Net.h"

namespace sol {

// Creates a transport of the parameters' kind: null (with the
// internal-failure report) for an unknown kind or when the kind's create
// fails. Freeing the transport closes its socket.
std::unique_ptr<NetTransport> net_create(const NetParams& params);

}  // namespace sol
