// The client's language files: Language/*.ini in the program folder, one
// of them chosen by the name in Language.ini beside them (ui/core/Language.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/core/Language.h"

std::vector<LanguageFile> ClientLanguageFiles();
// [Language] Language of Language.ini in the program folder (UTF-8),
// "English" when the file or key is missing.
std::string WantedClientLanguage();
// Chooses the first of the client's language files whose display name
// equals the name exactly; an empty name takes the name from Language.ini.
// When none matches, the choice stays as it was. True when a file was
// chosen.
bool SelectClientLanguage(std::string_view name_utf8);
