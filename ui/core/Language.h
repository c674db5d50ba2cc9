// Language texts. Every text a program of ours shows is looked up by key in
// section [String] of one language file, chosen at start-up among the
// language files of a folder by the name in a choice file (the client: its
// program folder's Language/*.ini and Language.ini).
//
// A language file stays in its own code page (936 unless it begins with a
// UTF-8 byte-order mark); a looked-up text carries its bytes and code page
// and is converted only where it is shown (LangText::Utf8) or written into an
// 8-bit file (LangText::Gbk).
//
// LoadLangString may be called from any thread. The chosen file is parsed
// once and read again when another file is chosen or it changes on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TextCode.h"

struct LangText {
  std::string bytes;
  plat::TextCode code = plat::TextCode::Gbk;

  std::string Utf8() const { return plat::to_utf8(code, bytes); }
  // In code page 936 (characters it cannot hold become '?').
  std::string Gbk() const { return plat::convert_text(code, plat::TextCode::Gbk, bytes); }
};

// A language file and the display name it gives itself ([Language] Language).
struct LanguageFile {
  std::string path;
  std::string name;  // UTF-8
};

// The language files (*.ini) of the folder that name themselves, ordered
// by file name without regard to case (sub-folders are ignored). The
// folder's name is found without case when the exact name does not exist.
std::vector<LanguageFile> ListLanguageFiles(const std::string& folder);

// [Language] Language of the choice file (UTF-8), "English" when the file
// or key is missing.
std::string WantedLanguageName(const std::string& choice_file);

// Chooses, of the folder's language files, the first whose display name
// equals the name exactly; an empty name takes the name from the choice
// file. When none matches, the choice stays as it was. True when a file was
// chosen.
bool SelectLanguageFile(const std::string& folder, const std::string& choice_file, std::string_view name_utf8);

// The chosen file's full path ("" until one is chosen).
std::string LanguageFilePath();
void SetLanguageFilePath(const std::string& path);

// The text of a key of [String], with each backslash-n turned into a line
// break; "Not found" when the key, the file or the choice is missing.
LangText LoadLangString(std::string_view key);

// A dialog's caption ([String] IDD<template>_Title, control < 0) or a
// control's text (IDD<template>_<control>) as written; nullopt when the key
// is missing or empty.
std::optional<LangText> LoadDialogText(int template_id, int control_id);

// The number of a bitmap resource by its name: [BitmapID] <name> of the
// language file, read as a decimal number (0 when it is none); nullopt when
// the name or the file is missing, or the text is "Not found".
std::optional<int32_t> BitmapIdOf(std::string_view name);

// Texts used as formats. Only %s, %d and %% are directives: %s takes the
// next argument (a number as decimal), %d the next number; a directive
// without a fitting argument, and every other '%', stays as written. A %s
// given an empty text between blanks, or with a blank at the start or end
// of the text, leaves no doubled, leading or trailing blank.
class FormatArg {
 public:
  FormatArg(int n) : number_(n), is_number_(true) {}
  FormatArg(long n) : number_(n), is_number_(true) {}
  FormatArg(long long n) : number_(n), is_number_(true) {}
  FormatArg(unsigned n) : number_(n), is_number_(true) {}
  // 8-bit texts (code page 936).
  FormatArg(std::string_view text) : text_(text) {}
  FormatArg(const std::string& text) : text_(text) {}
  FormatArg(const char* text) : text_(text) {}
  FormatArg(const LangText& text) : text_(text.bytes), code_(text.code) {}

  bool is_number() const { return is_number_; }
  long long number() const { return number_; }
  std::string text_in(plat::TextCode code) const;

 private:
  long long number_ = 0;
  bool is_number_ = false;
  std::string text_;
  plat::TextCode code_ = plat::TextCode::Gbk;
};

// Formats bytes in the given code page.
std::string SafeFormat(std::string_view format, plat::TextCode code, const std::vector<FormatArg>& args);
LangText FormatLangText(const LangText& format, const std::vector<FormatArg>& args);
// The text of a key formatted with the arguments, as 8-bit text for files
// and the operation log (LangText::Gbk).
std::string FormatLangGbk(std::string_view key, const std::vector<FormatArg>& args);
