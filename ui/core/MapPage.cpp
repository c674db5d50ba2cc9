/*
 * Builds script calls and the address for a map page, converts and checks coordinates, and looks
 * for a default route in the kernel's tables. The call builders turn each value into a script
 * literal and let Call join them into one statement. Nothing is kept between calls. The
 * HasDefaultRoute without arguments reads the two kernel files and hands their texts to the other
 * overload, which works on text alone.
 */
#include "ui/core/MapPage.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/UrlEscape.h"

namespace {

// Route flags of the kernel's tables.
constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;

// to_chars writes the shortest digits that read back as the same double and ignores the locale; a
// decimal comma would split the value into two arguments. Infinities and NaN become the script's
// own NaN, since "inf" or "nan" would be unknown names there.
std::string JsNumber(double value) {
  if (!std::isfinite(value)) return "NaN";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string JsInteger(int value) { return std::to_string(value); }

// The arguments are inserted as they are, so they must already be script literals. "resize" with
// 800 and 600 gives: if (typeof resize === 'function') resize(800,600); which does nothing while
// the page has no such function.
std::string Call(std::string_view name, const std::vector<std::string>& args) {
  std::string text = "if (typeof ";
  text += name;
  text += " === 'function') ";
  text += name;
  text += '(';
  for (size_t i = 0; i < args.size(); ++i) {
    if (i != 0) text += ',';
    text += args[i];
  }
  text += ");";
  return text;
}

// The code point of the UTF-8 sequence at i and its length; length 0 for a
// byte that does not start a well-formed sequence.
uint32_t DecodeUtf8(std::string_view s, size_t i, size_t& length) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  length = 0;
  size_t n = 0;
  uint32_t cp = 0;
  if (c < 0x80) {
    length = 1;
    return c;
  }
  // 0xC0 and 0xC1 could begin only overlong forms; leaving them out here spares two-byte sequences
  // the range check below.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not text.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  length = n;
  return cp;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A text that does not begin with a hexadecimal digit, or whose value is too large, gives 0.
unsigned long Hex(const std::string& text) {
  unsigned long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return value;
}

// A file that cannot be opened gives an empty text, which HasDefaultRoute treats as a table
// without routes.
std::string FileText(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string JsStringLiteral(std::string_view utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size();) {
    size_t length = 0;
    const uint32_t cp = DecodeUtf8(utf8, i, length);
    if (length == 0) {  // not UTF-8: the replacement character
      out += "\\uFFFD";
      // Only one byte is skipped, so decoding resumes at the next possible start; a sequence cut
      // after two of its three bytes gives two replacement characters.
      ++i;
      continue;
    }
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp == 0x7F || cp == '<' || cp == '>' || cp == '&' || cp == 0x2028 || cp == 0x2029) {
      // Escaping '<' keeps a "</script>" in a text from closing a script element, and a raw line
      // break would end the literal early. The largest value here is 0x2029, so six characters and
      // the zero fit.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(cp));
      out += escaped;
    } else {
      out.append(utf8.substr(i, length));
    }
    i += length;
  }
  out += '"';
  return out;
}

std::string MoveCall(const MapMove& move) {
  return Call("move", {JsNumber(move.latitude), JsNumber(move.longitude), JsInteger(move.index),
                       JsStringLiteral(move.speed), JsStringLiteral(move.vehicle), JsStringLiteral(move.icon),
                       JsInteger(move.count)});
}

std::string ResizeCall(int16_t width, int16_t height) {
  return Call("resize", {JsInteger(width), JsInteger(height)});
}

std::string SetPositionCall(int16_t index) { return Call("setposition", {JsInteger(index)}); }

double DegreesMinutesToDecimal(double value) {
  // Truncating towards zero keeps the sign right: 31.30, meaning 31 degrees 30 minutes, gives
  // 31.5, and -31.30 gives -31.5.
  const double whole = std::trunc(value);
  return whole + (value - whole) * 100.0 / 60.0;
}

bool IsMapPosition(double latitude, double longitude) {
  // The limits themselves pass, and so does the point 0, 0.
  return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
         std::fabs(longitude) <= 180.0;
}

std::string MapPageUrl(const std::string& folder, std::string_view tiles) {
  // Every name of the path escaped, the slashes between them kept.
  const std::string path = folder + std::string(kMapPageFile);
  std::string url = "file://";
  for (size_t start = 0;;) {
    const size_t slash = path.find('/', start);
    plat::append_url_escaped(&url, std::string_view(path).substr(start, slash - start));
    if (slash == std::string::npos) break;
    url += '/';
    start = slash + 1;
  }
  url += "?tiles=";
  plat::append_url_escaped(&url, tiles);
  return url;
}

bool HasDefaultRoute(std::string_view ipv4_routes, std::string_view ipv6_routes) {
  // IPv4: a header line, then interface, destination, gateway, flags,
  // reference count, use, metric, mask, ... (hexadecimal).
  std::istringstream v4{std::string(ipv4_routes)};
  std::string line;
  std::getline(v4, line);
  while (std::getline(v4, line)) {
    const std::vector<std::string> w = Words(line);
    // The mask must be zero as well, because a zero destination with a longer mask covers only
    // part of the address range.
    if (w.size() >= 8 && Hex(w[1]) == 0 && Hex(w[7]) == 0 && (Hex(w[3]) & kRouteUp) != 0) return true;
  }
  // IPv6: destination, prefix length, source, its prefix length, next hop,
  // metric, reference count, use, flags, interface. The kernel keeps a
  // rejecting ::/0 route of its own on lo.
  std::istringstream v6{std::string(ipv6_routes)};
  while (std::getline(v6, line)) {
    const std::vector<std::string> w = Words(line);
    // The destination has 32 hexadecimal digits, too many for Hex, which would return 0 for most
    // real addresses; it is therefore compared as text.
    if (w.size() < 10 || w[0].find_first_not_of('0') != std::string::npos || Hex(w[1]) != 0) continue;
    const unsigned long flags = Hex(w[8]);
    if ((flags & kRouteUp) != 0 && (flags & kRouteReject) == 0) return true;
  }
  return false;
}

bool HasDefaultRoute() { return HasDefaultRoute(FileText("/proc/net/route"), FileText("/proc/net/ipv6_route")); }
