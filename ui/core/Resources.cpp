/*
 * Builds paths below a program's data folder from a resource's type and its number or name, and
 * copies one such file out; an empty path means the request was refused.
 */
#include "ui/core/Resources.h"

#include "platform/FileIo.h"

namespace {

bool PlainType(std::string_view type) {
  if (type.empty()) return false;
  for (char c : type) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

std::string ResourceFile(std::string_view folder, std::string_view type, int id) {
  if (!PlainType(type) || id < 0) return {};
  return std::string(folder) + std::string(type) + "/" + std::to_string(id);
}

std::string NamedResourceFile(std::string_view folder, std::string_view type, std::string_view name) {
  // With '/' and ".." refused, the name cannot lead to another directory. A zero byte would cut
  // the path short in a C string.
  if (!PlainType(type) || name.empty() || name == "." || name == ".." ||
      name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
    return {};
  }
  return std::string(folder) + std::string(type) + "/" + std::string(name);
}

bool ExtractOwnerData(std::string_view folder, int id, const std::string& path) {
  const std::string source = ResourceFile(folder, "OWNER_DATA", id);
  std::string data;
  // The source is read whole before the output is opened, so a missing resource leaves the target
  // untouched.
  if (source.empty() || plat::read_whole_file(source, data) != plat::ReadResult::Read) return false;
  plat::OutputFile out;
  return out.open(path.c_str()) && out.write(data.data(), data.size()) && out.commit();
}
