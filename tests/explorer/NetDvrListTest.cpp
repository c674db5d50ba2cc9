// NetDvrList.ini between the client and the explorer: the records the
// client writes from its nodes are the records the explorer reads, and the
// explorer reads the file again each time it is shown.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/devices/NetNode.h"
#include "explorer/core/ExplorerNodes.h"
#include "platform/IniFile.h"
#include "support/TempFolders.h"
#include "ui/core/NetDvrList.h"

using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t ip = 0;
  std::memcpy(&ip, bytes, 4);
  return ip;
}

// The record's texts are character arrays. Making strings of them compares contents up to the
// terminating zero, not pointers.
std::string Str(const char* field) { return field; }

TEST(NetDvrList, WhatTheClientWritesTheExplorerReads) {
  TempFolder dir;
  // Sized once and never grown, so the next pointers set below stay valid.
  std::vector<DavirNetNode> nodes(3);
  nodes[0].dvrId = "10.0.0.1";
  nodes[0].busName = "bus";
  nodes[0].dvrName = "front";
  nodes[0].ipAddress = Ip(10, 0, 0, 1);
  nodes[0].port = 8700;
  nodes[0].loginHandle = 41;
  nodes[0].loggedIn = 1;
  nodes[1].dvrId = "a1b2c3d4e5f6";  // by device id: no address
  nodes[1].busName = "\xB3\xB5\xC1\xBE";  // 8-bit texts stay as they are
  nodes[1].loginHandle = 42;        // not logged in: no handle in the file
  nodes[2].dvrId = "10.0.0.3";
  nodes[2].ipAddress = Ip(10, 0, 0, 3);
  nodes[0].next = &nodes[1];
  nodes[1].next = &nodes[2];
  const std::string path = dir / "NetDvrList.ini";
  // NetDvrRecords gets only the first node and reaches the other two through the next pointers.
  ASSERT_TRUE(SaveNetDvrList(path, NetDvrRecords(&nodes[0])));

  const std::vector<NetDvrRecord> read = ReadNetDvrList(path);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(Str(read[0].dvrId), "10.0.0.1");
  EXPECT_EQ(Str(read[0].busName), "bus");
  EXPECT_EQ(Str(read[0].dvrName), "front");
  EXPECT_EQ(read[0].ipAddress, Ip(10, 0, 0, 1));
  EXPECT_EQ(read[0].port, 8700);
  EXPECT_EQ(read[0].loggedIn, 1);
  EXPECT_EQ(read[0].loginHandle, 41);
  EXPECT_EQ(Str(read[1].dvrId), "a1b2c3d4e5f6");
  EXPECT_EQ(Str(read[1].busName), "\xB3\xB5\xC1\xBE");
  EXPECT_EQ(read[1].ipAddress, 0u) << "written as 0.0.0.0";
  EXPECT_EQ(read[1].loggedIn, 0) << "in the list, though not logged in";
  EXPECT_EQ(read[1].loginHandle, 0);
  EXPECT_EQ(Str(read[2].dvrId), "10.0.0.3");
}

TEST(NetDvrList, DamagedOrMissingParts) {
  TempFolder dir;
  EXPECT_TRUE(ReadNetDvrList(dir / "missing.ini").empty());
  struct Case {
    const char* name;
    const char* file;
    size_t count;
  };
  // The sum key sets how many records are read, but a huge one does not lead to that many: two
  // billion gives 2. Without a positive sum the list is empty, even when a DVR section is there.
  const Case cases[] = {
      {"no NUMBER", "[DVR01]\r\nDVRID=x\r\n", 0},
      {"sum 0", "[NUMBER]\r\nsum=0\r\n[DVR01]\r\nDVRID=x\r\n", 0},
      {"negative sum", "[NUMBER]\r\nsum=-3\r\n", 0},
      {"sum beyond the sections", "[NUMBER]\r\nsum=2000000000\r\n[DVR01]\r\nDVRID=x\r\n", 2},
      {"sum below the sections", "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRID=x\r\n[DVR02]\r\nDVRID=y\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case overwrites the same file, so each count also depends on the reader opening it
    // anew.
    write_file(dir / "list.ini", c.file);
    EXPECT_EQ(ReadNetDvrList(dir / "list.ini").size(), c.count);
  }

  // Keys missing, texts longer than their fields, an address that is not one.
  write_file(dir / "list.ini",
             "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRID=0123456789abcdefXYZ\r\n"
             "DVRBUSNAME=\xB3\xB5\xC1\xBE\xB3\xB5\xC1\xBE\xB3\xB5\xC1\xBE\xB3\xB5\xC1\xBE\r\n"
             "DVRIPORDOMAIN=host.example\r\nDVRISLOGIN=7\r\n");
  const std::vector<NetDvrRecord> read = ReadNetDvrList(dir / "list.ini");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(Str(read[0].dvrId), "0123456789abcdefX") << "17 bytes and the terminating zero";
  // Of 16 bytes, 14 are kept. A 15th would be the first half of a two-byte character.
  EXPECT_EQ(Str(read[0].busName), "\xB3\xB5\xC1\xBE\xB3\xB5\xC1\xBE\xB3\xB5\xC1\xBE\xB3\xB5")
      << "cut on a character boundary";
  EXPECT_EQ(Str(read[0].dvrName), "");
  // A host name gives all bits set, which differs from the 0 read back for a node without an
  // address.
  EXPECT_EQ(read[0].ipAddress, 0xFFFFFFFFu);
  EXPECT_EQ(read[0].port, 0);
  // Any login value other than 0 is expected as 1, here from 7. Missing keys give 0 or an empty
  // text.
  EXPECT_EQ(read[0].loggedIn, 1);
  EXPECT_EQ(read[0].loginHandle, 0);
}

TEST(ExplorerNodes, ReadAgainEachTimeTheExplorerIsShown) {
  TempFolder dir;
  ScopedEnv env;
  // Set before the first call of NetDvrListFile, whose path lies under HOME. Otherwise the test
  // would work on the user's own list.
  env.set("HOME", dir / "home");
  env.set("XDG_CONFIG_HOME", dir / "config");
  EXPECT_EQ(NetDvrListFile(), dir / "home/SDFile/SysConfig/NetDvrList.ini");
  LoadNetDvrList();  // as each show of the explorer does
  EXPECT_TRUE(ExplorerNodes().empty()) << "no file yet";

  // The folder is made by the test before the first save. The load above ran without folder or
  // file and gave an empty list.
  std::filesystem::create_directories(dir / "home/SDFile/SysConfig");
  NetDvrRecord r{};
  SetRecordText(r.dvrId, "10.0.0.1");
  r.loggedIn = 1;
  r.loginHandle = 5;
  // The same record twice: duplicates are not merged, so the file gets the sections DVR01 and
  // DVR02.
  ASSERT_TRUE(SaveNetDvrList(NetDvrListFile(), {r, r}));
  LoadNetDvrList();  // as each show of the explorer does
  ASSERT_EQ(ExplorerNodes().size(), 2u);
  EXPECT_EQ(ExplorerNodes()[1].loginHandle, 5);

  ASSERT_TRUE(SaveNetDvrList(NetDvrListFile(), {r}));
  LoadNetDvrList();  // as each show of the explorer does
  EXPECT_EQ(ExplorerNodes().size(), 1u) << "a fresh list; the longer list's sections stay in the file";
  // Saving a shorter list lowers the sum and leaves DVR02 behind. Readers must therefore go by the
  // sum and not by which sections exist, as this direct read still finds the old entry.
  EXPECT_EQ(CIniFile(NetDvrListFile()).GetString("DVR02", "DVRID", ""), "10.0.0.1");
}

}  // namespace
