/*
 * Draws the calendar window and turns its clicks into a new date, zoom or play position. A change
 * of date sets day_start_, UpdateTimeWindow derives window_ from day_start_ and zoom_, and only
 * then may a time be mapped to x or back, since both mappings read window_. Painting lays a cached
 * picture of the fixed parts first, then day marks, clip bars and cursors over it. Both cursors
 * are kept as an x, with -1 for hidden, beside the time current_ they stand for. Playback is
 * handed to PlayGroup and the search for a day's recordings to CalendarHost.
 */
#include "explorer/main/CalendarWnd.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "explorer/play/PlayGroup.h"
#include "ui/widgets/UiText.h"

namespace {

const wxColour kBackground(32, 32, 32);
const wxColour kGrid(128, 128, 128);
const wxColour kRowGrid(144, 144, 144);
const wxColour kPlainText(160, 160, 160);
const wxColour kYellow(255, 255, 0);
const wxColour kLevelOneLabel(0, 216, 192);
const wxColour kChannelLabel(216, 216, 192);
const wxColour kLabelArea(72, 72, 72);
const wxColour kRecordDay(0, 0, 255);
const wxColour kSelectedDay(128, 0, 0);
const wxColour kCursor(0, 0, 255);
// A plain 0xRRGGBB number rather than a wxColour, because Mix blends such numbers channel by
// channel.
constexpr uint32_t kHighlight = 0xE0E0E0;

// The weekday labels, Sunday first, at most 3 characters each; the
// language's texts replace them at every drawing of the month.
std::array<wxString, 7>& Weekdays() {
  static auto* days = new std::array<wxString, 7>{"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};  // kept to the end
  return *days;
}

// The font of the ruler's labels, by its height in pixels; the day names
// and numbers take it at the height that fits their cells.
constexpr int kSmallFontHeight = 12;
wxFont SmallFont(int height) { return wxFont(wxFontInfo(wxSize(6, height)).FaceName("Arial")); }

// Each cast keeps the low 8 bits of the shifted value, so 0xFF8000 gives red 255, green 128, blue
// 0.
wxColour Rgb(uint32_t c) {
  return {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)};
}

// The right and bottom edges are left out of the painted area: edges 10 and 30 give a width of 20,
// the pixels 10 to 29.
wxRect RectOf(const CalBox& b) { return {b.left, b.top, b.right - b.left, b.bottom - b.top}; }

// The form in which a day is handed to SearchRecordDay, padded with zeros: 2024, 3, 5 gives
// "2024-03-05". Three ints of at most 11 characters, two dashes and the end mark need 36 bytes, so
// 48 hold any values.
std::string DayText(int year, int month, int day) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// Colour a → b at f (0 to 1), each channel linearly.
wxColour Mix(uint32_t a, uint32_t b, double f) {
  // Doubles let a channel fall as well as rise; the result is cut, not rounded. From 32 to 224 at
  // 0.25 it gives 32 + 192 * 0.25 = 80.
  const auto ch = [&](int shift) {
    const double x = static_cast<double>((a >> shift) & 0xFF), y = static_cast<double>((b >> shift) & 0xFF);
    return static_cast<unsigned char>(x + (y - x) * f);
  };
  return {ch(16), ch(8), ch(0)};
}

}  // namespace

CCalendarWnd::CCalendarWnd(wxWindow* parent, const wxPoint& pos, const wxSize& size, CalendarHost* host,
                           PlayGroup* group, bool single_row)
    : wxWindow(parent, kId, pos, size, wxFULL_REPAINT_ON_RESIZE, "CALENDAR_CTRL"),
      host_(host),
      group_(group),
      single_row_(single_row),
      label_font_(wxFontInfo(wxSize(5, 13)).FaceName("Tahoma")),
      small_font_(SmallFont(kSmallFontHeight)),
      title_font_(wxFontInfo(wxSize(0, 36)).FaceName("Times New Roman").Italic().Weight(wxFONTWEIGHT_SEMIBOLD)),
      hand_(wxCURSOR_HAND),
      zoom_out_(wxCURSOR_MAGNIFIER),
      zoom_in_(wxCURSOR_MAGNIFIER) {
  // wxAutoBufferedPaintDC in OnPaint needs this style; it also stops the system from clearing the
  // background first, which would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetCursor(wxCursor(wxCURSOR_ARROW));
  // Today, its whole day.
  const std::time_t now = std::time(nullptr);
  // The order matters: DayStart reads the fields SetDate fills, and UpdateTimeWindow reads
  // day_start_.
  SetDate(now);
  day_start_ = DayStart(year_, month_, day_);
  current_ = day_start_;
  UpdateTimeWindow();
  // A first layout, so that clicks and cursor positions have boxes to work with before the first
  // paint; OnSize and OnPaint make it again from the client size.
  layout_ = LayOutCalendar(size.x, size.y, single_row_);
  Bind(wxEVT_PAINT, &CCalendarWnd::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CCalendarWnd::OnLeftDown, this);
  // The second click of a double click does nothing more.
  Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent&) {});
  Bind(wxEVT_RIGHT_DOWN, &CCalendarWnd::OnRightDown, this);
  Bind(wxEVT_MOTION, &CCalendarWnd::OnMotion, this);
  Bind(wxEVT_SIZE, &CCalendarWnd::OnSize, this);
}

// Sets the three date fields only. day_start_ and window_ still belong to the old date until the
// caller renews them, as the constructor does.
void CCalendarWnd::SetDate(std::time_t t) {
  std::tm parts{};
  localtime_r(&t, &parts);
  year_ = parts.tm_year + 1900;
  month_ = parts.tm_mon + 1;
  day_ = parts.tm_mday;
}

// The 24-hour level takes no offset, so one passed with it is dropped. window_ keeps its old range
// until UpdateTimeWindow runs.
void CCalendarWnd::SetZoom(int level, int64_t offset) {
  zoom_ = {level, level == kZoomDay ? 0 : offset};
}

// Must follow each change of day_start_ or zoom_; until then TimeToX and XToTime work with the old
// range.
void CCalendarWnd::UpdateTimeWindow() { window_ = TimeWindowOf(day_start_, zoom_.level, zoom_.offset); }

// Asks for a paint that places the cursors afresh from current_. The flag wins over a PartRefresh
// still waiting for the same paint.
void CCalendarWnd::Repaint() {
  cursor_from_time_ = true;
  Refresh(false);
}

// The whole window is painted here too; partial_ only tells OnPaint to keep the cursors' x as they
// stand, which a cursor put at a clicked pixel or hidden on purpose relies on.
void CCalendarWnd::PartRefresh() {
  partial_ = true;
  Refresh(false);
}

// Hides the cursor but leaves current_ alone, so a later MoveTimeCursor with a negative x can
// bring it back. A cursor already hidden costs no paint.
void CCalendarWnd::EraseTimeCursor() {
  if (cursor_x_ < 0) return;
  cursor_x_ = -1;
  PartRefresh();
}

// An x of 0 or more is taken as it is; a negative one asks for the place of current_, which is -1
// again, and so hidden, when that time lies outside window_.
void CCalendarWnd::MoveTimeCursor(bool erase, int x) {
  if (erase) cursor_x_ = -1;
  cursor_x_ = x >= 0 ? x : TimeToX(window_, layout_.x0, layout_.x1, current_);
  PartRefresh();
}

// The share of the playing clip that has passed at t, scaled to the bar's width. For a clip from
// 10:00 to 10:10, 10:05 gives 300 / 600, the middle of the bar. It gives -1 without a playing
// clip, for a t outside window_, and when the clip's end on this day is not after its start, which
// also keeps the division from a zero length.
int CCalendarWnd::ProgressX(std::time_t t) const {
  const ClipInfoInDisk* clip = group_->PlayingClip();
  if (clip == nullptr || t < window_.start || t > window_.end) return -1;
  const std::time_t start = OnDay(day_start_, LocalTimeOfFields(clip->start));
  const std::time_t end = OnDay(day_start_, LocalTimeOfFields(clip->end));
  if (end <= start) return -1;
  // Multiplied in 64 bits before dividing; dividing the seconds first would give 0 for every place
  // inside the clip. ClickProgress uses the same width, x1 - x0 + 21, for the way back.
  return layout_.x0 +
         static_cast<int>(static_cast<int64_t>(layout_.x1 - layout_.x0 + 21) * (t - start) / (end - start));
}

// Works like MoveTimeCursor, for the progress bar, and does nothing in the four-row form, which
// has no such bar.
void CCalendarWnd::MoveProgressCursor(bool erase, int x) {
  if (!single_row_) return;
  if (erase) progress_x_ = -1;
  progress_x_ = x >= 0 ? x : ProgressX(current_);
  PartRefresh();
}

// Takes a playback time and moves the cursors to it. While the group is stopped the time is still
// noted in current_, but the cursors stay where they are.
void CCalendarWnd::OnSetPlayTime(std::time_t t) {
  // Only the time of day counts: 14:05:10 of another date becomes 14:05:10 of the day shown, so it
  // can be compared with current_.
  const std::time_t now = OnDay(day_start_, t);
  // Already there (a click in a row put the cursor at its own x).
  if (now == current_ && cursor_x_ >= 0) return;
  current_ = now;
  if (!group_->Stopped()) {
    MoveTimeCursor(true, -1);
    if (single_row_) MoveProgressCursor(true, -1);
  }
}

// ---- Painting -------------------------------------------------------------------------------

void CCalendarWnd::OnSize(wxSizeEvent& event) {
  // Lets the default handling of the size event go on as well.
  event.Skip();
  // The ruler's ends move with the size, so an x kept from before would point to another time;
  // Repaint has the cursors placed anew from current_.
  layout_ = LayOutCalendar(GetClientSize().x, GetClientSize().y, single_row_);
  Repaint();
}

void CCalendarWnd::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  layout_ = LayOutCalendar(size.x, size.y, single_row_);
  // DaysInMonth gives 0 for a month out of range, so the month is put right first and the day
  // checked against it afterwards.
  if (month_ < 1 || month_ > 12) month_ = 1;
  if (day_ < 1 || day_ > DaysInMonth(year_, month_)) day_ = 1;
  // What changes only with the month, the zoom and the size (the frame, the
  // month's days, the ruler, the arrows) is drawn once into a picture.
  const LayerKey key{size.x, size.y, year_, month_, zoom_.level,
                     zoom_.level == kZoomDay ? 0 : window_.start,  // the ruler's times
                     host_->CalendarSetUpDone()};
  // The selected day is not part of the key: DrawDayMarks and DrawRows run at every paint, so a
  // new day or new clips need no new picture.
  if (!layer_.IsOk() || !(key == layer_key_)) {
    // A bitmap needs at least one pixel each way, while a client area may be 0 wide or high.
    layer_.Create(std::max(1, size.x), std::max(1, size.y), 24);
    wxMemoryDC memory(layer_);
    DrawLayer(memory);
    // The bitmap must be released from the memory DC before it is drawn from.
    memory.SelectObject(wxNullBitmap);
    layer_key_ = key;
  }
  dc.DrawBitmap(layer_, 0, 0);
  if (host_->CalendarSetUpDone()) DrawDayMarks(dc);
  DrawRows(dc);
  // A paint not asked for by PartRefresh, such as one after the window was covered, has no x worth
  // keeping, so the cursors follow current_.
  if (!partial_ || cursor_from_time_) {
    cursor_x_ = TimeToX(window_, layout_.x0, layout_.x1, current_);
    if (single_row_) progress_x_ = ProgressX(current_);
  }
  partial_ = false;
  cursor_from_time_ = false;
  // Last, so that the cursors lie over the row pictures.
  DrawCursors(dc);
  ++paints_;
}

// Draws the parts OnPaint caches. The frames come first and DrawMonth later fills only the insides
// of the cells, leaving the separating lines standing. Anything drawn here that depends on more
// state needs a matching field in LayerKey, or the old picture stays.
void CCalendarWnd::DrawLayer(wxDC& dc) {
  const wxSize size = GetClientSize();
  // A sunken 2-pixel edge around the inner rectangle.
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), 2));
  dc.SetBrush(*wxBLACK_BRUSH);
  dc.DrawRectangle(0, 0, size.x, size.y);
  const CalBox& in = layout_.inner;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(kBackground));
  dc.DrawRectangle(RectOf(in));
  // The frame of the month box and the strip.
  dc.SetPen(wxPen(kGrid, 1));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(RectOf(layout_.month_box));
  dc.DrawRectangle(RectOf(layout_.strip));
  for (int i = 0; i < 31; ++i) {
    const int x = layout_.strip.left + i * layout_.cell;
    dc.DrawLine(x, layout_.strip.top, x, layout_.strip.bottom);
  }
  dc.DrawLine(layout_.strip.left, in.top + 16, layout_.strip.right, in.top + 16);
  DrawMonth(dc);
  DrawRowFrames(dc);
  DrawRulerIn(dc);
  DrawArrows(dc);
}

void CCalendarWnd::DrawMonth(wxDC& dc) {
  if (month_ < 1 || month_ > 12) month_ = 1;
  const int days = DaysInMonth(year_, month_);
  if (day_ < 1 || day_ > days) day_ = 1;
  const CalBox& in = layout_.inner;
  const int c = layout_.cell;
  const int left = layout_.strip.left;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(kLabelArea));
  dc.DrawRectangle(layout_.year_up.right + 2, in.top + 1, layout_.month_up.left - layout_.year_up.right - 4, 30);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetFont(title_font_);
  dc.SetTextForeground(kYellow);
  dc.DrawText(wxString::Format("%04d/%02d", year_, month_), layout_.month_box.left + 21, layout_.month_box.top - 2);

  for (int k = 0; k < 7; ++k) {
    // A day without a text in the language keeps the name it had, at first the English one.
    const wxString text = LangUi(CCalendarWnd::kDayNameKeys[k]);
    if (text != "Not found") Weekdays()[static_cast<size_t>(k)] = text.Left(3);
  }
  // Must come before the cells are drawn: it chooses name_font_ and number_font_, and DrawDayMarks
  // later uses number_font_ too.
  FitDayTexts(dc);
  std::tm first{};
  first.tm_year = year_ - 1900;
  first.tm_mon = month_ - 1;
  first.tm_mday = 1;
  // mktime fills in the weekday of the 1st. Noon with daylight saving left open keeps a clock
  // change around midnight from moving the result to a neighbouring day.
  first.tm_hour = 12;
  first.tm_isdst = -1;
  std::mktime(&first);
  for (int i = 0; i < 31; ++i) {
    const int x = left + i * c;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kBackground));
    // Starts one pixel right of the cell's line and stops before the line at in.top + 16: the
    // name's part covers rows 1 to 15, the number's part rows 17 to 30.
    dc.DrawRectangle(x + 1, in.top + 1, c - 1, 15);
    dc.DrawRectangle(x + 1, in.top + 17, c - 1, 14);
    // With the 1st on a Wednesday (3), i = 4 gives 7 % 7 = 0, so the 5th is a Sunday and gets the
    // double line on its left.
    const int weekday = (first.tm_wday + i) % 7;
    if (weekday == 0) {
      dc.SetPen(wxPen(kGrid, 1));
      dc.DrawLine(x - 1, in.top, x - 1, in.top + 32);
      dc.DrawLine(x, in.top, x, in.top + 32);
    }
    dc.SetTextForeground(kPlainText);
    dc.SetFont(name_font_);
    dc.DrawText(Weekdays()[static_cast<size_t>(weekday)], x + kDayTextLeft, in.top + 3);
    dc.SetFont(number_font_);
    // All 31 cells carry a weekday name, but the numbers stop at the month's last day.
    if (i < days) dc.DrawText(DayNumberText(i + 1), x + kDayTextLeft, in.top + 18);
  }
}

// The same array the month is drawn from, so it holds the names as the last drawing of the month
// left them.
const std::array<wxString, 7>& CCalendarWnd::DayNames() { return Weekdays(); }

// Drawing and measuring share this text, so the height found by FitDayTexts holds for what is
// drawn.
wxString CCalendarWnd::DayNumberText(int day) { return wxString::Format("%02d", day); }

// The day names and numbers must stand whole in their cells: each runs from
// the cell's left edge + kDayTextLeft to the pixel before the next cell's
// Sunday line (the next cell's clearing paints over anything further).
// The face of the ruler's labels may be wider than the cells at its height,
// so each of the two takes the largest height, down to kSmallest, at which
// the widest of its texts fits.
void CCalendarWnd::FitDayTexts(wxDC& dc) {
  const int room = layout_.cell - kDayTextLeft - 1;
  // Measuring up to seven heights is costly, so the fonts are kept until the room or the names
  // change.
  if (room == name_room_ && Weekdays() == fitted_names_ && name_font_.IsOk()) return;
  const auto fit = [&](const auto& texts) {
    constexpr int kSmallest = 6;
    wxFont font;
    for (int h = kSmallFontHeight; h >= kSmallest; --h) {
      font = h == kSmallFontHeight ? small_font_ : SmallFont(h);
      dc.SetFont(font);
      int widest = 0;
      for (const wxString& text : texts) widest = std::max(widest, dc.GetTextExtent(text).x);
      // Heights are tried from large to small and the first that fits wins. If none does, the loop
      // ends with the smallest font, which is used although its text is too wide.
      if (widest <= room) break;
    }
    return font;
  };
  name_font_ = fit(Weekdays());
  // The numbers read the same in every language, so only a change of room asks for a new fit.
  // name_room_ may be stored only after this test, which compares with the old value.
  if (room != name_room_ || !number_font_.IsOk()) {
    std::array<wxString, 31> numbers;
    for (int d = 1; d <= 31; ++d) numbers[static_cast<size_t>(d - 1)] = DayNumberText(d);
    number_font_ = fit(numbers);
  }
  name_room_ = room;
  fitted_names_ = Weekdays();
}

// The days with recordings and the selected day over the month's plain days
// (which the month's drawing leaves as the plain marking draws them).
void CCalendarWnd::DrawDayMarks(wxDC& dc) {
  const CalBox& in = layout_.inner;
  const int c = layout_.cell;
  const int left = layout_.strip.left;
  const int days = DaysInMonth(year_, month_);
  dc.SetFont(number_font_);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const auto cell = [&](int d, const wxColour& fill, const wxColour& text) {
    // The fill starts 2 pixels into the cell and ends short of the next, sparing the lines. The
    // text takes the 2 off again, so it falls exactly on the number from the cached picture.
    const int x = left + (d - 1) * c + 2;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(fill));
    dc.DrawRectangle(x, in.top + 17, c - 3, 14);
    dc.SetTextForeground(text);
    dc.DrawText(DayNumberText(d), x + kDayTextLeft - 2, in.top + 18);
  };
  for (const std::string& text : host_->RecordDays()) {
    int y = 0, m = 0, d = 0;
    // Entries that are not three numbers, or belong to another month or to a day this month lacks,
    // are passed over.
    if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d) == 3 && y == year_ && m == month_ && d >= 1 && d <= days) {
      cell(d, kRecordDay, kYellow);
    }
  }
  // After the recorded days, so that a selected day with recordings shows the selection's colour.
  cell(day_, kSelectedDay, kYellow);
}

void CCalendarWnd::DrawRowFrames(wxDC& dc) {
  const CalBox& in = layout_.inner;
  const CalBox& rows = layout_.rows_area;
  dc.SetPen(wxPen(kGrid, 2));
  dc.SetBrush(wxBrush(kLabelArea));
  dc.DrawRectangle(in.left, rows.top, layout_.x0 + 1 - in.left, rows.bottom + 1 - rows.top);
  dc.DrawRectangle(layout_.x1, rows.top, in.right - layout_.x1, rows.bottom + 1 - rows.top);
  if (single_row_) {
    for (int y : {rows.top, rows.top + 14, rows.top + 45, rows.top + 60}) dc.DrawLine(in.left, y, in.right, y);
    dc.DrawLine(layout_.progress.right - 1, layout_.progress.top, layout_.progress.right - 1, layout_.progress.bottom);
    return;
  }
  for (int y = rows.top; y <= rows.bottom; y += 14) dc.DrawLine(in.left, y, in.right, y);
}

void CCalendarWnd::DrawRulerIn(wxDC& dc) {
  const CalBox& ruler = layout_.ruler;
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(kBackground));
  dc.DrawRectangle(ruler.left, ruler.top + 1, ruler.right - ruler.left, ruler.bottom - ruler.top - 1);
  const int c = layout_.cell;
  const int x0 = layout_.x0;
  // The pixels of a 10-minute step at the day level: 36 cells hold 144 steps, so a cell of 24
  // pixels gives 864 / 144 = 6.
  const int b = 36 * c / 144;
  dc.SetPen(wxPen(kPlainText, 2));
  const auto tick = [&](int x, bool long_tick) {
    dc.DrawLine(x, layout_.tick_top, x, layout_.tick_base + (long_tick ? 4 : 0));
  };
  dc.SetFont(small_font_);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const int label_y = layout_.tick_base + 4;
  if (zoom_.level == kZoomDay) {
    // One tick for each 10 minutes and a long one at each full hour; the labels below stand 3
    // cells apart, 2 hours each.
    for (int i = 0; i <= 144; ++i) tick(x0 + i * b, i % 6 == 0);
    dc.SetTextForeground(kYellow);
    for (int j = 0; j <= 12; ++j) dc.DrawText(wxString::Format("%02d", 2 * j), x0 + j * 3 * c - 6, label_y);
    return;
  }
  // 121 ticks, a long one every 5th; the step after a long tick one wider
  // when 120 steps of b + 1 miss the ruler's width.
  const bool widen = 120 * (b + 1) != 36 * c;
  int x = x0;
  for (int i = 0; i <= 120; ++i) {
    tick(x, i % 5 == 0);
    x += b + 1 + (widen && i % 5 == 0 ? 1 : 0);
  }
  for (int j = 0; j <= 12; ++j) {
    // Twelve label steps fill the window: 12 * 600 s is 2 hours, 12 * 50 s is 10 minutes. From
    // 08:00 the fourth label (j = 3) reads 08:30 at the middle level and 08:02:30 at the deepest.
    const std::time_t t = window_.start + (zoom_.level == kZoomTwoHours ? j * 600 : j * 50);
    std::tm parts{};
    localtime_r(&t, &parts);
    if (zoom_.level == kZoomTwoHours) {
      dc.SetTextForeground(kLevelOneLabel);
      dc.DrawText(wxString::Format("%02d:%02d", parts.tm_hour, parts.tm_min), x0 + j * 3 * c - 14, label_y);
    } else {
      dc.SetTextForeground(kYellow);
      dc.DrawText(wxString::Format("%02d:%02d:%02d", parts.tm_hour, parts.tm_min, parts.tm_sec), x0 + j * 3 * c - 20,
                  label_y);
    }
  }
}

void CCalendarWnd::DrawArrows(wxDC& dc) {
  const auto arrow = [&](const CalBox& box, bool up) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kLabelArea));
    dc.DrawRectangle(RectOf(box));
    const int cx = (box.left + box.right) / 2;
    // The tip first, then the two corners of the base, kept 2 to 3 pixels inside the box.
    wxPoint points[3];
    if (up) {
      points[0] = {cx, box.top + 2};
      points[1] = {box.right - 3, box.bottom - 3};
      points[2] = {box.left + 3, box.bottom - 3};
    } else {
      points[0] = {cx, box.bottom - 3};
      points[1] = {box.right - 3, box.top + 2};
      points[2] = {box.left + 3, box.top + 2};
    }
    dc.SetPen(wxPen(kRowGrid, 1));
    dc.SetBrush(wxBrush(kPlainText));
    dc.DrawPolygon(3, points);
  };
  arrow(layout_.year_up, true);
  arrow(layout_.year_down, false);
  arrow(layout_.month_up, true);
  arrow(layout_.month_down, false);
}

// A bar into a row's picture: the lower third from the highlight at its
// top to the colour at its bottom, the upper two thirds from the colour at
// their top to the highlight at their bottom, in bands of height / 128
// pixels (at least 1), and a line of the colour along the top and bottom
// edges.
void CCalendarWnd::DrawBar(wxImage& image, const CalBox& bar, uint32_t colour) {
  const int height = bar.bottom - bar.top;
  // A bar may start or end beyond the picture; the part outside is cut here, and rows above or
  // below it are skipped in the loop, so nothing is written outside the image's memory.
  const int left = std::max(0, bar.left), right = std::min(image.GetWidth(), bar.right);
  if (height <= 0 || right <= left) return;
  const int band = std::max(1, height / 128);
  // A bar 10 high has 3 lower and 7 upper rows: rows 1 to 6 blend at y / 6, rows 7 and 8 at 0 and
  // 1/2, and rows 0 and 9 are the edge lines.
  const int lower = height / 3;
  const int upper = height - lower;
  unsigned char* data = image.GetData();
  const int width = image.GetWidth();
  for (int y = 0; y < height; ++y) {
    const int py = bar.top + y;
    if (py < 0 || py >= image.GetHeight()) continue;
    // Rounds y down to the start of its band, so the rows of a band share one colour. Below a
    // height of 256 a band is one row and b equals y.
    const int b = y / band * band;
    wxColour c;
    if (y == 0 || y == height - 1) {
      c = Rgb(colour);
    } else if (b < upper) {
      c = Mix(colour, kHighlight, upper > 1 ? static_cast<double>(b) / (upper - 1) : 1.0);
    } else {
      // A part only one row high would divide by zero, hence the fixed 1.0 there and in the upper
      // part.
      c = Mix(kHighlight, colour, lower > 1 ? static_cast<double>(b - upper) / (lower - 1) : 1.0);
    }
    // wxImage holds 3 bytes a pixel, row after row: in a picture 100 wide, row 2 and column 5
    // begin at (200 + 5) * 3 = 615.
    unsigned char* p = data + (static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(left)) * 3;
    for (int x = left; x < right; ++x, p += 3) {
      p[0] = c.Red();
      p[1] = c.Green();
      p[2] = c.Blue();
    }
  }
}

void CCalendarWnd::DrawRows(wxDC& dc) {
  const CalBox& in = layout_.inner;
  const int c = layout_.cell;
  const CalBox& rows = layout_.rows_area;
  for (int r = 0; r < layout_.row_count; ++r) {
    const CalBox& row = layout_.rows[static_cast<size_t>(r)];
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kLabelArea));
    dc.DrawRectangle(in.left + 1, row.top, layout_.x0 - in.left - 1, row.bottom - row.top);
  }
  // The grid lines across the rows area.
  dc.SetPen(wxPen(kRowGrid, 1));
  for (int j = 1; j <= 11; ++j) dc.DrawLine(layout_.x0 + j * 3 * c, rows.top, layout_.x0 + j * 3 * c, rows.bottom);
  if (!single_row_) {
    dc.SetPen(wxPen(kRowGrid, 2));
    for (int j = 0; j <= 4; ++j) dc.DrawLine(layout_.x0 + j * 6 * c, rows.top, layout_.x0 + j * 6 * c, rows.bottom);
  }
  dc.SetFont(label_font_);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(kChannelLabel);
  const CalBox& first = layout_.rows[0];
  // Labels left of the rows, never beyond the control's left edge (a
  // narrow control's label area is narrower than the labels' places).
  const auto label_x = [&](int offset) { return std::max(in.left + 2, first.left - offset); };
  if (single_row_) {
    dc.DrawText("Video Timeline", label_x(90), first.top - 1);
    dc.DrawText("Current File Progress", label_x(110), first.top + 45);
  } else {
    for (int r = 0; r < layout_.row_count; ++r) {
      const CalBox& row = layout_.rows[static_cast<size_t>(r)];
      dc.DrawText(wxString::Format("CH-%02d", r + 1), label_x(63), row.top - 1);
    }
  }
  // Each row's background, grid and bars drawn into a picture of the row
  // and put on the screen at once: a day of a thousand clips is a thousand
  // small bars.
  const int filter = group_->AlarmOnly() ? 1 : 0;
  for (int r = 0; r < layout_.row_count; ++r) {
    const CalBox& row = layout_.rows[static_cast<size_t>(r)];
    const int width = row.right - row.left, height = row.bottom - row.top;
    if (width <= 0 || height <= 0) continue;
    // The false leaves the memory unset; the loop below writes every pixel.
    wxImage image(width, height, false);
    unsigned char* data = image.GetData();
    for (int i = 0; i < width * height; ++i) {
      data[3 * i] = kBackground.Red();
      data[3 * i + 1] = kBackground.Green();
      data[3 * i + 2] = kBackground.Blue();
    }
    const auto vline = [&](int x, int thickness) {
      for (int dx = 0; dx < thickness; ++dx) {
        const int px = x - row.left - thickness / 2 + dx;
        if (px < 0 || px >= width) continue;
        for (int y = 0; y < height; ++y) {
          unsigned char* p = data + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(px)) * 3;
          p[0] = kRowGrid.Red();
          p[1] = kRowGrid.Green();
          p[2] = kRowGrid.Blue();
        }
      }
    };
    for (int j = 1; j <= 11; ++j) vline(layout_.x0 + j * 3 * c, 1);
    if (!single_row_) {
      for (int j = 0; j <= 4; ++j) vline(layout_.x0 + j * 6 * c, 2);
    }
    for (const ClipInfoInDisk& clip : group_->FoundClips(r)) {
      const std::optional<uint32_t> colour = ClipBarColour(clip.type, filter);
      if (!colour) continue;
      const std::optional<ClipBar> bar = ClipBarOf(clip, year_, month_, day_, window_, layout_.x0, layout_.x1);
      if (!bar) continue;
      int top = 2;
      const int bottom = height - 2;
      // A row up to 4 high has no space left between the 2-pixel margins, so the bar is made 2
      // high instead: height 4 gives 0 to 2. A top above the picture is cut by DrawBar.
      if (bottom <= top) top = bottom - 2;
      // ClipBarOf gives x in the window, the picture starts at the row's left edge, hence the
      // subtraction.
      DrawBar(image, {bar->left - row.left, top, bar->right - row.left, bottom}, *colour);
    }
    dc.DrawBitmap(wxBitmap(image), row.left, row.top);
  }
}

void CCalendarWnd::DrawCursors(wxDC& dc) {
  const CalBox& rows = layout_.rows_area;
  if (cursor_x_ >= 0) {
    dc.SetPen(wxPen(kCursor, 2));
    dc.DrawLine(cursor_x_, rows.top, cursor_x_, rows.bottom);
  }
  if (single_row_ && progress_x_ >= 0) {
    dc.SetPen(wxPen(kCursor, 6));
    dc.DrawLine(progress_x_, rows.top + 46, progress_x_, rows.bottom + 44);
  }
}

// ---- Clicks ---------------------------------------------------------------------------------

void CCalendarWnd::OnLeftDown(wxMouseEvent& event) {
  // The boxes are tried in turn and the first that holds the point takes the click. They come from
  // the latest layout, the one last painted or sized.
  const int x = event.GetX(), y = event.GetY();
  for (int r = 0; r < layout_.row_count; ++r) {
    if (layout_.rows[static_cast<size_t>(r)].Contains(x, y)) {
      ClickRow(x);
      return;
    }
  }
  if (layout_.ruler.Contains(x, y)) {
    // No slot under x means no change at all, not even a repaint.
    if (const auto z = ZoomIn(zoom_, x, layout_.x0, layout_.cell)) ApplyZoom(*z);
    return;
  }
  if (layout_.strip.Contains(x, y)) {
    // With a cell of 24, a click 50 pixels into the strip gives 50 / 24 + 1 = day 3. A number past
    // the month's end is turned down by ClickDay; the test avoids a division by zero in a control
    // too narrow for cells.
    if (layout_.cell > 0) ClickDay((x - layout_.strip.left) / layout_.cell + 1);
    return;
  }
  if (layout_.year_up.Contains(x, y)) return ClickArrow(1, 0);
  if (layout_.year_down.Contains(x, y)) return ClickArrow(-1, 0);
  if (layout_.month_up.Contains(x, y)) return ClickArrow(0, 1);
  if (layout_.month_down.Contains(x, y)) return ClickArrow(0, -1);
  if (single_row_ && layout_.progress.Contains(x, y)) ClickProgress(x);
}

void CCalendarWnd::OnRightDown(wxMouseEvent& event) {
  if (layout_.ruler.Contains(event.GetX(), event.GetY())) ApplyZoom(ZoomOut(zoom_));
}

void CCalendarWnd::OnMotion(wxMouseEvent& event) {
  event.Skip();
  const int x = event.GetX(), y = event.GetY();
  if (layout_.strip.Contains(x, y) || layout_.year_up.Contains(x, y) || layout_.year_down.Contains(x, y) ||
      layout_.month_up.Contains(x, y) || layout_.month_down.Contains(x, y)) {
    SetCursor(hand_);
  } else if (layout_.ruler.Contains(x, y)) {
    SetCursor(zoom_.level == kZoomTenMinutes ? zoom_out_ : zoom_in_);
  } else {
    SetCursor(wxCursor(wxCURSOR_ARROW));
  }
}

// Changes what part of the day is shown, not the play position. window_ must be renewed before
// TimeToX; a current_ outside the new window hides the cursor.
void CCalendarWnd::ApplyZoom(const ZoomState& z) {
  zoom_ = z;
  UpdateTimeWindow();
  cursor_x_ = -1;
  cursor_x_ = TimeToX(window_, layout_.x0, layout_.x1, current_);
  PartRefresh();
}

// A click in a row: every window plays from its time, the play lists made
// afresh from the found clips (the playback no longer stopped, the day
// the play-start day).
void CCalendarWnd::ClickRow(int x) {
  if (group_->Stopped()) EraseTimeCursor();
  // Puts the cursor on the clicked pixel itself, not on one worked back from the time, which could
  // differ by rounding.
  MoveTimeCursor(true, x);
  // Set before PlayAt, so that a report of this same time finds OnSetPlayTime already there and
  // leaves the cursor on its pixel.
  current_ = XToTime(window_, layout_.x0, layout_.x1, x);
  group_->PlayAt(current_, {.fill_lists = true, .clear_stopped = true, .start_day = day_start_});
}

// Tessan: a click in the progress bar plays from that place of window 0's
// clip.
void CCalendarWnd::ClickProgress(int x) {
  if (group_->Stopped()) EraseTimeCursor();
  MoveProgressCursor(true, x);
  const ClipInfoInDisk* clip = group_->PlayingClip();
  if (clip == nullptr) {
    current_ = -1;
  } else {
    const std::time_t start = OnDay(day_start_, LocalTimeOfFields(clip->start));
    const std::time_t end = OnDay(day_start_, LocalTimeOfFields(clip->end));
    // The reverse of ProgressX. With a bar 864 + 21 = 885 wide and a clip of 600 s, a click 295
    // pixels in lands 295 * 600 / 885 = 200 s after the clip's start.
    current_ = start + static_cast<std::time_t>(x - layout_.x0) * (end - start) / (layout_.x1 - layout_.x0 + 21);
  }
  group_->PlayAt(current_, {.fill_lists = true, .clear_stopped = true, .start_day = day_start_});
}

void CCalendarWnd::ClickDay(int day) {
  // The selected day and the cells after the month's end do nothing, so a second click on a day
  // starts no new search.
  if (day == day_ || day > DaysInMonth(year_, month_)) return;
  day_ = day;
  day_start_ = DayStart(year_, month_, day_);
  // A new day starts at the 24-hour level; the window is worked out after this, from the new day
  // and level together.
  if (zoom_.level != kZoomDay) zoom_ = {kZoomDay, 0};
  UpdateTimeWindow();
  // The cursor keeps its x, and the time is read back from it in the new window. A hidden cursor
  // leaves current_ on the old day.
  if (cursor_x_ >= 0) current_ = XToTime(window_, layout_.x0, layout_.x1, cursor_x_);
  // The host learns of the day before it is asked to search it.
  host_->SetChosenDay(day_start_);
  PartRefresh();
  // True ends the click here; the lines below deal only with a search that returned false.
  if (host_->SearchRecordDay(DayText(year_, month_, day_))) return;
  // A day without recordings: the playback goes on only on its own day.
  if (group_->NoRecordingsOn(day_start_)) {
    EraseTimeCursor();
    // The negative x brings the cursor back at current_, so on this path it is placed by time and
    // not left hidden.
    MoveTimeCursor(false, -1);
    if (single_row_) MoveProgressCursor(false, -1);
  } else if (host_->CalendarSearchCount() <= 1) {
    EraseTimeCursor();
  }
  PartRefresh();
}

// Steps the year or the month, each wrapping by itself: 2030 goes on to 1980, and December to
// January of the same year. Unlike ClickDay it keeps the zoom level.
void CCalendarWnd::ClickArrow(int year_step, int month_step) {
  year_ += year_step;
  if (year_ > 2030) year_ = 1980;
  if (year_ < 1980) year_ = 2030;
  month_ += month_step;
  if (month_ > 12) month_ = 1;
  if (month_ < 1) month_ = 12;
  // A day the new month lacks becomes the 1st: from 31 January one step up gives 1 February, and
  // 29 February turns into the 1st in a common year.
  if (day_ > DaysInMonth(year_, month_)) day_ = 1;
  day_start_ = DayStart(year_, month_, day_);
  UpdateTimeWindow();
  PartRefresh();
  // As in ClickDay the cursor's x stays and its time is read again, which needs the window of the
  // new date from above.
  if (cursor_x_ >= 0) current_ = XToTime(window_, layout_.x0, layout_.x1, cursor_x_);
  host_->SetChosenDay(day_start_);
  if (host_->SearchRecordDay(DayText(year_, month_, day_))) return;
  // Without a successful search the bars of the former date would remain in the rows, so the found
  // clips are dropped.
  group_->ClearFoundClips();
  EraseTimeCursor();
  // While something plays, the cursor comes back at the place of current_; with the group stopped
  // it stays hidden.
  if (!group_->Stopped()) MoveTimeCursor(false, -1);
  PartRefresh();
}
