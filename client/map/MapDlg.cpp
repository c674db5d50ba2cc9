#include "client/map/MapDlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/UiText.h"

CMapDlg::CMapDlg(wxWindow* parent) : wxPanel(parent, kTemplate) {
  text_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text_, 0, wxALL, 8);
  SetSizer(sizer);
}

void CMapDlg::LoadMapPage() { page_loaded_ = true; }

void CMapDlg::PostGpsPosition(std::unique_ptr<GpsPosition> position) {
  if (!position) return;
  std::shared_ptr<const GpsPosition> shared(std::move(position));
  CallAfter([this, shared] { OnGpsPosition(*shared); });
}

void CMapDlg::OnGpsPosition(const GpsPosition& position) {
  last_ = position;
  ++received_;
  text_->SetLabel(wxString::Format("%s  %.6f, %.6f  %.1f kn", FromGbk(position.vehicle_name), position.latitude,
                                   position.longitude, static_cast<double>(position.speed)));
  Layout();
}
