// The enciphered file container.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/RecordTestUtil.h"
#include "sdk/frame/SdkSettings.h"
#include "sdk/util/Container.h"
#include "sdk/util/Util.h"
#include "support/TempFolders.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using record_test::read_bytes;
using record_test::write_bytes;

// Repeatable content: a shorter pattern is the start of a longer one, and a moved or missing block
// changes what is compared.
Bytes pattern(size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 7 + 3);
  return out;
}

// Gives each test a folder of its own, so that files() can show everything a call left behind.
struct Container : testing::Test {
  testsupport::TempFolder dir;
  sol::DesKey key = sol::record_key();

  std::string path(const char* name) const { return dir / name; }

  // Only the files that are expected, no temporary ones.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Works on a copy, so the container's bytes stay enciphered. The container must hold at least
  // one block of 2048 bytes.
  Bytes plain_header(const Bytes& container) const {
    Bytes h(container.begin(), container.begin() + 2048);
    sol::decipher_block(key.data(), h.data());
    return h;
  }
  // Leaves the source under the name plain beside the container, which is why that name turns up
  // in the lists of expected files. It uses EXPECT because an ASSERT cannot return from a function
  // with a result.
  std::string encipher(const Bytes& plain, const char* name = "c.bin", const char* tag = "UB KMPL CONFIG") {
    write_bytes(path("plain"), plain);
    EXPECT_EQ(sol::file_encipher(path("plain").c_str(), path(name).c_str(), key.data(), tag), 0);
    return path(name);
  }
};

TEST_F(Container, SizesLengthsAndSumsRoundTrip) {
  struct Case {
    size_t plain;
    size_t container;
  };
  // A container is one header block plus the data rounded up to whole blocks of 2048. One byte
  // takes 4096, 2049 bytes need two data blocks and so 6144, and an empty file is a header alone.
  for (const Case c : {Case{0, 2048}, Case{1, 4096}, Case{2048, 4096}, Case{2049, 6144}, Case{10000, 12288}}) {
    const Bytes plain = pattern(c.plain);
    const std::string container = encipher(plain);
    const Bytes bytes = read_bytes(container);
    ASSERT_EQ(bytes.size(), c.container) << c.plain;
    const Bytes header = plain_header(bytes);
    EXPECT_TRUE(sol::container_tag_matches(header.data(), "UB KMPL CONFIG"));
    const sol::ContainerHeader h = sol::decode_container_header(header.data());
    EXPECT_EQ(h.plain_length, c.plain);
    EXPECT_EQ(h.byte_sum, sol::byte_sum32(plain.data(), plain.size())) << "padding adds nothing";
    // The tag has 14 characters in a field of 16, so two zero bytes follow it. The length and the
    // sum take the next eight, and from 24 on the header is zero.
    EXPECT_EQ(Bytes(header.begin() + 14, header.begin() + 16), Bytes(2, 0)) << "tag zero-terminated";
    EXPECT_EQ(Bytes(header.begin() + 24, header.end()), Bytes(2024, 0));

    ASSERT_EQ(sol::file_decipher(container.c_str(), path("out").c_str(), key.data(), "UB KMPL CONFIG"), 0);
    EXPECT_EQ(read_bytes(path("out")), plain) << c.plain;
  }
  // All rounds reused the same three names; any other name would be a temporary file left behind.
  EXPECT_EQ(files(), (std::vector<std::string>{"c.bin", "out", "plain"}));
}

TEST_F(Container, DataBlocksAreEachEncipheredWithTheKey) {
  const Bytes plain = pattern(3000);
  const Bytes bytes = read_bytes(encipher(plain));
  // This is the second data block, deciphered without the first, so no block may depend on the one
  // before it. It holds the last 952 bytes of the plain data and 1096 zeros of padding.
  Bytes block(bytes.begin() + 4096, bytes.begin() + 6144);
  sol::decipher_block(key.data(), block.data());
  Bytes want(plain.begin() + 2048, plain.end());
  want.resize(2048, 0);
  EXPECT_EQ(block, want);
}

TEST_F(Container, LogContainerCarriesTheRecorderNameAndTag) {
  sol::ContainerWriter writer(key.data());
  ASSERT_TRUE(writer.open(path("log.bin").c_str()));
  const Bytes first = pattern(3000), second = pattern(100);
  // Every call takes up a block of its own, even a short one. The three calls make three data
  // blocks behind the header, though 3100 bytes would fit in two, while the length counts only the
  // bytes passed in.
  ASSERT_TRUE(writer.write_block(first.data(), 2048));
  ASSERT_TRUE(writer.write_block(first.data() + 2048, 952));
  ASSERT_TRUE(writer.write_block(second.data(), 100));
  const sol::RecorderName name{'B', 'u', 's', ' ', '1', '2'};
  // The length and the sum are known only after the last block, so the header is settled here.
  ASSERT_TRUE(writer.commit(sol::kLogTag, name));
  const Bytes bytes = read_bytes(path("log.bin"));
  ASSERT_EQ(bytes.size(), 4u * 2048);
  const sol::ContainerHeader h = sol::decode_container_header(plain_header(bytes).data());
  EXPECT_EQ(h.plain_length, 3100u);
  EXPECT_EQ(h.name, name);

  sol::ContainerReader reader;
  ASSERT_TRUE(reader.open(path("log.bin").c_str(), key.data(), sol::kLogTag));
  // A successful open has checked the tag; the sum over the data is a separate call.
  EXPECT_TRUE(reader.verify_sum());
  EXPECT_EQ(reader.header().name, name);
}

TEST_F(Container, RefusedContainersCreateNothingAndLeaveTheDestinationAlone) {
  const std::string good = encipher(pattern(5000));
  const Bytes bytes = read_bytes(good);
  // Changes nothing but the length, stored low byte first at 16, and enciphers the header again.
  // Tag and sum stay right, so only the length can be the reason for a refusal.
  auto with_header = [&](uint32_t length) {
    Bytes b = bytes;
    Bytes header = plain_header(b);
    header[16] = static_cast<uint8_t>(length);
    header[17] = static_cast<uint8_t>(length >> 8);
    header[18] = static_cast<uint8_t>(length >> 16);
    header[19] = static_cast<uint8_t>(length >> 24);
    sol::encipher_block(key.data(), header.data());
    std::copy(header.begin(), header.end(), b.begin());
    return b;
  };
  Bytes changed = bytes;
  // One flipped bit in the first data block deciphers to different bytes, which the sum has to
  // reveal; the header is untouched.
  changed[2048 + 700] ^= 0x01;
  const Bytes cut_after_header(bytes.begin(), bytes.begin() + 2048);
  const Bytes short_header(bytes.begin(), bytes.begin() + 100);

  struct Case {
    const char* what;
    Bytes file;
    const char* tag;
    const uint8_t* key;
  };
  const uint8_t wrong_key[8] = {'w', 'r', 'o', 'n', 'g', 'k', 'e', 'y'};
  // 5000 bytes fill three data blocks, or 6144 bytes, so 6145 would need a fourth. Rounding
  // 0xFFFFFFFF up by adding 2047 in 32 bits would wrap to 2046, or no blocks at all, and the
  // length would seem to fit.
  const Case cases[] = {
      {"wrong tag", bytes, "UB KMPL LOG", key.data()},
      {"wrong key", bytes, "UB KMPL CONFIG", wrong_key},
      {"cut after its header", cut_after_header, "UB KMPL CONFIG", key.data()},
      {"shorter than a header", short_header, "UB KMPL CONFIG", key.data()},
      {"one changed byte in a data block", changed, "UB KMPL CONFIG", key.data()},
      {"length beyond its blocks", with_header(6145), "UB KMPL CONFIG", key.data()},
      {"length that would wrap in 32 bits", with_header(0xFFFFFFFFu), "UB KMPL CONFIG", key.data()},
      {"empty file", Bytes{}, "UB KMPL CONFIG", key.data()},
  };
  const Bytes kept = {'k', 'e', 'e', 'p'};
  // Each container is tried twice: a new destination must not appear, and an existing one must
  // keep its content.
  for (const Case& c : cases) {
    write_bytes(path("bad"), c.file);
    EXPECT_EQ(sol::file_decipher(path("bad").c_str(), path("new").c_str(), c.key, c.tag), -1) << c.what;
    EXPECT_FALSE(fs::exists(path("new"))) << c.what;
    write_bytes(path("old"), kept);
    EXPECT_EQ(sol::file_decipher(path("bad").c_str(), path("old").c_str(), c.key, c.tag), -1) << c.what;
    EXPECT_EQ(read_bytes(path("old")), kept) << c.what;
  }
  EXPECT_EQ(sol::file_decipher(path("missing").c_str(), path("new").c_str(), key.data(), "UB KMPL CONFIG"), -1);
  // No temporary file may remain after any of the refusals.
  EXPECT_EQ(files(), (std::vector<std::string>{"bad", "c.bin", "old", "plain"}));
}

TEST_F(Container, TrailingBlocksCountInTheSumButAreNotWritten) {
  // A container may carry more blocks than its length needs; the sum covers
  // them all.
  Bytes bytes = read_bytes(encipher(pattern(100)));
  Bytes extra(2048, 0);
  sol::encipher_block(key.data(), extra.data());  // a zero block adds nothing to the sum
  bytes.insert(bytes.end(), extra.begin(), extra.end());
  write_bytes(path("long"), bytes);
  // The output ends at the 100 bytes of the header's length, although two data blocks were read.
  ASSERT_EQ(sol::file_decipher(path("long").c_str(), path("out").c_str(), key.data(), "UB KMPL CONFIG"), 0);
  EXPECT_EQ(read_bytes(path("out")), pattern(100));
}

TEST_F(Container, EncipherFailuresLeaveNothing) {
  write_bytes(path("plain"), pattern(10));
  EXPECT_EQ(sol::file_encipher(path("missing").c_str(), path("x").c_str(), key.data(), "T"), -1);
  EXPECT_EQ(sol::file_encipher(path("plain").c_str(), path("no/such/folder/x").c_str(), key.data(), "T"), -1);
  // On Linux a folder can be opened for reading and fails only at the read, so a read error must
  // not pass for the end of an empty file.
  EXPECT_EQ(sol::file_encipher(dir.path().c_str(), path("x").c_str(), key.data(), "T"), -1)
      << "a folder cannot be read";
  EXPECT_EQ(files(), (std::vector<std::string>{"plain"}));
}

// Write errors: the file size limit makes writes fail part way.
TEST_F(Container, WriteErrorsFailTheCallAndLeaveNoPartialOutput) {
  const Bytes plain = pattern(64 * 1024);
  // Made before the limit is lowered: with its header it has 33 blocks, or 67584 bytes, far above
  // 16 KiB.
  const std::string container = encipher(plain);
  write_bytes(path("old"), {'o', 'l', 'd'});

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Without this the signal would end the process at the first write beyond the limit; ignored, it
  // becomes a failed write.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Both calls aim at a file that already exists. The results are kept and judged after the limit
  // is restored, and that file has to come through both failures unchanged.
  const int enciphered = sol::file_encipher(path("plain").c_str(), path("old").c_str(), key.data(), "T");
  const int deciphered = sol::file_decipher(container.c_str(), path("old").c_str(), key.data(), "UB KMPL CONFIG");
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(enciphered, -1);
  EXPECT_EQ(deciphered, -1);
  EXPECT_EQ(read_bytes(path("old")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(files(), (std::vector<std::string>{"c.bin", "old", "plain"}));
}

TEST_F(Container, TheSourceMayBeTheDestination) {
  const std::string container = encipher(pattern(3000));
  // The source has to stay readable until the output is complete, so its name can be taken over
  // only at the end.
  ASSERT_EQ(sol::file_decipher(container.c_str(), container.c_str(), key.data(), "UB KMPL CONFIG"), 0);
  EXPECT_EQ(read_bytes(container), pattern(3000));
}

TEST(Firmware, HeaderAndPlainNames) {
  uint8_t block[2048];
  // Numbers are stored low byte first: 0x1234 puts 0x34 at 16, and 5000, which is 0x1388, puts
  // 0x88 at 24 and 0x13 at 25.
  sol::encode_firmware_header({0x1234, 8, 5000, 0xDEADBEEF}, block);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 11), "UB FIRMWARE");
  EXPECT_EQ(block[16], 0x34);
  EXPECT_EQ(block[24] | block[25] << 8, 5000);
  const auto h = sol::decode_firmware_header(block);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->device_type, 0x1234u);
  EXPECT_EQ(h->channel_count, 8u);
  EXPECT_EQ(h->length, 5000u);
  EXPECT_EQ(h->byte_sum, 0xDEADBEEFu);
  // A single wrong character in the tag is enough for the decoder to return nothing.
  block[3] = 'x';
  EXPECT_FALSE(sol::decode_firmware_header(block));

  struct Case {
    const char* path;
    bool plain;
  };
  // Only an ending of .tar counts, in upper or lower case. The dot is required, and .tar followed
  // by something else does not count.
  const Case cases[] = {{"update.tar", true}, {"UPDATE.TAR", true}, {"dir/fw.Tar", true}, {"tar", false},
                        {".tar.gz", false},   {"fw.bin", false},    {"fw_tar", false}};
  for (const Case& c : cases) EXPECT_EQ(sol::is_plain_firmware(c.path), c.plain) << c.path;
}

}  // namespace
