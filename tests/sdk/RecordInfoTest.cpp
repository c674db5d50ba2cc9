// Record header access: header read, write and validation, decoding for
// callers, password test, mark rectangles, own data block and text walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>

#include <sys/mman.h>
#include <unistd.h>

#include "sdk/frame/SdkSettings.h"
#include "sdk/record/aviinfo.h"
#include "solbrin/NetDvr.h"
#include "tests/sdk/RecordTestUtil.h"

namespace {

using namespace record_test;

constexpr uint32_t k2024 = 1714550400;  // 2024-05-01 08:00:00

// A valid header whose fields are mostly distinct, so that a swapped or shifted field shows. Tests
// change single fields of it; many expected values below are worked out from these numbers.
sol::RecordHeader sample_header() {
  sol::RecordHeader h;
  h.end_flag = 2;
  h.file_type = 1;
  h.channel_code = 6;
  h.standard = 1;
  h.stream_count = 0;
  h.frame_rate_divisor = 1;
  h.video_system = 1;
  // The high nibble is the protection kind, here 0 for a plain record. The low nibble is set to
  // show that it is carried along without making the record a protected one.
  h.protection = 0x03;
  h.start_time = k2024;
  // 3661 s after the start, which decodes to 09:01:01, so hour, minute and second all differ from
  // the start time.
  h.end_time = k2024 + 3600 + 61;
  for (size_t i = 0; i < h.password.size(); ++i) h.password[i] = uint8_t(0xA0 + i);
  std::memcpy(h.data.data(), "BUS-0042", 8);
  for (size_t i = 0; i < h.check_rect.size(); ++i) h.check_rect[i] = uint8_t(i * 3);
  return h;
}

struct RecordInfo : ScratchDir {
  // A record file with the header in its own data block (followed by
  // `extra` bytes) and the given chunks.
  std::string record(const std::string& name, const sol::RecordHeader& h, size_t extra = 52,
                     const std::function<void(sol::AviWriterContext*)>& chunks = {}) {
    // With the default extra the block is 64 + 52 = 116 bytes. The filler 0x5A makes the bytes
    // after the header recognisable when the block is read back.
    Bytes own(sol::kRecordHeaderSize + extra, 0x5A);
    sol::encode_record_header(h, own.data());
    const std::string file = path(name);
    sol::AviWriterContext* w = sol::aviWriter_open(params(file, 1, 1, 1, own));
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_NE(w, nullptr);
    if (chunks) chunks(w);
    // The writer is closed before the path is handed out, since the tests open, compare and patch
    // the file on disk.
    EXPECT_EQ(sol::aviWriter_free(w), 0);
    return file;
  }
};

TEST_F(RecordInfo, HeaderEncodingIsFieldByField) {
  Bytes b(64);
  sol::encode_record_header(sample_header(), b.data());
  // In order: end flag, file type, channel code, standard, stream count, frame rate divisor, video
  // system, protection.
  const Bytes expected_start = {2, 1, 6, 1, 0, 1, 1, 3};
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), expected_start);
  // After the eight single bytes come the start time at 8, the end time at 12, the password at 16,
  // the data text at 24 and the check rectangles at 40.
  EXPECT_EQ(u32(b, 8), k2024);
  EXPECT_EQ(u32(b, 12), k2024 + 3661);
  EXPECT_EQ(b[16], 0xA0);
  EXPECT_EQ(text(b, 24, 8), "BUS-0042");
  // The last of the 64 bytes: element 23 of the rectangles holds 23 * 3 = 69.
  EXPECT_EQ(b[40 + 23], 69);
  // Decoding and encoding again must give the same bytes, so a field that either direction drops
  // or misplaces is noticed.
  Bytes again(64);
  sol::encode_record_header(sol::decode_record_header(b.data()), again.data());
  EXPECT_EQ(again, b);
}

TEST_F(RecordInfo, HeaderReadAndWriteInPlace) {
  const std::string file = record("a.avi", sample_header(), 52, [](sol::AviWriterContext* w) {
    put_chunk(w, 1, 0, pattern(300, 1));
    put_chunk(w, 3, 0, pattern(40, 2));
  });
  sol::RecordHeader h;
  ASSERT_EQ(sol::aviinfo_readheader(file.c_str(), &h), 0);
  // The headers are compared in their encoded form, which covers all 64 bytes in one comparison.
  Bytes read(64), written(64);
  sol::encode_record_header(h, read.data());
  sol::encode_record_header(sample_header(), written.data());
  EXPECT_EQ(read, written);

  const Bytes before = read_bytes(file);
  // One change near the start of the header and one at its end, so the write has to cover both.
  h.end_time += 10;
  h.check_rect.fill(0xEE);
  ASSERT_EQ(sol::aviinfo_writeheader(file.c_str(), h), 0);
  const Bytes after = read_bytes(file);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    // The header occupies bytes 72 to 135 of the file (72 + 64 = 136). Chunks, index and the rest
    // of the own data block must stay as they were.
    if (i < 72 || i >= 136) {
      ASSERT_EQ(after[i], before[i]) << i;
    }
  }
  sol::RecordHeader back;
  ASSERT_EQ(sol::aviinfo_readheader(file.c_str(), &back), 0);
  EXPECT_EQ(back.end_time, h.end_time);
  EXPECT_EQ(back.check_rect, h.check_rect);

  // Writing a header works on an existing file only: a missing one is an error and must not be
  // created.
  EXPECT_EQ(sol::aviinfo_writeheader(path("missing.avi").c_str(), h), -1);
  EXPECT_FALSE(fs::exists(path("missing.avi")));
}

TEST_F(RecordInfo, Validation) {
  struct Case {
    const char* what;
    std::function<void(sol::RecordHeader&)> change;
    bool valid;
  };
  // The start time must lie from 2000 to 2105, and both edges are tried. Of the protection byte
  // the high nibble decides: 0x1F is kind 1 and passes, 0x20 is kind 2 and fails. An end time of 0
  // is refused only when the end flag is set.
  const Case cases[] = {
      {"sample", [](sol::RecordHeader&) {}, true},
      {"start in 1999", [](sol::RecordHeader& h) { h.start_time = 946684799; }, false},
      {"start at 2000", [](sol::RecordHeader& h) { h.start_time = 946684800; }, true},
      {"last second of 2105", [](sol::RecordHeader& h) { h.start_time = 4291747199u; }, true},
      {"standard 2", [](sol::RecordHeader& h) { h.standard = 2; }, false},
      {"protection kind 2", [](sol::RecordHeader& h) { h.protection = 0x20; }, false},
      {"protection kind 1, low nibble set", [](sol::RecordHeader& h) { h.protection = 0x1F; }, true},
      {"no end flag, end 0", [](sol::RecordHeader& h) { h.end_flag = 0, h.end_time = 0; }, true},
      {"end flag, end 0", [](sol::RecordHeader& h) { h.end_flag = 1, h.end_time = 0; }, false},
      {"video system 2 (read, not decoded)", [](sol::RecordHeader& h) { h.video_system = 2; }, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh sample, so that exactly one aspect differs from a valid
    // header.
    sol::RecordHeader h = sample_header();
    c.change(h);
    EXPECT_EQ(sol::record_header_valid(h), c.valid) << c.what;
    const std::string file = record("v.avi", h);
    sol::RecordHeader read;
    EXPECT_EQ(sol::aviinfo_readheader(file.c_str(), &read), c.valid ? 0 : -1) << c.what;
    EXPECT_EQ(read.start_time, h.start_time) << c.what;  // filled either way

    // An invalid header is neither decoded nor written.
    RecordHeaderInfo info{};
    const uint8_t rect[24] = {1, 2, 3};
    // Taken before the rectangle call, which writes to the file when the header is valid. For an
    // invalid header the file must still equal this copy afterwards.
    const Bytes before = read_bytes(file);
    EXPECT_EQ(NET_DVR_RecordCheckRect(file.c_str(), rect), c.valid ? 1 : 0) << c.what;
    if (!c.valid) {
      EXPECT_EQ(NET_DVR_RecordInfoHeader(file.c_str(), &info), 0) << c.what;
      EXPECT_EQ(read_bytes(file), before) << c.what;
    }
  }
}

TEST_F(RecordInfo, ShortAndMissingFiles) {
  // 72 + 64 = 136 bytes is the shortest file that holds a header. The bytes before the header are
  // zero, so this also shows that reading it doesn't depend on the RIFF tags.
  Bytes start(136, 0);
  sol::encode_record_header(sample_header(), start.data() + 72);
  write_bytes(path("136"), start);
  // The same content without its last byte: an incomplete header is a failure, not a partly filled
  // success.
  write_bytes(path("135"), Bytes(start.begin(), start.end() - 1));
  sol::RecordHeader h;
  EXPECT_EQ(sol::aviinfo_readheader(path("136").c_str(), &h), 0);
  EXPECT_EQ(h.start_time, k2024);
  EXPECT_EQ(sol::aviinfo_readheader(path("135").c_str(), &h), -1);
  EXPECT_EQ(sol::aviinfo_readheader(path("none").c_str(), &h), -1);
  EXPECT_EQ(sol::aviinfo_readheader(nullptr, &h), -1);
  RecordHeaderInfo info{};
  EXPECT_EQ(NET_DVR_RecordInfoHeader(path("136").c_str(), &info), 1);
  EXPECT_EQ(NET_DVR_RecordInfoHeader(path("136").c_str(), nullptr), 0);
  EXPECT_EQ(NET_DVR_RecordInfoHeader(nullptr, &info), 0);
}

TEST_F(RecordInfo, DecodedHeaderForCallers) {
  // Callers get this structure as raw bytes, so its size and offsets are part of the interface.
  // The last member starts at 87 and takes 24 bytes, which gives 111; padding between the members
  // would break these checks.
  static_assert(sizeof(RecordHeaderInfo) == sol::kRecordInfoSize);
  static_assert(offsetof(RecordHeaderInfo, protection) == 16 && offsetof(RecordHeaderInfo, start) == 20 &&
                offsetof(RecordHeaderInfo, channelMask) == 69 && offsetof(RecordHeaderInfo, endFlag) == 86 &&
                offsetof(RecordHeaderInfo, checkRect) == 87);
  sol::RecordHeader h = sample_header();
  // Kind 1 with low nibble 3. The caller sees just the kind, so protection must come out as 1 and
  // not as 0x13.
  h.protection = 0x13;
  const std::string file = record("d.avi", h);
  // One byte longer than the structure; the marker in the last byte shows whether the call writes
  // too far.
  Bytes buffer(112, 0xCC);
  ASSERT_EQ(NET_DVR_RecordInfoHeader(file.c_str(), reinterpret_cast<RecordHeaderInfo*>(buffer.data())), 1);
  EXPECT_EQ(buffer[111], 0xCC);  // 111 bytes written
  RecordHeaderInfo info;
  std::memcpy(&info, buffer.data(), sizeof info);
  EXPECT_EQ(info.streamCount, 0);
  EXPECT_EQ(info.standard, 1);
  EXPECT_EQ(info.videoSystem, 1);
  EXPECT_EQ(info.frameRate, 25.0f);
  EXPECT_EQ(info.protection, 1);
  const int32_t start[6] = {2024, 5, 1, 8, 0, 0};
  const int32_t end[6] = {2024, 5, 1, 9, 1, 1};
  // Both times are six 32-bit fields from year to second: the start at offsets 20 to 43, the end
  // at 44 to 67.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(u32(buffer, 20 + 4 * i), uint32_t(start[i])) << i;
    EXPECT_EQ(u32(buffer, 44 + 4 * i), uint32_t(end[i])) << i;
  }
  EXPECT_EQ(info.fileType, 1);
  EXPECT_EQ(info.channelMask, 8);  // one stream: 1 << (6 / 2)
  EXPECT_EQ(text(buffer, 70, 8), "BUS-0042");
  EXPECT_EQ(info.endFlag, 2);
  EXPECT_EQ(Bytes(buffer.begin() + 87, buffer.begin() + 111), Bytes(h.check_rect.begin(), h.check_rect.end()));
}

TEST_F(RecordInfo, FrameRatesChannelMasksAndRefusals) {
  struct Case {
    uint8_t video_system, divisor, stream_count, channel_code;
    bool decoded;
    float rate;
    int32_t streams;
    uint8_t mask;
  };
  // The base rate is 29.97 for video system 0 and 25 for 1, divided by the divisor: 25 / 2 = 12.5,
  // and 0xFE read as -2 gives -14.985. With stream count 0 the mask is 1 << (code / 2), so code 1
  // gives 1 and code 6 gives 8; otherwise the code itself is the mask.
  const Case cases[] = {
      {1, 2, 0, 6, true, 12.5f, 0, 8},
      {0, 1, 0, 0, true, 29.97f, 0, 1},
      {1, 0, 0, 1, true, 25.0f, 0, 1},                   // divisor 0 counts as 1
      {0, 0xFE, 2, 6, true, float(29.97 / -2), 2, 6},    // signed divisor; mask as stored
      {1, 1, 0xFC, 3, true, 25.0f, -4, 3},               // stream count as a signed byte
      {1, 1, 0, 16, true, 25.0f, 0, 0},                  // 1 << 8 does not fit 8 bits
      {2, 1, 0, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    sol::RecordHeader h = sample_header();
    h.video_system = c.video_system;
    h.frame_rate_divisor = c.divisor;
    h.stream_count = c.stream_count;
    h.channel_code = c.channel_code;
    sol::RecordInfo info;
    ASSERT_EQ(sol::decode_record_info(h, &info), c.decoded) << int(c.video_system) << "/" << int(c.divisor);
    // A refused header promises nothing about the contents of info, so the fields are not looked
    // at.
    if (!c.decoded) continue;
    // Compared exactly, without a tolerance. The expected value is divided as a double and then
    // rounded to float, and the decoder has to arrive at the same float.
    EXPECT_EQ(info.frame_rate, c.rate) << int(c.video_system) << "/" << int(c.divisor);
    EXPECT_EQ(info.stream_count, c.streams);
    EXPECT_EQ(info.channel_mask, c.mask) << int(c.channel_code);
  }
  // The end time is decoded even when it is not set.
  sol::RecordHeader h = sample_header();
  h.end_flag = 0;
  h.end_time = 0;
  sol::RecordInfo info;
  ASSERT_TRUE(sol::decode_record_info(h, &info));
  EXPECT_EQ(info.end.year, 1970);
  EXPECT_EQ(info.end.month, 1);
  EXPECT_EQ(info.end.day, 1);
  EXPECT_EQ(info.end.hour + info.end.minute + info.end.second, 0);
}

TEST_F(RecordInfo, TimeFields) {
  struct Case {
    uint32_t seconds;
    sol::RecordDateTime t;
  };
  // The cases are the epoch, the leap day of a century year, the last second of a day and the
  // largest 32-bit value. The third goes from 08:00:00 back 8 hours to midnight and on by 86399 s.
  // The last one would be negative if the seconds were taken as signed.
  for (const Case& c : {Case{0, {1970, 1, 1, 0, 0, 0}}, Case{951782400, {2000, 2, 29, 0, 0, 0}},
                        Case{k2024 + 86399 - 8 * 3600, {2024, 5, 1, 23, 59, 59}},
                        Case{4294967295u, {2106, 2, 7, 6, 28, 15}}}) {
    const sol::RecordDateTime t = sol::record_time_fields(c.seconds);
    // std::tie compares the six fields as one value, so the structure needs no comparison
    // operator.
    EXPECT_EQ(std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second),
              std::tie(c.t.year, c.t.month, c.t.day, c.t.hour, c.t.minute, c.t.second))
        << c.seconds;
  }
}

TEST_F(RecordInfo, PasswordTest) {
  const char typed[8] = {'4', '7', '1', '1', 0, 0, 0, 0};
  sol::RecordHeader h = sample_header();
  h.protection = 0x10;
  // The header holds the enciphered password, never the typed one, so the test prepares it the way
  // a protected record would have it.
  h.password = sol::encipher_record_password(reinterpret_cast<const uint8_t*>(typed));
  const std::string protected_file = record("p.avi", h);
  // Three files share the same stored password. This one differs in its protection kind, the next
  // in a start time one second before 2000, which makes the header invalid.
  h.protection = 0x00;
  const std::string plain_file = record("plain.avi", h);
  h.protection = 0x10;
  h.start_time = 946684799;
  const std::string invalid_file = record("invalid.avi", h);

  EXPECT_EQ(NET_DVR_RecordCheckPassword(protected_file.c_str(), typed), 1);
  const char wrong[8] = {'4', '7', '1', '2', 0, 0, 0, 0};
  // Begins with the right four characters, so a comparison that stopped at the end of the stored
  // text would wrongly pass it.
  const char longer[8] = {'4', '7', '1', '1', '0', 0, 0, 0};
  EXPECT_EQ(NET_DVR_RecordCheckPassword(protected_file.c_str(), wrong), 0);
  EXPECT_EQ(NET_DVR_RecordCheckPassword(protected_file.c_str(), longer), 0);
  EXPECT_EQ(NET_DVR_RecordCheckPassword(protected_file.c_str(), nullptr), 0);
  // A plain record never passes, even with the right password stored.
  EXPECT_EQ(NET_DVR_RecordCheckPassword(plain_file.c_str(), typed), 0);
  EXPECT_EQ(NET_DVR_RecordCheckPassword(invalid_file.c_str(), typed), 0);
  EXPECT_EQ(NET_DVR_RecordCheckPassword(path("none").c_str(), typed), 0);

  // The password is enciphered with the record key setting.
  ASSERT_TRUE(sol::set_key_setting(sol::KeySetting::kRecordKey, "other_k8"));
  EXPECT_EQ(NET_DVR_RecordCheckPassword(protected_file.c_str(), typed), 0);
  // The setting outlives this call and would reach later tests in the same process, so the default
  // is restored, and the next check shows that it is back.
  sol::reset_key_settings();
  EXPECT_EQ(NET_DVR_RecordCheckPassword(protected_file.c_str(), typed), 1);
}

// The password is a C string: at most 8 bytes are read and none past its
// terminator. Each text ends where readable memory ends (a page that cannot
// be read follows), so a read past it faults.
TEST_F(RecordInfo, PasswordTextsAreReadUpToTheirEndOnly) {
  const char typed[8] = {'4', '7', '1', '1', 0, 0, 0, 0};
  sol::RecordHeader h = sample_header();
  h.protection = 0x10;
  h.password = sol::encipher_record_password(reinterpret_cast<const uint8_t*>(typed));
  const std::string short_file = record("short_pw.avi", h);
  // Uses all eight bytes, which leaves no room for a terminator in the password field.
  const char full[8] = {'A', 'b', '3', '$', 'x', 'y', 'z', '9'};
  h.password = sol::encipher_record_password(reinterpret_cast<const uint8_t*>(full));
  const std::string full_file = record("full_pw.avi", h);

  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Two adjacent pages: the first holds the text, the second is closed to reading below.
  // Protection works on whole pages, hence the sizes in units of page.
  void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* const guard = static_cast<char*>(map) + page;
  ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
  // Places the bytes so that their last one is the last readable byte.
  const auto at_end = [&](const std::string& bytes) {
    // For the five bytes of "4711" and its terminator the text starts at guard - 5, so the
    // terminator is the last byte that can be read.
    char* p = guard - bytes.size();
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
  };
  struct Case {
    const char* what;
    const std::string& file;
    std::string bytes;  // as they lie in memory, the terminator included where there is one
    int32_t expected;
  };
  // The explicit lengths keep the terminators, which a std::string made from a plain literal would
  // drop. The last case differs from the stored password in the eighth byte (8 instead of 9), so
  // all eight must take part in the comparison.
  const Case cases[] = {
      {"short text", short_file, std::string("4711", 5), 1},
      {"empty text", short_file, std::string("", 1), 0},
      {"other short text", short_file, std::string("47", 3), 0},
      {"eight bytes and no terminator", full_file, std::string(full, 8), 1},
      {"longer text: its first eight bytes", full_file, std::string(full, 8) + "tail", 1},
      {"longer text with other first bytes", full_file, "Ab3$xyz8tail" + std::string(1, '\0'), 0},
  };
  for (const Case& c : cases) {
    // A read past the text wouldn't fail this expectation but end the test program with a memory
    // fault.
    EXPECT_EQ(NET_DVR_RecordCheckPassword(c.file.c_str(), at_end(c.bytes)), c.expected) << c.what;
  }
  munmap(map, 2 * page);
}

TEST_F(RecordInfo, MarkRectanglesAreWrittenInPlace) {
  const std::string file = record("m.avi", sample_header(), 52, [](sol::AviWriterContext* w) {
    put_chunk(w, 1, 0, pattern(500, 4));
  });
  const Bytes before = read_bytes(file);
  const Bytes rect = pattern(24, 0x40);
  ASSERT_EQ(NET_DVR_RecordCheckRect(file.c_str(), rect.data()), 1);
  Bytes expected = before;
  // The rectangles start at byte 40 of the header and the header at 72, so the 24 bytes go to
  // offsets 112 to 135 and nothing else changes.
  std::copy(rect.begin(), rect.end(), expected.begin() + 72 + 40);
  EXPECT_EQ(read_bytes(file), expected);
  EXPECT_EQ(NET_DVR_RecordCheckRect(file.c_str(), nullptr), 0);
  EXPECT_EQ(NET_DVR_RecordCheckRect(path("none").c_str(), rect.data()), 0);
}

TEST_F(RecordInfo, OwnDataBlock) {
  const std::string file = record("e.avi", sample_header(), 52, [](sol::AviWriterContext* w) {
    // The chunk also makes the file longer than 2048 bytes, which readExtra requires; small.avi at
    // the end shows the result without it.
    put_chunk(w, 1, 0, pattern(3000, 4));
  });
  Bytes own(2048, 0);
  EXPECT_EQ(sol::aviinfo_readExtra(file.c_str(), own.data(), 2048), 116);
  Bytes expected(116, 0x5A);
  sol::encode_record_header(sample_header(), expected.data());
  EXPECT_EQ(Bytes(own.begin(), own.begin() + 116), expected);
  // The capacity must cover the start of the file up to the end of the block, not just the block:
  // 72 + 116 = 188 is enough, and 187 is refused although the block is only 116 bytes.
  EXPECT_EQ(sol::aviinfo_readExtra(file.c_str(), own.data(), 72 + 116), 116);
  EXPECT_EQ(sol::aviinfo_readExtra(file.c_str(), own.data(), 72 + 115), -1);
  EXPECT_EQ(sol::aviinfo_readExtra(path("none").c_str(), own.data(), 2048), -1);

  // A block reaching past the first 2048 bytes is read whole.
  const std::string big = record("big.avi", sample_header(), 2048 - 64, [](sol::AviWriterContext* w) {
    put_chunk(w, 1, 0, pattern(3000, 4));
  });
  Bytes large(4096, 0);
  ASSERT_EQ(sol::aviinfo_readExtra(big.c_str(), large.data(), 4096), 2048);
  EXPECT_EQ(large[2047], 0x5A);

  // No own data block; a file shorter than 2048 bytes.
  const std::string bare = path("bare.avi");
  sol::AviWriterContext* w = sol::aviWriter_open(params(bare, 1, 0, 0));
  put_chunk(w, 1, 0, pattern(3000, 4));
  ASSERT_EQ(sol::aviWriter_free(w), 0);
  EXPECT_EQ(sol::aviinfo_readExtra(bare.c_str(), own.data(), 2048), -1);
  const std::string small = record("small.avi", sample_header());
  // A file that is too short has its own code, -2, distinct from the -1 for a missing block, a
  // missing file or a small buffer.
  EXPECT_EQ(sol::aviinfo_readExtra(small.c_str(), own.data(), 2048), -2);
}

// ---- Text walk ---------------------------------------------------------------

struct TextWalk : RecordInfo {
  std::vector<Bytes> texts;  // the text chunks as stored: id, size, data, pad

  // `count` chunks; every `every`-th (from the 5th on) is a text chunk of an
  // odd length; the others alternate video and audio.
  std::string walk_file(const std::string& name, int count, int every) {
    // Refilled by each call, so texts describes the file written last.
    texts.clear();
    return record(name, sample_header(), 52, [&](sol::AviWriterContext* w) {
      for (int i = 0; i < count; ++i) {
        // With every = 10 the text chunks are 4, 14 and 24; with 97 they are 4, 101, 198 and so
        // on.
        if (i % every == 4) {
          // The length depends on the position, so no two text chunks are equal. Chunk 4 has 105
          // bytes and needs padding, chunk 101 has 202 and needs none.
          const Bytes data = pattern(101 + i, uint8_t(i));
          ASSERT_EQ(put_chunk(w, 3, 0, data), int32_t(data.size()));
          Bytes stored = {'0', '2', 't', 'x', 0, 0, 0, 0};
          // The stored size counts the padding byte too: 105 bytes are stored as 106, and the
          // whole chunk is 8 + 106 = 114 bytes.
          sol::put_u32(stored.data() + 4, uint32_t(data.size() + (data.size() & 1)));
          stored.insert(stored.end(), data.begin(), data.end());
          if (data.size() & 1) stored.push_back(0);
          texts.push_back(stored);
        } else {
          // Even positions are video (kind 1) and odd ones audio (kind 2). A later test relies on
          // this when it takes entry 12 as video and entry 13 as audio.
          ASSERT_EQ(put_chunk(w, 1 + i % 2, 0, pattern(100 + i % 3, uint8_t(i))), 100 + i % 3);
        }
      }
    });
  }

  static std::vector<Bytes> walk(int32_t handle, int calls, int capacity = 4096) {
    std::vector<Bytes> out;
    Bytes buffer(static_cast<size_t>(capacity));
    for (int i = 0; i < calls; ++i) {
      const int32_t n = NET_DVR_RecordInfoTxtData(handle, buffer.data(), capacity);
      // A result of 0 or less becomes a single byte, so that a whole walk can be compared as one
      // list. It can't be mistaken for a text chunk, which has at least its 8 header bytes.
      out.push_back(n > 0 ? Bytes(buffer.begin(), buffer.begin() + n) : Bytes{uint8_t(n)});
    }
    return out;
  }
};

const Bytes kEnd = {0};
// -1 converted to an unsigned byte; another negative result would give another value and not
// match.
const Bytes kFailed = {0xFF};

TEST_F(TextWalk, ThreeTextChunksThenTheEndThenAgain) {
  const std::string file = walk_file("three.avi", 30, 10);
  ASSERT_EQ(texts.size(), 3u);
  const int32_t h = NET_DVR_RecordInfoOpen(file.c_str());
  ASSERT_GT(h, 0);
  // The end is reported once, and the call after it starts again at the first text chunk.
  EXPECT_EQ(walk(h, 6), (std::vector<Bytes>{texts[0], texts[1], texts[2], kEnd, texts[0], texts[1]}));
  NET_DVR_RecordInfoClose(h);
  // A closed handle is refused like an unknown one.
  EXPECT_EQ(walk(h, 1), std::vector<Bytes>{kFailed});
}

TEST_F(TextWalk, AnIndexOfManyWindows) {
  // 1300 entries: 20800 bytes of index, ten windows, and a side file.
  const std::string file = walk_file("long.avi", 1300, 97);
  // 4 + 97 * 13 = 1265 is the last text position below 1300, which makes 14 with position 4
  // counted.
  ASSERT_EQ(texts.size(), 14u);
  const int32_t h = NET_DVR_RecordInfoOpen(file.c_str());
  ASSERT_GT(h, 0);
  std::vector<Bytes> expected = texts;
  expected.push_back(kEnd);
  expected.push_back(texts[0]);
  EXPECT_EQ(walk(h, 16), expected);
  NET_DVR_RecordInfoClose(h);
}

TEST_F(TextWalk, AChunkThatDoesNotFitStopsTheWalkUntilTheBufferIsLarger) {
  const std::string file = walk_file("fit.avi", 30, 10);
  const int32_t h = NET_DVR_RecordInfoOpen(file.c_str());
  ASSERT_GT(h, 0);
  const int exact = int(texts[0].size());
  // When the listed chunk is larger than the buffer the position stays put, so a caller can retry
  // with more room and lose nothing. One byte too few fails twice in a row, and the exact size
  // then returns the same chunk.
  EXPECT_EQ(walk(h, 2, exact - 1), (std::vector<Bytes>{kFailed, kFailed}));
  EXPECT_EQ(walk(h, 1, exact), std::vector<Bytes>{texts[0]});
  Bytes buffer(100);
  // Bad arguments fail without moving the walk: the next valid call still returns the second
  // chunk.
  EXPECT_EQ(NET_DVR_RecordInfoTxtData(h, nullptr, 100), -1);
  EXPECT_EQ(NET_DVR_RecordInfoTxtData(h, buffer.data(), -1), -1);
  EXPECT_EQ(walk(h, 1), std::vector<Bytes>{texts[1]});
  NET_DVR_RecordInfoClose(h);
}

TEST_F(TextWalk, ACutShortIndexEndsTheWalk) {
  const std::string file = walk_file("cut.avi", 1300, 97);
  const Bytes whole = read_bytes(file);
  // l.index is the offset of the index's 8-byte header; 16-byte entries follow it.
  const Layout l = layout_of(whole);
  struct Case {
    const char* what;
    // Keeping 150 whole entries and 7 bytes leaves the text entries 4 and 101, so 2 are listed;
    // keeping 1000 leaves 4 to 974, which are 11. The byte missing in the last case belongs to
    // entry 1299, a chunk that isn't text, so all 14 remain.
    size_t keep;     // bytes of the file kept
    size_t texts;    // text chunks still listed
  };
  // The text chunks are entries 4, 101, 198, ...
  const Case cases[] = {
      {"inside the index header", l.index + 6, 0},
      {"after the index header", l.index + 8, 0},
      {"in the middle of an entry", l.index + 8 + 16 * 150 + 7, 2},
      {"at a window's end", l.index + 8 + 16 * 1000, 11},
      {"one byte short", whole.size() - 1, 14},
  };
  for (const Case& c : cases) {
    write_bytes(path("cut_copy.avi"), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.keep)));
    const int32_t h = NET_DVR_RecordInfoOpen(path("cut_copy.avi").c_str());
    // Opening needs the complete index header. An index cut after it opens normally and just ends
    // earlier.
    if (c.keep < l.index + 8) {
      EXPECT_EQ(h, 0) << c.what;
      continue;
    }
    ASSERT_GT(h, 0) << c.what;
    std::vector<Bytes> expected(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(c.texts));
    expected.push_back(kEnd);
    // The restart after the end must work on a cut index as well. Without text chunks there is
    // nothing to restart with, and one call that reports the end is enough.
    if (c.texts > 0) expected.push_back(texts[0]);
    EXPECT_EQ(walk(h, int(expected.size())), expected) << c.what;
    NET_DVR_RecordInfoClose(h);
  }
}

TEST_F(TextWalk, AnEntryPointingPastTheFileFailsAndTheWalkMovesOn) {
  const std::string file = walk_file("bad.avi", 30, 10);
  Bytes f = read_bytes(file);
  const Layout l = layout_of(f);
  // The chunk's offset is at byte 8 of its 16-byte entry. The file's own size as offset points
  // just behind the last byte.
  sol::put_u32(f.data() + l.index + 8 + 16 * 14 + 8, uint32_t(f.size()));  // the second text chunk
  write_bytes(file, f);
  const int32_t h = NET_DVR_RecordInfoOpen(file.c_str());
  ASSERT_GT(h, 0);
  EXPECT_EQ(walk(h, 4), (std::vector<Bytes>{texts[0], kFailed, texts[2], kEnd}));
  NET_DVR_RecordInfoClose(h);
}

// What an index entry of a text chunk points at must be a text chunk whose
// own size fits the buffer; anything else is a failure, and the walk goes
// on with the next entry.
TEST_F(TextWalk, AnEntryThatPointsAtNoTextChunkFailsAndTheWalkMovesOn) {
  const std::string file = walk_file("points.avi", 30, 10);
  const Bytes original = read_bytes(file);
  const Layout l = layout_of(original);
  // Offset in the file of index entry i, behind the index's 8-byte header.
  const auto entry = [&](size_t i) { return l.index + 8 + 16 * i; };
  const size_t second_text = 14;  // the text chunks are entries 4, 14 and 24
  // Offsets in the index count from the start of the file, so this one can be used directly to
  // patch the chunk's own header.
  const size_t text_offset = sol::get_u32(original.data() + entry(second_text) + 8);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
  };
  // The first three cases redirect the index entry, the last two leave it alone and change the
  // size in the chunk. A size of 0xFFFFFFFF plus the 8 header bytes would wrap to 7 in 32 bits and
  // seem to fit. 4096 - 7 plus 8 is 4097, one byte more than the buffer that walk uses.
  const Case cases[] = {
      {"a video chunk",
       [&](Bytes& f) { sol::put_u32(f.data() + entry(second_text) + 8, sol::get_u32(f.data() + entry(12) + 8)); }},
      {"an audio chunk",
       [&](Bytes& f) { sol::put_u32(f.data() + entry(second_text) + 8, sol::get_u32(f.data() + entry(13) + 8)); }},
      {"the index itself", [&](Bytes& f) { sol::put_u32(f.data() + entry(second_text) + 8, uint32_t(l.index)); }},
      {"a text chunk whose own size is 0xFFFFFFFF",
       [&](Bytes& f) { sol::put_u32(f.data() + text_offset + 4, 0xFFFFFFFF); }},
      {"a text chunk whose own size exceeds the buffer",
       [&](Bytes& f) { sol::put_u32(f.data() + text_offset + 4, 4096 - 7); }},
  };
  for (const Case& c : cases) {
    Bytes f = original;
    c.change(f);
    write_bytes(file, f);
    const int32_t h = NET_DVR_RecordInfoOpen(file.c_str());
    ASSERT_GT(h, 0) << c.what;
    // Unlike a chunk whose listed size is too large, which the walk waits on, these entries are
    // passed over after one failure. The fifth call shows that the restart still works.
    EXPECT_EQ(walk(h, 5), (std::vector<Bytes>{texts[0], kFailed, texts[2], kEnd, texts[0]})) << c.what;
    NET_DVR_RecordInfoClose(h);
  }
}

TEST_F(TextWalk, OpenRefusals) {
  // 200 chunks make the file well over 2048 bytes, so the patched copies are refused for their
  // patch and not for their length.
  const std::string file = walk_file("ok.avi", 200, 10);
  const Bytes f = read_bytes(file);
  Bytes not_riff = f;
  not_riff[0] = 'X';
  write_bytes(path("not_riff"), not_riff);
  Bytes not_avi = f;
  // Byte 10 lies in the form type "AVI " at bytes 8 to 11, behind the RIFF tag and the size.
  not_avi[10] = 'X';
  write_bytes(path("not_avi"), not_avi);
  // One byte below the 2048 that opening requires.
  write_bytes(path("short"), Bytes(f.begin(), f.begin() + 2047));
  Bytes far_movie = f;
  // Bytes 16 to 19 are the size of the first list. With this value the movie list would be looked
  // for far behind the end of the file.
  sol::put_u32(far_movie.data() + 16, 0x7FFFFFFF);
  write_bytes(path("far_movie"), far_movie);
  for (const char* name : {"not_riff", "not_avi", "short", "far_movie", "none"}) {
    EXPECT_EQ(NET_DVR_RecordInfoOpen(path(name).c_str()), 0) << name;
  }
  EXPECT_EQ(NET_DVR_RecordInfoOpen(nullptr), 0);
  Bytes buffer(64);
  // 0 is what a failed open returns, so a caller that passes it on unchecked gets -1 here.
  EXPECT_EQ(NET_DVR_RecordInfoTxtData(0, buffer.data(), 64), -1);
  EXPECT_EQ(NET_DVR_RecordInfoTxtData(12345, buffer.data(), 64), -1);
  NET_DVR_RecordInfoClose(0);  // harmless
}

TEST_F(TextWalk, AFileWithoutTextChunksEndsAtOnce) {
  const std::string file = record("none.avi", sample_header(), 52, [](sol::AviWriterContext* w) {
    for (int i = 0; i < 300; ++i) put_chunk(w, 1, 0, pattern(9, uint8_t(i)));
  });
  const int32_t h = NET_DVR_RecordInfoOpen(file.c_str());
  ASSERT_GT(h, 0);
  // With no text entry the search must stop at the end of the index instead of starting over
  // within one call. Each call therefore reports the end again.
  EXPECT_EQ(walk(h, 2), (std::vector<Bytes>{kEnd, kEnd}));
  NET_DVR_RecordInfoClose(h);
}

}  // namespace
