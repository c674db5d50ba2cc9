/*
 * Lists the language files of a folder, remembers one as chosen and answers key lookups from its
 * parsed contents. SelectLanguageFile passes the path of the matching file to SetLanguageFilePath;
 * afterwards LoadLangString, LoadDialogText and BitmapIdOf all read through FindString, which
 * loads the document when needed. The path, the document and its signature are shared state under
 * one mutex. Texts travel with their code page, so SafeFormat can step through whole characters
 * and convert each argument to the format's code page.
 */
#include "ui/core/Language.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "platform/FileIo.h"
#include "platform/ProfileIni.h"
#include "platform/TextCode.h"

namespace {

// The chosen file and its parsed contents, read again when the choice or
// the file changes.
std::mutex g_path_lock;
std::string g_path;
// Empty until the first lookup after a choice.
std::optional<plat::ini::Document> g_doc;
plat::FileSignature g_signature;

// Tells a missing key (text empty, code still that of the file) from no chosen file, for which
// FindString returns nullopt.
struct FoundText {
  std::optional<std::string> text;
  plat::TextCode code;
};

// The text of a key of a section ([String] unless told) in the chosen file;
// nullopt when no file is chosen.
std::optional<FoundText> FindString(std::string_view key, std::string_view section = "String") {
  // Held through the signature check and the parse, so other lookups wait during a reload. The
  // mutex is not recursive: nothing called from here may take it again.
  std::lock_guard<std::mutex> guard(g_path_lock);
  if (g_path.empty()) return std::nullopt;
  // Taken before reading: a change after it reads again.
  const plat::FileSignature now = plat::file_signature(plat::ini::resolve_path_nocase(g_path));
  if (!g_doc || now != g_signature) {
    g_doc = plat::ini::load(g_path);
    g_signature = now;
  }
  return FoundText{g_doc->find(section, key), g_doc->code()};
}

std::string lower_ascii(std::string s) {
  for (char& c : s) c = plat::ascii_lower(c);
  return s;
}

// The name needs at least one character before the ending: "A.INI" passes, a bare ".ini" does not.
bool ends_with_ini(const std::string& name) {
  return name.size() > 4 && lower_ascii(name.substr(name.size() - 4)) == ".ini";
}

}  // namespace

std::vector<LanguageFile> ListLanguageFiles(const std::string& files_folder) {
  std::vector<LanguageFile> out;
  std::string folder = files_folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder = plat::ini::resolve_path_nocase(folder) + "/";
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      struct stat st {};
      // stat follows symbolic links, so a link to a regular file is listed as well.
      if (!ends_with_ini(name) || ::stat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = lower_ascii(a), lb = lower_ascii(b);
    // Names that differ only in case fall back to byte order, "EN.ini" before "en.ini". This keeps
    // the list independent of readdir's order, which matters because SelectLanguageFile takes the
    // first match.
    return la != lb ? la < lb : a < b;
  });
  for (const std::string& name : names) {
    const plat::ini::Document doc = plat::ini::load(folder + name);
    const std::string shown = doc.find("Language", "Language").value_or("");
    if (!shown.empty()) out.push_back(LanguageFile{folder + name, plat::to_utf8(doc.code(), shown)});
  }
  return out;
}

std::string WantedLanguageName(const std::string& choice_file) {
  const plat::ini::Document doc = plat::ini::load(choice_file);
  const auto name = doc.find("Language", "Language");
  return name ? plat::to_utf8(doc.code(), *name) : std::string("English");
}

bool SelectLanguageFile(const std::string& folder, const std::string& choice_file, std::string_view name_utf8) {
  const std::string wanted = name_utf8.empty() ? WantedLanguageName(choice_file) : std::string(name_utf8);
  for (const LanguageFile& file : ListLanguageFiles(folder)) {
    // Both names are UTF-8 by now, so a choice file and a language file in different code pages
    // can still match.
    if (file.name == wanted) {
      SetLanguageFilePath(file.path);
      return true;
    }
  }
  return false;
}

std::string LanguageFilePath() {
  std::lock_guard<std::mutex> guard(g_path_lock);
  return g_path;
}

void SetLanguageFilePath(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_path_lock);
  g_path = path;
  // Dropping the document forces the next lookup to load the new file; the signature alone would
  // not show that the path has changed.
  g_doc.reset();
}

LangText LoadLangString(std::string_view key) {
  const auto found = FindString(key);
  if (!found) return LangText{"Not found", plat::TextCode::Gbk};
  if (!found->text) return LangText{"Not found", found->code};
  // The code page is passed along because the second byte of a code page 936 character can be
  // 0x5C, the value of a backslash.
  return LangText{plat::replace_all(found->code, *found->text, "\\n", "\n"), found->code};
}

std::optional<LangText> LoadDialogText(int template_id, int control_id) {
  // Template 130 gives "IDD130_Title" for control -1 and "IDD130_1001" for control 1001.
  const std::string key = "IDD" + std::to_string(template_id) + "_" +
                          (control_id < 0 ? std::string("Title") : std::to_string(control_id));
  const auto found = FindString(key);
  if (!found || !found->text || found->text->empty()) return std::nullopt;
  return LangText{*found->text, found->code};
}

std::optional<int32_t> BitmapIdOf(std::string_view name) {
  const auto found = FindString(name, "BitmapID");
  if (!found || !found->text) return std::nullopt;
  const std::string text = plat::replace_all(found->code, *found->text, "\\n", "\n");
  if (text == "Not found") return std::nullopt;
  return plat::ini::parse_int(text, 0);
}

std::string FormatArg::text_in(plat::TextCode code) const {
  if (is_number_) return std::to_string(number_);
  return plat::convert_text(code_, code, text_);
}

std::string SafeFormat(std::string_view format, plat::TextCode code, const std::vector<FormatArg>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size();) {
    const size_t n = plat::char_length(code, format, i);
    // Multi-byte characters are copied whole, and a '%' at the very end, with no letter after it,
    // is copied as it stands.
    if (n != 1 || format[i] != '%' || i + 1 >= format.size()) {
      out.append(format.substr(i, n));
      i += n;
      continue;
    }
    const char directive = format[i + 1];
    if (directive == '%') {
      out += '%';
    } else if (directive == 's' && next < args.size()) {
      const std::string text = args[next++].text_in(code);
      out += text;
      // An empty text leaves no doubled, leading or trailing blank
      // ("Operator %s logged in" without a name).
      const bool blank_before = out.empty() || out.back() == ' ';
      // With an empty name "Operator %s logged in" has "Operator " in out and a blank following,
      // which is skipped, giving "Operator logged in". "User %s" ends at the directive, so the
      // blank already written is removed, giving "User".
      if (text.empty() && blank_before) {
        if (i + 2 < format.size() && format[i + 2] == ' ') {
          i += 1;  // the blank after it goes
        } else if (i + 2 == format.size() && !out.empty()) {
          out.pop_back();  // the blank before it goes
        }
      }
    } else if (directive == 'd' && next < args.size()) {
      // The argument is used up even when it is a text, so later directives keep their places: "%d
      // %d" with "x" and 5 gives "%d 5".
      const FormatArg& arg = args[next++];
      out += arg.is_number() ? std::to_string(arg.number()) : std::string("%d");
    } else {
      out += '%';  // not a directive: the '%' stays, the next character follows as written
      // Advancing by one byte lets the next round measure the following character, which may be a
      // multi-byte one.
      i += 1;
      continue;
    }
    i += 2;
  }
  return out;
}

LangText FormatLangText(const LangText& format, const std::vector<FormatArg>& args) {
  return LangText{SafeFormat(format.bytes, format.code, args), format.code};
}

// For a missing key the format is "Not found", which has no directives, so the arguments are
// dropped.
std::string FormatLangGbk(std::string_view key, const std::vector<FormatArg>& args) {
  return FormatLangText(LoadLangString(key), args).Gbk();
}
