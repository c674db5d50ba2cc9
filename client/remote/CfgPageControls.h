// What the pages of the remote configuration window do with their lists:
// fill them from value tables, language keys or literal labels, and select
// the position a record field holds. User-interface thread only.
#pragma once

#include <wx/choice.h>

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include "client/remote/ConfigRecords.h"
#include "ui/widgets/UiText.h"

namespace cfgpage {

// A template's own text (UTF-8 in the source).
inline wxString Template(const char* utf8) { return wxString::FromUTF8(utf8); }

// A list's entries: language keys, or literal labels.
template <size_t N>
void Refill(wxChoice* list, const ChoiceTable<N>& table) {
  list->Clear();
  for (const ChoiceLabel& label : table) list->Append(label.is_key ? LangUi(label.text) : Template(label.text));
}
inline void RefillKeys(wxChoice* list, std::initializer_list<const char*> keys) {
  list->Clear();
  for (const char* key : keys) list->Append(LangUi(key));
}
inline void RefillTexts(wxChoice* list, std::initializer_list<const char*> texts) {
  list->Clear();
  for (const char* text : texts) list->Append(Template(text));
}

// Selects the position a field holds (none for a value the list lacks).
inline void Select(wxChoice* list, uint32_t value) {
  list->SetSelection(ChoicePosition(value, list->GetCount()));
}

// The whole number at the start of an edit's text (leading blanks and a
// sign allowed), 0 when it starts with none, held within 32 bits.
inline int32_t IntegerOf(const wxString& text) {
  const std::string s = text.utf8_string();
  size_t at = s.find_first_not_of(" \t");
  if (at == std::string::npos) return 0;
  if (s[at] == '+') ++at;
  long long value = 0;
  const auto [end, error] = std::from_chars(s.data() + at, s.data() + s.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    return s.compare(at, 1, "-") == 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  }
  if (error != std::errc()) return 0;
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

}  // namespace cfgpage
