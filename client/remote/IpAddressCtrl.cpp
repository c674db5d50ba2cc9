/*
 * Edits an IPv4 address as four digit fields, the leftmost holding the most significant byte, and
 * converts them to and from one 32-bit number.
 */
#include "client/remote/IpAddressCtrl.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <algorithm>

CIPAddressCtrl::CIPAddressCtrl(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) row->Add(new wxStaticText(this, wxID_ANY, "."), 0, wxALIGN_BOTTOM | wxLEFT | wxRIGHT, 2);
    fields_[i] = new wxTextCtrl(this, wxID_ANY, "0", wxDefaultPosition, wxSize(44, -1), wxTE_CENTRE,
                                wxTextValidator(wxFILTER_DIGITS));
    fields_[i]->SetMaxLength(3);
    row->Add(fields_[i], 0);
  }
  SetSizerAndFit(row);
}

uint32_t CIPAddressCtrl::GetAddress() const {
  uint32_t address = 0;
  for (wxTextCtrl* field : fields_) {
    unsigned long part = 0;
    if (!field->GetValue().ToULong(&part)) part = 0;
    address = address << 8 | static_cast<uint32_t>(std::min(part, 255ul));
  }
  return address;
}

void CIPAddressCtrl::SetAddress(uint32_t address) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    // ChangeValue sends no text event, unlike SetValue.
    fields_[i]->ChangeValue(wxString::Format("%u", unsigned((address >> (24 - 8 * i)) & 0xFF)));
  }
}
