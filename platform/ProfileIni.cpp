/*
 * Parses INI text into lines and sections that refer back to the raw bytes by offset, and edits it
 * by changing those bytes in place and parsing again. Lookups on a path load and parse the whole
 * file each time, while scan_section streams it and keeps one line in memory. Both ways share
 * classify_line and unquote, so they agree on what a line means. Changes to files go through
 * update, which holds one process-wide lock from reading the old contents to replacing them.
 */
#include "platform/ProfileIni.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "platform/DebugLog.h"
#include "platform/FileIo.h"

namespace plat::ini {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool has_line_break(std::string_view s) {
  // The explicit length 3 brings the NUL character into the set; without it the literal would end
  // before the NUL.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A value without one pair of enclosing quotes.
std::string unquote(const std::string& v) {
  // The size test keeps a lone quote character from being taken as both the opening and the
  // closing one.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// What a line of a file is: blank, a comment, a section header (its name)
// or a key (its name and, after an '=', its value; both without the blanks
// around them).
struct LineParts {
  // The name and value are views into the line given to classify_line, so they must be copied if
  // they are to outlive it.
  enum Kind { Blank, Comment, Header, Key } kind = Blank;
  std::string_view name;
  std::optional<std::string_view> value;
};

// Decides by the first character after the blanks. A line that opens with '[' but has no ']' falls
// through and is read as a key, so "[a=1" is the key "[a" with the value "1".
LineParts classify_line(TextCode code, std::string_view line) {
  LineParts parts;
  const std::string_view text = trim(line);
  if (text.empty()) return parts;
  if (text.front() == ';') {
    parts.kind = LineParts::Comment;
    return parts;
  }
  if (text.front() == '[') {
    // The header runs to the last ']' of the line.
    size_t close = std::string_view::npos;
    // Steps by whole characters because the second byte of a code page 936 character can equal
    // ']'. Taking the last bracket means "[a]b] x" names the section "a]b".
    for (size_t i = 1; i < text.size(); i += char_length(code, text, i)) {
      if (text[i] == ']') close = i;
    }
    if (close != std::string_view::npos) {
      parts.kind = LineParts::Header;
      parts.name = trim(text.substr(1, close - 1));
      return parts;
    }
  }
  parts.kind = LineParts::Key;
  const size_t eq = text.find('=');  // '=' is never a trail byte
  if (eq == std::string_view::npos) {
    parts.name = text;
  } else {
    parts.name = trim(text.substr(0, eq));
    parts.value = trim(text.substr(eq + 1));
  }
  return parts;
}

std::mutex& write_lock() {
  static std::mutex m;
  return m;
}

// A missing file reads as an empty one.
bool read_file(const std::string& path, std::string& out) {
  // Missing counts as success here, which lets update create a file on its first write; only a
  // real read failure stops it.
  return read_whole_file(path, out) != ReadResult::Failed;
}

// Replaces the file at path with the contents: a new file in the same folder
// renamed over the old one, with the given mode, else the old one's (0644 for
// a new file).
bool replace_file(const std::string& path, const std::string& contents, std::optional<mode_t> given) {
  std::string target = path;
  char resolved[PATH_MAX];
  // Follows symbolic links first, so that the rename replaces the file a link points to and not
  // the link itself. When the file does not exist yet, realpath fails and the path is used as
  // given.
  if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  mode_t mode = 0644;
  struct stat st {};
  if (given) {
    mode = *given;
  } else if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  }
  const bool ok = replace_file_contents(target, contents, mode);
  if (!ok) {
    debug_log("ini: cannot write %s (errno %d)", target.c_str(), errno);
  }
  return ok;
}

}  // namespace

Document::Document(std::string contents) : raw_(std::move(contents)) { parse(); }

// Rebuilds every offset and index from raw_. Each edit must end with this call, because the edit
// shifts the bytes behind it; pointers to lines and sections obtained before it are no longer
// valid.
void Document::parse() {
  lines_.clear();
  sections_.clear();
  body_ = 0;
  code_ = TextCode::Gbk;
  if (std::string_view(raw_).substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    code_ = TextCode::Utf8;
    body_ = kUtf8Bom.size();
  }
  const std::string_view all(raw_);
  size_t pos = body_;
  while (pos < all.size()) {
    Line line;
    line.begin = pos;
    const size_t brk = all.find_first_of("\r\n", pos);
    if (brk == std::string_view::npos) {
      line.length = all.size() - pos;
      line.end = all.size();
    } else {
      line.length = brk - pos;
      // CR LF is one line end, and a lone CR or a lone LF is one too, so files with mixed line
      // ends keep their line count.
      line.end = brk + ((all[brk] == '\r' && brk + 1 < all.size() && all[brk + 1] == '\n') ? 2 : 1);
    }
    pos = line.end;
    const LineParts parts = classify_line(code_, all.substr(line.begin, line.length));
    line.blank = parts.kind == LineParts::Blank;
    line.comment = parts.kind == LineParts::Comment;
    line.header = parts.kind == LineParts::Header;
    line.name = std::string(parts.name);
    if (parts.value) line.value = std::string(*parts.value);
    lines_.push_back(std::move(line));
  }
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (!lines_[i].header) continue;
    // A section runs up to the next header, and the last one to the end of the file. Lines before
    // the first header belong to no section and are not found by any lookup.
    if (!sections_.empty()) sections_.back().last = i;
    sections_.push_back(Section{lines_[i].name, i, i + 1, lines_.size()});
  }
}

const Document::Section* Document::find_section(std::string_view name) const {
  name = trim(name);
  for (const Section& s : sections_) {
    if (equal_nocase(code_, s.name, name)) return &s;
  }
  return nullptr;
}

const Document::Line* Document::find_key(const Section& s, std::string_view key, size_t* index) const {
  key = trim(key);
  if (key.empty()) return nullptr;
  for (size_t i = s.first; i < s.last; ++i) {
    const Line& l = lines_[i];
    // A line such as "=5" has an empty name and can match no key. Headers need no test, since a
    // section's range ends before the next one.
    if (l.blank || l.comment || l.name.empty()) continue;
    if (equal_nocase(code_, l.name, key)) {
      if (index != nullptr) *index = i;
      return &l;
    }
  }
  return nullptr;
}

std::optional<std::string> Document::find(std::string_view section, std::string_view key) const {
  const Section* s = find_section(section);
  if (s == nullptr) return std::nullopt;
  const Line* l = find_key(*s, key, nullptr);
  // The first line of that name decides: if it has no '=', the key reads as missing even when a
  // later line of the same name has a value.
  if (l == nullptr || !l->value) return std::nullopt;
  return unquote(*l->value);
}

std::vector<std::string> Document::section_names() const {
  std::vector<std::string> out;
  for (const Section& s : sections_) out.push_back(s.name);
  return out;
}

std::vector<std::string> Document::key_names(std::string_view section) const {
  std::vector<std::string> out;
  const Section* s = find_section(section);
  if (s == nullptr) return out;
  for (size_t i = s->first; i < s->last; ++i) {
    const Line& l = lines_[i];
    if (!l.blank && !l.comment && !l.name.empty()) out.push_back(l.name);
  }
  return out;
}

bool Document::write(std::string_view section, std::optional<std::string_view> key,
                     std::optional<std::string_view> value) {
  // A line break inside a name or value would split the line in two when the text is parsed again,
  // so it is refused before anything is changed.
  if (has_line_break(section) || (key && has_line_break(*key)) || (value && has_line_break(*value))) {
    return false;
  }
  const Section* s = find_section(section);
  if (!key) {  // delete the section
    if (s == nullptr) return true;
    const size_t from = lines_[s->header].begin;
    // The range runs to the next header and so takes the section's comments and blank lines with
    // it. A later section of the same name stays, and is the one found from then on.
    const size_t to = s->last < lines_.size() ? lines_[s->last].begin : raw_.size();
    raw_.erase(from, to - from);
    parse();
    return true;
  }
  const std::string_view k = trim(*key);
  if (k.empty()) return true;
  if (!value) {  // delete the key
    size_t index = 0;
    if (s == nullptr || find_key(*s, k, &index) == nullptr) return true;
    const Line& l = lines_[index];
    raw_.erase(l.begin, l.end - l.begin);
    parse();
    return true;
  }
  if (s != nullptr) {
    size_t index = 0;
    if (const Line* l = find_key(*s, k, &index)) {
      // Only the text before the line end is replaced, so the line end stays, and the name keeps
      // the file's spelling. Writing 81 to " Port = 80" under the key "port" gives "Port=81".
      raw_.replace(l->begin, l->length, l->name + "=" + std::string(*value));
    } else {
      // Starts at the header, so a section without keys gets the new one directly below it. Blank
      // lines that end the section stay behind the new key, as the gap before the next header.
      size_t after = s->header;
      for (size_t i = s->first; i < s->last; ++i) {
        if (!lines_[i].blank) after = i;
      }
      const Line& last = lines_[after];
      std::string insert = std::string(k) + "=" + std::string(*value) + "\r\n";
      // This holds only for a last line of the file that has no line end. Adding y=2 after a final
      // "x=1" must first close that line, or the result would be "x=1y=2".
      if (last.end == last.begin + last.length) insert.insert(0, "\r\n");  // no line end yet
      raw_.insert(last.end, insert);
    }
  } else {
    // Measured against body_, so that an empty file, or one with only a byte-order mark, does not
    // start with an empty line.
    if (raw_.size() > body_ && raw_.back() != '\n' && raw_.back() != '\r') raw_ += "\r\n";
    raw_.append("[").append(trim(section)).append("]\r\n").append(k).append("=").append(*value).append("\r\n");
  }
  parse();
  return true;
}

Document load(const std::string& path) {
  std::string contents;
  // A file that cannot be read gives an empty document, so callers of load cannot tell it from a
  // missing one.
  if (!read_file(resolve_path_nocase(path), contents)) contents.clear();
  return Document(std::move(contents));
}

std::string get_string(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view default_value) {
  if (auto v = find_string(path, section, key)) return *v;
  while (!default_value.empty() && is_blank(default_value.back())) default_value.remove_suffix(1);
  return std::string(default_value);
}

std::optional<std::string> find_string(const std::string& path, std::string_view section, std::string_view key) {
  // Each call reads and parses the file again; for several keys, load it once and use the
  // Document.
  return load(path).find(section, key);
}

// Reads the file in chunks of 64 KiB, joins the pieces of a line across chunks and hands each
// finished line to take_line. It stops at the header after the wanted section, so the rest of a
// large file is not read through.
ReadResult scan_section(const std::string& path, std::string_view section, size_t max_line,
                        const std::function<bool(std::string_view, std::optional<std::string_view>)>& visit,
                        TextCode* code) {
  if (code != nullptr) *code = TextCode::Gbk;
  const std::string real = resolve_path_nocase(path);
  // Never opened for reading unless it is a regular file, so the read never
  // waits for a writer.
  const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  struct stat st {};
  // Checked on the open descriptor, so the answer is about the very file that is read below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadResult::Failed;
  }
  TextCode file_code = TextCode::Gbk;
  bool first_line = true;
  bool inside = false;  // in the first section of that name
  bool done = false;    // past it, or visit asked to stop
  bool seen = false;    // that section was met
  std::string line;
  // Handles the finished line and empties it for the next one. Only the first line of the file is
  // tested for a byte-order mark, which also settles the code page for all that follow.
  const auto take_line = [&] {
    std::string_view text(line);
    if (first_line) {
      first_line = false;
      if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        file_code = TextCode::Utf8;
        text.remove_prefix(kUtf8Bom.size());
      }
    }
    const LineParts parts = classify_line(file_code, text);
    if (parts.kind == LineParts::Header) {
      if (inside) {
        // Any header ends the section, even one that repeats its name, in keeping with lookups
        // that use the first section only.
        done = true;
      } else if (!seen && equal_nocase(file_code, parts.name, trim(section))) {
        inside = seen = true;
      }
    } else if (inside && parts.kind == LineParts::Key && !parts.name.empty()) {
      std::optional<std::string_view> value;
      std::string unquoted;
      if (parts.value) {
        // Holds the bytes that value refers to during the call. Both views given to visit end with
        // it, so a visitor that wants to keep them must copy them.
        unquoted = unquote(std::string(*parts.value));
        value = unquoted;
      }
      if (!visit(parts.name, value)) done = true;
    }
    line.clear();
  };
  std::string buffer(64 * 1024, '\0');
  // Kept across reads, so a CR at the end of one chunk and the LF at the start of the next still
  // count as one line end.
  bool after_cr = false;
  bool pending = false;  // a line has begun
  ReadResult result = ReadResult::Read;
  while (!done) {
    const ssize_t n = read_some(fd, buffer.data(), buffer.size());
    if (n < 0) {
      result = ReadResult::Failed;
      break;
    }
    if (n == 0) break;
    std::string_view chunk(buffer.data(), static_cast<size_t>(n));
    while (!chunk.empty() && !done) {
      if (after_cr && chunk.front() == '\n') chunk.remove_prefix(1);  // the LF of a CR LF
      after_cr = false;
      const size_t brk = chunk.find_first_of("\r\n");
      const std::string_view part = chunk.substr(0, brk);
      // Set apart from line, so that a line counts as begun even if max_line leaves none of its
      // bytes.
      if (!part.empty()) pending = true;
      // The rest of a line longer than max_line is dropped.
      if (line.size() < max_line) line.append(part.substr(0, max_line - line.size()));
      if (brk == std::string_view::npos) break;
      after_cr = chunk[brk] == '\r';
      chunk.remove_prefix(brk + 1);
      take_line();
      pending = false;
    }
  }
  // The last line may have no line end. It is dropped after a read error, where it could be
  // incomplete, and after a stop.
  if (result == ReadResult::Read && !done && pending) take_line();
  ::close(fd);
  // Written only after the last visit; while visit runs, *code still holds the initial Gbk.
  if (code != nullptr) *code = file_code;
  return result;
}

int32_t parse_int(std::string_view text, int32_t default_value) {
  text = trim(text);
  if (text.empty()) return default_value;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Wraps modulo 2 to the 32nd, so "4294967295" gives -1 and "4294967297" gives 1. Text without
    // leading digits, such as "abc" or "-", gives 0 and not the default.
    n = n * 10u + static_cast<uint32_t>(c - '0');
  }
  if (negative) n = 0u - n;
  return static_cast<int32_t>(n);
}

int32_t get_int(const std::string& path, std::string_view section, std::string_view key, int32_t default_value) {
  const auto v = find_string(path, section, key);
  return v ? parse_int(*v, default_value) : default_value;
}

std::vector<std::string> section_names(const std::string& path) { return load(path).section_names(); }

std::vector<std::string> key_names(const std::string& path, std::string_view section) {
  return load(path).key_names(section);
}

bool write_string(const std::string& path, std::string_view section, std::optional<std::string_view> key,
                  std::optional<std::string_view> value) {
  return update(path, [&](Document& doc) { return doc.write(section, key, value); });
}

// The lock covers reading, changing and replacing, so two threads cannot overwrite each other's
// changes. The mutex is not recursive: change must not call update or write_string itself.
bool update(const std::string& path, const std::function<bool(Document&)>& change, std::optional<mode_t> mode) {
  std::lock_guard<std::mutex> guard(write_lock());
  const std::string real = resolve_path_nocase(path);
  std::string contents;
  if (!read_file(real, contents)) return false;
  Document doc(contents);
  if (!change(doc)) return false;
  // Deleting an absent key, for example, leaves the bytes equal; the file is then neither
  // rewritten nor created.
  if (doc.contents() == contents) {
    // Nothing to write; an existing file still gets the mode asked for.
    if (mode && ::chmod(real.c_str(), *mode) != 0 && errno != ENOENT) {
      debug_log("ini: cannot set the mode of %s (errno %d)", real.c_str(), errno);
      return false;
    }
    return true;
  }
  return replace_file(real, doc.contents(), mode);
}

// Returns at once when the path exists as spelled. lstat does not follow a final symbolic link, so
// a link whose target is gone still counts as existing.
std::string resolve_path_nocase(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) == 0) return path;
  std::string out = path.front() == '/' ? "/" : "";
  size_t pos = 0;
  bool searching = true;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty()) continue;
    std::string next = out + ((out.empty() || out.back() == '/') ? "" : "/") + part;
    // Once a component matches nothing, the directories below it cannot exist either, so the rest
    // is appended without looking.
    if (searching && ::lstat(next.c_str(), &st) != 0) {
      std::string best;
      if (DIR* dir = ::opendir(out.empty() ? "." : out.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
          // Takes the lowest name in byte order, so the result does not depend on the order of the
          // directory: of "Conf.ini" and "CONF.INI" it picks "CONF.INI".
          if (equal_nocase(TextCode::Utf8, e->d_name, part) && (best.empty() || best > e->d_name)) best = e->d_name;
        }
        ::closedir(dir);
      }
      if (best.empty()) {
        searching = false;
      } else {
        next = out + ((out.empty() || out.back() == '/') ? "" : "/") + best;
      }
    }
    out = next;
  }
  // Splitting at slashes loses a trailing one, so it is put back here.
  if (!path.empty() && path.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

}  // namespace plat::ini
