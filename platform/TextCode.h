// 8-bit texts and their code pages.
//
// Texts in files, in the registry store and on the wire stay in their 8-bit
// code page: the system's double-byte code page (936, GBK) unless a file
// says otherwise with a UTF-8 byte-order mark. They are converted to UTF-8
// only where they are shown. The helpers here never split a double-byte
// character: a trail byte of code page 936 may be a letter, a backslash or
// a bracket, so every scan walks whole characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

enum class TextCode { Gbk, Utf8 };

// Length in bytes of the character that starts at s[pos] (1 at the end of a
// truncated or invalid sequence).
size_t char_length(TextCode code, std::string_view s, size_t pos);

// An ASCII capital letter in lower case; any other byte as it is.
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The value of a hexadecimal digit of either case; -1 for any other byte.
inline int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ASCII letters compared without case; other characters compared exactly.
bool equal_nocase(TextCode code, std::string_view a, std::string_view b);

// The longest prefix of s of at most max_bytes bytes that ends on a
// character boundary.
std::string_view cut_to_bytes(TextCode code, std::string_view s, size_t max_bytes);

// Every occurrence of the two characters `from` (single-byte characters)
// replaced by `to`, scanning whole characters.
std::string replace_all(TextCode code, std::string_view s, std::string_view from, std::string_view to);

// Conversions for display. Bytes that do not decode become U+FFFD.
std::string to_utf8(TextCode code, std::string_view s);
// UTF-8 to code page 936; characters it cannot hold become '?'.
std::string utf8_to_gbk(std::string_view utf8);
// A text of one code page in another (no change when they are the same).
std::string convert_text(TextCode from, TextCode to, std::string_view s);

// The UTF-8 byte-order mark.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace plat
