// Whole-file writes and reads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileIo.h"
#include "support/Fifo.h"
#include "support/TempFolders.h"

using testsupport::read_file;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// Returns bare file names in directory order, which is unspecified. The callers compare against
// one name or none, so nothing is sorted here.
std::vector<std::string> names_in(const TempFolder& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  return names;
}

// The mask drops the file-type bits and keeps permissions plus setuid, setgid and sticky. When
// stat fails, the check records it with the path and the zeroed struct gives mode 0.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Each case writes the same target twice, once abandoned and once committed. With no mode asked,
// the result is 0666 less the umask: 022 gives 0644 and 077 gives 0600. An asked mode holds
// whatever the umask, so 0640 under 077 stays 0640.
TEST(OutputFile, ReplacesOnlyOnCommitWithTheAskedMode) {
  struct Case {
    std::optional<mode_t> mode;
    mode_t umask;
    mode_t expected;
  };
  for (const Case c : {Case{std::nullopt, 022, 0644}, Case{std::nullopt, 077, 0600}, Case{0640, 077, 0640},
                       Case{0604, 022, 0604}}) {
    TempFolder dir;
    const std::string target = dir / "f";
    write_file(target, "old");
    // The umask belongs to the whole process, so the old value is kept here and put back once the
    // committed file exists.
    const mode_t saved = ::umask(c.umask);
    {
      plat::OutputFile out;
      ASSERT_TRUE(out.open(target.c_str(), c.mode));
      ASSERT_TRUE(out.write("new!", 4));
      // Offset 3 is the '!' of "new!", so the finished contents are "new?". The target must still
      // read "old" while the new bytes wait elsewhere.
      ASSERT_TRUE(out.write_at(3, "?", 1));
      EXPECT_EQ(read_file(target), "old");
    }  // not committed: nothing changes, nothing is left
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"f"});
    {
      plat::OutputFile out;
      ASSERT_TRUE(out.open(target.c_str(), c.mode));
      ASSERT_TRUE(out.write("new!", 4));
      ASSERT_TRUE(out.write_at(3, "?", 1));
      EXPECT_TRUE(out.commit());
      // A successful commit also closes the object, so a second commit has nothing to put in place
      // and reports false.
      EXPECT_FALSE(out.is_open());
      EXPECT_FALSE(out.commit());
    }
    ::umask(saved);
    EXPECT_EQ(read_file(target), "new?");
    EXPECT_EQ(mode_of(target), c.expected) << std::oct << c.expected;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"f"});
  }
}

TEST(OutputFile, FailsWithoutATarget) {
  TempFolder dir;
  plat::OutputFile out;
  // One object takes all three refused opens and stays closed, which is why the write and commit
  // after them fail too.
  EXPECT_FALSE(out.open(nullptr));
  EXPECT_FALSE(out.open(""));
  EXPECT_FALSE(out.open((dir / "missing/f").c_str()));
  EXPECT_FALSE(out.write("x", 1));
  EXPECT_FALSE(out.commit());
  EXPECT_FALSE(plat::replace_file_contents(dir / "missing/f", "x", 0600));
  EXPECT_TRUE(names_in(dir).empty());
}

TEST(ReadWholeFile, TellsAMissingFileFromAnError) {
  TempFolder dir;
  const std::string big(200000, 'x');
  write_file(dir / "f", big);
  write_file(dir / "empty", "");
  struct Case {
    std::string path;
    plat::ReadResult result;
    std::string contents;
  };
  // A path that runs through a regular file, "f/under", is Failed and not Missing: stat-like calls
  // answer it with "not a directory" rather than "no such file". An empty file is a successful
  // read of nothing.
  for (const Case& c : {Case{dir / "f", plat::ReadResult::Read, big}, Case{dir / "empty", plat::ReadResult::Read, ""},
                        Case{dir / "none", plat::ReadResult::Missing, ""},
                        Case{dir / "f/under", plat::ReadResult::Failed, ""},
                        Case{dir.path(), plat::ReadResult::Failed, ""}}) {
    // Starting from "stale" shows that the output is replaced on each result, including Missing
    // and Failed.
    std::string out = "stale";
    EXPECT_EQ(plat::read_whole_file(c.path, out), c.result) << c.path;
    EXPECT_EQ(out, c.contents) << c.path;
  }
}

TEST(ReadWholeFile, NeverWaitsOnAFifoOrReadsADevice) {
  TempFolder dir;
  const std::string fifo = dir / "fifo";
  ASSERT_TRUE(testsupport::make_fifo(fifo));
  std::string out = "stale";
  plat::ReadResult result = plat::ReadResult::Read;
  // A plain blocking open of a FIFO for reading waits until a writer comes, so the call runs under
  // a helper that reports whether it came back in time.
  EXPECT_TRUE(testsupport::returns_promptly(fifo, [&] { result = plat::read_whole_file(fifo, out); }))
      << "the read waited for a writer";
  EXPECT_EQ(result, plat::ReadResult::Failed);
  EXPECT_EQ(out, "");
  EXPECT_EQ(plat::read_whole_file("/dev/null", out), plat::ReadResult::Failed) << "a device is no settings file";
}

TEST(FileLock, HoldsOffAnotherHolderUntilReleased) {
  TempFolder dir;
  const std::string path = dir / "f.lock";
  std::atomic<bool> second{false};
  // Declared outside the block so that the thread outlives the first lock and can be joined after
  // it.
  std::thread other;
  {
    const plat::FileLock first(path, 0600);
    ASSERT_TRUE(first.locked());
    EXPECT_EQ(mode_of(path), 0600u);
    other = std::thread([&] {
      const plat::FileLock lock(path, 0600);
      second = lock.locked();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(second);
  }
  // The first lock is released by the end of the block above. Joining inside that block would
  // hang, since the other thread waits for that very lock.
  other.join();
  EXPECT_TRUE(second);
  EXPECT_FALSE(plat::FileLock(dir / "missing/f.lock", 0600).locked());
}

}  // namespace
