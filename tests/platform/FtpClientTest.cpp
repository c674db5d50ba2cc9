// The FTP client against a real FTP server on 127.0.0.3:21 with the
// recorders' FTP account (tests/support/FtpServer.h).
#include "platform/FtpClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/FtpServer.h"
#include "support/TempFolders.h"

namespace {

namespace fs = std::filesystem;

// The seed fixes the bytes, since the standard defines the output of mt19937, so a failing
// comparison can be repeated. All byte values can occur, including NUL and line ends.
std::string pattern_bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::mt19937 gen(seed);
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// One server serves the whole suite. It is held in statics because GoogleTest builds a new fixture
// object for each test, whereas the local folder is a plain member and so is new each time.
class FtpClient : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves the pointer null when the server cannot be run here; SetUp takes that as the sign to
    // skip.
    if (!testsupport::FtpServer::available()) return;
    server_ = new testsupport::FtpServer();
    // The outcome is only stored here, so that SetUp can fail each test with the server's own
    // message.
    started_ = server_->start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // A missing package skips the test, but a server that is installed and does not start fails
    // it. This check comes first because the next line uses the pointer.
    if (server_ == nullptr) GTEST_SKIP() << "pyftpdlib is not installed (Debian package python3-pyftpdlib)";
    ASSERT_TRUE(started_) << server_->failure();
  }
  static testsupport::FtpServer& ftp() { return *server_; }
  static std::string address() { return ftp().options().address; }

  testsupport::TempFolder local_;

 private:
  static inline testsupport::FtpServer* server_ = nullptr;
  static inline bool started_ = false;
};

TEST_F(FtpClient, Probe) {
  EXPECT_TRUE(plat::ftp_probe(address()));
  // Default settings log on, as the probe above shows, so changing one field isolates the password
  // as the cause.
  plat::FtpSettings wrong;
  wrong.password = "wrong";
  EXPECT_FALSE(plat::ftp_probe(address(), wrong)) << "a log-on that fails is a failed probe";
  // Goes back to the defaults, so that this time only the user name is wrong.
  wrong = {};
  wrong.user = "nobody";
  EXPECT_FALSE(plat::ftp_probe(address(), wrong));
  EXPECT_FALSE(plat::ftp_probe("127.0.0.4")) << "no server";
  EXPECT_FALSE(plat::ftp_probe("")) << "no address";
  // The address must be a bare host; one with a path behind it is refused although the host part
  // is the running server.
  EXPECT_FALSE(plat::ftp_probe("127.0.0.3/x"));
}

// A server that takes the connection but never greets: the probe gives up
// after its connect time-out.
TEST_F(FtpClient, ProbeOfASilentServer) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(21);
  ::inet_pton(AF_INET, "127.0.0.5", &at.sin_addr);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  // Nothing calls accept, yet the kernel completes connections by itself for a listening socket.
  // The client therefore connects and then waits for a greeting that does not come.
  ASSERT_EQ(::listen(fd, 8), 0);
  EXPECT_FALSE(plat::ftp_probe("127.0.0.5"));
  ::close(fd);
}

TEST_F(FtpClient, Fetch) {
  // The length 6 keeps the NUL in the tail, making 200006 bytes. A text-mode transfer could change
  // the line end, and C-string handling would stop at the NUL; either would show in the
  // comparison.
  const std::string log = pattern_bytes(200000, 1) + std::string("\r\n\0end", 6);
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before the
  // client asks for the file. The next line creates an empty file in the same way.
  std::ofstream(ftp().folder() + "dvr.log", std::ios::binary) << log;
  std::ofstream(ftp().folder() + "dvrbak.log", std::ios::binary).flush();

  uint64_t last_done = 0;
  uint64_t last_total = 0;
  int calls = 0;
  // Returning true lets the transfer go on. The last call must report done and total both equal to
  // the file's size.
  const plat::FtpProgress progress = [&](uint64_t done, uint64_t total) {
    last_done = done;
    last_total = total;
    ++calls;
    return true;
  };
  ASSERT_TRUE(plat::ftp_fetch(address(), "dvr.log", local_ / "dvr.log", {}, progress));
  EXPECT_EQ(testsupport::read_file(local_ / "dvr.log"), log);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(last_done, log.size());
  EXPECT_EQ(last_total, log.size());

  // An empty file still makes its destination.
  ASSERT_TRUE(plat::ftp_fetch(address(), "dvrbak.log", local_ / "dvrbak.log"));
  EXPECT_TRUE(fs::exists(local_ / "dvrbak.log"));
  EXPECT_EQ(fs::file_size(local_ / "dvrbak.log"), 0u);

  // Failures leave no destination behind when nothing came.
  EXPECT_FALSE(plat::ftp_fetch(address(), "missing.log", local_ / "missing.log"));
  EXPECT_FALSE(fs::exists(local_ / "missing.log"));
  plat::FtpSettings wrong;
  wrong.password = "wrong";
  EXPECT_FALSE(plat::ftp_fetch(address(), "dvr.log", local_ / "w.log", wrong));
  EXPECT_FALSE(fs::exists(local_ / "w.log"));
  EXPECT_FALSE(plat::ftp_fetch("127.0.0.4", "dvr.log", local_ / "n.log")) << "no server";
  EXPECT_FALSE(plat::ftp_fetch(address(), "dvr.log", local_ / "no/such/folder/x.log"));

  // Stopped by its caller.
  EXPECT_FALSE(plat::ftp_fetch(address(), "dvr.log", local_ / "stopped.log", {},
                               [](uint64_t done, uint64_t) { return done == 0; }));

  // Only names of the FTP root.
  for (const char* name : {"", ".", "..", "../dvr.log", "a/dvr.log", "a\\dvr.log", "dvr.log\r\nDELE dvr.log"}) {
    EXPECT_FALSE(plat::ftp_fetch(address(), name, local_ / "bad.log")) << name;
  }
  // The file is still on the server, so the DELE in the last name was not carried out.
  EXPECT_TRUE(fs::exists(ftp().folder() + "dvr.log"));
}

TEST_F(FtpClient, Put) {
  const std::string firmware = pattern_bytes(500000, 2);
  std::ofstream(local_ / "update.tar", std::ios::binary) << firmware;
  uint64_t last_done = 0;
  // The source is a local path and the destination a bare name in the server's root. The callback
  // reports bytes sent, 500000 at the end.
  ASSERT_TRUE(plat::ftp_put(address(), local_ / "update.tar", "update.tar", {}, [&](uint64_t done, uint64_t) {
    last_done = done;
    return true;
  }));
  EXPECT_EQ(testsupport::read_file(ftp().folder() + "update.tar"), firmware);
  EXPECT_EQ(last_done, firmware.size());

  // Replaces a file of that name.
  std::ofstream(local_ / "small.tar", std::ios::binary) << "small";
  ASSERT_TRUE(plat::ftp_put(address(), local_ / "small.tar", "update.tar"));
  // Five bytes replace 500000, so the comparison would show any remainder of the longer file.
  EXPECT_EQ(testsupport::read_file(ftp().folder() + "update.tar"), "small");

  EXPECT_FALSE(plat::ftp_put(address(), local_ / "missing.tar", "update.tar"));
  plat::FtpSettings wrong;
  wrong.password = "wrong";
  EXPECT_FALSE(plat::ftp_put(address(), local_ / "update.tar", "other.tar", wrong));
  // A refused log-on must not leave even an empty file under the new name.
  EXPECT_FALSE(fs::exists(ftp().folder() + "other.tar"));
  EXPECT_FALSE(plat::ftp_put("127.0.0.4", local_ / "update.tar", "update.tar")) << "no server";
  EXPECT_FALSE(plat::ftp_put(address(), local_ / "update.tar", "../update.tar"));
}

}  // namespace
