// The record file writer: layout, chunks, index, side file and failures.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>

#include "sdk/record/aviWriter.h"
#include "tests/sdk/RecordTestUtil.h"

namespace {

using namespace record_test;

struct AviWriter : ScratchDir {};

// A 32-bit value expected at an offset counted from the start of a list, not from the start of the
// file.
struct Field {
  size_t offset;
  uint32_t value;
};

// Taking the base separately lets the offsets be read as positions within one list, wherever that
// list lies. Fields that are not named are not checked. Two neighbouring 16-bit fields are tested
// as one value, the first in the low half, as in 704 | (576u << 16).
void expect_fields(const Bytes& f, size_t base, std::initializer_list<Field> fields, const char* what) {
  for (const Field& x : fields) EXPECT_EQ(u32(f, base + x.offset), x.value) << what << " at +" << x.offset;
}

TEST_F(AviWriter, AWriterWithoutChunksGivesTheCompleteEmptyLayout) {
  const Bytes own = pattern(64, 1);
  const std::string file = path("empty.avi");
  sol::AviWriterContext* w = sol::aviWriter_open(params(file, 1, 1, 1, own));
  ASSERT_NE(w, nullptr);
  // The free finishes the file and reports whether that worked, so the bytes are read only after
  // it.
  ASSERT_EQ(sol::aviWriter_free(w), 0);
  const Bytes f = read_bytes(file);

  // 72 + 64 own bytes + 124 + 102 + 84 lists + 12 movie header + 8 idx1.
  ASSERT_EQ(f.size(), 466u);
  EXPECT_EQ(text(f, 0), "RIFF");
  EXPECT_EQ(text(f, 8), "AVI ");
  EXPECT_EQ(text(f, 12), "LIST");
  EXPECT_EQ(text(f, 20), "hdrl");
  EXPECT_EQ(text(f, 24), "avih");
  expect_fields(f, 0,
                {{4, 458},                    // RIFF size: length - 8
                 {16, 52 + 64 + 124 + 102 + 84},  // header list size
                 {28, 104},                   // main header size 40 + X
                 {32, 40000},                 // microseconds per frame
                 {36, 0xFFFFFFFF},
                 {40, 0},
                 {44, 0x110},
                 {48, 0},  // total frames
                 {52, 0},
                 {56, 3},  // streams
                 {60, 1000000},
                 {64, 704},
                 {68, 576}},
                "main header");
  // The own data sits between the main header and the first stream list, and the main header's
  // size counts it: 40 + 64 = 104. All later offsets shift by its length.
  EXPECT_EQ(Bytes(f.begin() + 72, f.begin() + 136), own);

  const size_t v = 136;  // the first stream list
  EXPECT_EQ(text(f, v) + text(f, v + 8) + text(f, v + 12) + text(f, v + 20) + text(f, v + 24),
            "LISTstrlstrhvidsh264");
  // Sizes leave out the 8 bytes of id and length in front, so a list of 124 bytes says 116. The
  // rate of 25000 over the scale of 1000 gives 25 frames a second, which agrees with 40000
  // microseconds per frame in the main header.
  expect_fields(f, v,
                {{4, 116}, {16, 56}, {28, 0}, {32, 0}, {36, 0}, {40, 1000}, {44, 25000}, {48, 0}, {52, 0},
                 {56, 0x100000}, {60, 0xFFFFFFFF}, {64, 704 * 576}, {68, 0}, {72, 704 | (576u << 16)}, {80, 40},
                 {84, 40}, {88, 704}, {92, 576}, {96, 1 | (24u << 16)}, {104, 704 * 576}, {108, 0}, {112, 0},
                 {116, 0}, {120, 0}},
                "video list");
  EXPECT_EQ(text(f, v + 76), "strf");
  EXPECT_EQ(text(f, v + 100), "h264");

  const size_t a = v + 124;
  EXPECT_EQ(text(f, a) + text(f, a + 8) + text(f, a + 12) + text(f, a + 20) + text(f, a + 76), "LISTstrlstrhaudsstrf");
  // The list takes 102 bytes and so says 94. The last field here packs 1000 in its low half and 8
  // bits per sample in its high half.
  expect_fields(f, a,
                {{4, 94}, {16, 56}, {24, 0}, {28, 0}, {32, 0}, {36, 0}, {40, 1}, {44, 8}, {48, 0}, {52, 0},
                 {56, 1024}, {60, 0xFFFFFFFF}, {64, 0}, {68, 0}, {72, 0}, {80, 18}, {84, 7 | (1u << 16)}, {88, 8000},
                 {92, 8000}, {96, 1000 | (8u << 16)}},
                "audio list");
  EXPECT_EQ(u16(f, a + 100), 18);

  const size_t t = a + 102;
  EXPECT_EQ(text(f, t) + text(f, t + 8) + text(f, t + 12) + text(f, t + 20) + text(f, t + 76), "LISTstrlstrhtxtsstrf");
  // The text stream has an empty format chunk of size 0, which ends the list at 84 bytes. In its
  // stream header everything after the type is zero: 56 bytes less the 4 of the type leave 52.
  expect_fields(f, t, {{4, 76}, {16, 56}, {80, 0}}, "text list");
  EXPECT_EQ(Bytes(f.begin() + t + 24, f.begin() + t + 76), Bytes(52, 0));

  const size_t m = t + 84;
  EXPECT_EQ(text(f, m) + text(f, m + 8) + text(f, m + 12), "LISTmoviidx1");
  // The movie list's size counts its own type, so it is 4 with no chunks. The index follows at
  // once, 12 bytes on, and holds nothing.
  EXPECT_EQ(u32(f, m + 4), 4u);
  EXPECT_EQ(u32(f, m + 16), 0u);
}

TEST_F(AviWriter, ChunksGetTheirIdsPaddingIndexEntriesAndCounts) {
  const std::string file = path("chunks.avi");
  sol::AviWriterContext* w = sol::aviWriter_open(params(file, 2, 1, 1));
  ASSERT_NE(w, nullptr);
  // One chunk to write, with the id and index flags it must get.
  struct Put {
    int32_t kind, stream;
    size_t size;
    bool key;
    const char* id;
    uint32_t flags;
  };
  // The number in an id runs over all streams, video first, then audio, then text: with two video
  // streams, audio stream 0 becomes 02 and text stream 0 becomes 03. The key argument matters for
  // video alone; audio and text entries carry 0x10 even when it is false.
  const Put puts[] = {
      {1, 0, 5, true, "00dc", 0x10}, {1, 1, 4, false, "01dc", 0},  {2, 0, 3, true, "02wb", 0x10},
      {3, 0, 2, false, "03tx", 0x10}, {2, 0, 0, false, "02wb", 0x10}, {1, 0, 7, false, "00dc", 0},
  };
  // The return value is the length passed in, not the padded one.
  for (const Put& p : puts) ASSERT_EQ(put_chunk(w, p.kind, p.stream, pattern(p.size, 9), p.key), int32_t(p.size));
  // Refused: streams that do not exist. Ignored: kinds other than 1 to 3.
  EXPECT_EQ(put_chunk(w, 1, 2, pattern(4, 0)), -1);
  EXPECT_EQ(put_chunk(w, 2, 1, pattern(4, 0)), -1);
  EXPECT_EQ(put_chunk(w, 3, 1, pattern(4, 0)), -1);
  EXPECT_EQ(put_chunk(w, 3, -1, pattern(4, 0)), -1);
  EXPECT_EQ(put_chunk(w, 4, 0, pattern(4, 0)), 4);
  EXPECT_EQ(put_chunk(nullptr, 1, 0, pattern(4, 0)), -1);
  ASSERT_EQ(sol::aviWriter_free(w), 0);

  const Bytes f = read_bytes(file);
  const Layout l = layout_of(f);
  // The refused and ignored calls above must leave no entry, although the call with kind 4
  // returned its length.
  ASSERT_EQ(l.entries, std::size(puts));
  size_t at = l.movie + 12;
  for (size_t i = 0; i < std::size(puts); ++i) {
    const Put& p = puts[i];
    // Chunks are padded to an even length with a zero byte, and both the chunk's header and the
    // index give the padded length: 5 becomes 6, 7 becomes 8, and 0 stays 0.
    const size_t padded = p.size + (p.size & 1);
    EXPECT_EQ(text(f, at), p.id) << i;
    EXPECT_EQ(u32(f, at + 4), padded) << i;
    EXPECT_EQ(Bytes(f.begin() + at + 8, f.begin() + at + 8 + p.size), pattern(p.size, 9)) << i;
    if (padded != p.size) {
      EXPECT_EQ(f[at + 8 + p.size], 0) << i;
    }
    // After the index's own 8-byte header each entry takes 16 bytes: id, flags, offset and length.
    const size_t e = l.index + 8 + 16 * i;
    EXPECT_EQ(text(f, e), p.id) << i;
    EXPECT_EQ(u32(f, e + 4), p.flags) << i;
    EXPECT_EQ(u32(f, e + 8), at) << i;  // absolute offset of the chunk's id
    EXPECT_EQ(u32(f, e + 12), padded) << i;
    at += 8 + padded;
  }
  // The 5-byte chunk takes 14 bytes.
  EXPECT_EQ(u32(f, l.index + 8 + 16 + 8) - u32(f, l.index + 8 + 8), 14u);
  // The walk has to end exactly where the index starts, so there is nothing between the last chunk
  // and the index.
  EXPECT_EQ(at, l.index);
  EXPECT_EQ(l.movie_size, at - l.movie - 8);
  EXPECT_EQ(u32(f, 4), f.size() - 8);
  EXPECT_EQ(u32(f, 48), 3u);  // total frames: video chunks of both streams
  EXPECT_EQ(u32(f, 56), 4u);  // streams
  // There is no own data here, so the lists start right behind the main header. At +52 each list
  // counts the chunks of its stream, and an empty chunk counts too: the audio stream has 2, one of
  // them without bytes.
  const size_t lists = 72;
  EXPECT_EQ(u32(f, lists + 52), 2u);            // video stream 0
  EXPECT_EQ(u32(f, lists + 124 + 52), 1u);      // video stream 1
  EXPECT_EQ(u32(f, lists + 2 * 124 + 52), 2u);  // audio stream
}

TEST_F(AviWriter, StreamNumbersAboveNineUseTheCharactersAfterNine) {
  const std::string file = path("many.avi");
  sol::AviWriterContext* w = sol::aviWriter_open(params(file, 12, 3, 1));
  ASSERT_NE(w, nullptr);
  // The second character of an id is '0' plus the running stream number. Video 10 gives ':', audio
  // 2 comes after 12 video streams and is number 14, '>', and text 0 comes after 15 streams and
  // gives '?'.
  ASSERT_EQ(put_chunk(w, 1, 10, pattern(2, 0)), 2);
  ASSERT_EQ(put_chunk(w, 2, 2, pattern(2, 0)), 2);
  ASSERT_EQ(put_chunk(w, 3, 0, pattern(2, 0)), 2);
  ASSERT_EQ(sol::aviWriter_free(w), 0);
  const Bytes f = read_bytes(file);
  const Layout l = layout_of(f);
  EXPECT_EQ(text(f, l.index + 8), "0:dc");
  EXPECT_EQ(text(f, l.index + 24), "0>wb");
  EXPECT_EQ(text(f, l.index + 40), "0?tx");
}

TEST_F(AviWriter, TheIndexSpillsToTheSideFileAndComesBackWhole) {
  const std::string file = path("long.rec");
  const std::string side = path("long.ind");
  sol::AviWriterContext* w = sol::aviWriter_open(params(file, 1, 0, 1));
  ASSERT_NE(w, nullptr);
  const size_t header = 72 + 124 + 84 + 12;
  // Lengths go round from 1 to 7, so padded and unpadded chunks alternate, and every 25th chunk is
  // a key frame.
  for (int i = 0; i < 512; ++i) ASSERT_EQ(put_chunk(w, 1, 0, pattern(1 + i % 7, uint8_t(i)), i % 25 == 0), 1 + i % 7);
  EXPECT_TRUE(fs::exists(side));
  // 512 entries of 16 bytes are exactly 8192 bytes, so the side file holds all of them at this
  // point.
  EXPECT_EQ(fs::file_size(side), 8192u);
  // This entry is the 513th and comes after the full 8192 bytes; it must still follow the others
  // in the finished index.
  ASSERT_EQ(put_chunk(w, 3, 0, pattern(33, 3)), 33);

  // Until the writer is freed the file has the header of the open state.
  const Bytes open_state = read_bytes(file);
  // Chunk bytes may already be in the file, so only a minimum length can be expected. The header
  // still describes an empty movie: the sizes and counts are filled in by the free.
  ASSERT_GE(open_state.size(), header);
  EXPECT_EQ(u32(open_state, 4), header - 8);
  EXPECT_EQ(u32(open_state, 48), 0u);
  EXPECT_EQ(u32(open_state, 72 + 52), 0u);
  EXPECT_EQ(u32(open_state, header - 8), 4u);

  ASSERT_EQ(sol::aviWriter_free(w), 0);
  EXPECT_FALSE(fs::exists(side));
  const Bytes f = read_bytes(file);
  const Layout l = layout_of(f);
  ASSERT_EQ(l.entries, 513u);
  // The index is the last thing in the file and reaches its end.
  EXPECT_EQ(l.index + 8 + 513 * 16, f.size());
  size_t at = l.movie + 12;
  for (size_t i = 0; i < 513; ++i) {
    const size_t e = l.index + 8 + 16 * i;
    // Index and chunks are compared with each other, so an entry lost, doubled or out of order at
    // the join shows up at its number. Entry 512 is the text chunk, which has the key flag
    // although 512 is no multiple of 25.
    ASSERT_EQ(u32(f, e + 8), at) << i;
    ASSERT_EQ(text(f, e), text(f, at)) << i;
    ASSERT_EQ(u32(f, e + 12), u32(f, at + 4)) << i;
    ASSERT_EQ(u32(f, e + 4), i == 512 || i % 25 == 0 ? 0x10u : 0u) << i;
    at += 8 + u32(f, at + 4);
  }
  EXPECT_EQ(u32(f, 48), 512u);
  EXPECT_EQ(u32(f, 72 + 52), 512u);
  EXPECT_EQ(u32(f, 4), f.size() - 8);
}

TEST_F(AviWriter, OpenRefusesWhatItCannotWrite) {
  const std::string file = path("r.avi");
  EXPECT_EQ(sol::aviWriter_open(params(file, 17, 0, 0)), nullptr);
  EXPECT_EQ(sol::aviWriter_open(params(file, 1, 17, 0)), nullptr);
  EXPECT_EQ(sol::aviWriter_open(params(file, 1, 0, 2)), nullptr);
  EXPECT_EQ(sol::aviWriter_open(params(file, -1, 0, 0)), nullptr);
  EXPECT_EQ(sol::aviWriter_open(params("", 1, 0, 0)), nullptr);
  EXPECT_EQ(sol::aviWriter_open(params(path("missing/r.avi"), 1, 0, 0)), nullptr);
  // The refusals that named this file must not have created it.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(sol::aviWriter_free(nullptr), -1);

  // An own data block longer than 2048 bytes is dropped; the file is written.
  sol::AviWriterParams p = params(file, 1, 0, 0, pattern(100, 0));
  // Only 100 bytes lie behind this length, so it has to be judged before any of the data is read.
  p.own_data_length = 2049;
  sol::AviWriterContext* w = sol::aviWriter_open(p);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(sol::aviWriter_free(w), 0);
  const Bytes f = read_bytes(file);
  // Without own data the main header is back to 40 bytes and the first list starts at 72.
  EXPECT_EQ(u32(f, 28), 40u);
  EXPECT_EQ(text(f, 72), "LIST");  // the video stream list
  EXPECT_EQ(u32(f, 76), 116u);
}

TEST_F(AviWriter, FieldsDerivedFromTheFrameAndSampleRates) {
  struct Case {
    double fps;
    uint32_t period, rate;
  };
  // The period is 1000000 / fps with the fraction dropped: 29.97 gives 33366.7 and so 33366. The
  // rate is fps * 1000. A frame rate of 0 must give 0 for both. Each pass writes the same name, so
  // the open has to replace the file of the pass before.
  for (const Case c : {Case{25, 40000, 25000}, Case{29.97, 33366, 29970}, Case{12.5, 80000, 12500}, Case{0, 0, 0}}) {
    const std::string file = path("rate.avi");
    sol::AviWriterParams p = params(file, 1, 1, 0, {}, c.fps);
    p.audio[0] = sol::AviAudioDesc{2, 44100, 1, 705600, 2};
    sol::AviWriterContext* w = sol::aviWriter_open(p);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(sol::aviWriter_free(w), 0);
    const Bytes f = read_bytes(file);
    EXPECT_EQ(u32(f, 32), c.period) << c.fps;
    EXPECT_EQ(u32(f, 72 + 44), c.rate) << c.fps;
    const size_t a = 72 + 124;
    // Divisions drop the rest here as well: 44100 / 1000 is 44. The 88200 bytes per second below
    // are the 705600 given above divided by 8.
    EXPECT_EQ(u32(f, a + 44), 44u);  // sample rate / 1000
    EXPECT_EQ(u32(f, a + 84), 1u | (2u << 16));
    EXPECT_EQ(u32(f, a + 88), 44100u);
    EXPECT_EQ(u32(f, a + 92), 88200u);
    EXPECT_EQ(u16(f, a + 98), 16);
  }
  // No video stream: the main header's rate and size fields stay 0.
  const std::string file = path("audio.avi");
  sol::AviWriterContext* w = sol::aviWriter_open(params(file, 0, 1, 0));
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(sol::aviWriter_free(w), 0);
  const Bytes f = read_bytes(file);
  EXPECT_EQ(u32(f, 32), 0u);
  EXPECT_EQ(u32(f, 64), 0u);
}

TEST(AviWriterNames, SideFileNames) {
  struct Case {
    const char* file;
    const char* side;
  };
  // Only a dot after the last slash starts an extension, so the folder r.x keeps its name. Of
  // several extensions the last is replaced. A record file that itself ends in .ind gets a second
  // .ind, since otherwise the side file would overwrite it.
  for (const Case c : {Case{"/r/a.avi", "/r/a.ind"}, Case{"/r/a.b.avi", "/r/a.b.ind"}, Case{"/r.x/a", "/r.x/a.ind"},
                       Case{"a", "a.ind"}, Case{"/r/a.ind", "/r/a.ind.ind"}, Case{"/r/.avi", "/r/.ind"}}) {
    EXPECT_EQ(sol::avi_side_file_name(c.file), c.side) << c.file;
  }
}

TEST_F(AviWriter, WithoutASideFileTheIndexIsKeptInMemory) {
  const std::string file = path("noside.avi");
  fs::create_directory(path("noside.ind"));  // the side file cannot be created
  sol::AviWriterContext* w = sol::aviWriter_open(params(file, 1, 0, 0));
  ASSERT_NE(w, nullptr);
  // 1100 entries take 17600 bytes, more than twice the 8192 that reach a side file at a time, so
  // the index in memory has to grow.
  for (int i = 0; i < 1100; ++i) ASSERT_EQ(put_chunk(w, 1, 0, pattern(2, uint8_t(i))), 2);
  ASSERT_EQ(sol::aviWriter_free(w), 0);
  // The finish must not clear away a folder it did not create, although an empty one can be
  // removed like a file.
  EXPECT_TRUE(fs::is_directory(path("noside.ind")));
  const Bytes f = read_bytes(file);
  const Layout l = layout_of(f);
  ASSERT_EQ(l.entries, 1100u);
  // Every chunk is 8 + 2 bytes, so entry i points 10 * i bytes behind the first chunk.
  for (size_t i = 0; i < 1100; ++i) ASSERT_EQ(u32(f, l.index + 8 + 16 * i + 8), l.movie + 12 + 10 * i) << i;
}

// Runs `body` with the process's file size limit lowered.
template <class F>
void with_file_size_limit(rlim_t limit, F body) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Crossing the limit raises SIGXFSZ, which would end the process. While it is ignored the write
  // fails with an error instead, so this has to come before the limit is lowered.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit changes, because an unprivileged process could not raise the hard one
  // again.
  small.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // A failed ASSERT in a lambda leaves just that lambda, so the limit and the signal handler are
  // still restored.
  body();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
}

TEST_F(AviWriter, AFailedWriteFailsEveryLaterChunkAndTheFinish) {
  const std::string file = path("full.avi");
  std::vector<int32_t> results;
  int32_t finished = 0;
  with_file_size_limit(40000, [&] {
    sol::AviWriterContext* w = sol::aviWriter_open(params(file, 1, 0, 0));
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 12; ++i) results.push_back(put_chunk(w, 1, 0, pattern(5000, 0)));
    finished = sol::aviWriter_free(w);
  });
  // The buffer reaches the file every 8192 bytes: the chunk whose bytes
  // cross the limit fails, and so does every chunk after it.
  const auto first_failure = std::find(results.begin(), results.end(), -1);
  ASSERT_NE(first_failure, results.end());
  // The header takes 208 bytes and each chunk 5008, so four chunks end at 20240, well below 40000,
  // and have to succeed. Twelve would need 60304, so a failure is certain to come.
  EXPECT_GT(first_failure - results.begin(), 3);
  EXPECT_TRUE(std::all_of(first_failure, results.end(), [](int32_t r) { return r == -1; }));
  EXPECT_EQ(finished, -1);
  // The side file has to go even when the finish fails.
  EXPECT_FALSE(fs::exists(path("full.ind")));
}

TEST_F(AviWriter, AFailureOnlyAtTheFinishIsReported) {
  const std::string file = path("late.avi");
  int32_t finished = 0;
  const size_t header = 72 + 124 + 12;
  // The chunks fit in the data buffer; the index behind them does not fit
  // the file size limit.
  with_file_size_limit(header + 8000 + 20, [&] {
    sol::AviWriterContext* w = sol::aviWriter_open(params(file, 1, 0, 0));
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(put_chunk(w, 1, 0, pattern(792, 0)), 792);
    finished = sol::aviWriter_free(w);
  });
  EXPECT_EQ(finished, -1);
}

}  // namespace
