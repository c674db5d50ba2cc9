// The viewer's requests: with RecorderInfo::peer_kind 2 the simulator plays
// a viewer that opens a session to the library (RecorderSim::connect_to) and
// sends it these. The viewer keeps no state: what the library answers is
// logged like any command.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "testbed/sim/SimWire.h"

namespace soltest::sim {

Bytes registration(const std::vector<std::array<uint8_t, 6>>& ids);
Bytes address_query(const std::array<uint8_t, 6>& id);
Bytes relay_connect(uint32_t own_session, const std::array<uint8_t, 6>& id);
// "qT" FF FF, type 0x6001, the sessions, the inner length and the inner
// packet.
Bytes transparent(uint32_t source, uint32_t destination, const Bytes& inner);

}  // namespace soltest::sim
