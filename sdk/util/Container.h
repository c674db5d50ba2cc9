// The enciphered file container: a 2048-byte header block, then the plain
// bytes in 2048-byte data blocks (the last one filled up with zero bytes),
// every block enciphered on its own as 256 DES blocks in ECB mode.
//
// Plain header of the log and configuration containers (little-endian):
//   0  16  tag, zero-terminated, the rest zero
//   16  4  plain length: number of plain bytes carried
//   20  4  byte sum of all data blocks in plain form, padding included
//   24 16  log containers: the recorder's name; zero in the others
//   40     zero to the end of the block
// The firmware container's header differs after the tag (FirmwareHeader).
// A file holds 2048 × (1 + data blocks) bytes, the data blocks being the
// plain length / 2048 rounded up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileIo.h"
#include "platform/FileLayer.h"
#include "sdk/util/Des.h"

namespace sol {

inline constexpr size_t kContainerBlockSize = 2048;
inline constexpr std::string_view kLogTag = "UB KMPL LOG";
inline constexpr std::string_view kConfigTag = "UB KMPL CONFIG";
inline constexpr std::string_view kFirmwareTag = "UB FIRMWARE";

// Enciphers or deciphers one 2048-byte block in place.
void encipher_block(const uint8_t* key, uint8_t* block);
void decipher_block(const uint8_t* key, uint8_t* block);

using RecorderName = std::array<uint8_t, 16>;

struct ContainerHeader {
  uint32_t plain_length = 0;
  uint32_t byte_sum = 0;
  RecorderName name{};
};

// Writes the plain header block (2048 bytes). A tag of 16 characters or
// more is cut to 15 so that it stays zero-terminated.
void encode_container_header(std::string_view tag, const ContainerHeader& header, uint8_t* block);
ContainerHeader decode_container_header(const uint8_t* block);

// The tag test of a plain header: its first bytes equal the tag, compared
// over the tag's own length.
bool container_tag_matches(const uint8_t* block, std::string_view tag);

// Plain header of an enciphered firmware file: the tag "UB FIRMWARE", then
// u32 device type at 16, u32 channel count at 20, u32 length of the
// firmware behind the header at 24 and u32 byte sum of its plain bytes at 28.
struct FirmwareHeader {
  uint32_t device_type = 0;
  uint32_t channel_count = 0;
  uint32_t length = 0;
  uint32_t byte_sum = 0;
};
void encode_firmware_header(const FirmwareHeader& header, uint8_t* block);
// Nothing when the block does not carry the firmware tag.
std::optional<FirmwareHeader> decode_firmware_header(const uint8_t* block);

// A firmware file whose name ends in ".tar" (in any case) is plain.
bool is_plain_firmware(std::string_view path);

// Writes a container through the file layer (a local or share path): open,
// write_block for each run of plain data, then commit with the tag (and, for
// a log, the recorder's name). The file gets its name only at the commit.
class ContainerWriter {
 public:
  explicit ContainerWriter(const uint8_t* key);

  // Creates the temporary file and writes the place holder of the header.
  bool open(const char* destination);
  // Writes one data block of up to 2048 plain bytes (zero-filled behind).
  bool write_block(const void* data, size_t size);
  // Writes the header and moves the file onto its destination. Fails when
  // the plain length does not fit the header's 32 bits.
  bool commit(std::string_view tag, const RecorderName& name = {});

  uint64_t plain_length() const { return length_; }
  uint32_t byte_sum() const { return sum_; }

 private:
  DesKey key_;
  plat::LayerOutputFile out_;
  uint64_t length_ = 0;
  uint32_t sum_ = 0;
};

// Reads a container. open checks the header's tag and that the file holds
// the plain length; verify_sum checks the byte sum over every data block
// to the end of the file; read_block then gives the plain bytes in order.
class ContainerReader {
 public:
  ContainerReader() = default;
  ~ContainerReader();
  ContainerReader(const ContainerReader&) = delete;
  ContainerReader& operator=(const ContainerReader&) = delete;

  bool open(const char* path, const uint8_t* key, std::string_view tag);
  // The same on an open descriptor, which the reader then owns.
  bool open_fd(int fd, const uint8_t* key, std::string_view tag);

  bool verify_sum();

  // Deciphers the next data block into `block` (2048 bytes) and returns how
  // many of its bytes are plain data (the rest of the plain length, at most
  // 2048); 0 when all plain bytes were read; -1 when the file cannot be
  // read or ends early.
  int read_block(uint8_t* block);

  const ContainerHeader& header() const { return header_; }

 private:
  int fd_ = -1;
  DesKey key_{};
  ContainerHeader header_;
  uint64_t file_size_ = 0;
  uint64_t offset_ = kContainerBlockSize;  // next data block
  uint64_t remaining_ = 0;                 // plain bytes not read yet
};

// Writes the container of the source file with the tag (both paths through
// the file layer: local or share paths). 0, or -1 when the source cannot be
// read, the destination cannot be written or the source
// is too long for the header (4 GiB or more); nothing is left at the
// destination on failure.
int file_encipher(const char* source, const char* destination, const uint8_t* key, const char* tag);

// Checks a container (tag, length, byte sum) and writes its plain content
// (the source a local path, the destination local or on a share). 0, or -1
// on any failure; every check is made before the destination is
// created, and nothing is left at the destination on failure.
int file_decipher(const char* source, const char* destination, const uint8_t* key, const char* tag);

}  // namespace sol
