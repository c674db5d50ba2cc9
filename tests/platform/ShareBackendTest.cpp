// The file share backend through the file layer, against a real smbd on
// 127.0.0.2 serving a temporary folder as `share` to the recorders' account
// (tests/support/SmbServer.h).
#include "platform/ShareBackend.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileLayer.h"
#include "support/Eventually.h"
#include "support/FolderShare.h"
#include "support/SmbServer.h"
#include "support/TempFolders.h"

namespace {

namespace fs = std::filesystem;
using plat::EntryKind;
using plat::OpenMode;

// The standard fixes the output of mt19937, so the same length and seed give the same bytes on
// every run. Zero bytes and line feeds occur among them, and different seeds let a test notice
// when one file's data turns up in another.
std::string pattern_bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::mt19937 gen(seed);
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// Puts a file straight into a served folder, past the share backend, and makes missing parent
// folders. A time of 0 leaves the modification time as the write set it. ASSERT_EQ returns from
// this helper alone; the calling test goes on with a recorded failure.
void put_local(const std::string& path, const std::string& bytes, int64_t modified = 0) {
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream closes at the end of this statement. The bytes are therefore on file
  // before utimensat runs; a later write would set the time anew.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  if (modified != 0) {
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
}

// Reads what the server really stored, without the backend. A missing file gives an empty text.
std::string local_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads from the file's current position to its end. An error (-1) ends the loop just like the end
// (0), so callers notice it by comparing the content. The block size does not divide the test
// files evenly: 300000 bytes take 42 full blocks and one of 6000.
std::string read_all(plat::LayerFile& f) {
  std::string out;
  char block[7000];
  for (;;) {
    const int64_t got = f.read(block, sizeof block);
    if (got <= 0) break;
    out.append(block, static_cast<size_t>(got));
  }
  return out;
}

// Registers a share backend for every share path for the test's life.
class ScopedShareBackend {
 public:
  // The backend is registered for the whole process, so one of these lives at a time. Files
  // declared after it in a test are destroyed before it is removed.
  explicit ScopedShareBackend(plat::ShareOptions options = {}) { plat::install_share_backend(std::move(options)); }
  ~ScopedShareBackend() { plat::remove_share_backend(); }
};

TEST(SharePaths, AddressesAndRefusals) {
  struct Case {
    std::string path;
    std::string url;  // empty: refused
  };
  // Both kinds of slash separate parts, and a doubled or trailing one adds no empty part.
  // Characters with a meaning in a URL are percent-encoded: "a b%" becomes "a%20b%25". The GBK
  // pair C2 BC is first turned into the UTF-8 bytes E5 BD 95, then each byte is encoded. In the
  // last case 0x20 cannot be the second byte of a GBK pair, so the whole path is refused.
  const Case cases[] = {
      {"\\\\10.0.0.5\\share", "smb://10.0.0.5/share"},
      {"\\\\10.0.0.5\\share\\", "smb://10.0.0.5/share"},
      {"//10.0.0.5/share/video/ch1", "smb://10.0.0.5/share/video/ch1"},
      {"\\\\10.0.0.5\\share/alarm\\\\x.avi", "smb://10.0.0.5/share/alarm/x.avi"},
      {"\\\\10.0.0.5\\share\\a b%#;@?.avi", "smb://10.0.0.5/share/a%20b%25%23%3B%40%3F.avi"},
      // A GBK name goes as its Unicode (UTF-8) bytes.
      {"\\\\10.0.0.5\\share\\\xC2\xBC\xCF\xF1.avi", "smb://10.0.0.5/share/%E5%BD%95%E5%83%8F.avi"},
      {"\\\\10.0.0.5", ""},                      // no share
      {"\\\\", ""},                              // nothing
      {"/media/card", ""},                       // local
      {"\\\\user:pw@10.0.0.5\\share", ""},       // not a server name
      {"\\\\10.0.0.5:139\\share", ""},           // nor this
      {"\\\\10.0.0.5\\share\\\x81\x20.avi", ""},  // not GBK
  };
  for (const Case& c : cases) EXPECT_EQ(plat::share_url(c.path), c.url) << c.path;
}

TEST(SharePaths, LongerPrefixStillWinsOverTheShareBackend) {
  testsupport::TempFolder folder;
  std::ofstream(folder / "x.avi") << "abc";
  ScopedShareBackend share;
  testsupport::ScopedFolderShare stand_in("\\\\127.0.0.9\\share", folder.path());
  EXPECT_EQ(plat::file_info("\\\\127.0.0.9\\share\\x.avi").size, 3u);
  EXPECT_GT(stand_in.share().calls.load(), 0);
}

// One smbd per test program run (each test runs in a process of its own,
// in a network namespace of its own).
class ShareBackend : public testing::Test {
 protected:
  // Without smbd the pointer stays null, which SetUp takes as the sign to skip. The result of
  // start() is kept for SetUp, which reports it together with the server's reason.
  static void SetUpTestSuite() {
    if (!testsupport::SmbServer::available()) return;
    server_ = new testsupport::SmbServer();
    started_ = server_->start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // The null check has to come first, since the two checks below use the server.
    if (server_ == nullptr) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
    ASSERT_TRUE(started_) << server_->failure();
    ASSERT_TRUE(server_->running()) << server_->log();
  }
  // A failed test shows what the server logged.
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when there is no server to ask.
    if (HasFailure() && server_ != nullptr) std::printf("server log:\n%s\n", server_->log().c_str());
  }

  // Valid inside test bodies, which run only after SetUp has found a server.
  static testsupport::SmbServer& smb() { return *server_; }
  // local() and remote() name the same file from two sides: its place in the served folder, and
  // its path on the share. Tests prepare or check through one and act through the other. The rest
  // is appended as it stands, so it starts without a slash.
  static std::string local(const std::string& rest) { return smb().folder() + rest; }
  static std::string remote(const std::string& rest = "") { return smb().share_path(rest); }

 private:
  static inline testsupport::SmbServer* server_ = nullptr;
  static inline bool started_ = false;
};

TEST_F(ShareBackend, ListsFoldersWithSizesAndTimes) {
  ScopedShareBackend backend;
  // Sizes and times are chosen here so that the listing can be compared with exact numbers, among
  // them an empty file.
  put_local(local("a.avi"), pattern_bytes(1000, 1), 1328054399);
  put_local(local("empty.log"), "", 1300000000);
  fs::create_directories(local("video/2012013105"));
  put_local(local("video/2012013105/1_x.avi"), pattern_bytes(70000, 2), 1328054000);

  // The share itself is a folder: the reachability test.
  errno = 0;
  EXPECT_TRUE(plat::is_folder_path(remote())) << std::strerror(errno);
  EXPECT_TRUE(plat::is_folder_path("//127.0.0.2/share"));

  std::vector<plat::FolderEntry> entries;
  ASSERT_TRUE(plat::folder_list(remote(), &entries));
  std::map<std::string, plat::FolderEntry> by_name;
  // Keyed by name because the order of a listing is not part of what is tested.
  for (const auto& e : entries) by_name[e.name] = e;
  ASSERT_EQ(by_name.size(), 3u) << "no '.' or '..'";
  EXPECT_EQ(by_name["a.avi"].kind, EntryKind::kFile);
  EXPECT_TRUE(by_name["a.avi"].info_known);
  EXPECT_EQ(by_name["a.avi"].info.size, 1000u);
  EXPECT_EQ(by_name["a.avi"].info.modified, 1328054399);
  EXPECT_EQ(by_name["empty.log"].info.size, 0u);
  EXPECT_EQ(by_name["empty.log"].info.modified, 1300000000);
  EXPECT_EQ(by_name["video"].kind, EntryKind::kFolder);

  // The vector still holds the three entries of the first listing; a size of 1 shows that they are
  // replaced and not added to. The file's size is filled in even though names alone were asked
  // for.
  ASSERT_TRUE(plat::folder_list(remote("video\\2012013105"), &entries, plat::ListDetail::kNames));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "1_x.avi");
  EXPECT_EQ(entries[0].info.size, 70000u);

  // Slashes of both kinds may be mixed within one path.
  const plat::FileInfo info = plat::file_info("\\\\127.0.0.2\\share/video\\2012013105/1_x.avi");
  EXPECT_EQ(info.kind, EntryKind::kFile);
  EXPECT_EQ(info.size, 70000u);
  EXPECT_EQ(info.modified, 1328054000);

  // Missing paths.
  EXPECT_EQ(plat::file_info(remote("nothing.avi")).kind, EntryKind::kMissing);
  // The entry from the listing before must be gone after a failure, so a caller that overlooks the
  // result does not work on old names.
  EXPECT_FALSE(plat::folder_list(remote("nothing"), &entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(plat::folder_list(remote("a.avi"), &entries)) << "a file is no folder";
  // The server is there but has no share of that name; the check after it uses an address without
  // a server. Both come out as "no folder".
  EXPECT_FALSE(plat::is_folder_path("\\\\127.0.0.2\\noshare"));
  // No server there.
  EXPECT_FALSE(plat::is_folder_path("\\\\127.0.0.5\\share"));
}

TEST_F(ShareBackend, ReadsWritesAndUpdatesFiles) {
  ScopedShareBackend backend;
  const std::string content = pattern_bytes(300000, 3);
  put_local(local("r.avi"), content);

  {
    // Each block opens its own file, which is closed before the next one begins.
    auto f = plat::file_open(remote("r.avi"), OpenMode::kRead);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size(), 300000);
    EXPECT_EQ(read_all(*f), content);
    char b[100];
    // The end of the file gives 0, while an error gives -1 as after close() below; callers can
    // tell them apart.
    EXPECT_EQ(f->read(b, sizeof b), 0) << "at the end";
    // read_at takes its own offset, whatever the position of read. At 299950 only 50 of the 300000
    // bytes remain, so 50 is the answer to a request for 100; past the end it is 0.
    EXPECT_EQ(f->read_at(b, sizeof b, 123456), 100);
    EXPECT_EQ(std::string(b, 100), content.substr(123456, 100));
    EXPECT_EQ(f->read_at(b, sizeof b, 299950), 50) << "fewer only at the end";
    EXPECT_EQ(f->read_at(b, sizeof b, 400000), 0);
    // Eight bytes from 72 bring the position to 80, where the next read goes on.
    ASSERT_TRUE(f->seek(72));
    EXPECT_EQ(f->read(b, 8), 8);
    EXPECT_EQ(std::string(b, 8), content.substr(72, 8));
    EXPECT_EQ(f->read(b, 8), 8) << "reads go on from there";
    EXPECT_EQ(std::string(b, 8), content.substr(80, 8));
    EXPECT_FALSE(f->write("x", 1)) << "opened for reading";
    EXPECT_TRUE(f->close());
    EXPECT_EQ(f->read(b, 1), -1) << "closed";
    // A second close reports false, as the file is closed already.
    EXPECT_FALSE(f->close());
  }
  {
    auto f = plat::file_open(remote("new\xC2\xBC.avi"), OpenMode::kCreate);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->write("header..", 8));
    ASSERT_TRUE(f->write(content.data(), 100000));
    // Overwrites the first four bytes in place: "header.." becomes "HEADer..", and the size stays
    // at 8 + 100000.
    ASSERT_TRUE(f->write_at("HEAD", 4, 0));
    EXPECT_EQ(f->size(), 100008);
    EXPECT_TRUE(f->flush());
    char b[8];
    // A file opened with kCreate can be read back too.
    EXPECT_EQ(f->read_at(b, 8, 0), 8);
    EXPECT_EQ(std::string(b, 8), "HEADer..");
    // The disk is looked at after the close, when the backend has reported the writing as done.
    EXPECT_TRUE(f->close());
    // Stored under the name's Unicode form.
    EXPECT_EQ(local_text(local("new\xE5\xBD\x95.avi")), "HEADer.." + content.substr(0, 100000));
  }
  {
    // Create empties a file that exists.
    auto f = plat::file_open(remote("r.avi"), OpenMode::kCreate);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size(), 0);
    ASSERT_TRUE(f->write("abc", 3));
    EXPECT_TRUE(f->close());
    EXPECT_EQ(local_text(local("r.avi")), "abc");
  }
  {
    // Update keeps the file and writes where told (the resumed copy).
    put_local(local("u.avi.ub"), "0123456789");
    auto f = plat::file_open(remote("u.avi.ub"), OpenMode::kUpdate);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->size(), 10);
    // Traced on "0123456789": "ab" at 4 gives "0123ab6789", "XYZ" at 10 appends up to 13 bytes,
    // and the cut to 12 drops the Z.
    ASSERT_TRUE(f->write_at("ab", 2, 4));
    ASSERT_TRUE(f->write_at("XYZ", 3, 10));
    // A cut file (a save that keeps only its whole frames).
    ASSERT_TRUE(f->truncate(12));
    EXPECT_EQ(f->size(), 12);
    EXPECT_TRUE(f->close());
    EXPECT_EQ(local_text(local("u.avi.ub")), "0123ab6789XY");
  }
  fs::create_directories(local("folder"));
  EXPECT_FALSE(plat::file_open(remote("missing.avi"), OpenMode::kRead));
  // kUpdate needs an existing file, and kCreate below needs an existing folder: neither makes the
  // missing part of the path.
  EXPECT_FALSE(plat::file_open(remote("missing.avi"), OpenMode::kUpdate));
  EXPECT_FALSE(fs::exists(local("missing.avi"))) << "update creates nothing";
  EXPECT_FALSE(plat::file_open(remote("folder"), OpenMode::kRead)) << "a folder is no file";
  EXPECT_FALSE(plat::file_open(remote("nofolder\\x.avi"), OpenMode::kCreate));
}

TEST_F(ShareBackend, MakesRenamesAndRemoves) {
  ScopedShareBackend backend;
  EXPECT_TRUE(plat::folder_make(remote("copy")));
  EXPECT_FALSE(plat::folder_make(remote("copy"))) << "exists";
  // Makes one level only; a missing parent is a failure.
  EXPECT_FALSE(plat::folder_make(remote("no\\parent")));
  EXPECT_TRUE(fs::is_directory(local("copy")));

  // The tree copy's last step: the partial file replaces the destination.
  put_local(local("copy/x.avi.ub"), "complete");
  put_local(local("copy/x.avi"), "old");
  // Renaming onto an existing file must replace it. "old" is gone afterwards and the partial name
  // no longer exists.
  EXPECT_TRUE(plat::file_rename(remote("copy\\x.avi.ub"), remote("copy\\x.avi")));
  EXPECT_EQ(local_text(local("copy/x.avi")), "complete");
  EXPECT_FALSE(fs::exists(local("copy/x.avi.ub")));
  EXPECT_FALSE(plat::file_rename(remote("copy\\gone"), remote("copy\\other")));

  EXPECT_TRUE(plat::file_remove(remote("copy\\x.avi")));
  EXPECT_FALSE(fs::exists(local("copy/x.avi")));
  EXPECT_FALSE(plat::file_remove(remote("copy\\x.avi")));
  // file_remove takes an empty folder as well. This one is empty because its last file went in the
  // step above.
  EXPECT_TRUE(plat::file_remove(remote("copy"))) << "an empty folder";
  EXPECT_FALSE(fs::exists(local("copy")));
}

TEST_F(ShareBackend, UnicodeNamesListAsGbk) {
  ScopedShareBackend backend;
  fs::create_directories(local("names"));
  put_local(local("names/\xE5\xBD\x95\xE5\x83\x8F.avi"), "gbk");        // 录像 in GBK
  // A name without a GBK form cannot be handed to callers, so this file is left out: three files
  // on disk, two in the listing.
  put_local(local("names/\xF0\x9F\x93\xB9.avi"), "no GBK form");          // an emoji
  put_local(local("names/a b%#;@.avi"), "odd");
  std::vector<plat::FolderEntry> entries;
  ASSERT_TRUE(plat::folder_list(remote("names"), &entries));
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // Strings compare by unsigned bytes, so "a" (0x61) comes before 0xC2 in the expected list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a b%#;@.avi", "\xC2\xBC\xCF\xF1.avi"}));
  // A listed name has to lead back to its file: it is joined to the folder in GBK and turned into
  // Unicode again when opened.
  for (const std::string& name : names) {
    auto f = plat::file_open(plat::path_join(remote("names"), name), OpenMode::kRead);
    ASSERT_TRUE(f) << name;
    EXPECT_GT(f->size(), 0);
  }
}

TEST_F(ShareBackend, WrongCredentialsFail) {
  // The file is put there past the share, so it exists in each of the refusals below and kMissing
  // can come only from the failed login.
  put_local(local("c.avi"), "secret");
  struct Case {
    const char* user;
    const char* password;
  };
  // A wrong password, an unknown user and empty credentials are treated alike. The backend lives
  // for one round and is removed before the next is installed.
  for (const Case& c : {Case{"zq7140", "wrong"}, Case{"nobody", "wilpa586"}, Case{"", ""}}) {
    plat::ShareOptions options;
    options.credentials.user = c.user;
    options.credentials.password = c.password;
    ScopedShareBackend backend(options);
    EXPECT_EQ(plat::file_info(remote("c.avi")).kind, EntryKind::kMissing) << c.user;
    EXPECT_FALSE(plat::is_folder_path(remote())) << c.user;
    std::vector<plat::FolderEntry> entries;
    EXPECT_FALSE(plat::folder_list(remote(), &entries)) << c.user;
    EXPECT_FALSE(plat::file_open(remote("c.avi"), OpenMode::kRead)) << c.user;
    EXPECT_FALSE(plat::file_open(remote("d.avi"), OpenMode::kCreate)) << c.user;
    EXPECT_FALSE(plat::folder_make(remote("e"))) << c.user;
  }
  // A refused create must leave nothing behind on the server.
  EXPECT_FALSE(fs::exists(local("d.avi")));
  // The default options log in after all those refusals, and the file's 6 bytes are found.
  ScopedShareBackend right;
  EXPECT_EQ(plat::file_info(remote("c.avi")).size, 6u);
}

// A server that stops answering: calls fail after the time-out (1500 ms
// here) instead of waiting for ever, and work again once it answers.
TEST_F(ShareBackend, ServerThatStopsAnsweringFailsThenRecovers) {
  plat::ShareOptions options;
  options.timeout = std::chrono::milliseconds(1500);
  ScopedShareBackend backend(options);
  put_local(local("p.avi"), pattern_bytes(5000, 4));
  // Opened and read once before the pause, so the read that fails below runs on a session known to
  // work.
  auto open_file = plat::file_open(remote("p.avi"), OpenMode::kRead);
  ASSERT_TRUE(open_file);
  char b[100];
  ASSERT_EQ(open_file->read_at(b, sizeof b, 0), 100);

  ASSERT_TRUE(smb().pause());
  // The stalled read reports an error and not 0, which would look like the end of the file. For
  // the look-up a time-out is the same as a missing file.
  EXPECT_EQ(open_file->read_at(b, sizeof b, 1000), -1);
  EXPECT_EQ(plat::file_info(remote("p.avi")).kind, EntryKind::kMissing);
  std::vector<plat::FolderEntry> entries;
  EXPECT_FALSE(plat::folder_list(remote(), &entries));
  EXPECT_FALSE(plat::file_open(remote("p.avi"), OpenMode::kRead));
  ASSERT_TRUE(smb().resume());

  // The server catches up with what waited while it was stopped; on a busy
  // machine a call may still time out meanwhile, then one gets through.
  EXPECT_TRUE(testsupport::eventually([&] { return plat::file_info(remote("p.avi")).size == 5000u; },
                                      std::chrono::seconds(60)));
  // A newly opened file is used for the check; the one opened before the pause is not expected to
  // read again.
  auto again = plat::file_open(remote("p.avi"), OpenMode::kRead);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->read_at(b, sizeof b, 1000), 100);
  open_file.reset();
}

// The recorder's file server restarted (what the share thread's repair
// does): the next call gets through on a new connection. A file that was
// being written fails (and the dropped connection raises no SIGPIPE that
// would end the process).
TEST_F(ShareBackend, ServerRestartIsRecovered) {
  ScopedShareBackend backend;
  put_local(local("s.avi"), "abc");
  // Makes the connection that the restart is going to break.
  ASSERT_EQ(plat::file_info(remote("s.avi")).size, 3u);
  auto writing = plat::file_open(remote("w.avi"), OpenMode::kCreate);
  ASSERT_TRUE(writing);
  const std::string block = pattern_bytes(1 << 20, 5);
  ASSERT_TRUE(writing->write(block.data(), block.size()));
  smb().stop();
  bool failed = false;
  // A write may still be accepted before the loss of the connection shows, so up to four blocks of
  // 1 MiB are tried and one of them has to fail.
  for (int i = 0; i < 4 && !failed; ++i) failed = !writing->write(block.data(), block.size());
  EXPECT_TRUE(failed);
  // Lets go of the failed file while the server is still down; this must not hang or end the
  // process either.
  writing.reset();
  EXPECT_EQ(plat::file_info(remote("s.avi")).kind, EntryKind::kMissing) << "server down";
  ASSERT_TRUE(smb().start()) << smb().failure();
  errno = 0;
  // One call without retries: unlike after a pause, the backend has to reconnect within this very
  // call.
  EXPECT_EQ(plat::file_info(remote("s.avi")).size, 3u) << std::strerror(errno);
  // The second restart has no call in between, so the backend still holds a connection of the
  // former server when the listing begins.
  smb().stop();
  ASSERT_TRUE(smb().start()) << smb().failure();
  std::vector<plat::FolderEntry> entries;
  EXPECT_TRUE(plat::folder_list(remote(), &entries)) << "right after a restart";
}

TEST_F(ShareBackend, ManyThreadsReadAtOnce) {
  ScopedShareBackend backend;
  constexpr int kFiles = 4;
  constexpr int kThreads = 8;
  std::vector<std::string> contents;
  for (int i = 0; i < kFiles; ++i) {
    // Each file has its own length and seed, from 200000 to 203000 bytes, so an answer meant for
    // another file is noticed by size or content.
    contents.push_back(pattern_bytes(200000 + 1000 * i, 10 + i));
    put_local(local("m" + std::to_string(i) + ".avi"), contents.back());
  }
  // The threads count failures, and the checks are made once on the main thread after the joins.
  std::atomic<int> failures{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, since the loop goes on changing it while the thread
    // runs.
    threads.emplace_back([&, t] {
      std::mt19937 gen(t);
      for (int round = 0; round < 6; ++round) {
        const int i = static_cast<int>(gen() % kFiles);
        const std::string path = remote("m" + std::to_string(i) + ".avi");
        if (plat::file_info(path).size != contents[i].size()) ++failures;
        auto f = plat::file_open(path, OpenMode::kRead);
        if (!f) {
          ++failures;
          continue;
        }
        for (int k = 0; k < 10; ++k) {
          // The offset lies inside the file, so at least one byte is expected. Near the end the
          // request is cut: offset 199000 and 20000 bytes in a file of 200000 leave 1000.
          const size_t offset = gen() % contents[i].size();
          const size_t n = 1 + gen() % 20000;
          std::string block(n, '\0');
          const int64_t got = f->read_at(block.data(), n, offset);
          const size_t want = std::min(n, contents[i].size() - offset);
          if (got != static_cast<int64_t>(want) || block.compare(0, want, contents[i], offset, want) != 0) ++failures;
          ++reads;
        }
        std::vector<plat::FolderEntry> entries;
        if (!plat::folder_list(remote(), &entries)) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // 8 threads, 6 rounds and 10 reads make 480. A failed open skips its ten reads, so the total
  // also proves that no round was cut short.
  EXPECT_EQ(reads.load(), kThreads * 6 * 10);
}

// Two recorders' shares (the suite's server and a second one on
// 127.0.0.4). While the first stops answering in the middle of a read, the
// second's calls (reads of an open file, listings, look-ups, new files)
// complete; the stalled read is still waiting then (its time-out is far
// away) and is answered once the server goes on.
TEST_F(ShareBackend, ASilentShareHoldsBackNoOtherShare) {
  testsupport::SmbServer::Options second;
  second.address = "127.0.0.4";
  // Declared before the backend, so the backend is removed while this server still exists.
  testsupport::SmbServer other(second);
  ASSERT_TRUE(other.start()) << other.failure();
  plat::ShareOptions options;
  // Far longer than the 60 seconds waited below, so the stalled read cannot end by its time-out
  // and make room for the other calls.
  options.timeout = std::chrono::minutes(10);
  ScopedShareBackend backend(options);
  const std::string a_content = pattern_bytes(5000, 20);
  const std::string b_content = pattern_bytes(200000, 21);
  put_local(local("a.avi"), a_content);
  put_local(other.folder() + "b.avi", b_content);
  // Both files are opened while both servers answer; what stalls later is a read and not the
  // opening.
  auto a = plat::file_open(remote("a.avi"), OpenMode::kRead);
  ASSERT_TRUE(a);
  auto b = plat::file_open(other.share_path("b.avi"), OpenMode::kRead);
  ASSERT_TRUE(b);

  ASSERT_TRUE(smb().pause());
  std::atomic<bool> a_returned{false};
  std::string a_block(100, '\0');
  // A plain variable is enough: the thread writes it, and the test reads it after the join.
  int64_t a_got = 0;
  std::thread stalled([&] {
    a_got = a->read_at(a_block.data(), a_block.size(), 1000);
    a_returned = true;
  });
  // The other calls start once the request has reached the paused server. Without this wait they
  // might finish before the read began, and the test would prove nothing.
  const bool waits = testsupport::eventually([&] { return smb().request_waiting(); }, std::chrono::seconds(60));

  std::atomic<bool> other_done{false};
  std::vector<std::string> other_failures;
  std::thread other_calls([&] {
    if (read_all(*b) != b_content) other_failures.push_back("read of the open file");
    std::vector<plat::FolderEntry> entries;
    // Expects b.avi alone, so the listing has to come before c.avi is made.
    if (!plat::folder_list(other.share_path(), &entries) || entries.size() != 1) other_failures.push_back("listing");
    if (plat::file_info(other.share_path("b.avi")).size != b_content.size()) other_failures.push_back("look-up");
    auto fresh = plat::file_open(other.share_path("c.avi"), OpenMode::kCreate);
    if (!fresh || !fresh->write("abc", 3) || !fresh->close()) other_failures.push_back("new file");
    other_done = true;
  });
  // EXPECT and not ASSERT: leaving the test here would destroy running threads, which ends the
  // process. The server must be resumed and both threads joined first.
  EXPECT_TRUE(waits) << "the read never reached the paused server";
  EXPECT_TRUE(testsupport::eventually([&] { return other_done.load(); }, std::chrono::seconds(60)))
      << "the other share's calls waited for the silent one";
  // Still waiting now means that the other share's calls ran beside the stalled read and not after
  // it.
  EXPECT_FALSE(a_returned.load()) << "the silent share's read was no longer waiting";
  EXPECT_TRUE(smb().request_waiting());
  ASSERT_TRUE(smb().resume());
  other_calls.join();
  stalled.join();
  // The message is built on failure only, so front() is not reached while the list is empty.
  EXPECT_TRUE(other_failures.empty()) << other_failures.front();
  EXPECT_EQ(local_text(other.folder() + "c.avi"), "abc");
  // The delayed answer has to be complete and correct, not merely arrive.
  EXPECT_EQ(a_got, 100);
  EXPECT_EQ(a_block, a_content.substr(1000, 100));
}

// Threads on two shares at once, from the backend's first calls on (the
// contexts are made and the first sessions held while others start).
TEST_F(ShareBackend, ThreadsOnTwoSharesAtOnce) {
  testsupport::SmbServer::Options second;
  second.address = "127.0.0.4";
  testsupport::SmbServer other(second);
  ASSERT_TRUE(other.start()) << other.failure();
  const std::string contents[2] = {pattern_bytes(150000, 30), pattern_bytes(170000, 31)};
  put_local(local("t.avi"), contents[0]);
  put_local(other.folder() + "t.avi", contents[1]);
  // The paths are made before the threads start; the backend itself gets no call until then, so
  // its first use happens in several threads at once.
  const std::string paths[2] = {remote("t.avi"), other.share_path("t.avi")};
  ScopedShareBackend backend;
  constexpr int kThreads = 8;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 gen(100 + t);
      for (int round = 0; round < 6; ++round) {
        // Each thread changes shares every round, and even and odd threads start on different
        // ones: thread 0 goes 0, 1, 0 and thread 1 goes 1, 0, 1. Both shares are thus in use in
        // each round.
        const int i = (t + round) % 2;
        auto f = plat::file_open(paths[i], OpenMode::kRead);
        if (!f) {
          ++failures;
          continue;
        }
        for (int k = 0; k < 8; ++k) {
          const size_t offset = gen() % contents[i].size();
          const size_t n = 1 + gen() % 30000;
          std::string block(n, '\0');
          const int64_t got = f->read_at(block.data(), n, offset);
          // As above, a read that would pass the end is expected to give just the bytes that
          // remain.
          const size_t want = std::min(n, contents[i].size() - offset);
          if (got != static_cast<int64_t>(want) || block.compare(0, want, contents[i], offset, want) != 0) ++failures;
        }
        std::vector<plat::FolderEntry> entries;
        if (!plat::folder_list(i == 0 ? remote() : other.share_path(), &entries)) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

// A recorder whose file server speaks only the first SMB dialect.
TEST_F(ShareBackend, OldDialectServer) {
  testsupport::SmbServer::Options old;
  old.address = "127.0.0.4";
  // With the lower and upper limit both at NT1 the server cannot settle on a newer dialect. The
  // backend runs with its default options, so it must accept the old one unasked.
  old.min_protocol = "NT1";
  old.max_protocol = "NT1";
  testsupport::SmbServer server(old);
  ASSERT_TRUE(server.start()) << server.failure();
  put_local(server.folder() + "dvr.log", "log line\r\n");
  ScopedShareBackend backend;
  auto f = plat::file_open(server.share_path("dvr.log"), OpenMode::kRead);
  ASSERT_TRUE(f) << server.log();
  EXPECT_EQ(read_all(*f), "log line\r\n");
}

}  // namespace
