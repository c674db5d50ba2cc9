#include "platform/TextCode.h"

#include <iconv.h>

#include <cerrno>

namespace plat {

namespace {

unsigned char byte_at(std::string_view s, size_t pos) { return static_cast<unsigned char>(s[pos]); }

bool is_continuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// Length of a well-formed UTF-8 sequence at pos, 0 when it is not one.
size_t utf8_sequence(std::string_view s, size_t pos) {
  const unsigned char b = byte_at(s, pos);
  if (b < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    // E0 80 80 would be an overlong form, so after E0 the second byte starts at A0.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (pos + n > s.size()) return 0;
  const unsigned char second = byte_at(s, pos + 1);
  if (second < lo || second > hi) return 0;
  for (size_t i = 2; i < n; ++i) {
    if (!is_continuation(byte_at(s, pos + i))) return 0;
  }
  return n;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Converts with iconv; on a byte sequence it cannot take, calls
// on_bad(output, position) which appends a stand-in and returns how many
// input bytes to skip.
template <class OnBad>
std::string iconv_convert(const char* to, const char* from, std::string_view s, OnBad on_bad) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  // Without a converter the input comes back unconverted, and the caller gets no sign of it.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(s);
  out.reserve(s.size() * 3 / 2 + 4);
  size_t pos = 0;
  char buffer[1024];
  while (pos < s.size()) {
    char* in = const_cast<char*>(s.data()) + pos;
    size_t in_left = s.size() - pos;
    char* o = buffer;
    size_t o_left = sizeof buffer;
    const size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    // Saved before append, which may allocate and change errno.
    const int err = errno;
    out.append(buffer, static_cast<size_t>(o - buffer));
    pos = s.size() - in_left;
    if (r != static_cast<size_t>(-1)) break;
    // The buffer is full, the input is not bad: what fitted is already in out, and the next round
    // goes on from pos.
    if (err == E2BIG) continue;
    // EILSEQ or EINVAL: an unconvertible or truncated character.
    pos += on_bad(out, pos);
    // Back to the initial conversion state before the text after the skipped bytes.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

}  // namespace

size_t char_length(TextCode code, std::string_view s, size_t pos) {
  if (pos >= s.size()) return 0;
  const unsigned char b = byte_at(s, pos);
  if (b < 0x80) return 1;
  if (code == TextCode::Utf8) {
    const size_t n = utf8_sequence(s, pos);
    return n == 0 ? 1 : n;
  }
  // 81 5C is one character though 5C alone is a backslash; 81 20 is not, so 81 counts as 1.
  if (b >= 0x81 && b <= 0xFE && pos + 1 < s.size()) {
    const unsigned char t = byte_at(s, pos + 1);
    if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) return 2;
  }
  return 1;
}

bool equal_nocase(TextCode code, std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  size_t pos = 0;
  while (pos < a.size()) {
    const size_t n = char_length(code, a, pos);
    // Only single bytes are folded: in GBK, 81 41 and 81 61 differ although their trail bytes are
    // 'A' and 'a'.
    if (n == 1) {
      if (ascii_lower(a[pos]) != ascii_lower(b[pos])) return false;
    } else if (a.substr(pos, n) != b.substr(pos, n)) {
      return false;
    }
    pos += n;
  }
  // The same bytes walked on b must fall on the same boundaries; they do,
  // since every multi-byte character compared equal byte for byte.
  return true;
}

std::string_view cut_to_bytes(TextCode code, std::string_view s, size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t n = char_length(code, s, pos);
    // With max_bytes 2, 'a' and then a double-byte character stop here at pos 1, since 1 + 2
    // exceeds 2.
    if (pos + n > max_bytes) break;
    pos += n;
  }
  return s.substr(0, pos);
}

std::string replace_all(TextCode code, std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    // Tested only at character starts, so a trail byte never begins a match; the inserted text is
    // not scanned again.
    if (!from.empty() && s.compare(pos, from.size(), from) == 0) {
      out.append(to);
      pos += from.size();
      continue;
    }
    const size_t n = char_length(code, s, pos);
    out.append(s.substr(pos, n));
    pos += n;
  }
  return out;
}

std::string to_utf8(TextCode code, std::string_view s) {
  if (code == TextCode::Utf8) {
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) {
      const size_t n = utf8_sequence(s, pos);
      if (n == 0) {
        // One U+FFFD for each bad byte: E4 BD 41 gives two, then 'A'.
        out.append(kReplacement);
        ++pos;
      } else {
        out.append(s.substr(pos, n));
        pos += n;
      }
    }
    return out;
  }
  return iconv_convert("UTF-8", "CP936", s, [&](std::string& out, size_t pos) {
    out.append(kReplacement);
    return char_length(TextCode::Gbk, s, pos);
  });
}

std::string utf8_to_gbk(std::string_view utf8) {
  return iconv_convert("CP936", "UTF-8", utf8, [&](std::string& out, size_t pos) {
    out.push_back('?');
    return char_length(TextCode::Utf8, utf8, pos);
  });
}

std::string convert_text(TextCode from, TextCode to, std::string_view s) {
  if (from == to) return std::string(s);
  if (to == TextCode::Utf8) return to_utf8(from, s);
  // Only UTF-8 to GBK is left here.
  return utf8_to_gbk(s);
}

}  // namespace plat
