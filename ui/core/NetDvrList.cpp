/*
 * Turns the recorder records into INI sections and back. Saving numbers the sections from 1 in the
 * order given and writes the total last; reading starts from that total and rebuilds each record
 * through the same section names. Fixed-width fields pass through one bounded read and one bounded
 * copy, so neither direction runs past a field.
 */
#include "ui/core/NetDvrList.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Ipv4Text.h"
#include "platform/ProfileIni.h"
#include "platform/TextCode.h"

namespace {

// Two digits are a minimum, not a limit: position 7 gives DVR07 and 100 gives DVR100.
std::string Section(int position) {
  char section[16];
  std::snprintf(section, sizeof section, "DVR%02d", position);
  return section;
}

// Stops at the field's width when no NUL comes first, so a completely filled field is still read
// within bounds.
std::string Text(const char* field, size_t width) { return std::string(field, strnlen(field, width)); }

}  // namespace

void SetRecordText(char* field, size_t width, std::string_view text) {
  if (width == 0) return;
  const std::string_view cut = plat::cut_to_bytes(plat::TextCode::Gbk, text, width - 1);
  // Clearing the whole field first supplies the terminating NUL, as the cut text takes at most
  // width - 1 bytes, and leaves no old text behind it.
  std::memset(field, 0, width);
  std::memcpy(field, cut.data(), cut.size());
}

bool SaveNetDvrList(const std::string& path, const std::vector<NetDvrRecord>& records) {
  bool ok = true;  // a key that cannot be written fails the save but not the others
  const bool saved = plat::ini::update(path, [&](plat::ini::Document& doc) {
    int count = 0;
    for (const NetDvrRecord& r : records) {
      const std::string section = Section(++count);
      ok &= doc.write(section, "DVRBUSNAME", Text(r.busName, sizeof r.busName));
      ok &= doc.write(section, "DVRNAME", Text(r.dvrName, sizeof r.dvrName));
      ok &= doc.write(section, "DVRIPORDOMAIN", plat::ipv4_text(r.ipAddress));
      ok &= doc.write(section, "DVRID", Text(r.dvrId, sizeof r.dvrId));
      ok &= doc.write(section, "DVRPORT", std::to_string(r.port));
      ok &= doc.write(section, "DVRISLOGIN", r.loggedIn != 0 ? "1" : "0");
      ok &= doc.write(section, "DVRLOGINHANDLE", std::to_string(r.loginHandle));
    }
    // An empty list stores 0 here, which makes readers ignore sections left from before.
    ok &= doc.write("NUMBER", "sum", std::to_string(count));
    return true;
  });
  return saved && ok;
}

std::vector<NetDvrRecord> ReadNetDvrList(const std::string& path) {
  std::vector<NetDvrRecord> records;
  const plat::ini::Document doc = plat::ini::load(path);
  const int32_t sum = plat::ini::parse_int(doc.find("NUMBER", "sum").value_or(""), 0);
  // A sum beyond the file's sections names sections that are not there.
  const size_t sections = doc.section_names().size();
  for (int32_t i = 1; i <= sum && static_cast<size_t>(i) <= sections; ++i) {
    const std::string section = Section(i);
    const auto text = [&](const char* key) { return doc.find(section, key).value_or(""); };
    const auto number = [&](const char* key) { return plat::ini::parse_int(text(key), 0); };
    NetDvrRecord r{};
    SetRecordText(r.busName, text("DVRBUSNAME"));
    SetRecordText(r.dvrName, text("DVRNAME"));
    r.ipAddress = plat::dotted_to_ipv4(text("DVRIPORDOMAIN")).value_or(0xFFFFFFFFu);
    SetRecordText(r.dvrId, text("DVRID"));
    r.port = static_cast<uint16_t>(number("DVRPORT"));
    r.loggedIn = number("DVRISLOGIN") != 0 ? 1 : 0;
    r.loginHandle = number("DVRLOGINHANDLE");
    records.push_back(r);
  }
  return records;
}
