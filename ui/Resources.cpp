/*
 * Maps a resource type and number to a file path and copies one kind of resource out to a given
 * path.
 */
#include "ui/Resources.h"

#include "platform/FileIo.h"

std::string ResourceFile(std::string_view folder, std::string_view type, int id) {
  if (type.empty() || id < 0) return {};
  for (char c : type) {
    // No slash or dot passes, so the type stays a single folder name.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return {};
  }
  // The folder must bring its own trailing separator: "res/", "ICON", 5 gives "res/ICON/5".
  return std::string(folder) + std::string(type) + "/" + std::to_string(id);
}

bool ExtractOwnerData(std::string_view folder, int id, const std::string& path) {
  const std::string source = ResourceFile(folder, "OWNER_DATA", id);
  std::string data;
  if (source.empty() || plat::read_whole_file(source, data) != plat::ReadResult::Read) return false;
  plat::OutputFile out;
  return out.open(path.c_str()) && out.write(data.data(), data.size()) && out.commit();
}
