/*
 * Writes and reads files made of 2048-byte enciphered blocks, a header first and the data after
 * it. The writer adds up length and byte sum while data blocks go out and fills in the header
 * last, at commit. The reader works the other way: it deciphers the header, checks tag and size,
 * can check the sum over all data blocks, and then hands out the plain bytes. file_encipher and
 * file_decipher run these steps over whole files, and a destination is committed only after every
 * earlier step succeeded.
 */
#include "sdk/util/Container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/DebugLog.h"
#include "platform/FileIo.h"
#include "platform/FileLayer.h"
#include "sdk/util/LittleEndian.h"
#include "sdk/util/Util.h"

namespace sol {
namespace {

constexpr int kDesBlocksPerBlock = static_cast<int>(kContainerBlockSize / kDesBlockSize);

// Returns -1 so that callers can report and leave in one statement. The path may be null, as it is
// when the missing argument is the source itself.
int fail(const char* what, const char* path) {
  plat::debug_log("container: %s: %s\n", what, path ? path : "(null)");
  PLAT_INTERNAL_ERROR();
  return -1;
}

}  // namespace

// ---- Blocks and headers ----------------------------------------------------

void encipher_block(const uint8_t* key, uint8_t* block) { des_encrypt(key, block, kDesBlocksPerBlock); }
void decipher_block(const uint8_t* key, uint8_t* block) { des_decrypt(key, block, kDesBlocksPerBlock); }

void encode_container_header(std::string_view tag, const ContainerHeader& header, uint8_t* block) {
  // The cleared block supplies the tag's terminating zero, so a tag shorter than 16 bytes needs no
  // explicit one.
  std::memset(block, 0, kContainerBlockSize);
  std::memcpy(block, tag.data(), std::min<size_t>(tag.size(), 15));
  put_u32(block + 16, header.plain_length);
  put_u32(block + 20, header.byte_sum);
  std::memcpy(block + 24, header.name.data(), header.name.size());
}

// Does not look at the tag; test it with container_tag_matches first, as open_fd does, because a
// wrong key yields arbitrary numbers here.
ContainerHeader decode_container_header(const uint8_t* block) {
  ContainerHeader h;
  h.plain_length = get_u32(block + 16);
  h.byte_sum = get_u32(block + 20);
  std::memcpy(h.name.data(), block + 24, h.name.size());
  return h;
}

bool container_tag_matches(const uint8_t* block, std::string_view tag) {
  // The length test keeps the comparison inside the block. Only the tag's own characters count, so
  // whatever follows them is not looked at.
  return tag.size() <= kContainerBlockSize && std::memcmp(block, tag.data(), tag.size()) == 0;
}

void encode_firmware_header(const FirmwareHeader& header, uint8_t* block) {
  std::memset(block, 0, kContainerBlockSize);
  std::memcpy(block, kFirmwareTag.data(), kFirmwareTag.size());
  put_u32(block + 16, header.device_type);
  put_u32(block + 20, header.channel_count);
  put_u32(block + 24, header.length);
  put_u32(block + 28, header.byte_sum);
}

std::optional<FirmwareHeader> decode_firmware_header(const uint8_t* block) {
  if (!container_tag_matches(block, kFirmwareTag)) return std::nullopt;
  // The values are given in the order of FirmwareHeader's members; reordering the struct without
  // this line would swap fields silently.
  return FirmwareHeader{get_u32(block + 16), get_u32(block + 20), get_u32(block + 24), get_u32(block + 28)};
}

bool is_plain_firmware(std::string_view path) {
  if (path.size() < 4) return false;
  const std::string_view end = path.substr(path.size() - 4);
  // Setting bit 0x20 turns an ASCII capital into its small letter: 'T' is 0x54 and becomes 0x74,
  // 't'. The dot is compared as it is.
  return end[0] == '.' && (end[1] | 0x20) == 't' && (end[2] | 0x20) == 'a' && (end[3] | 0x20) == 'r';
}

// ---- Writer ----------------------------------------------------------------

ContainerWriter::ContainerWriter(const uint8_t* key) { std::memcpy(key_.data(), key, key_.size()); }

bool ContainerWriter::open(const char* destination) {
  // Both totals start over, so they describe only the file being opened.
  length_ = 0;
  sum_ = 0;
  const uint8_t placeholder[kContainerBlockSize] = {};
  // Reserves the header's place, since length and sum are known only after the last data block;
  // commit() overwrites it at offset 0.
  return out_.open(destination) && out_.write(placeholder, sizeof placeholder);
}

// Only the last block of a file may be shorter than 2048 bytes, because the reader takes every
// earlier block as full. 5000 bytes go out as 2048, 2048 and 904, and length_ ends at 5000
// although 6144 bytes of data blocks were written.
bool ContainerWriter::write_block(const void* data, size_t size) {
  if (size > kContainerBlockSize || (size > 0 && data == nullptr)) return false;
  uint8_t block[kContainerBlockSize] = {};
  if (size > 0) std::memcpy(block, data, size);
  // Summed before the enciphering, which changes the block in place. The 32-bit total wraps, and
  // verify_sum wraps in the same way, so the two still agree for large files.
  sum_ += byte_sum32(block, sizeof block);
  encipher_block(key_.data(), block);
  if (!out_.write(block, sizeof block)) return false;
  length_ += size;
  return true;
}

bool ContainerWriter::commit(std::string_view tag, const RecorderName& name) {
  // The header has 32 bits for the length, so 4294967295 plain bytes are the most that can be
  // committed; one more discards the output.
  if (length_ > UINT32_MAX) {
    out_.discard();
    return false;
  }
  uint8_t block[kContainerBlockSize];
  ContainerHeader header;
  header.plain_length = static_cast<uint32_t>(length_);
  header.byte_sum = sum_;
  header.name = name;
  encode_container_header(tag, header, block);
  encipher_block(key_.data(), block);
  // The header must be in place before the commit gives the file its name, so that no reader sees
  // the placeholder.
  return out_.write_at(0, block, sizeof block) && out_.commit();
}

// ---- Reader ----------------------------------------------------------------

ContainerReader::~ContainerReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool ContainerReader::open(const char* path, const uint8_t* key, std::string_view tag) {
  if (path == nullptr) return false;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  return open_fd(fd, key, tag);
}

bool ContainerReader::open_fd(int fd, const uint8_t* key, std::string_view tag) {
  if (fd_ >= 0) ::close(fd_);
  // Ownership is taken before any check, so on each failure below the destructor still closes the
  // descriptor and the caller must not.
  fd_ = fd;
  struct stat st;
  if (fd < 0 || key == nullptr || fstat(fd, &st) != 0) return false;
  std::memcpy(key_.data(), key, key_.size());
  file_size_ = static_cast<uint64_t>(st.st_size);
  uint8_t block[kContainerBlockSize];
  if (plat::read_at(fd, block, sizeof block, 0) != static_cast<ssize_t>(sizeof block)) return false;
  decipher_block(key_.data(), block);
  if (!container_tag_matches(block, tag)) return false;
  header_ = decode_container_header(block);
  // 64-bit sizes: a hostile length can neither wrap nor pass.
  if (file_size_ < uint64_t{header_.plain_length} + kContainerBlockSize) return false;
  offset_ = kContainerBlockSize;
  remaining_ = header_.plain_length;
  return true;
}

// Reads by position and leaves offset_ and remaining_ alone, so it can run before read_block
// without moving it. It goes on to the end of the file, not just to the plain length: for 5000
// plain bytes in an 8192-byte file it reads at 2048, 4096 and 6144.
bool ContainerReader::verify_sum() {
  if (fd_ < 0) return false;
  uint32_t sum = 0;
  uint8_t block[kContainerBlockSize];
  for (uint64_t offset = kContainerBlockSize; offset < file_size_; offset += kContainerBlockSize) {
    std::memset(block, 0, sizeof block);
    const ssize_t n = plat::read_at(fd_, block, sizeof block, offset);
    if (n < 0) return false;
    if (n == 0) break;  // the file got shorter: the sum tells
    decipher_block(key_.data(), block);
    sum += byte_sum32(block, sizeof block);
  }
  return sum == header_.byte_sum;
}

// For 5000 plain bytes successive calls return 2048, 2048, 904 and then 0. The buffer must hold
// 2048 bytes even for the last, shorter part, since a whole block is read and deciphered.
int ContainerReader::read_block(uint8_t* block) {
  if (fd_ < 0) return -1;
  if (remaining_ == 0) return 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(remaining_, kContainerBlockSize));
  std::memset(block, 0, kContainerBlockSize);
  const ssize_t n = plat::read_at(fd_, block, kContainerBlockSize, offset_);
  // Compared as signed values: with an unsigned comparison a result of -1 would count as a huge
  // size and pass. On failure offset_ and remaining_ stay as they were.
  if (n < static_cast<ssize_t>(wanted)) return -1;  // also a read error
  decipher_block(key_.data(), block);
  offset_ += kContainerBlockSize;
  remaining_ -= wanted;
  return static_cast<int>(wanted);
}

// ---- Whole files -----------------------------------------------------------

int file_encipher(const char* source, const char* destination, const uint8_t* key, const char* tag) {
  if (source == nullptr || destination == nullptr || key == nullptr || tag == nullptr) {
    return fail("missing argument", source);
  }
  const std::unique_ptr<plat::LayerFile> in = plat::file_open(source, plat::OpenMode::kRead);
  if (!in) return fail("cannot open the source", source);
  ContainerWriter writer(key);
  if (!writer.open(destination)) return fail("cannot create the destination", destination);
  uint8_t block[kContainerBlockSize];
  for (;;) {
    const int64_t n = in->read(block, sizeof block);
    if (n < 0) return fail("cannot read the source", source);
    // An empty source arrives here at once and yields a valid container of just the header block,
    // with length and sum 0.
    if (n == 0) break;
    if (!writer.write_block(block, static_cast<size_t>(n))) return fail("cannot write the destination", destination);
  }
  if (!writer.commit(tag)) return fail("cannot finish the destination", destination);
  return 0;
}

int file_decipher(const char* source, const char* destination, const uint8_t* key, const char* tag) {
  if (source == nullptr || destination == nullptr || key == nullptr || tag == nullptr) {
    return fail("missing argument", source);
  }
  ContainerReader reader;
  if (!reader.open(source, key, tag)) return fail("not a container of this kind, or cut short", source);
  // Comes before the output is opened, so a damaged source never touches the destination. The
  // price is that the data is read and deciphered twice.
  if (!reader.verify_sum()) return fail("byte sum differs", source);
  plat::LayerOutputFile out;
  if (!out.open(destination)) return fail("cannot create the destination", destination);
  uint8_t block[kContainerBlockSize];
  int n;
  while ((n = reader.read_block(block)) > 0) {
    if (!out.write(block, static_cast<size_t>(n))) return fail("cannot write the destination", destination);
  }
  // The loop ends on 0 as well as on -1; only 0 means that the whole plain length was written and
  // the output may be committed.
  if (n < 0) return fail("the source ended early", source);
  if (!out.commit()) return fail("cannot finish the destination", destination);
  return 0;
}

}  // namespace sol
