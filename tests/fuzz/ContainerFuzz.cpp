// Reads fuzzed files as enciphered containers. The first byte chooses the
// mode: bit 0 set takes the rest as plain blocks, each whole 2048-byte block
// being enciphered before the read (so that inputs reach past the tag test);
// bits 1-2 choose the tag. Also unpads the input as DES padded data.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sdk/util/Container.h"
#include "sdk/util/Des.h"

namespace {

const uint8_t kKey[8] = {'k', 'v', '7', '_', 'm', 'r', 'q', 'l'};

void read_container(const std::vector<uint8_t>& file, std::string_view tag) {
  const int fd = memfd_create("container", MFD_CLOEXEC);
  if (fd < 0) return;
  if (!file.empty() && write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
    close(fd);
    return;
  }
  sol::ContainerReader reader;
  if (!reader.open_fd(fd, kKey, tag)) return;
  const uint64_t length = reader.header().plain_length;
  if (length + sol::kContainerBlockSize > file.size()) std::abort();  // the length check let it through
  reader.verify_sum();
  uint8_t block[sol::kContainerBlockSize];
  uint64_t total = 0;
  int n;
  while ((n = reader.read_block(block)) > 0) total += static_cast<uint64_t>(n);
  if (n < 0 || total != length) std::abort();
  sol::decode_firmware_header(block);
}

void unpad(const uint8_t* data, size_t size) {
  const int blocks = static_cast<int>(size / 8);
  if (blocks == 0) return;
  std::vector<uint8_t> buffer(data, data + blocks * 8);  // exact size: reads outside are caught
  int length = -1;
  if (sol::DesDecryptUnpadded(kKey, buffer.data(), blocks, &length) == 1 && (length < 1 || length >= blocks * 8)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string_view kTags[4] = {sol::kLogTag, sol::kConfigTag, sol::kFirmwareTag, sol::kLogTag};
  const uint8_t mode = data[0];
  std::vector<uint8_t> file(data + 1, data + size);
  if (mode & 1) {
    for (size_t off = 0; off + sol::kContainerBlockSize <= file.size(); off += sol::kContainerBlockSize) {
      sol::encipher_block(kKey, file.data() + off);
    }
  }
  read_container(file, kTags[(mode >> 1) & 3]);
  unpad(data + 1, size - 1);
  return 0;
}
