// The device library's exported interface as its users see it: a program
// linked with the shared library through the public header alone. Every
// export of the interface's list (tests/sdk/solbrin_exports.txt) is
// declared, links and comes from the library; the stubs answer their fixed
// results. The dynamic symbol table itself is checked by
// tests/exports_test.sh.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "solbrin/NetDvr.h"
#include "support/TestPaths.h"

namespace {

// Keeps a table that pairs every listed function's name with its address as this program sees it,
// and two tests that work on the library. The first test holds the names against the list file,
// then asks the dynamic loader about each address, with NET_DVR_Init's library as the reference.
// The second calls a few functions and compares their results; it doesn't use the table. A new
// export has to enter the table, the list file and the expected count together, or the first test
// fails.
struct Export {
  const char* name;
  const void* address;
};

// One argument gives both fields, so name and address can't drift apart: EXPORT(NET_DVR_Init)
// becomes {"NET_DVR_Init", address of NET_DVR_Init}. Taking the address also makes the build fail
// when a function is undeclared or doesn't link.
#define EXPORT(f) Export{#f, reinterpret_cast<const void*>(&f)}

// The order matters, because the names are compared with the list file position by position. It is
// plain byte order: capitals come before the underscore and the underscore before small letters,
// so AddLog stands before Add_Dvr_list.
const Export kExports[] = {
    EXPORT(NET_DVR_AddLog),
    EXPORT(NET_DVR_Add_Dvr_list),
    EXPORT(NET_DVR_Add_Server),
    EXPORT(NET_DVR_CaptureJPEGPicture),
    EXPORT(NET_DVR_CapturePicture),
    EXPORT(NET_DVR_CheckAviFile),
    EXPORT(NET_DVR_Cleanup),
    EXPORT(NET_DVR_ClientGetVideoEffect),
    EXPORT(NET_DVR_ClientSetVideoEffect),
    EXPORT(NET_DVR_CloseCheckAviFile),
    EXPORT(NET_DVR_CloseUpgradeHandle),
    EXPORT(NET_DVR_Close_Format),
    EXPORT(NET_DVR_ConnectAudio),
    EXPORT(NET_DVR_CopyAviFile),
    EXPORT(NET_DVR_CopyAviFileByTime),
    EXPORT(NET_DVR_CopyFile),
    EXPORT(NET_DVR_CopyTree),
    EXPORT(NET_DVR_CopyTreeStatus),
    EXPORT(NET_DVR_DecryptAviFile),
    EXPORT(NET_DVR_DisconnectAudio),
    EXPORT(NET_DVR_DrawMotionZone),
    EXPORT(NET_DVR_DrawRect),
    EXPORT(NET_DVR_FillMDZoneRect),
    EXPORT(NET_DVR_FillMotionZone),
    EXPORT(NET_DVR_FindClose_V30),
    EXPORT(NET_DVR_FindDVRLog),
    EXPORT(NET_DVR_FindDate),
    EXPORT(NET_DVR_FindDateClose),
    EXPORT(NET_DVR_FindFileByTime),
    EXPORT(NET_DVR_FindFile_V30),
    EXPORT(NET_DVR_FindLogClose),
    EXPORT(NET_DVR_FindNextDate),
    EXPORT(NET_DVR_FindNextFile_V30),
    EXPORT(NET_DVR_FindNextLog),
    EXPORT(NET_DVR_Format),
    EXPORT(NET_DVR_GetCarId),
    EXPORT(NET_DVR_GetConfigFile),
    EXPORT(NET_DVR_GetCopyAviFileByTimeProgress),
    EXPORT(NET_DVR_GetCopyProgress),
    EXPORT(NET_DVR_GetDVRConfig),
    EXPORT(NET_DVR_GetDownloadPos),
    EXPORT(NET_DVR_GetErrorMsg),
    EXPORT(NET_DVR_GetFileByName),
    EXPORT(NET_DVR_GetFileByName_V30),
    EXPORT(NET_DVR_GetFormatState),
    EXPORT(NET_DVR_GetLastError),
    EXPORT(NET_DVR_GetLogFile),
    EXPORT(NET_DVR_GetLogFileName),
    EXPORT(NET_DVR_GetUpgradeProgress),
    EXPORT(NET_DVR_GetUpgradeState),
    EXPORT(NET_DVR_Get_VersionNumber),
    EXPORT(NET_DVR_Init),
    EXPORT(NET_DVR_Login),
    EXPORT(NET_DVR_Login_P2P),
    EXPORT(NET_DVR_Login_Path),
    EXPORT(NET_DVR_Logout),
    EXPORT(NET_DVR_PTZControl),
    EXPORT(NET_DVR_PTZControlWithSpeed_Other),
    EXPORT(NET_DVR_PTZCruise_Other),
    EXPORT(NET_DVR_PTZPreset_Other),
    EXPORT(NET_DVR_PlayBackByName),
    EXPORT(NET_DVR_PlayBackCaptureFile),
    EXPORT(NET_DVR_PlayBackCaptureJPEGFile),
    EXPORT(NET_DVR_PlayBackControl),
    EXPORT(NET_DVR_PlayBackMultipleFile),
    EXPORT(NET_DVR_RealPlay),
    EXPORT(NET_DVR_RealPlay_ConnectAudio),
    EXPORT(NET_DVR_RebootDVR),
    EXPORT(NET_DVR_RecordCheckPassword),
    EXPORT(NET_DVR_RecordCheckRect),
    EXPORT(NET_DVR_RecordInfoClose),
    EXPORT(NET_DVR_RecordInfoHeader),
    EXPORT(NET_DVR_RecordInfoOpen),
    EXPORT(NET_DVR_RecordInfoTxtData),
    EXPORT(NET_DVR_Refresh),
    EXPORT(NET_DVR_RestartApplication),
    EXPORT(NET_DVR_SaveRealData_V30),
    EXPORT(NET_DVR_SetConfigFile),
    EXPORT(NET_DVR_SetConnectTime),
    EXPORT(NET_DVR_SetDVRConfig),
    EXPORT(NET_DVR_SetDVRMessageCallBack),
    EXPORT(NET_DVR_SetExceptionCallBack_V30),
    EXPORT(NET_DVR_SetFlipWnd),
    EXPORT(NET_DVR_SetPlayDataCallBack),
    EXPORT(NET_DVR_SetPortNumber),
    EXPORT(NET_DVR_SetRealDataCallBack),
    EXPORT(NET_DVR_SetReconnect),
    EXPORT(NET_DVR_ShutDownDVR),
    EXPORT(NET_DVR_StartDVRRecord),
    EXPORT(NET_DVR_StopCopyAviFile),
    EXPORT(NET_DVR_StopCopyAviFileByTime),
    EXPORT(NET_DVR_StopCopyTree),
    EXPORT(NET_DVR_StopDVRRecord),
    EXPORT(NET_DVR_StopGetFile),
    EXPORT(NET_DVR_StopPlayBack),
    EXPORT(NET_DVR_StopPlayBackMultipleFile),
    EXPORT(NET_DVR_StopRealPlay),
    EXPORT(NET_DVR_StopSaveRealData),
    EXPORT(NET_DVR_SystemCommand),
    EXPORT(NET_DVR_Test),
    EXPORT(NET_DVR_Upgrade),
};

#undef EXPORT

TEST(Exports, EveryExportOfTheListComesFromTheSharedLibrary) {
  std::vector<std::string> listed;
  // A list that can't be opened isn't reported here: the loop reads nothing and the count check
  // below stops the test with 0 names.
  std::ifstream list(std::string(SolSourceDir()) + "/tests/sdk/solbrin_exports.txt");
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) listed.push_back(line);
  }
  // The fixed count catches a change made to both the table and the list, which the comparison
  // below would accept.
  ASSERT_EQ(listed.size(), 101u);
  std::vector<std::string> here;
  for (const Export& e : kExports) here.emplace_back(e.name);
  EXPECT_EQ(here, listed);

  Dl_info own{};
  // dladdr answers 0 on failure, the reverse of most C calls, hence the check against 0.
  ASSERT_NE(dladdr(reinterpret_cast<const void*>(&NET_DVR_Init), &own), 0);
  ASSERT_NE(own.dli_fname, nullptr);
  // A substring search, so a folder before the name or a version suffix after it is accepted.
  EXPECT_NE(std::string(own.dli_fname).find("libsolbrin.so"), std::string::npos) << own.dli_fname;
  for (const Export& e : kExports) {
    Dl_info info{};
    ASSERT_NE(dladdr(e.address, &info), 0) << e.name;
    EXPECT_STREQ(info.dli_fname, own.dli_fname) << e.name;
    // dladdr gives the name of the symbol that covers the address. A C++ mangled name would differ
    // here, and two exports sharing one address could fail, since only one name comes back.
    EXPECT_STREQ(info.dli_sname, e.name) << "exported under its plain name";
  }
}

// Nothing here initialises the library or logs in first, so the handles are made-up numbers.
TEST(Exports, StubsAnswerTheirFixedResults) {
  EXPECT_EQ(NET_DVR_SetDVRMessageCallBack(1, 2), 0);
  EXPECT_EQ(NET_DVR_PTZCruise_Other(1, 2, 3, 4, 5, 6), 1);
  EXPECT_EQ(NET_DVR_CopyFile(1, 2), 0);
  EXPECT_EQ(NET_DVR_SetFlipWnd(0x7A01), 1);
  const int32_t rect[8] = {};
  EXPECT_EQ(NET_DVR_DrawRect(0, rect, 1), 1) << "also for a null handle";
  NET_DVR_Test();  // no test record in the current folder: nothing to decode

  // No relay server is taken from the name: a login by device id still
  // fails with 15, a registration with -1 and the last error unchanged.
  EXPECT_EQ(NET_DVR_Add_Server("127.0.0.9"), 0);
  const uint8_t id[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(NET_DVR_Login_P2P(id, "admin", "", nullptr, 0), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_RELAY_NOT_CONNECTED);
  // Three ids of six bytes each; the count passed below must match the rows.
  const uint8_t ids[3][6] = {};
  EXPECT_EQ(NET_DVR_Add_Dvr_list(ids, 3), -1);
  // The error was already set by the login above, so this shows only that the registration left it
  // alone. The order of the two calls matters.
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_RELAY_NOT_CONNECTED);
}

}  // namespace
