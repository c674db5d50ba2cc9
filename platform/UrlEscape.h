// One name inside a URL: every byte but the unreserved letters, digits and
// "-._~" percent-escaped, so that no byte of a name ("/", "@", ":", "%",
// "#", ";" or a byte of a multibyte text) changes what the address means.
// The share backend and the FTP client build their addresses with it.
#pragma once

#include <string>
#include <string_view>

namespace plat {

void append_url_escaped(std::string* url, std::string_view name);

}  // namespace plat
