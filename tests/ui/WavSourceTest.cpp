// The WAVE reader: formats and data of good sounds, the refusal of each kind
// of malformed sound, and sounds taken from the program's WAVE resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempFolders.h"
#include "ui/core/WavSource.h"
#include "support/TestPaths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low byte first, as RIFF stores its numbers, whatever the host's own order: 8000
// (0x1F40) becomes 40 1F.
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Appends the id, the size field and the body. `claimed` puts a false size in the field while the
// body stays as it is; UINT32_MAX means "use the true size", so that one value cannot be claimed.
// `id` must have at least four characters, hence the trailing space in "fmt ".
void Chunk(Bytes& b, const char* id, const Bytes& body, uint32_t claimed = UINT32_MAX) {
  b.insert(b.end(), id, id + 4);
  Put32(b, claimed == UINT32_MAX ? static_cast<uint32_t>(body.size()) : claimed);
  b.insert(b.end(), body.begin(), body.end());
  // The pad byte is not counted in the size field: a 5-byte body takes 8 + 5 + 1 = 14 bytes, and a
  // reader that trusts the size alone would look for the next id one byte early.
  if (body.size() % 2 != 0) b.push_back(0);
}
// Builds a "fmt " body of 16 bytes, or of 18 plus the extra bytes when `extra` is given, since
// their count goes before them. The byte rate and block size are derived: 2 channels of 16 bits at
// 8000 give 32000 and 4.
Bytes Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes* extra = nullptr) {
  Bytes f;
  Put16(f, tag);
  Put16(f, channels);
  Put32(f, rate);
  Put32(f, rate * channels * bits / 8);
  Put16(f, static_cast<uint16_t>(channels * bits / 8));
  Put16(f, bits);
  if (extra != nullptr) {
    Put16(f, static_cast<uint16_t>(extra->size()));
    f.insert(f.end(), extra->begin(), extra->end());
  }
  return f;
}
Bytes Riff(const Bytes& chunks, const char* form = "WAVE") {
  Bytes b = {'R', 'I', 'F', 'F'};
  // The RIFF size counts the form and the chunks, not the 8 bytes of "RIFF" and the size itself.
  Put32(b, static_cast<uint32_t>(4 + chunks.size()));
  b.insert(b.end(), form, form + 4);
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}
// The pattern repeats only after 256 bytes, so data read from a slightly wrong offset does not
// compare equal.
Bytes Samples(size_t n) {
  Bytes d(n);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(i * 7 + 1);
  return d;
}

class WavSourceTest : public testing::Test {
 protected:
  // The name may contain folders, which are created first. The stream is a temporary, closed at
  // the end of its statement, so the file is complete before the path reaches Open.
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.path() + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // googletest builds a new fixture for each test, so files of one test are not seen by another.
  testsupport::TempFolder dir_;
};

TEST_F(WavSourceTest, ReadsFormatAndDataPastOtherChunks) {
  Bytes chunks;
  Chunk(chunks, "LIST", Bytes(5, 'x'));  // odd: padded
  Chunk(chunks, "fmt ", Format(1, 2, 8000, 16));
  Chunk(chunks, "fact", Bytes(4, 0));
  Chunk(chunks, "data", Samples(1000));
  CWavSource sound;
  ASSERT_EQ(sound.Open(Write("good.wav", Riff(chunks))), WavError::None);
  EXPECT_EQ(sound.Format().format_tag, 1);
  EXPECT_EQ(sound.Format().channels, 2);
  EXPECT_EQ(sound.Format().samples_per_sec, 8000u);
  EXPECT_EQ(sound.Format().bits_per_sample, 16);
  EXPECT_TRUE(sound.Format().extra.empty());
  ASSERT_EQ(sound.DataSize(), 1000u);
  Bytes got(600);
  EXPECT_EQ(sound.Read(got.data(), 600), 600u);
  Bytes rest(600);
  EXPECT_EQ(sound.Read(rest.data(), 600), 400u) << "no more than the data holds";
  got.insert(got.end(), rest.begin(), rest.begin() + 400);
  // Equal only if the second Read went on at byte 600, where the first one stopped.
  EXPECT_EQ(got, Samples(1000));
  ASSERT_TRUE(sound.Rewind());
  EXPECT_EQ(sound.Read(got.data(), 3), 3u);
  EXPECT_EQ(got[0], 1);

  // A format with extra bytes keeps them.
  const Bytes extra = {9, 8, 7};
  Bytes adpcm;
  // This body has 16 + 2 + 3 = 21 bytes, so the format chunk is padded too.
  Chunk(adpcm, "fmt ", Format(2, 1, 8000, 4, &extra));
  Chunk(adpcm, "data", Samples(10));
  // The same object is opened again without a close; the new format must replace the first.
  ASSERT_EQ(sound.Open(Write("adpcm.wav", Riff(adpcm))), WavError::None);
  EXPECT_EQ(sound.Format().format_tag, 2);
  EXPECT_EQ(sound.Format().extra, extra);
}

TEST_F(WavSourceTest, RefusesMalformedSoundsWithTheirReason) {
  const Bytes extra = {1, 2, 3, 4};
  Bytes long_extra = Format(2, 1, 8000, 4, &extra);
  long_extra.erase(long_extra.end() - 2, long_extra.end());  // the extra size says 4, the chunk holds 2
  Bytes pcm_no_data;
  // Serves two cases: under the form "AVI " the form is refused before the missing data matters.
  Chunk(pcm_no_data, "fmt ", Format(1, 1, 8000, 8));
  Bytes short_fmt;
  // Two bytes short of the 16 that a format needs.
  Chunk(short_fmt, "fmt ", Bytes(14, 1));
  Chunk(short_fmt, "data", Samples(8));
  Bytes non_pcm_16;
  // Sixteen bytes do for tag 1, but another tag must also carry the size of its extra bytes, even
  // if zero.
  Chunk(non_pcm_16, "fmt ", Format(3, 1, 8000, 32));
  Chunk(non_pcm_16, "data", Samples(8));
  Bytes bad_extra;
  Chunk(bad_extra, "fmt ", long_extra);
  Chunk(bad_extra, "data", Samples(8));
  Bytes no_fmt;
  Chunk(no_fmt, "data", Samples(8));
  Bytes fmt_past_end;  // the chunk claims 16 bytes, the file ends after 10
  Chunk(fmt_past_end, "fmt ", Bytes(10, 1), 16);

  struct Case {
    const char* name;
    Bytes bytes;
    WavError error;
  } cases[] = {
      {"empty", {}, WavError::NotRiffWave},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, WavError::NotRiffWave},
      {"avi", Riff(pcm_no_data, "AVI "), WavError::NotRiffWave},
      {"no_fmt", Riff(no_fmt), WavError::NoFormat},
      {"short_fmt", Riff(short_fmt), WavError::ShortFormat},
      {"non_pcm_16", Riff(non_pcm_16), WavError::ShortFormat},
      {"bad_extra", Riff(bad_extra), WavError::BadExtra},
      {"fmt_past_end", Riff(fmt_past_end), WavError::ShortFormat},
      {"no_data", Riff(pcm_no_data), WavError::NoData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, so the closed state and zero size checked below cannot be left
    // from an earlier one.
    CWavSource sound;
    EXPECT_EQ(sound.Open(Write(std::string(c.name) + ".wav", c.bytes)), c.error);
    EXPECT_FALSE(sound.IsOpen());
    EXPECT_EQ(sound.DataSize(), 0u);
    EXPECT_STRNE(WavErrorText(c.error), "");
  }
  CWavSource sound;
  EXPECT_EQ(sound.Open(dir_.path() + "missing.wav"), WavError::NotFound);
  // The path exists, so the failure is one of reading, not NotFound.
  EXPECT_EQ(sound.Open(dir_.path()), WavError::Read) << "a folder";
}

TEST_F(WavSourceTest, DataClaimingMoreThanTheFileHoldsIsReadAsFarAsItGoes) {
  Bytes chunks;
  Chunk(chunks, "fmt ", Format(1, 1, 8000, 8));
  // The data starts at offset 44, and 44 + 0xFFFFFFF0 wraps to 28 in 32 bits, so an end computed
  // in that width would pass for one inside the file.
  Chunk(chunks, "data", Samples(100), 0xFFFFFFF0u);
  CWavSource sound;
  ASSERT_EQ(sound.Open(Write("cut.wav", Riff(chunks))), WavError::None);
  EXPECT_EQ(sound.DataSize(), 100u);
  Bytes got(200);
  EXPECT_EQ(sound.Read(got.data(), got.size()), 100u);
}

TEST_F(WavSourceTest, TakesTheProgramsWaveResourceWhenThereIsNoFile) {
  // The data sizes 10, 20 and 30 tell which sound was opened.
  Bytes a, b;
  Chunk(a, "fmt ", Format(1, 1, 8000, 8));
  Chunk(a, "data", Samples(10));
  Chunk(b, "fmt ", Format(1, 2, 22050, 16));
  Chunk(b, "data", Samples(20));
  Write("res/WAVE/Alarm.WAV", Riff(a));
  // Resources are found under "WAV" as well as "WAVE".
  Write("res/WAV/Other.wav", Riff(b));
  const std::string folder = dir_.path() + "res/";
  CWavSource sound;
  // A path whose file is missing: the resource of its last part.
  ASSERT_EQ(sound.Open(dir_.path() + "program/Alarm.WAV", folder), WavError::None);
  EXPECT_EQ(sound.DataSize(), 10u);
  ASSERT_EQ(sound.Open("Other.wav", folder), WavError::None);
  EXPECT_EQ(sound.Format().channels, 2);
  // A file of the name comes first.
  Bytes c;
  Chunk(c, "fmt ", Format(1, 1, 8000, 8));
  Chunk(c, "data", Samples(30));
  // This creates the very path that was missing in the first Open above, so that check has to run
  // before this write.
  ASSERT_EQ(sound.Open(Write("program/Alarm.WAV", Riff(c)), folder), WavError::None);
  EXPECT_EQ(sound.DataSize(), 30u);
  EXPECT_EQ(sound.Open("Nothing.wav", folder), WavError::NotFound);
  // The last part here is "..", which joined to a resource type's folder would name its parent.
  EXPECT_EQ(sound.Open(dir_.path() + "none/..", folder), WavError::NotFound) << "never a resource outside its folder";
  // The shipped alarm sound.
  ASSERT_EQ(sound.Open("Alarm.WAV", std::string(SolSourceDir()) + "/resources/data/"), WavError::None);
  EXPECT_EQ(sound.Format().samples_per_sec, 11025u);
  EXPECT_GT(sound.DataSize(), 0u);
}

}  // namespace
