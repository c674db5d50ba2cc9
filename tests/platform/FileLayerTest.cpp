// The file layer: path forms, the local backend, and backends plugged in by
// prefix (a share path never reaches the local file system).
#include "platform/FileLayer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/FolderShare.h"
#include "support/TempFolders.h"

namespace {

namespace fs = std::filesystem;
using plat::EntryKind;
using plat::OpenMode;

TEST(FilePaths, FormsAndSeparators) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
    char separator;
  };
  const Case cases[] = {
      {"/media/card", "video", "/media/card/video", '/'},
      {"/media/card/", "video", "/media/card/video", '/'},
      {"/media/card\\alarm", "2012013105", "/media/card\\alarm\\2012013105", '\\'},
      {"\\\\10.0.0.5\\share", "video", "\\\\10.0.0.5\\share\\video", '\\'},
      {"\\\\10.0.0.5\\share/x", "y", "\\\\10.0.0.5\\share/x\\y", '\\'},
      {"//10.0.0.5/share", "alarm", "//10.0.0.5/share/alarm", '/'},
      {"card", "x.avi", "card/x.avi", '/'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::path_join(c.folder, c.name), c.joined) << c.folder;
    EXPECT_EQ(plat::path_separator(c.folder), c.separator) << c.folder;
  }
  // The title is whatever follows the last separator of either kind, so "/a/b\c.avi" gives
  // "c.avi", and a path without one is its own title.
  EXPECT_EQ(plat::path_title("\\\\10.0.0.5\\share\\video\\1_x.avi"), "1_x.avi");
  EXPECT_EQ(plat::path_title("/a/b\\c.avi"), "c.avi");
  EXPECT_EQ(plat::path_title("plain.avi"), "plain.avi");
  // Two leading separators make a share path, in slashes as well as in backslashes; one leading
  // slash is a local path.
  EXPECT_TRUE(plat::is_share_path("\\\\10.0.0.5\\share"));
  EXPECT_TRUE(plat::is_share_path("//10.0.0.5/share"));
  EXPECT_FALSE(plat::is_share_path("/media/card"));
  EXPECT_EQ(plat::slash_path("a\\b/c\\d"), "a/b/c/d");
}

// Gives each test its own folder. The root is the folder's path without its last character, and
// at() puts a single slash back in. The folder must stay declared before the root, because members
// are initialized in that order and the root is computed from it.
struct FileLayer : testing::Test {
  testsupport::TempFolder folder;
  std::string root = folder.path().substr(0, folder.path().size() - 1);
  std::string at(const std::string& name) const { return root + "/" + name; }
};

TEST_F(FileLayer, LocalFilesReadWriteUpdate) {
  const std::string path = at("a.bin");
  auto f = plat::file_open(path, OpenMode::kCreate);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->write("hello ", 6));
  EXPECT_TRUE(f->write("world", 5));
  // The arguments are data, size, offset. "hello " takes bytes 0 to 5, so offset 6 is the 'w' of
  // "world"; overwriting it leaves the size at 6 + 5 = 11.
  EXPECT_TRUE(f->write_at("W", 1, 6));
  EXPECT_EQ(f->size(), 11);
  EXPECT_TRUE(f->flush());
  EXPECT_TRUE(f->close());
  // Closing reports success once. After that the object is still there to call, but closing again
  // and writing both return false.
  EXPECT_FALSE(f->close());
  EXPECT_FALSE(f->write("x", 1));

  auto r = plat::file_open(path, OpenMode::kRead);
  ASSERT_TRUE(r);
  char buffer[32] = {};
  // Reads return the bytes delivered: 6 as asked, then the 5 that are left although 100 were asked
  // for, then 0 at the end of the file. The buffer starts zeroed, so the text is terminated.
  EXPECT_EQ(r->read(buffer, 6), 6);
  EXPECT_EQ(r->read(buffer + 6, 100), 5);
  EXPECT_EQ(r->read(buffer, 100), 0);
  EXPECT_EQ(std::string(buffer), "hello World");
  EXPECT_FALSE(r->write("x", 1));  // opened for reading

  // Update keeps the contents; create empties them.
  auto u = plat::file_open(path, OpenMode::kUpdate);
  ASSERT_TRUE(u);
  // Offset 5 is the space, so the contents become "hello_World", and cutting to 8 bytes leaves
  // "hello_Wo".
  EXPECT_TRUE(u->seek(5));
  EXPECT_TRUE(u->write("_", 1));
  EXPECT_TRUE(u->truncate(8));
  EXPECT_EQ(u->size(), 8);
  EXPECT_TRUE(u->close());
  EXPECT_FALSE(u->truncate(1)) << "closed";
  EXPECT_EQ(testsupport::read_file(path), "hello_Wo");
  // The returned file is a temporary that goes away at the end of this statement, so the size read
  // next is that of a file already emptied and let go.
  EXPECT_TRUE(plat::file_open(path, OpenMode::kCreate));
  EXPECT_EQ(plat::file_info(path).size, 0u);

  EXPECT_FALSE(plat::file_open(at("missing"), OpenMode::kRead));
  EXPECT_FALSE(plat::file_open(at("missing"), OpenMode::kUpdate));
  EXPECT_FALSE(plat::file_open(root, OpenMode::kRead));  // a folder is not a file
  EXPECT_FALSE(plat::file_open("", OpenMode::kRead));
  // The explicit length 3 keeps the NUL inside the name. Passed on as a C string it would end at
  // "a" and create a different file, so such a name is refused.
  EXPECT_FALSE(plat::file_open(std::string_view("a\0b", 3), OpenMode::kCreate));
}

TEST_F(FileLayer, LocalInfoListFoldersAndBackslashes) {
  ASSERT_TRUE(plat::folder_make(at("video")));
  EXPECT_FALSE(plat::folder_make(at("video")));  // exists
  ASSERT_TRUE(plat::folder_make(root + "\\video\\2024050108"));  // either separator
  testsupport::write_file(at("video/2024050108/1.avi"), "12345");
  // Both link targets are relative and resolve from the root: "video" leads to the folder made
  // above, "nowhere" to nothing.
  ASSERT_EQ(::symlink("video", at("link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
  testsupport::write_file(at("note.txt"), "n");

  const plat::FileInfo info = plat::file_info(root + "\\video/2024050108\\1.avi");
  EXPECT_EQ(info.kind, EntryKind::kFile);
  EXPECT_EQ(info.size, 5u);
  struct stat st {};
  // A direct stat of the same file is the reference, here and for the listing further down. The
  // modified time is compared in whole seconds.
  ASSERT_EQ(::stat(at("video/2024050108/1.avi").c_str(), &st), 0);
  EXPECT_EQ(info.modified, st.st_mtim.tv_sec);
  EXPECT_EQ(plat::file_info(at("video")).kind, EntryKind::kFolder);
  EXPECT_EQ(plat::file_info(at("none")).kind, EntryKind::kMissing);
  EXPECT_TRUE(plat::is_folder_path(root + "\\video"));

  std::vector<plat::FolderEntry> entries;
  ASSERT_TRUE(plat::folder_list(root, &entries));
  // Directory order is unspecified, so the entries are copied into pairs and sorted by name before
  // they are compared.
  std::vector<std::pair<std::string, EntryKind>> seen;
  for (const auto& e : entries) seen.emplace_back(e.name, e.kind);
  std::sort(seen.begin(), seen.end());
  // The kind is that of a link's target: a link to a folder counts as a folder, while a dangling
  // link is still listed, with kind missing.
  const std::vector<std::pair<std::string, EntryKind>> expected = {{"dangling", EntryKind::kMissing},
                                                                   {"link", EntryKind::kFolder},
                                                                   {"note.txt", EntryKind::kFile},
                                                                   {"video", EntryKind::kFolder}};
  EXPECT_EQ(seen, expected);
  // With sizes and times.
  ASSERT_TRUE(plat::folder_list(root + "\\video\\2024050108", &entries, plat::ListDetail::kInfo));
  ASSERT_EQ(entries.size(), 1u);
  // Asking for kInfo fills in size and time per entry, and info_known says that they may be used.
  EXPECT_TRUE(entries[0].info_known);
  EXPECT_EQ(entries[0].info.size, 5u);
  EXPECT_EQ(entries[0].info.modified, st.st_mtim.tv_sec);
  ASSERT_TRUE(plat::folder_list(root, &entries, plat::ListDetail::kInfo));
  // This listing is not sorted, so the two links are picked out by name. Asking for details must
  // not change how they are classed.
  for (const auto& e : entries) {
    if (e.name == "dangling") {
      EXPECT_EQ(e.kind, EntryKind::kMissing);
    } else if (e.name == "link") {
      EXPECT_EQ(e.info.kind, EntryKind::kFolder);
    }
  }
  // The vector still holds the previous listing at this point; a failed listing has to empty it,
  // so that a caller who ignores the result sees no old entries.
  EXPECT_FALSE(plat::folder_list(at("none"), &entries));
  EXPECT_TRUE(entries.empty());

  // Renaming also moves between folders, and the two paths may use different separators.
  EXPECT_TRUE(plat::file_rename(at("note.txt"), root + "\\video\\note2.txt"));
  EXPECT_EQ(plat::file_info(at("video/note2.txt")).kind, EntryKind::kFile);
  EXPECT_TRUE(plat::file_remove(at("video/note2.txt")));
  EXPECT_EQ(plat::file_info(at("video/note2.txt")).kind, EntryKind::kMissing);
}

TEST_F(FileLayer, SharePathsWithoutABackendFail) {
  // "//x/..." is "/x/..." to the kernel: the layer must not go there.
  ASSERT_TRUE(plat::folder_make(at("share")));
  // The root is absolute, so one more slash gives a share path that the kernel would resolve to
  // the folder just made. Because that folder exists, the answer kMissing can only mean that the
  // layer did not look on the local disk.
  const std::string share = "/" + root + "/share";  // two leading slashes
  EXPECT_EQ(plat::file_info(share).kind, EntryKind::kMissing);
  EXPECT_FALSE(plat::folder_make(share + "/x"));
  EXPECT_FALSE(plat::file_open(share + "/f", OpenMode::kCreate));
  std::vector<plat::FolderEntry> entries;
  EXPECT_FALSE(plat::folder_list("\\\\10.0.0.5\\share", &entries));
  // Looks at the disk through std::filesystem, past the layer, to show that the refused calls made
  // nothing there.
  EXPECT_FALSE(fs::exists(at("share/x")));
  EXPECT_FALSE(fs::exists(at("share/f")));
}

using testsupport::FolderShare;

// Two backends are registered for nested prefixes and backed by different folders, so the text
// that a read returns tells which backend served it.
TEST_F(FileLayer, BackendsPlugInByLongestPrefix) {
  ASSERT_TRUE(plat::folder_make(at("a")));
  ASSERT_TRUE(plat::folder_make(at("b")));
  testsupport::write_file(at("a/f.txt"), "from a");
  testsupport::write_file(at("b/f.txt"), "from b");
  // The folder a/shared has not been made above, so this relies on write_file to make missing
  // parent folders.
  testsupport::write_file(at("a/shared/g.txt"), "a shared");
  auto any_share = std::make_shared<FolderShare>("\\\\10.0.0.5", root + "/a");
  auto one_share = std::make_shared<FolderShare>("\\\\10.0.0.5\\share", root + "/b");
  // Registered with slashes but looked up below with backslashes. The next prefix differs from its
  // lookups in case and has a separator at the end, and neither may matter.
  ASSERT_TRUE(plat::register_file_backend("//10.0.0.5", any_share));
  ASSERT_TRUE(plat::register_file_backend("\\\\10.0.0.5\\SHARE\\", one_share));
  // An empty prefix stands at the start of every path, local ones included, so it is refused.
  EXPECT_FALSE(plat::register_file_backend("", any_share));

  // Turns a failed open into "(none)", so one comparison covers both outcomes. The last byte of
  // the zeroed buffer is not read into and ends the string.
  const auto read = [](const std::string& path) {
    auto f = plat::file_open(path, OpenMode::kRead);
    if (!f) return std::string("(none)");
    char buffer[16] = {};
    f->read(buffer, sizeof buffer - 1);
    return std::string(buffer);
  };
  EXPECT_EQ(read("\\\\10.0.0.5\\share\\f.txt"), "from b");  // the longer prefix
  EXPECT_EQ(read("//10.0.0.5/Share/f.txt"), "from b");      // either separator, any case
  EXPECT_EQ(read("\\\\10.0.0.5\\f.txt"), "from a");
  EXPECT_EQ(read("\\\\10.0.0.5\\shared\\g.txt"), "a shared");  // "shared" is not "share"
  EXPECT_EQ(read("\\\\10.0.0.6\\share\\f.txt"), "(none)");
  EXPECT_EQ(read(at("a/f.txt")), "from a");  // local paths stay local
  // The source belongs to a registered backend and the target to the local one. The rename is
  // refused even though both folders lie on the same disk here.
  EXPECT_FALSE(plat::file_rename("\\\\10.0.0.5\\share\\f.txt", at("a/g.txt")));  // across backends

  // Registering null takes the prefix out again. Both prefixes are removed before the test ends,
  // because registrations belong to no object that would undo them and later tests use the same
  // table.
  ASSERT_TRUE(plat::register_file_backend("\\\\10.0.0.5\\share", nullptr));
  EXPECT_EQ(read("\\\\10.0.0.5\\share\\f.txt"), "(none)");  // now the shorter prefix: a has no share/
  ASSERT_TRUE(plat::register_file_backend("//10.0.0.5", nullptr));
  EXPECT_EQ(read("\\\\10.0.0.5\\f.txt"), "(none)");
}

// An output file appears under its name only when committed, on a share
// as locally; until then, and after a failure, the old file stays.
TEST_F(FileLayer, OutputFilesAppearWhenComplete) {
  ASSERT_TRUE(plat::folder_make(at("s")));
  testsupport::write_file(at("s/t.bin"), "old");
  testsupport::ScopedFolderShare share("\\\\10.0.0.7\\share", root + "/s");
  // Both targets name the same file on disk, one directly and one through the share, so a single
  // set of disk checks serves both.
  for (const std::string& target : {at("s/t.bin"), std::string("\\\\10.0.0.7\\share\\t.bin")}) {
    SCOPED_TRACE(target);
    {
      plat::LayerOutputFile out;
      ASSERT_TRUE(out.open(target));
      ASSERT_TRUE(out.write("new!", 4));
      // Here the offset comes first, unlike the write_at of an opened file. Offset 0 turns "new!"
      // into "New!".
      ASSERT_TRUE(out.write_at(0, "N", 1));
      EXPECT_EQ(testsupport::read_file(at("s/t.bin")), "old");
    }  // not committed: discarded
    EXPECT_EQ(testsupport::read_file(at("s/t.bin")), "old");
    plat::LayerOutputFile out;
    ASSERT_TRUE(out.open(target));
    ASSERT_TRUE(out.write("new!", 4));
    ASSERT_TRUE(out.write_at(0, "N", 1));
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(testsupport::read_file(at("s/t.bin")), "New!");
    // Puts the old contents back so that the second target starts from the same state as the
    // first.
    testsupport::write_file(at("s/t.bin"), "old");
    // The folder must hold exactly one entry, the target itself, after both the discarded and the
    // committed attempt.
    EXPECT_EQ(std::distance(fs::directory_iterator(at("s")), fs::directory_iterator()), 1) << "no temporary left";
  }
  plat::LayerOutputFile out;
  EXPECT_FALSE(out.open(at("missing/t.bin")));
  EXPECT_FALSE(out.open(""));
  EXPECT_FALSE(out.commit());
}

// Four threads each add, use and remove a prefix of their own 50 times while all of them list one
// local folder. The backend table thus changes while other threads are looking paths up in it.
TEST_F(FileLayer, UsableFromSeveralThreads) {
  ASSERT_TRUE(plat::folder_make(at("d")));
  for (int i = 0; i < 20; ++i) testsupport::write_file(at("d/f" + std::to_string(i)), std::string(100, 'x'));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The loop counter is captured by value because it moves on while the thread runs; the rest is
    // shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      auto backend = std::make_shared<FolderShare>("//10.9.9." + std::to_string(t), root);
      for (int round = 0; round < 50; ++round) {
        plat::register_file_backend("//10.9.9." + std::to_string(t), backend);
        std::vector<plat::FolderEntry> entries;
        // Failures are counted in an atomic and checked once after the join. A listing is right
        // only with all 20 files.
        if (!plat::folder_list(at("d"), &entries) || entries.size() != 20) ++failures;
        if (plat::file_info("//10.9.9." + std::to_string(t) + "/d/f3").size != 100) ++failures;
        plat::register_file_backend("//10.9.9." + std::to_string(t), nullptr);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
