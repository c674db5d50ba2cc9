/*
 * Binds the shared language-file functions to one folder and one choice file, so that listing,
 * reading the choice and selecting agree.
 */
#include "client/shell/LanguageChoice.h"

#include "client/shell/AppValues.h"

namespace {

// Plain concatenation: program_folder must end with a path separator.
std::string LanguageFolder() { return Shell().program_folder + "Language"; }
std::string ChoiceFile() { return Shell().program_folder + "Language.ini"; }

}  // namespace

std::vector<LanguageFile> ClientLanguageFiles() { return ListLanguageFiles(LanguageFolder()); }

std::string WantedClientLanguage() { return WantedLanguageName(ChoiceFile()); }

bool SelectClientLanguage(std::string_view name_utf8) {
  return SelectLanguageFile(LanguageFolder(), ChoiceFile(), name_utf8);
}
