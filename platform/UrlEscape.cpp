/*
 * Appends a name to a URL byte by byte, percent-escaping what is not an ASCII letter, digit or one
 * of "-._~".
 */
#include "platform/UrlEscape.h"

namespace plat {

void append_url_escaped(std::string* url, std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : name) {
    // Unsigned, so that c >> 4 stays within kHex.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      *url += ch;
    } else {
      *url += '%';
      *url += kHex[c >> 4];
      *url += kHex[c & 15];
    }
  }
}

}  // namespace plat
