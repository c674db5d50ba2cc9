// _DAVIR_Net_Node: the client's record of one recorder. The device list owns
// the nodes (a singly linked list in the order the recorders were added,
// `next` leading on) and gives out the head; every other part of the client
// reads and changes them on the user-interface thread only.
//
// These are the fields the shell uses; the device list adds its own (its
// tree items among them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "solbrin/NetDvr.h"

// The part of a recorder's status record that a node keeps.
inline constexpr size_t kNodeStatusSize = 136;

struct _DAVIR_Net_Node {
  std::string address_key;   // dotted IPv4 address, 12-digit device id or domain; compared exactly
  std::string display_name;  // at most 16 bytes
  std::string name;
  uint32_t ip = 0;           // IPv4 address, network byte order
  uint16_t port = 0;
  int32_t login_handle = 0;  // the device library's login handle; 0 when not logged in
  uint8_t channel_count = 0;
  std::array<uint8_t, kNodeStatusSize> status{};  // the start of the latest status record
  int32_t sequence_index = 0;
  uint8_t logged_in = 0;
  uint8_t copy_running = 0;
  int32_t copy_handle = 0;   // the folder copy of the automatic backup
  uint8_t online = 0;
  DvrDeviceInfo device_info{};  // what the login reported
  _DAVIR_Net_Node* next = nullptr;
};
