// CNetTreeCtrl: the device tree (control 1009 of the device list pane), a
// tree (TreeItems) drawn by itself over a tiled background picture. A row
// shows the expand button of an item with children, the item's image and
// its text; the selected item's text stands on light yellow, texts are
// black, and the device list colours each recorder's text by its state
// (blue while the recorder is online) and may put an alarm icon beside it.
//
// The tree reports selection changes, double clicks (after which an item
// with children also opens or closes, as trees do) and right clicks (which
// select the item under the pointer first).
#pragma once

#include <wx/bitmap.h>
#include <wx/scrolwin.h>

#include <array>
#include <functional>

#include "client/devices/DeviceIcons.h"
#include "client/devices/TreeItems.h"

class CNetTreeCtrl : public wxScrolledCanvas, public TreeItems {
 public:
  static constexpr int kControlId = 1009;
  static constexpr int kRowHeight = 20;
  static constexpr int kIndent = 19;
  // The selected item's text background and the online text colour.
  static inline const wxColour kSelectedBack{252, 233, 162};
  static inline const wxColour kOnlineText{0, 0, 255};

  // How a recorder's row is drawn, asked while painting with the text's
  // rectangle (client coordinates).
  struct ItemLook {
    bool online = false;      // blue text
    bool alarm_icon = false;  // the alarm icon 172 pixels right of the text's left edge
  };
  using LookFunction = std::function<ItemLook(Item item, const wxRect& text_rect)>;

  CNetTreeCtrl(wxWindow* parent, const wxPoint& position, const wxSize& size);

  void SetBackgroundPicture(const wxBitmap& picture);
  void SetLookFunction(LookFunction look) { look_ = std::move(look); }
  // The item at a point of the client area (null: none), and an item's text
  // rectangle in the client area (empty when it is not shown).
  Item ItemAt(const wxPoint& point) const;
  wxRect TextRect(Item item) const;

  std::function<void(Item)> on_selection_changed;
  std::function<void()> on_double_click;
  std::function<void(Item, const wxPoint&)> on_right_click;

 private:
  void OnChanged(bool rows) override;
  void OnSelectionChanged(Item item) override;
  int RowIndex(Item item) const;
  wxRect ButtonRect(const Row& row, int index) const;
  // Whether the point lies on the item's expand button.
  bool OnButton(Item item, const wxPoint& point) const;
  wxRect TextRectOf(const Row& row, int index, wxDC& dc) const;

  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);

  std::array<wxBitmap, kTreeImageCount> images_;
  wxBitmap alarm_;
  wxBitmap background_;
  LookFunction look_;
};
