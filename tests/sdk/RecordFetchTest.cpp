// File fetch (plain and deciphering) and the resumable folder-tree copy.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "sdk/frame/SdkSettings.h"
#include "sdk/record/aviinfo.h"
#include "sdk/record/RecordFetch.h"
#include "sdk/util/Thread.h"
#include "solbrin/NetDvr.h"
#include "support/Eventually.h"
#include "support/FolderShare.h"
#include "support/SmallDisk.h"
#include "testbed/RecordFixture.h"
#include "tests/sdk/RecordTestUtil.h"

namespace {

using namespace record_test;
using testsupport::eventually;

Bytes random_bytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// Every file under a folder, by path relative to it.
std::map<std::string, Bytes> tree_of(const fs::path& root) {
  std::map<std::string, Bytes> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = read_bytes(e.path());
  }
  return out;
}

// A stop leaves a worker that has not ended within the stop's grace time
// (a machine under load) to end by itself: the folder goes after it.
struct LeftWorkersEnd : ScratchDir {
  void TearDown() override { EXPECT_TRUE(sol::wait_left_threads(std::chrono::seconds(60))); }
};

struct RecordFetch : LeftWorkersEnd {
  // Runs a fetch to its end (100 %) and frees it.
  void fetch(const std::string& from, const std::string& to, const sol::FetchOptions& options = {}) {
    const int32_t h = sol::getFile_start(from, to, options);
    ASSERT_GT(h, 0);
    EXPECT_TRUE(eventually([&] { return NET_DVR_GetDownloadPos(h) == 100; }));
    NET_DVR_StopGetFile(h);
    EXPECT_EQ(NET_DVR_GetDownloadPos(h), -1);  // freed
  }
};

TEST_F(RecordFetch, PlainFetchCopiesTheFile) {
  const Bytes data = random_bytes(3 * 8192 + 100, 1);
  write_bytes(path("source.bin"), data);
  fetch(path("source.bin"), path("copy.bin"));
  EXPECT_EQ(read_bytes(path("copy.bin")), data);
  // Empty files and the options record of the plain form (flag 0, the rest
  // not read).
  write_bytes(path("empty.bin"), {});
  uint8_t options[16];
  std::memset(options, 0xEE, sizeof options);
  std::memset(options, 0, 4);
  fetch(path("empty.bin"), path("empty-copy.bin"), sol::decode_fetch_options(options));
  EXPECT_TRUE(fs::exists(path("empty-copy.bin")));
  EXPECT_EQ(fs::file_size(path("empty-copy.bin")), 0u);
}

TEST_F(RecordFetch, FetchFromAShare) {
  fs::create_directories(dir / "recorder" / "video");
  const Bytes data = random_bytes(20000, 2);
  write_bytes(dir / "recorder" / "video" / "x.avi", data);
  testsupport::ScopedFolderShare share("\\\\127.0.0.9\\share", (dir / "recorder").string());
  fetch("\\\\127.0.0.9\\share\\video\\x.avi", path("x.avi"));
  EXPECT_EQ(read_bytes(path("x.avi")), data);
  EXPECT_GT(share.share().calls, 0);
}

// The protected record as the deciphering fetch must give it: the
// protection nibble cleared, every key frame of stream 0 deciphered.
Bytes deciphered(const Bytes& file, const uint8_t* key) {
  Bytes out = file;
  out[79] &= 0x0F;
  const Layout l = layout_of(file);
  for (size_t e = 0; e < l.entries; ++e) {
    const size_t at = l.index + 8 + 16 * e;
    if (text(file, at) != "00dc") continue;
    const size_t offset = u32(file, at + 8) + 8;
    const size_t size = u32(file, at + 12);
    std::vector<uint8_t> frame(file.begin() + static_cast<long>(offset), file.begin() + static_cast<long>(offset + size));
    if (size < 280 || (frame[4] & 0x1F) != 7) continue;
    fixture::decipher_key_frame(frame, key);
    std::copy(frame.begin(), frame.end(), out.begin() + static_cast<long>(offset));
  }
  return out;
}

TEST_F(RecordFetch, DecipheringFetchGivesAPlainRecord) {
  fixture::RecordSpec spec;
  spec.clip = fixture::ClipSpec::cif(50);
  spec.video_streams = 2;  // stream 1's key frames stay as they are
  spec.password = "pw42";
  const fixture::RecordFile f = fixture::write_record(path("protected.avi"), spec);
  const Bytes source = read_bytes(f.path);
  uint8_t typed[8] = {'p', 'w', '4', '2', 0, 0, 0, 0};
  const sol::DesKey frame_key = sol::encipher_record_password(typed);
  const Bytes expected = deciphered(source, frame_key.data());
  ASSERT_NE(expected, source);

  struct Case {
    const char* name;
    const uint8_t* password;
    int32_t encipher_first;
  };
  const Case cases[] = {{"typed.avi", typed, 1}, {"key.avi", frame_key.data(), 0}};
  for (const Case& c : cases) {
    sol::FetchOptions o;
    o.decipher = 1;
    std::memcpy(o.password.data(), c.password, 8);
    o.encipher_first = c.encipher_first;
    fetch(f.path, path(c.name), o);
    const Bytes copy = read_bytes(path(c.name));
    EXPECT_EQ(copy, expected) << c.name;
    // A plain record now: the header's other bytes unchanged.
    sol::RecordHeader h;
    ASSERT_EQ(sol::aviinfo_readheader(path(c.name).c_str(), &h), 0);
    EXPECT_EQ(h.protection_kind(), 0);
    EXPECT_EQ(Bytes(copy.begin() + 72, copy.begin() + 79), Bytes(source.begin() + 72, source.begin() + 79));
    EXPECT_EQ(Bytes(copy.begin() + 80, copy.begin() + 136), Bytes(source.begin() + 80, source.begin() + 136));
  }
  // Stream 0's first frame is the clip's own again.
  const std::vector<fixture::VideoFrame> clip = fixture::load_clip(spec.clip);
  const Bytes copy = read_bytes(path("typed.avi"));
  const Layout l = layout_of(copy);
  for (size_t e = 0; e < l.entries; ++e) {
    const size_t at = l.index + 8 + 16 * e;
    if (text(copy, at) != "00dc") continue;
    const size_t offset = u32(copy, at + 8) + 8;
    EXPECT_EQ(Bytes(copy.begin() + static_cast<long>(offset), copy.begin() + static_cast<long>(offset + clip[0].data.size())),
              clip[0].data);
    break;
  }
}

TEST_F(RecordFetch, DecipheringFetchStopsAtAChunkTooLarge) {
  const std::string file = path("large.avi");
  sol::AviWriterContext* w = sol::aviWriter_open(params(file, 1, 0, 0, Bytes(116)));
  ASSERT_NE(w, nullptr);
  put_chunk(w, 1, 0, pattern(1000, 1));
  put_chunk(w, 1, 0, pattern(sol::kFetchChunkMax + 2, 2));
  ASSERT_EQ(sol::aviWriter_free(w), 0);
  const Bytes source = read_bytes(file);
  const Layout l = layout_of(source);
  const size_t large = u32(source, l.index + 8 + 16 + 8);  // the second chunk's header
  sol::FetchOptions o;
  o.decipher = 1;
  const int32_t h = sol::getFile_start(file, path("copy.avi"), o);
  ASSERT_GT(h, 0);
  (void)large;
  // The fetch fails at the large chunk and leaves nothing behind.
  EXPECT_TRUE(eventually([&] { return NET_DVR_GetDownloadPos(h) == NET_DVR_DOWNLOAD_FAILED; }));
  NET_DVR_StopGetFile(h);
  EXPECT_FALSE(fs::exists(path("copy.avi")));
  EXPECT_FALSE(fs::exists(path("copy.avi.ub")));
}

TEST_F(RecordFetch, FailuresAndHandles) {
  write_bytes(path("source.bin"), random_bytes(100, 3));
  // A source that cannot be opened: the fetch reports its failure and no
  // destination is made.
  int32_t h = sol::getFile_start(path("missing.bin"), path("copy.bin"), {});
  ASSERT_GT(h, 0);
  EXPECT_TRUE(eventually([&] { return NET_DVR_GetDownloadPos(h) == NET_DVR_DOWNLOAD_FAILED; }));
  NET_DVR_StopGetFile(h);
  EXPECT_FALSE(fs::exists(path("copy.bin")));
  // A destination that cannot be made.
  h = sol::getFile_start(path("source.bin"), path("no/such/folder/copy.bin"), {});
  ASSERT_GT(h, 0);
  EXPECT_TRUE(eventually([&] { return NET_DVR_GetDownloadPos(h) == NET_DVR_DOWNLOAD_FAILED; }));
  NET_DVR_StopGetFile(h);
  // A complete fetch replaces what its destination held.
  write_bytes(path("copy.bin"), random_bytes(5000, 9));
  fetch(path("source.bin"), path("copy.bin"));
  EXPECT_EQ(read_bytes(path("copy.bin")), read_bytes(path("source.bin")));
  EXPECT_FALSE(fs::exists(path("copy.bin.ub")));
  // Paths of 261 characters or more.
  EXPECT_EQ(sol::getFile_start(std::string(261, 'a'), path("copy.bin"), {}), -1);
  EXPECT_EQ(sol::getFile_start(path("source.bin"), "/" + std::string(260, 'b'), {}), -1);
  std::string longest = path("");
  longest += std::string(260 - longest.size(), 'c');
  h = sol::getFile_start(path("source.bin"), longest, {});
  EXPECT_GT(h, 0);
  NET_DVR_StopGetFile(h);
  // Invalid handles.
  EXPECT_EQ(NET_DVR_GetDownloadPos(0), -1);
  EXPECT_EQ(NET_DVR_GetDownloadPos(12345), -1);
  NET_DVR_StopGetFile(0);
  NET_DVR_StopGetFile(h);  // already freed
}

// A fetch under way writes only its partial file; stopped before the end,
// it leaves nothing.
TEST_F(RecordFetch, StopMidwayLeavesNothing) {
  const Bytes data = random_bytes(16 << 20, 4);
  write_bytes(path("big.bin"), data);
  const int32_t h = sol::getFile_start(path("big.bin"), path("copy.bin"), {});
  ASSERT_GT(h, 0);
  EXPECT_TRUE(eventually([&] { return NET_DVR_GetDownloadPos(h) > 0; }));
  if (NET_DVR_GetDownloadPos(h) < 100) {
    EXPECT_FALSE(fs::exists(path("copy.bin")));
  }
  NET_DVR_StopGetFile(h);
  ASSERT_TRUE(sol::wait_left_threads(std::chrono::seconds(60)));  // a worker the stop left has ended too
  if (fs::exists(path("copy.bin"))) {
    EXPECT_EQ(read_bytes(path("copy.bin")), data);  // it ended before the stop
  }
  EXPECT_FALSE(fs::exists(path("copy.bin.ub")));
}

// ---- Tree copy ---------------------------------------------------------------

struct TreeCopy : LeftWorkersEnd {
  fs::path source = dir / "card";
  fs::path target = dir / "backup";

  struct Ended {
    int32_t done = 0;
    int32_t percent = 0;
    std::string current;
  };

  // Runs a copy to its end and frees it; the last status (its path text
  // copied: it goes with the handle).
  Ended copy(const std::string& from, const std::string& to) {
    const int32_t h = sol::copyTree_start(from, to);
    EXPECT_GT(h, 0);
    TreeCopyStatus status{};
    EXPECT_TRUE(eventually([&] { return NET_DVR_CopyTreeStatus(h, &status) == 1 && status.done == 1; }));
    Ended ended{status.done, status.percent, status.currentPath ? status.currentPath : "(null)"};
    NET_DVR_StopCopyTree(h);
    return ended;
  }
};

TEST_F(TreeCopy, CopiesTheRecordFoldersOnly) {
  fixture::TreeSpec spec;
  spec.alarm = true;
  spec.days = 2;
  const std::vector<fixture::TreeFile> files = fixture::write_record_tree(source, spec);
  write_bytes(source / "notes.txt", {1, 2});
  fs::create_directories(source / "other");
  write_bytes(source / "other" / "1_20240501-080000_1101p0_O.avi", {3});
  write_bytes(source / "video" / "2024050108" / "junk.avi", {4});  // neither name nor header reads
  write_bytes(source / "video" / "2024050108" / "readme.txt", {5});

  const Ended status = copy(source.string(), target.string());
  EXPECT_EQ(status.done, 1);
  EXPECT_EQ(status.percent, 100);
  EXPECT_EQ(status.current.rfind(target.string(), 0), 0u) << status.current;
  EXPECT_EQ(status.current.substr(status.current.size() - 4), ".avi");

  std::map<std::string, Bytes> expected;
  for (const fixture::TreeFile& f : files) expected[fs::relative(f.path, source).string()] = read_bytes(f.path);
  EXPECT_EQ(tree_of(target), expected);
}

TEST_F(TreeCopy, ResumesPartialFilesAndLeavesFinishedOnes) {
  fixture::TreeSpec spec;
  spec.days = 1;
  spec.hours = 1;
  spec.channels = 3;
  const std::vector<fixture::TreeFile> files = fixture::write_record_tree(source, spec);
  ASSERT_EQ(files.size(), 3u);
  const auto rel = [&](const fixture::TreeFile& f) { return fs::relative(f.path, source); };
  fs::create_directories((target / rel(files[0])).parent_path());
  // 0: already there, left untouched.
  write_bytes(target / rel(files[0]), {'o', 'l', 'd'});
  // 1: a partial file of 1000 bytes: the copy goes on from its length.
  Bytes partial(1000, 'X');
  write_bytes(target.string() + "/" + rel(files[1]).string() + ".ub", partial);
  // 2: a partial file longer than its source: started again.
  write_bytes(target.string() + "/" + rel(files[2]).string() + ".ub", Bytes(5000, 'Y'));

  copy(source.string(), target.string());
  EXPECT_EQ(read_bytes(target / rel(files[0])), Bytes({'o', 'l', 'd'}));
  Bytes resumed = partial;
  const Bytes whole = read_bytes(files[1].path);
  resumed.insert(resumed.end(), whole.begin() + 1000, whole.end());
  EXPECT_EQ(read_bytes(target / rel(files[1])), resumed);
  EXPECT_EQ(read_bytes(target / rel(files[2])), read_bytes(files[2].path));
  for (const auto& [name, bytes] : tree_of(target)) EXPECT_EQ(name.find(".ub"), std::string::npos) << name;
}

TEST_F(TreeCopy, StoppedCopyResumesToAnIdenticalTree) {
  // Records of several MiB, so that a stop lands inside a file.
  const auto add = [&](const std::string& name, unsigned seed) {
    const fs::path p = source / "video" / "2024050108" / name;
    fs::create_directories(p.parent_path());
    write_bytes(p, random_bytes(6 << 20, seed));
    return p;
  };
  // Each written a minute after its named start (local time).
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 4;
  t.tm_mday = 1;
  t.tm_hour = 8;
  t.tm_isdst = -1;
  const int64_t start = std::mktime(&t);
  for (int i = 0; i < 3; ++i) {
    const fs::path p = add(fixture::record_name(1, 2024, 5, 1, 8, 10 * i, 0, 1, false, "BIG"), 10 + i);
    fixture::set_write_time(p, start + 600 * i + 60);
  }
  const int32_t h = sol::copyTree_start(source.string(), target.string());
  ASSERT_GT(h, 0);
  TreeCopyStatus status{};
  EXPECT_TRUE(eventually([&] { return NET_DVR_CopyTreeStatus(h, &status) == 1 && status.percent > 0; }));
  NET_DVR_StopCopyTree(h);
  EXPECT_EQ(NET_DVR_CopyTreeStatus(h, &status), 0);  // freed
  ASSERT_TRUE(sol::wait_left_threads(std::chrono::seconds(60)));  // a worker the stop left has ended too
  // Whatever was not finished has its partial file, a prefix of its source.
  const std::map<std::string, Bytes> source_tree = tree_of(source);
  for (const auto& [name, bytes] : tree_of(target)) {
    const bool is_partial = name.size() > 3 && name.substr(name.size() - 3) == ".ub";
    const Bytes& original = source_tree.at(is_partial ? name.substr(0, name.size() - 3) : name);
    if (is_partial) {
      EXPECT_TRUE(bytes.size() <= original.size() && std::equal(bytes.begin(), bytes.end(), original.begin()));
    } else {
      EXPECT_EQ(bytes, original);
    }
  }
  copy(source.string(), target.string());
  EXPECT_EQ(tree_of(target), source_tree);
}

// A destination that runs full, or that refuses every write: the copy
// goes through the tree and ends failed; whatever has a record's name there
// is the whole record, the rest at most a partial file.
TEST_F(TreeCopy, ACopyThatCannotWriteEndsFailed) {
  fixture::TreeSpec spec;
  spec.days = 1;
  spec.channels = 3;
  spec.header_only = false;  // records of some size
  fixture::write_record_tree(source, spec);
  const std::map<std::string, Bytes> source_tree = tree_of(source);
  uint64_t total = 0;
  for (const auto& [name, bytes] : source_tree) total += bytes.size();

  testsupport::SmallDisk full(static_cast<size_t>(total / 2));
  testsupport::SmallDisk read_only(65536, true);
  ASSERT_TRUE(full.mounted()) << full.failure();
  ASSERT_TRUE(read_only.mounted()) << read_only.failure();
  for (const fs::path& disk : {full.path(), read_only.path()}) {
    const Ended status = copy(source.string(), (disk / "backup").string());
    EXPECT_EQ(status.done, 1) << disk;
    EXPECT_EQ(status.percent, NET_DVR_COPY_FAILED) << disk;
    size_t whole = 0;
    for (const auto& [name, bytes] : tree_of(disk / "backup")) {
      const bool is_partial = name.size() > 3 && name.substr(name.size() - 3) == ".ub";
      const Bytes& original = source_tree.at(is_partial ? name.substr(0, name.size() - 3) : name);
      if (is_partial) {
        EXPECT_TRUE(bytes.size() <= original.size() && std::equal(bytes.begin(), bytes.end(), original.begin()))
            << name;
      } else {
        EXPECT_EQ(bytes, original) << name;
        ++whole;
      }
    }
    EXPECT_LT(whole, source_tree.size()) << disk;
  }
}

// A card whose files carry names that lead out of the destination: parent
// steps and separators inside one name, which a local disk allows (a
// recorder's file server shows such names only as short names of its own).
// Read through such a name, the card's "video/<hour>/..\..\..\<record>"
// is the record beside the card, and written through it, it would land
// beside the destination. Such names are passed over: nothing is written
// outside the destination, and the rest is copied.
TEST_F(TreeCopy, NamesThatLeadOutOfTheDestinationArePassedOver) {
  fixture::TreeSpec spec;
  spec.days = 1;
  const std::vector<fixture::TreeFile> files = fixture::write_record_tree(source, spec);
  const std::map<std::string, Bytes> expected = tree_of(source);
  const fs::path hour = files[0].path.parent_path();  // card/video/<hour>
  const std::string record = files[0].path.filename().string();
  const auto plant = [&](const fs::path& at) {
    fs::copy_file(files[0].path, at);
    fs::last_write_time(at, fs::last_write_time(files[0].path));  // its name reads as a record's
  };
  plant(dir / record);
  plant(hour / ("..\\..\\..\\" + record));
  plant(hour / ("\\" + record));

  const fs::path inner = target / "inner";
  fs::create_directories(target);
  const Ended status = copy(source.string(), inner.string());
  EXPECT_EQ(status.done, 1);
  EXPECT_NE(status.percent, NET_DVR_COPY_FAILED);
  EXPECT_FALSE(fs::exists(target / record)) << "written outside the destination";
  for (const auto& e : fs::directory_iterator(target)) EXPECT_EQ(e.path(), inner);
  EXPECT_EQ(tree_of(inner), expected);
}

TEST_F(TreeCopy, SharesMissingFoldersAndHandles) {
  fixture::TreeSpec spec;
  spec.days = 1;
  const std::vector<fixture::TreeFile> files = fixture::write_record_tree(source, spec);
  {
    testsupport::ScopedFolderShare share("\\\\127.0.0.9\\share", source.string());
    copy("\\\\127.0.0.9\\share", target.string());
  }
  EXPECT_EQ(tree_of(target), tree_of(source));

  // A source that cannot be listed: the walk ends at once, failed.
  const Ended status = copy(path("missing"), path("empty"));
  EXPECT_EQ(status.done, 1);
  EXPECT_EQ(status.percent, NET_DVR_COPY_FAILED);
  EXPECT_EQ(status.current, "");
  EXPECT_TRUE(tree_of(path("empty")).empty());

  // A status of an invalid handle leaves the caller's record as it was.
  TreeCopyStatus untouched{7, "keep", 9};
  EXPECT_EQ(NET_DVR_CopyTreeStatus(0, &untouched), 0);
  EXPECT_EQ(NET_DVR_CopyTreeStatus(123456, &untouched), 0);
  EXPECT_EQ(untouched.done, 7);
  EXPECT_STREQ(untouched.currentPath, "keep");
  EXPECT_EQ(untouched.percent, 9);
  NET_DVR_StopCopyTree(0);
  EXPECT_EQ(sol::copyTree_start(std::string(261, 'a'), target.string()), 0);
  EXPECT_EQ(sol::copyTree_start(source.string(), std::string(261, 'a')), 0);
}

}  // namespace
