// Parses arbitrary INI file contents, writes one key and checks that it
// reads back, also after parsing the written file again, and that every
// text converted for display is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ProfileIni.h"
#include "platform/TextCode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string section = "S" + std::to_string(data[0] % 4);
  const std::string key = "k" + std::to_string(data[1] % 4);
  const std::string value = "v" + std::to_string(data[2]);
  const std::string contents(reinterpret_cast<const char*>(data) + 3, size - 3);

  plat::ini::Document doc(contents);
  for (const std::string& name : doc.section_names()) {
    for (const std::string& k : doc.key_names(name)) (void)doc.find(name, k);
  }
  if (!doc.write(section, key, value)) std::abort();
  if (doc.find(section, key) != value) std::abort();
  if (plat::ini::Document(doc.contents()).find(section, key) != value) std::abort();

  for (plat::TextCode code : {plat::TextCode::Gbk, plat::TextCode::Utf8}) {
    const std::string shown = plat::to_utf8(code, contents);
    if (plat::to_utf8(plat::TextCode::Utf8, shown) != shown) std::abort();
  }
  return 0;
}
