/*
 * Paints the visible rows of the tree and turns mouse and key input into selecting, opening and
 * closing items. Painting and hit testing both start from VisibleRows(): a row's index in that
 * list times kRowHeight is its top, and ButtonRect and TextRectOf derive the rest. Those
 * rectangles are in unscrolled coordinates, while mouse points and the rectangles given to callers
 * are in client coordinates, so each crossing needs CalcUnscrolledPosition or
 * CalcScrolledPosition.
 */
#include "client/devices/NetTreeCtrl.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include <algorithm>

#include "ui/widgets/UiText.h"

namespace {

constexpr int kMargin = 4;
constexpr int kButtonWidth = 16;
constexpr int kImageWidth = 20;  // the image and the gap after it
constexpr int kAlarmOffset = 172;

}  // namespace

CNetTreeCtrl::CNetTreeCtrl(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxScrolledCanvas(parent, kControlId, position, size, wxBORDER_SUNKEN | wxVSCROLL | wxHSCROLL | wxWANTS_CHARS) {
  // wxAutoBufferedPaintDC requires this style. The system then erases nothing, so OnPaint has to
  // cover the whole client area itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(*wxWHITE);
  SetScrollRate(kIndent, kRowHeight);
  for (int i = 0; i < kTreeImageCount; ++i) images_[static_cast<size_t>(i)] = TreeImage(i);
  alarm_ = AlarmIcon();
  Bind(wxEVT_PAINT, &CNetTreeCtrl::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CNetTreeCtrl::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &CNetTreeCtrl::OnLeftDClick, this);
  Bind(wxEVT_RIGHT_DOWN, &CNetTreeCtrl::OnRightDown, this);
  Bind(wxEVT_KEY_DOWN, &CNetTreeCtrl::OnKeyDown, this);
}

void CNetTreeCtrl::OnChanged(bool rows) {
  // The height follows the number of visible rows: 12 rows give 240 pixels. A change that leaves
  // the rows alone needs only the repaint.
  if (rows) SetVirtualSize(-1, static_cast<int>(VisibleRows().size()) * kRowHeight);
  Refresh();
}

void CNetTreeCtrl::OnSelectionChanged(Item item) {
  if (on_selection_changed) on_selection_changed(item);
}

void CNetTreeCtrl::SetBackgroundPicture(const wxBitmap& picture) {
  background_ = picture;
  Refresh();
}

// ---- Layout -------------------------------------------------------------------------------

int CNetTreeCtrl::RowIndex(Item item) const {
  const std::vector<Row> rows = VisibleRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].item == item) return static_cast<int>(i);
  }
  // Not among the visible rows; callers must test for this before they index with the result.
  return -1;
}

wxRect CNetTreeCtrl::ButtonRect(const Row& row, int index) const {
  // For level 1 and index 3 the button is at x = 4 + 19 = 23, y = 60, and the text starts at 23 +
  // 16 + 20 = 59.
  return wxRect(kMargin + row.level * kIndent, index * kRowHeight, kButtonWidth, kRowHeight);
}

wxRect CNetTreeCtrl::TextRectOf(const Row& row, int index, wxDC& dc) const {
  const int x = kMargin + row.level * kIndent + kButtonWidth + kImageWidth;
  // Measured with the font set in dc, so the caller sets the tree's font first. The 4 extra pixels
  // leave 2 on each side of the text, which is drawn at x + 2.
  const int width = dc.GetTextExtent(FromGbk(ItemText(row.item))).x;
  return wxRect(x, index * kRowHeight, width + 4, kRowHeight);
}

CNetTreeCtrl::Item CNetTreeCtrl::ItemAt(const wxPoint& point) const {
  const wxPoint at = CalcUnscrolledPosition(point);
  // Integer division rounds toward zero, so without this test a point at y = -5 would hit row 0.
  if (at.y < 0) return nullptr;
  const std::vector<Row> rows = VisibleRows();
  const size_t index = static_cast<size_t>(at.y / kRowHeight);
  return index < rows.size() ? rows[index].item : nullptr;
}

wxRect CNetTreeCtrl::TextRect(Item item) const {
  const int index = RowIndex(item);
  if (index < 0) return wxRect();
  wxClientDC dc(const_cast<CNetTreeCtrl*>(this));
  dc.SetFont(GetFont());
  const wxRect r = TextRectOf(VisibleRows()[static_cast<size_t>(index)], index, dc);
  return wxRect(CalcScrolledPosition(r.GetPosition()), r.GetSize());
}

// ---- Painting -----------------------------------------------------------------------------

void CNetTreeCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  DoPrepareDC(dc);
  const wxPoint start = CalcUnscrolledPosition(wxPoint(0, 0));
  const wxSize client = GetClientSize();
  if (background_.IsOk() && background_.GetWidth() > 0 && background_.GetHeight() > 0) {
    const int w = background_.GetWidth(), h = background_.GetHeight();
    // Tiles start at the multiple of the picture size at or before the visible origin, so the
    // picture scrolls with the rows: at y = 250 a picture 100 high starts at 200.
    for (int y = start.y / h * h; y < start.y + client.y; y += h) {
      for (int x = start.x / w * w; x < start.x + client.x; x += w) dc.DrawBitmap(background_, x, y);
    }
  } else {
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(wxRect(start, client));
  }
  dc.SetFont(GetFont());
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const std::vector<Row> rows = VisibleRows();
  const int first = std::max(0, start.y / kRowHeight);
  // One past the last row to draw, counting a partly visible one. Scrolled to 30 with a height of
  // 100, rows 1 to 6 are drawn.
  const int last = std::min(static_cast<int>(rows.size()), (start.y + client.y) / kRowHeight + 1);
  for (int i = first; i < last; ++i) {
    const Row& row = rows[static_cast<size_t>(i)];
    const wxRect button = ButtonRect(row, i);
    if (HasChildren(row.item)) {
      const wxRect box(button.x + 3, button.y + (kRowHeight - 9) / 2, 9, 9);
      dc.SetPen(wxPen(wxColour(120, 120, 120)));
      dc.SetBrush(*wxWHITE_BRUSH);
      dc.DrawRectangle(box);
      dc.SetPen(*wxBLACK_PEN);
      dc.DrawLine(box.x + 2, box.y + 4, box.x + 7, box.y + 4);
      // The horizontal line alone reads as minus; the vertical one makes it a plus for a closed
      // item.
      if (!IsExpanded(row.item)) dc.DrawLine(box.x + 4, box.y + 2, box.x + 4, box.y + 7);
    }
    const int image = std::clamp(ItemImage(row.item), 0, kTreeImageCount - 1);
    dc.DrawBitmap(images_[static_cast<size_t>(image)], button.GetRight() + 1, i * kRowHeight + 1, true);
    const wxRect text_rect = TextRectOf(row, i, dc);
    if (row.item == Selection()) {
      dc.SetBrush(wxBrush(kSelectedBack));
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.DrawRectangle(text_rect);
    }
    ItemLook look;
    // Rows of other levels keep the default look, black text and no alarm icon, and the device
    // list is not asked about them.
    if (look_ && row.level == 1) {
      look = look_(row.item, wxRect(CalcScrolledPosition(text_rect.GetPosition()), text_rect.GetSize()));
    }
    dc.SetTextForeground(look.online ? kOnlineText : *wxBLACK);
    const wxString text = FromGbk(ItemText(row.item));
    dc.DrawText(text, text_rect.x + 2, text_rect.y + (kRowHeight - dc.GetTextExtent(text).y) / 2);
    if (look.alarm_icon) dc.DrawBitmap(alarm_, text_rect.x + kAlarmOffset, text_rect.y + 2, true);
  }
}

// ---- Input --------------------------------------------------------------------------------

bool CNetTreeCtrl::OnButton(Item item, const wxPoint& point) const {
  const int index = RowIndex(item);
  const wxPoint at = CalcUnscrolledPosition(point);
  // The index is tested first because -1 must not reach the row list.
  return index >= 0 && HasChildren(item) && ButtonRect(VisibleRows()[static_cast<size_t>(index)], index).Contains(at);
}

void CNetTreeCtrl::OnLeftDown(wxMouseEvent& event) {
  SetFocus();
  const Item item = ItemAt(event.GetPosition());
  if (item == nullptr) return;
  if (OnButton(item, event.GetPosition())) Toggle(item);
  else SelectItem(item);
}

void CNetTreeCtrl::OnLeftDClick(wxMouseEvent& event) {
  const Item item = ItemAt(event.GetPosition());
  if (item == nullptr) return;
  // The first press of a double click has already come through OnLeftDown and toggled the item, so
  // two quick clicks on the button leave it as it was.
  if (OnButton(item, event.GetPosition())) {  // a second click on the button
    Toggle(item);
    return;
  }
  SelectItem(item);
  if (on_double_click) on_double_click();
  Toggle(item);
}

void CNetTreeCtrl::OnRightDown(wxMouseEvent& event) {
  SetFocus();
  const Item item = ItemAt(event.GetPosition());
  if (item == nullptr) return;
  SelectItem(item);
  if (on_right_click) on_right_click(item, event.GetPosition());
}

void CNetTreeCtrl::OnKeyDown(wxKeyEvent& event) {
  const std::vector<Row> rows = VisibleRows();
  // Without a visible selection the index is -1: Up then does nothing, and Down selects the first
  // row.
  const int index = RowIndex(Selection());
  switch (event.GetKeyCode()) {
    case WXK_UP:
      if (index > 0) SelectItem(rows[static_cast<size_t>(index - 1)].item);
      break;
    case WXK_DOWN:
      if (index + 1 < static_cast<int>(rows.size())) SelectItem(rows[static_cast<size_t>(index + 1)].item);
      break;
    case WXK_LEFT: Collapse(Selection()); break;
    case WXK_RIGHT: Expand(Selection()); break;
    default: event.Skip(); break;
  }
}
