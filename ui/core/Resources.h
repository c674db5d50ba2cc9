// A program's built-in data by type and number. Icons are drawn in the
// code (Icons.h); pictures and other data ship as files of the program's
// data folder (for the client resources/data in the sources, installed
// beside the language files), where the resource of a type and number is
// the file "<type>/<number>" (CarTitle.bmp and dvrlist.bmp keep the names
// they are opened by).
#pragma once

#include <string>
#include <string_view>

// The file of a resource in the folder (given with its trailing '/'); ""
// when the type is not a plain name (letters, digits, '_') or the number is
// below 0.
std::string ResourceFile(std::string_view folder, std::string_view type, int id);

// The file of a resource known by name ("<type>/<name>" in the folder); ""
// when the type is not a plain name or the name is not a plain file name
// (empty, ".", "..", or holding a '/').
std::string NamedResourceFile(std::string_view folder, std::string_view type, std::string_view name);

// Writes the resource of type "OWNER_DATA" with the number to the file,
// which is created or has its contents replaced. False, leaving the file as
// it was, when there is no such resource or the file cannot be written.
// Nothing calls it yet.
bool ExtractOwnerData(std::string_view folder, int id, const std::string& path);
