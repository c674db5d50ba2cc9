// The relay-server client: the one connection to a relay server that knows
// recorders by their 6-byte device ids.
//
// No relay server is ever configured here (NET_DVR_Add_Server does
// nothing), so the client never connects: every operation that needs the
// server fails at once with last error 15 (relay server not connected) and
// sends nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/netTransfer/Session.h"

namespace sol {

// What the two steps of a login by device id find out (the 26-byte result
// of the peer-to-peer steps).
struct P2pResult {
  SessionHandle session = kNoSession;  // a session punched through to the recorder
  uint32_t ip = 0;                     // the recorder's public IPv4 (network order)
  uint32_t port = 0;                   // its port
  uint32_t dvr_session_on_server = 0;  // its session on the server
  uint32_t own_ip = 0;                 // this library as the server sees it
  uint16_t own_port = 0;
  uint32_t own_server_session = 0;
};

// Whether the client holds a session to a relay server.
bool relay_connected();

// A session to the recorder punched through the relay server: 0, or -1.
int connect_to_dvr_p2p(const uint8_t* device_id, P2pResult* out);
// The recorder's address and sessions for a relayed record: 0, or -1.
int relay_dvr_address(const uint8_t* device_id, P2pResult* out);
// Sends a command packet to a relayed recorder inside a transparent packet:
// the bytes sent, or -1.
int relay_send_command(uint32_t own_server_session, uint32_t dvr_session_on_server, const void* packet,
                       size_t length);

}  // namespace sol
