// Private-profile (INI) files, read and written as the settings files of the
// client have always been: section lines in square brackets, then one
// "key=value" line per key, CR LF line ends.
//
// - Section and key names are compared without regard to ASCII case, and
//   with blanks around them ignored. The first section and the first key of
//   a name win.
// - A value loses the blanks around it and one pair of matching single or
//   double quotes that encloses it. A line without '=' is a key without a
//   value (it reads as missing). Lines beginning with ';' are comments.
// - Writing rewrites only the line concerned and keeps every other byte of
//   the file as it was (line ends, comments, blank lines, spacing). A new key
//   goes after the last line of its section, a new section at the end of the
//   file. A null value deletes the key, a null key the whole section.
// - Bytes are kept as they are: files are in code page 936 unless they begin
//   with a UTF-8 byte-order mark, which is kept; scans walk whole characters.
// - Results are returned whole, by value.
// - File names are matched without regard to case when the exact name does
//   not exist (see resolve_path_nocase).
//
// Writes replace the file atomically (a new file renamed over the old one,
// keeping its mode unless a mode is given) and are serialised within the
// process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileIo.h"
#include "platform/TextCode.h"

namespace plat::ini {

// One parsed file.
class Document {
 public:
  // Parses file contents (an absent file is an empty document).
  explicit Document(std::string contents = {});

  TextCode code() const { return code_; }
  const std::string& contents() const { return raw_; }

  // The value of a key, or nullopt when the section or key is missing or
  // the key has no value.
  std::optional<std::string> find(std::string_view section, std::string_view key) const;
  std::vector<std::string> section_names() const;
  std::vector<std::string> key_names(std::string_view section) const;

  // Sets (value) or deletes (nullopt) a key; nullopt as key deletes the
  // section. False when a name or value holds a line break.
  bool write(std::string_view section, std::optional<std::string_view> key,
             std::optional<std::string_view> value);

 private:
  struct Line {
    size_t begin = 0;  // offset of the line in raw_
    size_t length = 0;  // without its line end
    size_t end = 0;  // offset after its line end
    bool header = false;
    std::string name;  // section name of a header, key name of a key line
    std::optional<std::string> value;  // key lines with '=' only
    bool comment = false;
    bool blank = false;
  };
  struct Section {
    std::string name;
    size_t header = 0;  // line index of the header
    size_t first = 0, last = 0;  // line range [first, last) of its body
  };

  void parse();
  const Section* find_section(std::string_view name) const;
  const Line* find_key(const Section& s, std::string_view key, size_t* index) const;

  std::string raw_;
  size_t body_ = 0;  // offset after the byte-order mark
  TextCode code_ = TextCode::Gbk;
  std::vector<Line> lines_;
  std::vector<Section> sections_;
};

// Whole-file operations on a path.
Document load(const std::string& path);

// GetPrivateProfileString: the value, or the default with its trailing
// blanks removed.
std::string get_string(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view default_value);
// The value, nullopt when missing.
std::optional<std::string> find_string(const std::string& path, std::string_view section, std::string_view key);
// GetPrivateProfileInt: a decimal number with an optional sign, read up to
// the first other character (wrapping like a 32-bit unsigned number); the
// default when the key is missing or its value empty.
int32_t get_int(const std::string& path, std::string_view section, std::string_view key, int32_t default_value);
std::vector<std::string> section_names(const std::string& path);
std::vector<std::string> key_names(const std::string& path, std::string_view section);

// WritePrivateProfileString: creates the file on the first write; a null
// value deletes the key, a null key the section. False when the file cannot
// be written or a text holds a line break.
bool write_string(const std::string& path, std::string_view section, std::optional<std::string_view> key,
                  std::optional<std::string_view> value);

// Several changes in one replacement of the file: reads the file (a missing
// file is empty), lets `change` edit the document and writes the result
// once, atomically. False, leaving the file as it was, when the file cannot
// be read or written or `change` answers false. With a mode, the file (if
// there is one) has that mode afterwards, also when its contents stay as
// they were.
bool update(const std::string& path, const std::function<bool(Document&)>& change,
            std::optional<mode_t> mode = std::nullopt);

// Reads one section of a file line by line, never holding the whole file
// (for files that may be very large): calls visit(key, value) for every key
// line of the first section of that name, in file order, with the value as
// find returns it (nullopt for a line without '='). A key written twice is
// visited twice; lookups find the first. A line longer than max_line bytes
// is read as its first max_line bytes. visit answers false to stop early.
// code receives the file's code page. Missing when the file does not exist;
// Failed when it cannot be read or is not a regular file.
ReadResult scan_section(const std::string& path, std::string_view section, size_t max_line,
                        const std::function<bool(std::string_view key, std::optional<std::string_view> value)>& visit,
                        TextCode* code = nullptr);

// Parses a decimal number the way get_int does.
int32_t parse_int(std::string_view text, int32_t default_value);

// A path whose components that do not exist as spelled are replaced by an
// existing entry of the same name in another letter case, where there is
// one. Components after the first that matches nothing stay as given.
std::string resolve_path_nocase(const std::string& path);

}  // namespace plat::ini
