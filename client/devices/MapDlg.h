// CMapDlg: the map pane (dialog 135), a child of the main frame. It takes
// GPS positions (message 150) and owns each position it is given.
//
// For now the pane has no map page: it keeps the latest position and shows
// it as text.
#pragma once

#include <wx/panel.h>

#include <memory>

#include "client/shell/SdkEvents.h"

class wxStaticText;

class CMapDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 135;

  explicit CMapDlg(wxWindow* parent);

  // Loads the map page the first time; the frame calls it before it shows
  // the map.
  void LoadMapPage();
  bool MapPageLoaded() const { return page_loaded_; }
  // The page's script setposition: centres on the recorder with that
  // sequence number.
  void SetPosition(int32_t sequence) { position_sequence_ = sequence; }
  int32_t PositionSequence() const { return position_sequence_; }

  // Message 150: the position is handled later on the user-interface thread
  // (dropped with the pane when the pane goes first).
  void PostGpsPosition(std::unique_ptr<GpsPosition> position);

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
