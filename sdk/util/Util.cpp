/*
 * Sums bytes, probes paths through the file system and keeps a 6-byte id, refreshed from the
 * adapter by one call and handed out as a copy by another.
 */
#include "sdk/util/Util.h"

#include <dirent.h>
#include <sys/stat.h>

#include <mutex>

#include "platform/NetAdapter.h"

namespace sol {

// Keeps the low 16 bits of the 32-bit sum: 65537 gives 1.
uint16_t checksum16(const void* data, size_t size) { return static_cast<uint16_t>(byte_sum32(data, size)); }

uint32_t byte_sum32(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += p[i];
  return sum;
}

int is_folder(const char* path) {
  if (path == nullptr) return 0;
  DIR* dir = opendir(path);
  if (dir == nullptr) return 0;
  closedir(dir);
  return 1;
}

int is_file(const char* path) {
  struct stat st;
  return path != nullptr && stat(path, &st) == 0 ? 1 : 0;
}


namespace {
std::mutex g_id_lock;
DeviceId g_own_id{};
}  // namespace

DeviceId own_device_id() {
  std::lock_guard<std::mutex> guard(g_id_lock);
  return g_own_id;
}

void read_own_device_id() {
  // Queried before the lock is taken, so own_device_id never waits for the adapter.
  const DeviceId id = plat::first_adapter_address();
  std::lock_guard<std::mutex> guard(g_id_lock);
  g_own_id = id;
}

}  // namespace sol
