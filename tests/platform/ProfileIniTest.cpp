// The private-profile engine, CIniFile and the code-page helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/ProfileIni.h"
#include "platform/TextCode.h"
#include "support/Fifo.h"
#include "support/TempFolders.h"

using plat::TextCode;
using testsupport::read_file;
using testsupport::TempFolder;
using testsupport::write_file;
namespace ini = plat::ini;

namespace {

// One file text with one lookup in it. The marker for the default is kept apart from the empty
// string, because "k=" is present and empty while a missing key gives the default.
struct ReadCase {
  const char* name;
  std::string file;
  const char* section;
  const char* key;
  std::string expected;  // "<default>" when the default comes back
};

// Looks each key up in two ways, by get_string and by a line-by-line scan of the section, and
// expects the same answer from both. A change to the rules for quotes, blanks or double-byte
// characters must therefore hold for both.
TEST(ProfileRead, FindsValuesAsTheSettingsFilesExpect) {
  const ReadCase cases[] = {
      {"names without case", "[Setting]\r\nCommport=1234\r\n", "setting", "COMMPORT", "1234"},
      {"blanks around names and value", "  [ S ]  \r\n  key  =  a value  \r\n", "S", " key ", "a value"},
      {"double quotes", "[S]\r\nk=\"a b\"\r\n", "S", "k", "a b"},
      {"single quotes", "[S]\r\nk='x'\r\n", "S", "k", "x"},
      {"unmatched quote kept", "[S]\r\nk=\"abc\r\n", "S", "k", "\"abc"},
      {"lone quote kept", "[S]\r\nk=\"\r\n", "S", "k", "\""},
      {"inner quotes kept", "[S]\r\nk=\"a\"b\"\r\n", "S", "k", "a\"b"},
      {"empty value", "[S]\r\nk=\r\n", "S", "k", ""},
      {"key without '=' is missing", "[S]\r\nk\r\n", "S", "k", "<default>"},
      {"first key wins", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "1"},
      {"first section wins", "[S]\r\nk=1\r\n[s]\r\nk=2\r\nj=3\r\n", "S", "j", "<default>"},
      {"comment is no key", "[S]\r\n;k=1\r\n", "S", ";k", "<default>"},
      {"LF line ends", "[S]\nk=lf\n[T]\nk=t\n", "T", "k", "t"},
      {"CR line ends", "[S]\rk=cr\r", "S", "k", "cr"},
      {"no line end at the end", "[S]\r\nk=end", "S", "k", "end"},
      {"key before any section", "k=0\r\n[S]\r\nk=1\r\n", "S", "k", "1"},
      {"8-bit bytes kept", "[S]\r\nk=\xA1\xEC\xFF\x80\r\n", "S", "k", "\xA1\xEC\xFF\x80"},
      {"'=' in the value", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
      {"UTF-8 byte-order mark skipped", "\xEF\xBB\xBF[S]\r\nk=\xE4\xB8\xAD\r\n", "S", "k", "\xE4\xB8\xAD"},
      // A double-byte character whose trail byte is a letter is not folded.
      {"trail byte not folded", "[S]\r\n\x81\x41=1\r\n", "S", "\x81\x61", "<default>"},
      {"trail byte matched exactly", "[S]\r\n\x81\x41=1\r\n", "S", "\x81\x41", "1"},
      // A trail byte ']' does not close a section name.
      {"trail byte ']' closes nothing", "[a\x81]\r\nk=1\r\n", "a\x81", "k", "<default>"},
      {"trail byte ']' inside a section name", "[\x81]x]\r\nk=1\r\n", "\x81]x", "k", "1"},
  };
  TempFolder dir;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "t.ini", c.file);
    // Turns the marker into the default text passed below, so a value that is found cannot be
    // mistaken for it.
    const std::string expected = c.expected == "<default>" ? "dflt" : c.expected;
    EXPECT_EQ(ini::get_string(dir / "t.ini", c.section, c.key, "dflt"), expected);
    // The line-by-line scan of a section finds the same: the first line of
    // the key's name decides.
    std::optional<std::string> scanned;
    // Set by the first line with the wanted name, even one without '='. For a bare "k" the value
    // is absent, so scanned stays empty and the default comes out, as it does from get_string.
    bool met = false;
    // Filled in by the scan through its last argument. The visitor holds it by reference, so it
    // compares names in the encoding that the scan has stored by then.
    TextCode code = TextCode::Gbk;
    ASSERT_EQ(ini::scan_section(
                  dir / "t.ini", c.section, 4096,
                  [&](std::string_view key, std::optional<std::string_view> value) {
                    // Callers may pass a key with blanks around it, as the " key " case does.
                    // equal_nocase gets names as they are, so the wanted one is trimmed here
                    // first.
                    std::string_view wanted(c.key);
                    while (!wanted.empty() && wanted.front() == ' ') wanted.remove_prefix(1);
                    while (!wanted.empty() && wanted.back() == ' ') wanted.remove_suffix(1);
                    // Returning true keeps the scan going; after the first match the remaining
                    // lines are passed over.
                    if (met || !plat::equal_nocase(code, key, wanted)) return true;
                    met = true;
                    if (value) scanned = std::string(*value);
                    return true;
                  },
                  &code),
              plat::ReadResult::Read);
    // The scan reports Read even where the section is not found: that result concerns the file,
    // and only the absent value shows the miss.
    EXPECT_EQ(scanned.value_or("dflt"), expected);
  }
}

TEST(ProfileRead, ScanningASectionLineByLine) {
  TempFolder dir;
  std::vector<std::string> seen;
  const auto collect = [&](std::string_view key, std::optional<std::string_view> value) {
    seen.push_back(std::string(key) + "=" + std::string(value.value_or("<none>")));
    return true;
  };
  EXPECT_EQ(ini::scan_section(dir / "missing.ini", "S", 100, collect), plat::ReadResult::Missing);
  // Keys in file order, twice where written twice; the scan stops at the
  // next section; a long line is read as its start.
  write_file(dir / "s.ini", "[S]\r\na=1\r\nb\r\na=2\r\nlong=" + std::string(50, 'x') + "\r\n[T]\r\nc=3\r\n");
  // The limit of 20 bytes counts the whole line: "long=" takes 5, so 15 of the 50 x's remain. The
  // section is also found as "s" although the file has "S".
  EXPECT_EQ(ini::scan_section(dir / "s.ini", "s", 20, collect), plat::ReadResult::Read);
  EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b=<none>", "a=2", "long=" + std::string(15, 'x')}));
  // visit can stop the scan.
  seen.clear();
  EXPECT_EQ(ini::scan_section(dir / "s.ini", "S", 100,
                              [&](std::string_view key, std::optional<std::string_view> value) {
                                collect(key, value);
                                // Stops after the first line, so one entry is collected. The scan
                                // still reports Read, since stopping is the visitor's choice and
                                // no error.
                                return false;
                              }),
            plat::ReadResult::Read);
  EXPECT_EQ(seen.size(), 1u);
  // Not a regular file: never opened for reading.
  ASSERT_TRUE(testsupport::make_fifo(dir / "fifo.ini"));
  // Starts as Read, so the Failed expected below has to come from the call itself.
  plat::ReadResult fifo = plat::ReadResult::Read;
  EXPECT_TRUE(testsupport::returns_promptly(dir / "fifo.ini",
                                            [&] { fifo = ini::scan_section(dir / "fifo.ini", "S", 100, collect); }));
  EXPECT_EQ(fifo, plat::ReadResult::Failed);
}

TEST(ProfileRead, DefaultsAndNumbers) {
  TempFolder dir;
  // Blanks and tabs at the end of a default are cut off, also when the file does not exist.
  EXPECT_EQ(ini::get_string(dir / "missing.ini", "S", "k", "def  \t"), "def");
  write_file(dir / "n.ini",
             "[N]\r\nneg=-5\r\nplus= +7\r\ntail=12abc\r\nword=abc\r\nempty=\r\nwrap=4294967295\r\nq=\"42\"\r\n");
  EXPECT_EQ(ini::get_int(dir / "n.ini", "N", "neg", 9), -5);
  EXPECT_EQ(ini::get_int(dir / "n.ini", "N", "plus", 9), 7);
  // Conversion takes the leading number and stops at the first other character, so "12abc" is 12.
  EXPECT_EQ(ini::get_int(dir / "n.ini", "N", "tail", 9), 12);
  // A value that is present without any digits counts as 0. The default is only for a key that is
  // missing or whose value is empty.
  EXPECT_EQ(ini::get_int(dir / "n.ini", "N", "word", 9), 0);
  EXPECT_EQ(ini::get_int(dir / "n.ini", "N", "empty", 9), 9);
  EXPECT_EQ(ini::get_int(dir / "n.ini", "N", "missing", 9), 9);
  // 4294967295 is 2^32 - 1, which wraps to -1 in 32 bits instead of being refused or clamped.
  EXPECT_EQ(ini::get_int(dir / "n.ini", "N", "wrap", 9), -1);
  EXPECT_EQ(ini::get_int(dir / "n.ini", "N", "q", 9), 42);
}

TEST(ProfileRead, ListsSectionsAndKeys) {
  TempFolder dir;
  write_file(dir / "l.ini", "[A]\r\nx=1\r\n;note\r\ny\r\n\r\n[B]\r\n[a]\r\nz=2\r\n");
  // Section names come back as written and in file order, with "A" and "a" both listed although a
  // lookup treats them as one name.
  EXPECT_EQ(ini::section_names(dir / "l.ini"), (std::vector<std::string>{"A", "B", "a"}));
  // Asking for "a" finds the first match, "[A]", so z from the later "[a]" is not listed. The note
  // is skipped, and y counts as a key without '='.
  EXPECT_EQ(ini::key_names(dir / "l.ini", "a"), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(ini::key_names(dir / "l.ini", "C").empty());
}

// The file before and after one write. An absent value asks for the key to be deleted, and an
// absent key for the whole section.
struct WriteCase {
  const char* name;
  std::string before;  // "<none>": no file
  const char* section;
  std::optional<std::string> key, value;
  std::string after;  // "<none>": still no file
};

// Compares whole files byte for byte, so it also catches changes to lines that the write should
// have left alone: comments, blank lines, mixed line ends and a byte-order mark.
TEST(ProfileWrite, ChangesOnlyTheLinesConcerned) {
  const WriteCase cases[] = {
      {"new file", "<none>", "S", "k", "v", "[S]\r\nk=v\r\n"},
      {"new key after the section's last line", "[S]\r\na=1\r\n\r\n[T]\r\nb=2\r\n", "s", "k", "v",
       "[S]\r\na=1\r\nk=v\r\n\r\n[T]\r\nb=2\r\n"},
      {"replaced value keeps the stored name", "; c\r\n[S]\r\n  Key = old \r\nz=1\n", "S", "KEY", "new",
       "; c\r\n[S]\r\nKey=new\r\nz=1\n"},
      {"new section at the end", "[S]\r\na=1\r\n", "T", "k", "v", "[S]\r\na=1\r\n[T]\r\nk=v\r\n"},
      {"line end added before a new section", "[S]\r\na=1", "T", "k", "v", "[S]\r\na=1\r\n[T]\r\nk=v\r\n"},
      {"line end added before a new key", "[S]\r\na=1", "S", "k", "v", "[S]\r\na=1\r\nk=v\r\n"},
      {"null value deletes the key", "[S]\r\na=1\r\nk=2\r\nb=3\r\n", "S", "K", std::nullopt, "[S]\r\na=1\r\nb=3\r\n"},
      {"null key deletes the section", "[R]\r\nr=0\r\n[S]\r\na=1\r\n; c\r\n\r\n[T]\r\nb=2\r\n", "s", std::nullopt,
       std::nullopt, "[R]\r\nr=0\r\n[T]\r\nb=2\r\n"},
      {"deleting what is missing creates no file", "<none>", "S", "k", std::nullopt, "<none>"},
      {"value with a line break refused", "[S]\r\na=1\r\n", "S", "a", "x\r\n[T]", "[S]\r\na=1\r\n"},
      {"8-bit bytes written as they are", "<none>", "S\xB0\xA1", "k", "\xA1\xEC\xFF", "[S\xB0\xA1]\r\nk=\xA1\xEC\xFF\r\n"},
      {"byte-order mark kept", "\xEF\xBB\xBF[S]\r\na=1\r\n", "S", "a", "2", "\xEF\xBB\xBF[S]\r\na=2\r\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string path = dir / "w.ini";
    if (c.before != "<none>") write_file(path, c.before);
    // These views point into the strings of the case, which outlives the call. Copying only what
    // is set keeps "absent" apart from "empty".
    std::optional<std::string_view> key, value;
    if (c.key) key = *c.key;
    if (c.value) value = *c.value;
    // The one refused case is recognized by its name, so the text here must match the table. The
    // other writes report success, including the deletion of a key from a file that does not
    // exist.
    const bool refused = c.name == std::string("value with a line break refused");
    EXPECT_EQ(ini::write_string(path, c.section, key, value), !refused);
    struct stat st {};
    if (c.after == "<none>") {
      // A failing stat shows that there is no file, so a deletion has not created one.
      EXPECT_NE(::stat(path.c_str(), &st), 0);
    } else {
      EXPECT_EQ(read_file(path), c.after);
    }
  }
}

TEST(ProfileWrite, KeepsTheModeAndFindsTheFileWithoutCase) {
  TempFolder dir;
  write_file(dir / "Sub/OtherSet.ini", "[CommPort]\r\nCommport=9000\r\n");
  ::chmod((dir / "Sub/OtherSet.ini").c_str(), 0600);
  // Folder, file name, section and key are all spelled in another case than on disk and are still
  // found.
  EXPECT_EQ(ini::get_int(dir / "sub/otherset.INI", "COMMPORT", "commport", 1), 9000);
  ASSERT_TRUE(ini::write_string(dir / "SUB/otherset.ini", "CommPort", "CommPort", "9100"));
  // The key keeps the spelling stored in the file, "Commport", although the write said "CommPort".
  EXPECT_EQ(read_file(dir / "Sub/OtherSet.ini"), "[CommPort]\r\nCommport=9100\r\n");
  // One entry in the folder means that the write made no second file in the other spelling and
  // left no temporary behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "Sub"), std::filesystem::directory_iterator()), 1);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "Sub/OtherSet.ini").c_str(), &st), 0);
  // The mode set by chmod has to survive the write, since a settings file may be private to its
  // owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(ini::write_string(dir / "no/such/folder/x.ini", "S", "k", "v"));
}

TEST(ProfileWrite, UpdateWithAModeGivesTheFileThatMode) {
  TempFolder dir;
  // Returns 0 for a path that does not exist; the last check of this test uses that to show a file
  // is absent.
  const auto mode_of = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  // Builds the edit that update applies to the parsed document. It captures only a view, which is
  // enough because the callers pass string literals.
  const auto set = [](std::string_view value) {
    return [value](ini::Document& doc) { return doc.write("S", "k", value); };
  };
  ASSERT_TRUE(ini::update(dir / "new.ini", set("1"), 0600));
  EXPECT_EQ(mode_of(dir / "new.ini"), 0600u) << "a new file";

  write_file(dir / "Old.ini", "[S]\r\nk=1\r\n");
  ::chmod((dir / "Old.ini").c_str(), 0644);
  // Writes the value that is already there. The mode must still go from 0644 to 0600, so an update
  // that skips unchanged contents may not skip the mode.
  ASSERT_TRUE(ini::update(dir / "old.INI", set("1"), 0600));
  EXPECT_EQ(mode_of(dir / "Old.ini"), 0600u) << "contents unchanged";
  ::chmod((dir / "Old.ini").c_str(), 0644);
  ASSERT_TRUE(ini::update(dir / "old.INI", set("2"), 0600));
  EXPECT_EQ(mode_of(dir / "Old.ini"), 0600u) << "contents changed";
  EXPECT_EQ(read_file(dir / "Old.ini"), "[S]\r\nk=2\r\n");
  EXPECT_EQ(mode_of(dir / "old.INI"), 0u) << "no file of the asked case was made";
}

TEST(IniFile, BoundAndUnbound) {
  TempFolder dir;
  // The cast picks the overload for C strings; a null name leaves the object without a file.
  CIniFile unbound(static_cast<const char*>(nullptr));
  EXPECT_EQ(unbound.GetInt("S", "k", 7), 7);
  // Without a file the text getter returns an empty string and ignores its default, whereas GetInt
  // above returns the default it was given.
  EXPECT_EQ(unbound.GetString("S", "k", "d"), "");
  EXPECT_FALSE(unbound.WriteString("S", "k", "v"));
  EXPECT_TRUE(unbound.GetSectionNames().empty());
  EXPECT_EQ(unbound.GetKeyCount("S"), 0);
  unbound.SetFileName(static_cast<const char*>(nullptr));
  EXPECT_FALSE(unbound.IsBound());

  CIniFile file(dir / "f.ini");
  const std::string long_text(300, 'x');
  EXPECT_TRUE(file.WriteString("S", "Long", long_text));
  EXPECT_TRUE(file.WriteInt("S", "n", -12));
  EXPECT_TRUE(file.WriteString("S", "dup", "v"));
  // Two results held at once are two texts, each whole.
  const std::string a = file.GetString("S", "long", "");
  const std::string b = file.GetString("S", "N", "");
  EXPECT_EQ(a, long_text);
  EXPECT_EQ(b, "-12");
  EXPECT_EQ(file.GetInt("S", "n", 0), -12);
  // Names are listed in the order they were written and with the spelling of that first write.
  EXPECT_EQ(file.GetKeyNames("S"), (std::vector<std::string>{"Long", "n", "dup"}));
  EXPECT_EQ(file.GetSectionValues("S"), (std::vector<std::string>{long_text, "-12", "v"}));
  EXPECT_EQ(file.GetKeyCount("S"), 3);
  EXPECT_TRUE(file.KeyExists("S", "Long"));
  // This lookup compares exactly, unlike GetString, which found "Long" as "long" above, and
  // DeleteKey, which removes it by that name below.
  EXPECT_FALSE(file.KeyExists("S", "long"));  // exact, as listed
  EXPECT_TRUE(file.ValueExists("S", "v"));
  EXPECT_FALSE(file.ValueExists("S", "V"));
  EXPECT_TRUE(file.DeleteKey("S", "long"));
  // Deleting "long" removed the key stored as "Long", so two of the three are left.
  EXPECT_EQ(file.GetKeyCount("S"), 2);
  EXPECT_TRUE(file.DeleteSection("s"));
  EXPECT_TRUE(file.GetSectionNames().empty());
}

TEST(IniFile, ASettingsFileThatIsAFifoReadsAsMissingAndIsNotReplaced) {
  TempFolder dir;
  const std::string fifo = dir / "DvrList.ini";
  ASSERT_TRUE(testsupport::make_fifo(fifo));
  const CIniFile file(dir / "dvrlist.ini");  // found without case, as settings files are
  int sum = 0;
  std::string name;
  std::vector<std::string> sections{"stale"};
  // This and the values above start as something other than what is expected, so a call that did
  // nothing would show.
  bool written = true;
  // All four calls run inside one timed closure, since each of them has to open or examine the
  // FIFO and could block there.
  EXPECT_TRUE(testsupport::returns_promptly(fifo, [&] {
    sum = file.GetInt("NUMBER", "sum", -1);
    name = file.GetString("DVR01", "DVRNAME", "none");
    sections = file.GetSectionNames();
    written = file.WriteInt("NUMBER", "sum", 1);
  })) << "a read waited for a writer";
  EXPECT_EQ(sum, -1);
  EXPECT_EQ(name, "none");
  EXPECT_TRUE(sections.empty());
  EXPECT_FALSE(written) << "a file that cannot be read is not replaced";
  struct stat st {};
  // Looks at the path itself. A FIFO still being there shows that the write did not put a regular
  // file in its place.
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(TextCode, WalksWholeCharacters) {
  // GBK: 0x81 0x5C is one character whose trail byte is a backslash.
  EXPECT_EQ(plat::replace_all(TextCode::Gbk, "a\\nb\x81\\n", "\\n", "\n"), "a\nb\x81\\n");
  // UTF-8: a backslash after a three-byte character is a backslash.
  EXPECT_EQ(plat::replace_all(TextCode::Utf8, "\xE4\xB8\xAD\\n", "\\n", "\n"), "\xE4\xB8\xAD\n");
  // The text is 4 bytes and the limit 3 falls inside the last character, so the cut goes back to 2
  // bytes rather than leave half a character.
  EXPECT_EQ(plat::cut_to_bytes(TextCode::Gbk, "ab\xB0\xA1", 3), "ab");
  // One byte plus a three-byte character is 4, so a limit of 3 leaves only the "a".
  EXPECT_EQ(plat::cut_to_bytes(TextCode::Utf8, "a\xE4\xB8\xAD", 3), "a");
  EXPECT_TRUE(plat::equal_nocase(TextCode::Gbk, "Setting", "SETTING"));
  // The second bytes are the codes of 'A' and 'a', but here they are trail bytes of two different
  // characters. Folding byte by byte would wrongly call them equal.
  EXPECT_FALSE(plat::equal_nocase(TextCode::Gbk, "\xB0\x41", "\xB0\x61"));
}

TEST(TextCode, ConvertsForDisplay) {
  EXPECT_EQ(plat::to_utf8(TextCode::Gbk, "\xB0\xA1 ok"), "\xE5\x95\x8A ok");  // 啊
  // 0xFF begins no character in GBK, so it becomes the replacement character U+FFFD and the "b"
  // after it survives. The literal is split because "\xFFb" would be read as one longer hex
  // escape.
  EXPECT_EQ(plat::to_utf8(TextCode::Gbk, "a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // C0 80 is an overlong form of NUL and not valid UTF-8. Each of its two bytes is replaced on its
  // own, which gives two replacement characters.
  EXPECT_EQ(plat::to_utf8(TextCode::Utf8, "a\xC0\x80" "b"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
  EXPECT_EQ(plat::utf8_to_gbk("\xE5\x95\x8A"), "\xB0\xA1");
  // The four bytes of the character give a single '?', not one for each byte.
  EXPECT_EQ(plat::utf8_to_gbk("x\xF0\x9F\x98\x80y"), "x?y");  // an emoji has no code in 936
}

}  // namespace
