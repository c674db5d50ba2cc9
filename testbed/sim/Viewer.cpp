/*
 * Builds a viewer's requests as byte vectors for the caller to send. Three fill fields at fixed
 * offsets into a zeroed command packet, so bytes they skip stay zero; the transparent packet lays
 * out its own 18-byte header and carries a finished packet behind it.
 */
#include "testbed/sim/Viewer.h"

#include "testbed/sim/SimTypes.h"

namespace soltest::sim {

Bytes registration(const std::vector<std::array<uint8_t, 6>>& ids) {
  // Two ids give 8 + 12 = 20 bytes: header, count at 6, ids from 8.
  Bytes b = packet(kSimRegistration, 8 + 6 * ids.size());
  put16(b, 6, static_cast<uint16_t>(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) std::copy(ids[i].begin(), ids[i].end(), b.begin() + 8 + 6 * i);
  return b;
}

Bytes address_query(const std::array<uint8_t, 6>& id) {
  Bytes b = packet(kSimAddressQuery, 12);
  std::copy(id.begin(), id.end(), b.begin() + 6);
  return b;
}

Bytes relay_connect(uint32_t own_session, const std::array<uint8_t, 6>& id) {
  Bytes b = packet(kSimRelayConnect, 22);
  put32(b, 12, own_session);
  std::copy(id.begin(), id.end(), b.begin() + 16);
  return b;
}

Bytes transparent(uint32_t source, uint32_t destination, const Bytes& inner) {
  Bytes b(18 + inner.size());
  b[0] = 'q';
  b[1] = 'T';
  b[2] = 0xFF;
  b[3] = 0xFF;
  put16(b, 4, kSimTransparent);
  put32(b, 6, source);
  put32(b, 10, destination);
  put32(b, 14, static_cast<uint32_t>(inner.size()));
  std::copy(inner.begin(), inner.end(), b.begin() + 18);
  return b;
}

}  // namespace soltest::sim
