// The registry store and CRegistry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/Registry.h"
#include "platform/RegistryStore.h"
#include "support/TempFolders.h"

using plat::reg::Root;
using plat::reg::Store;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// A first store fills the file in its own block. A second one opened on the same path must then
// find the same types, bytes and names, so what the test compares has been through the disk and
// not only through memory.
TEST(RegistryStore, KeepsTypedBytesAcrossProcessesWithPrivateModes) {
  TempFolder dir;
  const std::string file = dir / "cfg/pelmora/registry";
  // Explicit lengths keep bytes that would otherwise end or break the text: a zero byte, a line
  // feed, a space, a percent sign and bytes above 0x7F. The six bytes must come back unchanged,
  // whatever the file uses to separate its fields.
  const std::string odd_name("a b%\xA1\xEC", 6);
  const std::string odd_data("\0\xFF\n x%", 6);
  {
    Store s(file);
    // A value needs an existing key: set_value refuses and does not create the key.
    EXPECT_FALSE(s.set_value(Root::LocalMachine, "SoftWare\\YRB", "v", plat::reg::kTypeString, "x"));
    // One call makes the whole chain of keys, and a leading backslash is accepted. The parent is
    // then found under another spelling of its case, while the other root stays empty.
    ASSERT_TRUE(s.create_key(Root::LocalMachine, "\\SoftWare\\YRB\\OMRACL"));
    EXPECT_TRUE(s.key_exists(Root::LocalMachine, "software\\yrb"));
    EXPECT_FALSE(s.key_exists(Root::CurrentUser, "SoftWare\\YRB"));
    ASSERT_TRUE(s.set_value(Root::LocalMachine, "software\\YRB\\omracl", "UserCount", plat::reg::kTypeDword,
                            std::string("\x02\0\0\0", 4)));
    ASSERT_TRUE(s.set_value(Root::LocalMachine, "SoftWare\\YRB\\OMRACL", odd_name, plat::reg::kTypeBinary, odd_data));
    // The name differs from UserCount only in case, so this overwrites that value from 2 to 3. A
    // second entry would show up in the list of names below.
    ASSERT_TRUE(s.set_value(Root::LocalMachine, "SoftWare\\YRB\\OMRACL", "USERCOUNT", plat::reg::kTypeDword,
                            std::string("\x03\0\0\0", 4)));
  }
  Store again(file);  // another process reading the same file
  const auto count = again.get_value(Root::LocalMachine, "SOFTWARE\\yrb\\OMRACL", "usercount");
  ASSERT_TRUE(count);
  EXPECT_EQ(count->type, plat::reg::kTypeDword);
  EXPECT_EQ(count->data, std::string("\x03\0\0\0", 4));
  const auto odd = again.get_value(Root::LocalMachine, "SoftWare\\YRB\\OMRACL", odd_name);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->data, odd_data);
  // Value names keep the case they were created with.
  EXPECT_EQ(again.value_names(Root::LocalMachine, "SoftWare\\YRB\\OMRACL"),
            (std::vector<std::string>{"UserCount", odd_name}));

  // The mask 0777 drops the file type bits and leaves the permissions. The store made both the
  // folder and the file itself, so these modes are its own choice.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "cfg/pelmora").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A write of one store is seen by the other without reopening.
  Store first(file);
  // This read comes before the deletion on purpose: a store that kept what it had once read would
  // still find the value afterwards.
  EXPECT_TRUE(first.get_value(Root::LocalMachine, "SoftWare\\YRB\\OMRACL", "UserCount"));
  ASSERT_TRUE(again.delete_value(Root::LocalMachine, "SoftWare\\YRB\\OMRACL", "usercount"));
  EXPECT_FALSE(first.get_value(Root::LocalMachine, "SoftWare\\YRB\\OMRACL", "UserCount"));
  // Deleting a value that is already gone reports false.
  EXPECT_FALSE(first.delete_value(Root::LocalMachine, "SoftWare\\YRB\\OMRACL", "UserCount"));
}

// A file the store cannot recognise makes the change fail, and its bytes must stay as they were
// instead of being replaced by a new store.
TEST(RegistryStore, LeavesAForeignFileAlone) {
  TempFolder dir;
  write_file(dir / "registry", "not a store\n");
  Store s(dir / "registry");
  EXPECT_FALSE(s.create_key(Root::CurrentUser, "A"));
  EXPECT_EQ(read_file(dir / "registry"), "not a store\n");
}

TEST(RegistryStore, UserStoreFollowsTheConfigurationFolder) {
  TempFolder dir;
  ScopedEnv env;
  env.set("XDG_CONFIG_HOME", dir / "xdg");
  EXPECT_EQ(Store::user().file(), dir / "xdg/pelmora/registry");
  // With the first variable gone, the path falls back to .config below HOME. The second call gives
  // a new path, so the environment is read again and not remembered from the first call.
  env.unset("XDG_CONFIG_HOME");
  env.set("HOME", dir / "home");
  EXPECT_EQ(Store::user().file(), dir / "home/.config/pelmora/registry");
}

class RegistryTest : public testing::Test {
 protected:
  TempFolder dir_;
  // Must stay below dir_: members are built in the order of declaration, and this one takes its
  // path from the folder.
  Store store_{dir_ / "registry"};
};

TEST_F(RegistryTest, TypedValues) {
  CRegistry reg(store_);
  // Without an open key a write fails and a read hands back the caller's default.
  EXPECT_FALSE(reg.WriteString("x", "no key open"));
  EXPECT_EQ(reg.ReadDword("x", 5), 5u);
  ASSERT_TRUE(reg.Open("Software\\Test", true));
  ASSERT_TRUE(reg.WriteString("Text", "abc"));
  // Four different bytes, so a mix-up of their order would change the number.
  ASSERT_TRUE(reg.WriteDword("Number", 0x01020304));
  ASSERT_TRUE(reg.WriteValue("Empty", "", 0, CRegistry::kCodeString));
  ASSERT_TRUE(reg.WriteValue("Raw", "\x01\x00\x02", 3, CRegistry::kCodeBinary));

  // Starting at -1, a value that neither call result uses, shows that both outputs are really
  // filled in.
  int code = -1, size = -1;
  ASSERT_TRUE(reg.GetValueInfo("text", code, size));
  EXPECT_EQ(code, CRegistry::kCodeString);
  EXPECT_EQ(size, 4);  // with its terminating zero
  EXPECT_EQ(reg.ReadString("Text"), "abc");
  EXPECT_EQ(reg.ReadDword("Number", 0), 0x01020304u);
  EXPECT_EQ(reg.ReadString("Number"), "");  // a number is not a text
  EXPECT_EQ(reg.ReadDword("Text", 77), 77u);  // nor a text a number
  EXPECT_EQ(reg.ReadString("Empty"), "");
  EXPECT_EQ(reg.GetValueSize("Missing"), -1);
  EXPECT_FALSE(reg.GetValueInfo("Missing", code, size));
  char buffer[2] = {};
  // The return value is the full size of 3 although the buffer holds 2, so a caller can tell that
  // the data did not fit.
  EXPECT_EQ(reg.ReadValue("Raw", buffer, sizeof buffer, code), 3);
  EXPECT_EQ(code, CRegistry::kCodeBinary);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_TRUE(reg.DeleteValue("RAW"));
  EXPECT_FALSE(reg.DeleteValue("Raw"));
  // Looks past CRegistry into the store: without SetRootKey the values land under the current
  // user's root, and WriteDword stores the type as well as the number.
  EXPECT_EQ(store_.get_value(Root::CurrentUser, "software\\test", "number")->type, plat::reg::kTypeDword);
}

TEST_F(RegistryTest, OpenWalksRelativeAndAbsolutePaths) {
  CRegistry reg(store_);
  // With false as second argument a missing key is not created, so the later steps start from an
  // empty root.
  EXPECT_FALSE(reg.Open("A\\B", false));
  ASSERT_TRUE(reg.Open("A", true));
  ASSERT_TRUE(reg.Open("B", true));  // relative: below A
  EXPECT_EQ(reg.OpenPath(), "A\\B");
  EXPECT_TRUE(store_.key_exists(Root::CurrentUser, "A\\B"));
  ASSERT_TRUE(reg.Open("\\C", true));  // absolute: below the root
  EXPECT_EQ(reg.OpenPath(), "C");
  EXPECT_FALSE(store_.key_exists(Root::CurrentUser, "A\\B\\C"));
  // Create with an empty path opens the base key itself.
  ASSERT_TRUE(reg.Open("", true));
  EXPECT_EQ(reg.OpenPath(), "C");
  // Writes through the key that the empty path left open; the store must show the value under C.
  ASSERT_TRUE(reg.WriteDword("v", 1));
  EXPECT_TRUE(store_.get_value(Root::CurrentUser, "C", "v"));

  reg.SetRootKey(RegKey::CurrentUser());  // the same root: the key stays open
  EXPECT_TRUE(reg.IsOpen());
  reg.SetRootKey(RegKey::LocalMachine());  // another root closes it
  EXPECT_FALSE(reg.IsOpen());
  EXPECT_EQ(reg.OpenPath(), "");
  EXPECT_FALSE(reg.Open("C", false));  // C exists only under the user's root
  EXPECT_FALSE(reg.Connect("elsewhere"));
}

}  // namespace
