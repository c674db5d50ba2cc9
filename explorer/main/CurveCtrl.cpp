/*
 * Turns time-stamped samples into an anti-aliased chart and mouse clicks into zooms, play times
 * and curve selections. Values are kept sorted by time as they are added; a paint turns them into
 * pixels for the current view, and those stored pixels are what the mouse handlers search
 * afterwards, so a hit test reflects the last paint of the curves and not a zoom made since. The
 * view is a start, an end and a matching range of seconds, set together by the day and the zoom
 * strip. The data lock is not recursive: the hit test and the pixel step expect the caller to hold
 * it, while the curve and data accessors take it themselves.
 */
#include "explorer/main/CurveCtrl.h"

#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ui/widgets/UiText.h"

namespace {

// 0x00BBGGRR to a colour.
wxColour Rgb(uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Styles 3 and 4 share one pen because wxWidgets has no dash-dot-dot style; an unknown number
// gives a solid line.
wxPenStyle PenStyleOf(int style) {
  switch (style) {
    case 1: return wxPENSTYLE_SHORT_DASH;
    case 2: return wxPENSTYLE_DOT;
    case 3: return wxPENSTYLE_DOT_DASH;
    case 4: return wxPENSTYLE_DOT_DASH;
    default: return wxPENSTYLE_SOLID;
  }
}

// In pixels, and inclusive: a mouse exactly 4 pixels away still hits.
constexpr double kHitDistance = 4.0;
constexpr float kLineGap = 5.0f;  // seconds: a longer step between two points breaks the line

// The view of each zoom level: its length and the step of its zoom segments.
constexpr std::time_t kLevelLength[] = {86400, 7200, 600, 60};
// A twelfth of the level's length: 86400 / 12 = 7200, 7200 / 12 = 600, 600 / 12 = 50. The
// one-minute view is longer than its 50-second step, so the views of neighbouring segments overlap
// by 10 seconds. The last level has no step, since a click there returns to the whole day.
constexpr std::time_t kSegmentStep[] = {7200, 600, 50, 0};

}  // namespace

// Makes no window yet: Create must follow before the control is used as one.
CCurveCtrl::CCurveCtrl() = default;

CCurveCtrl::~CCurveCtrl() = default;

bool CCurveCtrl::Create(const wxRect& rect, wxWindow* parent, int id, long style) {
  // wxAutoBufferedPaintDC in OnPaint requires this background style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);  // nothing erased: every paint covers the whole control
  // The plot is laid out from the client size, so a resize moves nearly everything; repainting
  // just the newly exposed strip would leave the old layout beside the new one.
  if (!wxWindow::Create(parent, id, rect.GetPosition(), rect.GetSize(), style | wxFULL_REPAINT_ON_RESIZE,
                        "MFCCurveCtrl")) {
    return false;
  }
  font_ = wxFont(wxFontInfo(wxSize(6, 12)).FaceName("Arial"));
  loading_ = false;
  data_ready_ = false;
  year_ = 2008;
  month_ = 8;
  day_ = 8;
  // Gives the time axis a non-empty span before the first SetDate. The cursor time is still 0
  // here, far outside this view, so no cursor line is drawn.
  view_start_ = Midnight();
  view_end_ = view_start_ + 86400;
  created_size_ = GetClientSize();
  ApplyZoomCursor();
  Bind(wxEVT_PAINT, &CCurveCtrl::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CCurveCtrl::OnLeftDown, this);
  Bind(wxEVT_MOTION, &CCurveCtrl::OnMotion, this);
  Bind(wxEVT_SIZE, &CCurveCtrl::OnSize, this);
  return true;
}

// ---- Curves and data --------------------------------------------------------------------------

int CCurveCtrl::AddCurve(const std::string& name, uint32_t colour, int pen_style, int width) {
  std::lock_guard<std::mutex> guard(data_lock_);
  if (name.empty()) return -1;
  // Names are the key AddData and DataCount look curves up by, so they must stay unique.
  for (const auto& curve : curves_) {
    if (curve->name == name) return -1;
  }
  auto curve = std::make_unique<CCurve>();
  curve->name = name;
  curve->colour = colour;
  curve->pen_style = pen_style;
  curve->width = width;
  curves_.push_back(std::move(curve));
  return static_cast<int>(curves_.size()) - 1;
}

// The pointer stays good after the lock is released: the vector holds owning pointers, so its
// growth does not move a curve, and no method here removes one. The lock does not cover what the
// caller then does with the curve.
CCurve* CCurveCtrl::GetCurve(int index) {
  std::lock_guard<std::mutex> guard(data_lock_);
  if (index < 0 || index >= static_cast<int>(curves_.size())) return nullptr;
  return curves_[static_cast<size_t>(index)].get();
}

int CCurveCtrl::CurveCount() const {
  std::lock_guard<std::mutex> guard(data_lock_);
  return static_cast<int>(curves_.size());
}

bool CCurveCtrl::AddData(const std::string& name, float x, float y) {
  std::lock_guard<std::mutex> guard(data_lock_);
  if (name.empty()) return false;
  CCurve* curve = nullptr;
  for (const auto& c : curves_) {
    if (c->name == name) curve = c.get();
  }
  if (curve == nullptr) return false;
  // Behind the last value smaller than x (data mostly comes in order).
  size_t at = curve->xs.size();
  while (at > 0 && !(curve->xs[at - 1] < x)) --at;
  // The three vectors are parallel and must be inserted into at the same index. With xs 1, 2, 4
  // and a new x of 2 the search stops at index 1, so a duplicate goes before its equal. Data in
  // order is appended without moving anything.
  const auto index = static_cast<std::ptrdiff_t>(at);
  curve->xs.insert(curve->xs.begin() + index, x);
  curve->ys.insert(curve->ys.begin() + index, y);
  // Not drawable until the next ComputePixels gives it a pixel; until then the hit test passes
  // over it.
  curve->points.insert(curve->points.begin() + index, wxPoint(-1, -1));
  data_x_max_ = std::max(data_x_max_, x);
  data_x_min_ = std::min(data_x_min_, x);
  // The x range goes back to that of all data even while zoomed in. The time window test in
  // ComputePixels still keeps points outside the zoomed view off the chart.
  view_x_min_ = data_x_min_;
  view_x_max_ = data_x_max_;
  char digits[64];
  // The length of the rounded absolute value gives its power of ten, and a tenth of that is the
  // margin. For y = 2 the text is "2", m is 1 and the range covers at least 1.9 to 2.1; for y =
  // 12, m is 10 and it covers 11 to 13. So a single value already makes the maximum exceed the
  // minimum, which ComputePixels needs.
  std::snprintf(digits, sizeof digits, "%.0f", std::fabs(static_cast<double>(y)));
  const float m = std::pow(10.0f, static_cast<float>(std::strlen(digits)) - 1.0f);
  if (y_max_ < y + m * 0.1f) y_max_ = y + m * 0.1f;
  if (y_min_ > y - m * 0.1f) y_min_ = y - m * 0.1f;
  return true;
}

// Hidden curves keep their values. The x and y ranges are not reset either; they only widen as
// data is added.
void CCurveCtrl::ClearData() {
  std::lock_guard<std::mutex> guard(data_lock_);
  for (const auto& curve : curves_) {
    if (!curve->visible || curve->points.empty()) continue;
    curve->xs.clear();
    curve->ys.clear();
    curve->points.clear();
  }
}

int CCurveCtrl::DataCount(const std::string& name) const {
  std::lock_guard<std::mutex> guard(data_lock_);
  for (const auto& curve : curves_) {
    if (curve->name == name) return static_cast<int>(curve->xs.size());
  }
  return -1;
}

// Takes effect at the next paint, since PlotRect is worked out afresh on each call; no repaint is
// asked for here.
void CCurveCtrl::SetMargins(int left, int top, int right, int bottom) {
  margin_left_ = left;
  margin_top_ = top;
  margin_right_ = right;
  margin_bottom_ = bottom;
}

void CCurveCtrl::RedrawLater() {
  // CallAfter queues the call for the user-interface thread, as a window must not be refreshed
  // directly from another thread.
  CallAfter([this] { Refresh(false); });
}

// ---- Day and time axis --------------------------------------------------------------------------

bool CCurveCtrl::DayValid() const {
  return year_ >= 1971 && year_ <= 2037 && month_ >= 1 && month_ <= 12 && day_ >= 1 && day_ <= 31;
}

std::time_t CCurveCtrl::Midnight() const {
  std::tm fields{};
  fields.tm_year = year_ - 1900;
  fields.tm_mon = month_ - 1;
  fields.tm_mday = day_;
  // -1 lets mktime find out whether daylight saving time applies on that day; a fixed 0 would put
  // midnight an hour off in summer. mktime also normalises a day past the month's end, so 31 April
  // becomes 1 May.
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

void CCurveCtrl::SetDate(int year, int month, int day) {
  year_ = year;
  month_ = month;
  day_ = day;
  // An invalid day is stored but leaves the view as it was; painting then leaves out the time
  // labels and the curves.
  if (!DayValid()) return;
  // A new day starts in the whole-day view, so the labels and the zoom
  // strip agree with what is shown.
  zoom_level_ = 0;
  view_offset_ = 0;
  view_length_ = 86400;
  view_start_ = Midnight();
  view_end_ = view_start_ + 86400;
  cursor_time_ = view_start_;
  {
    // AddData writes these two from the loader's thread. With no data yet the minimum is above the
    // maximum, which ComputePixels takes as nothing to draw.
    std::lock_guard<std::mutex> guard(data_lock_);
    view_x_min_ = data_x_min_;
    view_x_max_ = data_x_max_;
  }
  ApplyZoomCursor();
}

std::time_t CCurveCtrl::TimeToX(std::time_t t) const {
  // The view's start itself counts as outside, its end as inside. The last test also prevents a
  // division by zero.
  if (t <= view_start_ || t > view_end_ || view_end_ <= view_start_) return -1;
  // Multiplied before dividing to keep the precision: noon in the whole-day view gives 46 + 43200
  // * 948 / 86400 = 520.
  return kTimeBarLeft + (t - view_start_) * kTimeBarWidth / (view_end_ - view_start_);
}

// The inverse of TimeToX, without a range check, so the caller must pass an x inside the bar. In
// the whole-day view a pixel is about 91 seconds; x = 520 gives 474 * 86400 / 948 = 43200, noon.
std::time_t CCurveCtrl::XToTime(int x) const {
  return view_start_ + static_cast<std::time_t>(x - kTimeBarLeft) * (view_end_ - view_start_) / kTimeBarWidth;
}

int CCurveCtrl::CursorX() const {
  // A clicked pixel wins over the cursor time, so the line stays where the user clicked, even
  // across a zoom, until SetClicked(false).
  if (clicked_) return clicked_x_;
  return static_cast<int>(TimeToX(cursor_time_));
}

wxRect CCurveCtrl::PlotRect() const {
  const wxSize size = GetClientSize();
  return {margin_left_, margin_top_, size.x - margin_left_ - margin_right_, size.y - margin_top_ - margin_bottom_};
}

// ---- Painting --------------------------------------------------------------------------------

// Each value's pixel, or (-1, -1) when it is not drawn: outside the view's
// x range or the value range, or the chart has no valid day, or before or
// after the view's time window.
void CCurveCtrl::ComputePixels(const wxRect& plot) {
  // Runs for hidden curves too, so their pixels match the view when they are shown again.
  const bool can_draw = view_x_max_ > view_x_min_ && y_max_ > y_min_ && DayValid();
  const std::time_t midnight = can_draw ? Midnight() : 0;
  const std::time_t span = view_end_ - view_start_;
  const int half = plot.height / 2;
  const int bottom = plot.y + plot.height;
  for (const auto& curve : curves_) {
    for (size_t i = 0; i < curve->xs.size(); ++i) {
      wxPoint& p = curve->points[i];
      p = wxPoint(-1, -1);
      const float x = curve->xs[i];
      const float y = curve->ys[i];
      if (!can_draw || x < view_x_min_ || x > view_x_max_ || y < y_min_ || span <= 0) continue;
      const double whole = std::floor(static_cast<double>(x));
      // Whole seconds from the view's start, with the fraction added back below. For a view from
      // 02:00 to 04:00 and x = 9000.5, s is 9000 - 7200 = 1800 and the position is 1800.5 / 7200,
      // a quarter of the width.
      const std::time_t s = (midnight - view_start_) + static_cast<std::time_t>(whole);
      if (s < 0 || s > span) continue;
      const double at = ((static_cast<double>(x) - whole) + static_cast<double>(s)) / static_cast<double>(span);
      p.x = plot.x + static_cast<int>(at * plot.width);
      // The scale is fixed at -2 to +2 and does not follow the data's range, so it agrees with the
      // printed labels. With a plot from y = 50 to 150, a value of 1 gives 150 - 50 - 25 = 75 and
      // a value of 2 the top, 50.
      p.y = bottom - half - static_cast<int>(static_cast<double>(half) * static_cast<double>(y) / 2.0);
    }
  }
}

void CCurveCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC paint(this);
  wxGCDC dc(paint);
  // Straight lines of the axes and the cursor stay on whole pixels; the
  // curves are anti-aliased.
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  // The graphics context may be null, in which case the chart is drawn with the default smoothing.
  const auto smooth = [gc](bool on) {
    if (gc != nullptr) gc->SetAntialiasMode(on ? wxANTIALIAS_DEFAULT : wxANTIALIAS_NONE);
  };
  smooth(false);
  const wxSize size = GetClientSize();
  // 1. Background and an etched edge on the top and left.
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(Rgb(background_)));
  dc.DrawRectangle(0, 0, size.x, size.y);
  dc.SetPen(wxPen(wxColour(128, 128, 128)));
  dc.DrawLine(0, 0, size.x, 0);
  dc.DrawLine(0, 0, 0, size.y);
  dc.SetPen(wxPen(wxColour(255, 255, 255)));
  dc.DrawLine(1, 1, size.x, 1);
  dc.DrawLine(1, 1, 1, size.y);
  const wxRect plot = PlotRect();
  const int plot_bottom = plot.y + plot.height;
  // 2. The frame, one pixel outside the plot.
  dc.SetPen(wxPen(Rgb(axis_colour_)));
  dc.SetBrush(wxBrush(Rgb(background_)));
  dc.DrawRectangle(plot.x - 1, plot.y - 1, plot.width + 2, plot.height + 2);
  // 3. Ticks.
  dc.SetPen(wxPen(Rgb(tick_colour_), 1, PenStyleOf(tick_style_)));
  for (int j = 1; j <= 23; ++j) {
    // The 23 ticks split the width into 24 parts at any zoom. A label stands at every second part
    // in the first two levels and at every fourth in the others.
    const int x = plot.x + plot.width * j / 24;
    dc.DrawLine(x, (j % 2) != 0 ? plot_bottom : plot_bottom - 5, x, plot.y + 95);
  }
  // 4. Texts.
  dc.SetFont(font_);
  dc.SetTextForeground(Rgb(axis_colour_));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const wxSize line = dc.GetTextExtent("0");
  {
    const wxSize title = dc.GetTextExtent(x_title_);
    dc.DrawText(x_title_, plot.x + (plot.width - title.x) / 2, plot_bottom + line.y + 15);
  }
  if (DayValid()) {
    const int n = zoom_level_ < 2 ? 24 : 12;
    for (int p = 0; p <= n; p += 2) {
      char label[32];
      // Seconds after midnight at label p. In the view from 02:00 to 04:00, p = 6 gives 7200 + 6 *
      // 7200 / 24 = 9000, shown as 02:30. The whole-day view prints p itself, which is the hour
      // there because n is 24.
      const std::time_t at = view_offset_ + static_cast<std::time_t>(p) * view_length_ / n;
      const int h = static_cast<int>(at / 3600), m = static_cast<int>(at / 60 % 60), s = static_cast<int>(at % 60);
      if (zoom_level_ == 0) {
        std::snprintf(label, sizeof label, "%02d", p);
      } else if (zoom_level_ == 1) {
        std::snprintf(label, sizeof label, "%02d:%02d", h, m);
      } else {
        std::snprintf(label, sizeof label, "%02d:%02d:%02d", h, m, s);
      }
      const wxSize extent = dc.GetTextExtent(label);
      dc.DrawText(label, plot.x + plot.width * p / n - extent.x / 2, plot_bottom + line.y / 2);
    }
  }
  {
    const wxSize title = dc.GetTextExtent(y_title_);
    // Rotated by 90 degrees the text runs upwards from its start, so its width counts as height
    // and the start lies half a width below the middle.
    dc.DrawRotatedText(y_title_, plot.x - 60, plot.y + (plot.height + title.x) / 2, 90);
  }
  for (int value : {-2, 0, 2}) {
    // Three labels need three text lines of height; in a lower plot the middle one would run into
    // the others, so it is left out.
    if (value == 0 && plot.height < 3 * line.y) continue;
    const wxString text = wxString::Format("%dG", value);
    const wxSize extent = dc.GetTextExtent(text);
    const int y = value == 2 ? plot.y : value == 0 ? plot.y + (plot.height - extent.y) / 2 : plot_bottom - extent.y;
    dc.DrawText(text, plot.x - 2 - extent.x, y);
  }
  // 5. The curves.
  if (data_ready_) {
    // Held until all curves are drawn, because the drawing reads the same vectors AddData inserts
    // into; the loader's thread waits meanwhile.
    std::lock_guard<std::mutex> guard(data_lock_);
    ComputePixels(plot);
    smooth(true);
    for (const auto& curve : curves_) {
      if (!curve->visible || curve->points.empty()) continue;
      const wxColour colour = Rgb(curve->colour);
      dc.SetPen(wxPen(colour, curve->width, PenStyleOf(curve->pen_style)));
      dc.SetBrush(wxBrush(colour));
      const std::vector<wxPoint>& pts = curve->points;
      const auto drawable = [](const wxPoint& p) { return p.x != -1 || p.y != -1; };
      const size_t count = static_cast<size_t>(std::count_if(pts.begin(), pts.end(), drawable));
      // A lone value would be a hardly visible dot, so it becomes a square: width 1 gives c = 1
      // and a square of 3 by 3 pixels.
      if (count == 1) {
        const wxPoint p = *std::find_if(pts.begin(), pts.end(), drawable);
        const int c = (curve->width + 1) / 2;
        dc.DrawRectangle(p.x - c, p.y - c, 2 * c + 1, 2 * c + 1);
        continue;
      }
      // Lines of drawable points, broken by undrawable points and by steps
      // of more than 5 seconds; in each pixel column only the first, the
      // lowest, the highest and the last value are kept.
      std::vector<wxPoint> run;
      // Draws and empties the run. A polyline needs two points, so a single one is drawn as a dot;
      // an empty run draws nothing, so flushing twice does no harm.
      const auto flush = [&] {
        if (run.size() >= 2) {
          dc.DrawLines(static_cast<int>(run.size()), run.data());
        } else if (run.size() == 1) {
          dc.DrawPoint(run[0]);
        }
        if (curve->selected) {
          for (const wxPoint& p : run) dc.DrawCircle(p, curve->width + 1);
        }
        run.clear();
      };
      size_t j = 0;
      while (j < pts.size()) {
        if (!drawable(pts[j])) {
          flush();
          ++j;
          continue;
        }
        // Values at 10, 15 and 21 seconds give a line from 10 to 15, as a step of exactly 5 still
        // joins, and a break before 21. After an undrawable point the run is already empty, so
        // only drawable neighbours are compared.
        if (j > 0 && drawable(pts[j - 1]) && curve->xs[j] - curve->xs[j - 1] > kLineGap) flush();
        // The column of pts[j]: the following points of the same pixel x
        // that join it.
        const int column = pts[j].x;
        const wxPoint first = pts[j];
        wxPoint low = first, high = first, last = first;
        size_t k = j + 1;
        while (k < pts.size() && drawable(pts[k]) && pts[k].x == column &&
               curve->xs[k] - curve->xs[k - 1] <= kLineGap) {
          // Pixel y grows downwards, so the lowest point has the largest y.
          if (pts[k].y > low.y) low = pts[k];
          if (pts[k].y < high.y) high = pts[k];
          last = pts[k];
          ++k;
        }
        for (const wxPoint& p : {first, low, high, last}) {
          // Equal neighbours are dropped, so a column with one value adds one point. Pixels at y
          // 40, 60, 20, 30 add all four, which draws the column's full height and leaves the line
          // at 30 to join the next column.
          if (run.empty() || run.back() != p) run.push_back(p);
        }
        j = k;
      }
      flush();
    }
  }
  smooth(false);
  // 6. The loading text.
  if (loading_) {
    dc.SetFont(wxFont(wxFontInfo(24).FaceName("Times New Roman")));
    dc.DrawText(LangUi("IDS_LoadingData"), plot.width / 2 - 100, plot.height / 2);
  }
  // 7. The cursor line: the colour a NOT-XOR pen of 0xFF0000 leaves on the
  // background.
  const int cursor = CursorX();
  if (cursor >= 0) {
    // With the background 0x202020, the XOR gives 0xDF2020 and its complement 0x20DFDF: red and
    // green 0xDF, blue 0x20, a yellow line.
    const uint32_t shown = ~(0xFF0000u ^ background_) & 0xFFFFFFu;
    dc.SetPen(wxPen(Rgb(shown), 1));
    dc.DrawLine(cursor, kCursorTop, cursor, kCursorTop + kCursorLength);
  }
}

// ---- Mouse -----------------------------------------------------------------------------------

bool CCurveCtrl::Notify(int code, int curve, int point, float x, float y) {
  // Without a listener the answer is false, so the change stands.
  return notify_ ? notify_(code, curve, point, x, y) : false;
}

void CCurveCtrl::Zoom(int x) {
  // A segment is 948 / 12 = 79 pixels wide. A click at x = 300 gives 254 / 79 = 3: from the whole
  // day this opens 06:00 to 08:00, a second click there 06:30 to 06:40, a third 06:32:30 to
  // 06:33:30.
  const int segment = (x - kStripLeft) / (kTimeBarWidth / kZoomSegments);
  if (segment > kZoomSegments - 1 || segment < 0) return;
  switch (zoom_level_) {
    // Assigned, not added: going back to the whole day leaves the old offset in place, and this
    // first step must not build on it.
    case 0: view_offset_ = segment * kSegmentStep[0]; break;
    case 1:
    case 2: view_offset_ += segment * kSegmentStep[zoom_level_]; break;
    default: break;
  }
  zoom_level_ = (zoom_level_ + 1) % 4;
  view_length_ = kLevelLength[zoom_level_];
  const std::time_t midnight = Midnight();
  // The whole day ignores the offset, which still holds the last zoomed position.
  view_start_ = zoom_level_ == 0 ? midnight : midnight + view_offset_;
  view_end_ = view_start_ + view_length_;
  {
    // The value range in seconds must follow the new view, or ComputePixels would drop points that
    // belong in it. The lock is needed because AddData writes the same two fields.
    std::lock_guard<std::mutex> guard(data_lock_);
    if (zoom_level_ == 0) {
      view_x_min_ = 0;
      view_x_max_ = 86400;
    } else {
      view_x_min_ = static_cast<float>(view_offset_);
      view_x_max_ = static_cast<float>(view_offset_ + view_length_);
    }
  }
  ApplyZoomCursor();
}

// The arrow shows that a click at the last level no longer zooms in.
void CCurveCtrl::ApplyZoomCursor() { SetCursor(wxCursor(zoom_level_ == 3 ? wxCURSOR_ARROW : wxCURSOR_MAGNIFIER)); }

void CCurveCtrl::OnLeftDown(wxMouseEvent& event) {
  const wxPoint at = event.GetPosition();
  // The strip and the time area do not overlap, so one click either zooms or plays. Both still go
  // on to the curve selection below.
  if (at.x >= kStripLeft && at.x <= kStripRight && at.y >= kStripTop && at.y <= kStripBottom) Zoom(at.x);
  // 1. The time area plays from the time clicked.
  if (at.x >= kAreaLeft && at.x <= kAreaRight && at.y >= kAreaTop && at.y <= kAreaBottom) {
    const std::time_t t = XToTime(at.x);
    cursor_time_ = t;
    clicked_x_ = at.x;
    // The line is drawn at the clicked pixel itself; converting the time back could land a pixel
    // beside it through rounding.
    clicked_ = true;
    if (play_at_) play_at_(t, at.x);
  }
  // 2. The curve under the mouse.
  UnsetToolTip();
  // Cleared along with the tooltip, so the next mouse move over a point sets it again.
  tip_.clear();
  Hit hit;
  {
    // Released before the selection below: GetCurve and CurveCount take the same lock and would
    // deadlock if it were still held.
    std::lock_guard<std::mutex> guard(data_lock_);
    hit = HitTest(at);
  }
  // 3. Selection (points are never edited here).
  const auto toggle = [&](int index) {
    CCurve* curve = GetCurve(index);
    if (curve == nullptr) return;
    curve->selected = !curve->selected;
    // The listener is asked after the flip, so it already sees the new state; an answer of true
    // undoes it.
    if (Notify(curve->selected ? kCurveSelected : kCurveDeselected, index, hit.point, 0, 0)) {
      curve->selected = !curve->selected;
    }
  };
  if (event.ShiftDown() || event.ControlDown()) {
    if (hit.curve >= 0) toggle(hit.curve);
  } else {
    // A plain click drops the earlier selection without notifying, so the toggle that follows
    // always selects. With Shift or Ctrl the other curves keep their state.
    for (int i = 0; i < CurveCount(); ++i) GetCurve(i)->selected = false;
    if (hit.curve >= 0) {
      toggle(hit.curve);
    } else {
      Notify(kNoCurveClicked, -1, -1, 0, 0);
    }
  }
  Refresh(false);
  // Lets the default handling of the click go on, such as taking the focus.
  event.Skip();
}

void CCurveCtrl::OnMotion(wxMouseEvent& event) {
  event.Skip();
  const wxPoint at = event.GetPosition();
  wxString text;
  {
    // Held until the text is built, since the hit's indices are valid only while the loader cannot
    // insert or clear values.
    std::lock_guard<std::mutex> guard(data_lock_);
    const Hit hit = HitTest(at);
    // A hit on the line between two points has no value of its own and shows no tooltip.
    if (hit.curve >= 0 && hit.point >= 0) {
      const CCurve& curve = *curves_[static_cast<size_t>(hit.curve)];
      const double x = static_cast<double>(curve.xs[static_cast<size_t>(hit.point)]);
      const auto seconds = static_cast<long>(std::floor(x));
      // For x = 3725.5 the whole seconds are 3725, shown as 01:02:05.
      text = wxString::Format("%s:%02ld:%02ld:%02ld %0.2f G", wxString::FromUTF8(curve.name), seconds / 3600,
                              seconds / 60 % 60, seconds % 60,
                              static_cast<double>(curve.ys[static_cast<size_t>(hit.point)]));
    }
  }
  // The tooltip is touched only when its text changes, not at each mouse move over the same point.
  if (text.empty()) {
    if (!tip_.empty()) UnsetToolTip();
  } else if (text != tip_) {
    SetToolTip(text);
  }
  tip_ = text;
}

void CCurveCtrl::OnSize(wxSizeEvent& event) {
  event.Skip();
  Refresh(false);
}

// ---- Hit test --------------------------------------------------------------------------------

CCurveCtrl::Hit CCurveCtrl::HitTest(const wxPoint& mouse) const {
  Hit hit;
  // The first visible curve that is hit wins, in the order they were added, although later curves
  // are painted over it.
  for (size_t i = 0; i < curves_.size(); ++i) {
    const CCurve& curve = *curves_[i];
    if (!curve.visible || curve.points.empty()) continue;
    int point = -1;
    if (HitCurve(curve, mouse, &point)) {
      hit.curve = static_cast<int>(i);
      hit.point = point;
      return hit;
    }
  }
  return hit;
}

// Points' pixels ascend with x among the drawable ones, which lie together
// (values outside the view lie before or after them).
bool CCurveCtrl::HitCurve(const CCurve& curve, const wxPoint& mouse, int* point) const {
  const std::vector<wxPoint>& pts = curve.points;
  const auto drawable = [](const wxPoint& p) { return p.x != -1 || p.y != -1; };
  const auto first = std::find_if(pts.begin(), pts.end(), drawable);
  if (first == pts.end()) return false;
  // The binary search below needs this contiguous, ascending range; undrawable points have x = -1
  // and would break the order.
  const auto end = std::find_if_not(first, pts.end(), drawable);
  const auto near = [&](std::vector<wxPoint>::const_iterator p) {
    return std::hypot(p->x - mouse.x, p->y - mouse.y) <= kHitDistance;
  };
  const auto index = [&](std::vector<wxPoint>::const_iterator p) { return static_cast<int>(p - pts.begin()); };
  // The first point right of the mouse.
  const auto after = std::upper_bound(first, end, mouse.x, [](int x, const wxPoint& p) { return x < p.x; });
  // The mouse is left of the whole curve, so only its first point can be near.
  if (after == first) {
    if (near(first)) *point = index(first);
    return near(first);
  }
  const auto before = after - 1;
  if (after == end) {
    if (near(before)) *point = index(before);
    return near(before);
  }
  // Points of the same column as the mouse lie before `after`: the nearest
  // of the two neighbours, the later one first.
  if (near(after)) {
    *point = index(after);
    return true;
  }
  if (near(before)) {
    *point = index(before);
    return true;
  }
  *point = -1;
  // With more than 3 pixels between the neighbours, the height is interpolated on their line: for
  // (100, 40) and (110, 60) a mouse at (105, 52) compares with y = 50 and hits, being 2 pixels
  // off.
  if (std::abs(after->x - before->x) > 3) {
    const double slope = static_cast<double>(after->y - before->y) / static_cast<double>(after->x - before->x);
    const double y = before->y + slope * (mouse.x - before->x);
    return std::fabs(y - mouse.y) <= kHitDistance;
  }
  // The neighbours are at most 3 pixels apart, so the line may be nearly vertical and the vertical
  // distance says little; being between their heights is enough.
  return (mouse.y > before->y && mouse.y < after->y) || (mouse.y > after->y && mouse.y < before->y);
}
