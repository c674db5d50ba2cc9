// CIPAddressCtrl: an IPv4 address control: four edit fields of one byte
// each (digits only, at most three), separated by dots. Its value is the
// address as a number, most significant byte first; a field left empty
// counts as 0 and one above 255 as 255.
#pragma once

#include <wx/panel.h>

#include <array>
#include <cstdint>

class wxTextCtrl;

class CIPAddressCtrl : public wxPanel {
 public:
  CIPAddressCtrl(wxWindow* parent, wxWindowID id);

  uint32_t GetAddress() const;
  void SetAddress(uint32_t address);
  // Field 0 holds the most significant byte.
  wxTextCtrl* Field(int index) const { return fields_[static_cast<size_t>(index)]; }

 private:
  std::array<wxTextCtrl*, 4> fields_{};
};
