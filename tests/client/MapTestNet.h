// The network the map pane's window tests give the client inside the test's
// own network namespace (loopback only): a default route through loopback,
// so that the connection test finds the computer online while nothing can
// leave the namespace, and a tile server on 127.0.0.1 that answers every
// request with the same picture.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Adds (or deletes) the IPv4 default route through lo; false when it cannot,
// or when the process sees any interface other than lo.
bool SetLoopbackDefaultRoute(bool present);

class TileServer {
 public:
  // Answers GET requests on 127.0.0.1 (a free port) with the PNG bytes.
  explicit TileServer(std::vector<uint8_t> png);
  ~TileServer();
  TileServer(const TileServer&) = delete;
  TileServer& operator=(const TileServer&) = delete;

  bool ok() const { return listen_ >= 0; }
  // The OpenStreetMap-style template of its tiles.
  std::string Template() const;
  // Paths asked for so far.
  std::vector<std::string> Paths() const;

 private:
  void Serve();

  std::vector<uint8_t> png_;
  int listen_ = -1;
  int wake_ = -1;  // an eventfd that ends Serve
  uint16_t port_ = 0;
  mutable std::mutex lock_;
  std::vector<std::string> paths_;
  std::thread thread_;
};
