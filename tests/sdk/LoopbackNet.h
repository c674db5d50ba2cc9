// Keeps the library's sockets on loopback for a test: it binds 127.0.0.1
// and broadcasts to 127.255.255.255, so simulated recorders sit on
// 127.0.0.2 and up.
#pragma once

#include "sdk/netTransfer/Net.h"
#include "testbed/SessionPeer.h"

class LoopbackNet {
 public:
  LoopbackNet() : old_(sol::net_settings()) {
    sol::set_net_settings({soltest::ipv4("127.0.0.1"), soltest::ipv4("127.255.255.255")});
  }
  ~LoopbackNet() { sol::set_net_settings(old_); }
  LoopbackNet(const LoopbackNet&) = delete;
  LoopbackNet& operator=(const LoopbackNet&) = delete;

 private:
  sol::NetSettings old_;
};

inline sol::NetAddress to_net(const soltest::Endpoint& e) { return {e.ip, e.port}; }
inline soltest::Endpoint to_endpoint(const sol::NetAddress& a) { return {a.ip, a.port}; }
