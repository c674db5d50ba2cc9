// A program linked with the shared device library, as the client and the
// explorer are, opens share paths through its own copy of the file layer:
// UseLibraryFileShare makes them reach the library's share backend (here
// against a real smbd, tests/support/SmbServer.h).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/FileLayer.h"
#include "solbrin/NetDvr.h"
#include "support/SmbServer.h"
#include "ui/core/LibraryShare.h"

namespace {

TEST(LibraryShare, TheProgramsSharePathsReachTheLibrarysBackend) {
  if (!testsupport::SmbServer::available()) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
  testsupport::SmbServer smb;
  ASSERT_TRUE(smb.start()) << smb.failure();
  std::ofstream(smb.folder() + "dvr.log", std::ios::binary) << "<ALM> x@2024/05/01_08:00:00 disk full\r\n";
  const std::string log = smb.share_path("dvr.log");

  EXPECT_FALSE(UseLibraryFileShare()) << "the library is not started";
  EXPECT_EQ(plat::file_info(log).kind, plat::EntryKind::kMissing) << "no backend in the program's own layer";
  ASSERT_EQ(NET_DVR_Init(), 1);
  EXPECT_EQ(plat::file_info(log).kind, plat::EntryKind::kMissing) << "the library's layer is not the program's";
  ASSERT_TRUE(UseLibraryFileShare());
  EXPECT_EQ(plat::file_info(log).size, 39u);
  auto file = plat::file_open(log, plat::OpenMode::kRead);
  ASSERT_TRUE(file);
  char start[5] = {};
  EXPECT_EQ(file->read(start, 4), 4);
  EXPECT_EQ(std::string(start), "<ALM");
  file.reset();
  NET_DVR_Cleanup();
  plat::register_file_backend("\\\\", nullptr);
}

}  // namespace
