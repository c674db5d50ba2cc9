// Small helpers of the device library: byte sums, file and folder tests
// and the library's own 6-byte id.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sol {

// Sum of the bytes as unsigned values, modulo 65536.
uint16_t checksum16(const void* data, size_t size);

// Sum of the bytes as unsigned values, modulo 2^32.
uint32_t byte_sum32(const void* data, size_t size);

// 1 when the path names a folder that can be listed, else 0.
int is_folder(const char* path);

// Non-zero when a file or folder of that name exists, else 0.
int is_file(const char* path);

// The library's own id: the hardware address of the first network adapter
// (see plat::first_adapter_address), read when the library starts; zeros
// before that and when there is no adapter. The relay-server client presents
// the same id.
using DeviceId = std::array<uint8_t, 6>;
DeviceId own_device_id();
// Reads the id afresh (a layer step of NET_DVR_Init).
void read_own_device_id();

}  // namespace sol
