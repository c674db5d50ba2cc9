// CMapDlg: the map pane (dialog 135), a child of the main frame. It takes
// GPS positions (message 150) and owns each position it is given.
//
// For now the pane has no map page: it keeps the latest position and shows
// it as text.
#pragma once

#include <wx/panel.h>

#include <memory>

#include "client/devices/DeviceList.h"
#include "client/shell/VideoPane.h"

class wxStaticText;

class CMapDlg : public wxPanel, public FrameMapPane, public IMapPane {
 public:
  static constexpr int kTemplate = 135;

  explicit CMapDlg(wxWindow* parent);

  // FrameMapPane.
  wxWindow* MapWindow() override { return this; }
  void LoadMapPage() override;

  // IMapPane.
  void PostGpsPosition(std::unique_ptr<GpsPosition> position) override;
  bool MapPageLoaded() const override { return page_loaded_; }
  void SetPosition(int32_t sequence) override { position_sequence_ = sequence; }
  int32_t PositionSequence() const { return position_sequence_; }

  // What arrived so far.
  int PositionsReceived() const { return received_; }
  const GpsPosition& LastPosition() const { return last_; }

 private:
  void OnGpsPosition(const GpsPosition& position);

  bool page_loaded_ = false;
  int32_t position_sequence_ = -1;
  int received_ = 0;
  GpsPosition last_;
  wxStaticText* text_ = nullptr;
};
