// The text keys a program's windows ask for, against the language files
// shipped for it: the keys the code looks texts up by (the literal
// "IDS_..." and "lDS_..." keys of the program's sources and of the kit it
// shares), and the keys its windows translate themselves by, their caption
// ("IDD<t>_Title") and each control showing a text of its own
// ("IDD<t>_<control>"), gathered while the windows are made
// (DialogKeys). The windows are made under a language file without texts:
// the texts the code looks up then read "Not found", so only the windows'
// built-in texts count. A window of a translated template that a test does
// not make fails the test (ExpectEveryTemplateMade), so a new window is
// not missed.
#pragma once

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/ProfileIni.h"
#include "support/TempFolders.h"
#include "ui/widgets/UiText.h"
#include "support/TestPaths.h"

namespace testsupport {

// The source tree, with a trailing '/'.
inline std::string SourceTree() { return std::string(SolSourceDir()) + "/"; }

// The literal text keys of the sources under the folders.
inline std::set<std::string> LiteralKeys(const std::vector<std::string>& folders) {
  std::set<std::string> keys;
  const std::regex key("\"([Il]DS_[A-Za-z0-9_]+)\"");
  for (const std::string& folder : folders) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceTree() + folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string text = read_file(entry.path().string());
      for (std::sregex_iterator it(text.begin(), text.end(), key), end; it != end; ++it) keys.insert((*it)[1]);
    }
  }
  return keys;
}

// The templates of the windows that translate themselves by their own
// template, as their sources declare them: for each
// "TranslateDialog(this, kTemplate)" under the folders, the class whose
// function holds it, and that class's "kTemplate = <n>" in the header
// beside the source.
inline std::set<int> TranslatedTemplates(const std::vector<std::string>& folders) {
  std::set<int> templates;
  const std::regex function("\n(C[A-Za-z0-9_]+)::");
  for (const std::string& folder : folders) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceTree() + folder)) {
      if (entry.path().extension() != ".cpp") continue;
      const std::string source = read_file(entry.path().string());
      std::filesystem::path header_path = entry.path();
      header_path.replace_extension(".h");
      const std::string header = std::filesystem::exists(header_path) ? read_file(header_path.string()) : "";
      for (size_t at = source.find("TranslateDialog(this, kTemplate)"); at != std::string::npos;
           at = source.find("TranslateDialog(this, kTemplate)", at + 1)) {
        std::string owner;
        const std::string before = source.substr(0, at);
        for (std::sregex_iterator it(before.begin(), before.end(), function), end; it != end; ++it) owner = (*it)[1];
        const size_t declared = header.find("class " + owner + " ");
        const size_t value = header.find("kTemplate = ", declared);
        EXPECT_TRUE(!owner.empty() && declared != std::string::npos && value != std::string::npos)
            << entry.path() << ": the template of " << owner;
        if (declared != std::string::npos && value != std::string::npos) {
          templates.insert(std::stoi(header.substr(value + 12)));
        }
      }
    }
  }
  return templates;
}

// A text of a language: one with a letter (a time "00:00" is none).
inline bool LanguageText(const wxString& text) {
  for (const wxUniChar c : text) {
    if (!c.IsAscii() || std::isalpha(static_cast<unsigned char>(c.GetValue())) != 0) return true;
  }
  return false;
}

// A control that shows a text of its own.
inline bool ShowsText(const wxWindow& w) {
  return dynamic_cast<const wxButton*>(&w) != nullptr || dynamic_cast<const wxStaticText*>(&w) != nullptr ||
         dynamic_cast<const wxCheckBox*>(&w) != nullptr || dynamic_cast<const wxRadioButton*>(&w) != nullptr ||
         dynamic_cast<const wxStaticBox*>(&w) != nullptr || dynamic_cast<const wxToggleButton*>(&w) != nullptr;
}

// What the windows made meanwhile translate themselves by: the keys with
// the built-in text each stands for, and every template asked.
class DialogKeys {
 public:
  DialogKeys() {
    SetDialogTextProbe([this](int template_id, int control, const wxWindow& built) {
      templates_.insert(template_id);
      const wxString text = built.GetLabel();
      if (!LanguageText(text) || text == "Not found") return;
      if (control < 0 && !built.IsTopLevel()) return;  // a page has no caption
      if (control >= 0 && !ShowsText(built)) return;
      const std::string key = control < 0 ? "IDD" + std::to_string(template_id) + "_Title"
                                          : "IDD" + std::to_string(template_id) + "_" + std::to_string(control);
      keys_.emplace(key, text.utf8_string());
    });
  }
  ~DialogKeys() { SetDialogTextProbe(nullptr); }
  const std::map<std::string, std::string>& keys() const { return keys_; }
  const std::set<int>& templates() const { return templates_; }

 private:
  std::map<std::string, std::string> keys_;
  std::set<int> templates_;
};

// Each shipped language file of the folder has every key but the dialog
// keys left out; for a dialog's key the message names the built-in text it
// would replace.
inline void ExpectEveryKey(const std::string& folder, const std::set<std::string>& looked_up,
                           const std::map<std::string, std::string>& dialog_keys,
                           const std::set<std::string>& left_out = {}) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SourceTree() + folder)) {
    if (entry.path().extension() != ".ini") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const plat::ini::Document language(read_file(entry.path().string()));
    for (const std::string& key : looked_up) EXPECT_TRUE(language.find("String", key)) << key << " is missing";
    for (const auto& [key, built_in] : dialog_keys) {
      if (left_out.count(key) != 0) continue;
      EXPECT_TRUE(language.find("String", key)) << key << " is missing (built-in text \"" << built_in << "\")";
    }
  }
  EXPECT_GT(files, 0) << folder;
}

inline void ExpectEveryTemplateMade(const std::set<int>& declared, const std::set<int>& made) {
  for (int t : declared) EXPECT_TRUE(made.count(t) != 0) << "no window of template " << t << " was made here";
}

}  // namespace testsupport
