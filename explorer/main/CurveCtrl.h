// CCurveCtrl: the curve chart of the main dialog's lower panel. It draws
// named curves of (x, y) values over one day (x: seconds after the day's
// local midnight, 0 to 86400; y: -2 to +2, the G-sensor's acceleration in
// g) with the toolkit's anti-aliased graphics, a time axis zoomed in four
// steps by clicks in a strip under the curves (whole day, two hours, ten
// minutes, one minute), a cursor line at a time, tooltips with a point's
// time and value, and turns a click in its time area into a time to play.
//
// A day of samples (86,400 points a curve and more) stays smooth: each
// curve is drawn with at most a few points per pixel column, the first,
// lowest, highest and last value of the column, so no extreme is lost.
//
// The G-sensor loader adds and clears data from its own thread while the
// user-interface thread paints: the data (curves' values, ranges and their
// pixels) is guarded by the control's lock, the loading and data-ready flags
// are atomic, and the loader asks for a repaint through RedrawLater. All
// other members are the user-interface thread's.
#pragma once

#include <wx/font.h>
#include <wx/window.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One curve. Colours are 0x00BBGGRR values.
struct CCurve {
  bool selected = false;
  bool visible = true;
  std::string name;
  uint32_t colour = 0xFF0000;
  int pen_style = 0;  // 0 solid, 1 dashed, 2 dotted, 3 dash-dot, 4 dash-dot-dot
  int width = 1;
  std::vector<wxPoint> points;  // each value's pixel at the last paint; (-1, -1): not drawable
  std::vector<float> ys;
  std::vector<float> xs;  // ascending
};

class CCurveCtrl : public wxWindow {
 public:
  // The fixed geometry of the time axis, in the control's pixels.
  static constexpr int kTimeBarLeft = 46;
  static constexpr int kTimeBarWidth = 948;
  static constexpr int kCursorTop = 8;
  static constexpr int kCursorLength = 90;
  // The zoom strip (46, 97)-(990, 120) and the time area (46, 8)-(990, 61),
  // both inclusive.
  static constexpr int kStripLeft = 46, kStripTop = 97, kStripRight = 990, kStripBottom = 120;
  static constexpr int kAreaLeft = 46, kAreaTop = 8, kAreaRight = 990, kAreaBottom = 61;
  static constexpr int kZoomSegments = 12;
  // Notification codes (Notify).
  static constexpr int kPointAdded = -101, kPointMoved = -102, kCurveSelected = -104, kCurveDeselected = -105,
                       kNoCurveClicked = -106;

  CCurveCtrl();
  ~CCurveCtrl() override;

  // Makes the window; false when it cannot be made.
  bool Create(const wxRect& rect, wxWindow* parent, int id, long style);

  // -1 for an empty or used name, else the new curve's index.
  int AddCurve(const std::string& name, uint32_t colour, int pen_style, int width);
  // The curve, or null. User-interface thread.
  CCurve* GetCurve(int index);
  int CurveCount() const;
  // Adds a point to the named curve: false when no curve has the name.
  // Any thread.
  bool AddData(const std::string& name, float x, float y);
  // Empties every visible curve's data. Any thread.
  void ClearData();
  // The number of values of the named curve (-1: no such curve). Any thread.
  int DataCount(const std::string& name) const;

  void SetMargins(int left, int top, int right, int bottom);
  void SetTickStyle(int pen_style) { tick_style_ = pen_style; }
  // Any thread.
  void SetLoading(bool loading) { loading_ = loading; }
  void SetDataReady(bool ready) { data_ready_ = ready; }
  bool Loading() const { return loading_; }
  bool DataReady() const { return data_ready_; }
  // A repaint, asked for from any thread.
  void RedrawLater();

  // The chart's day; a valid day (1971-2037, 1-12, 1-31) shows its whole
  // day and puts the cursor at its midnight.
  void SetDate(int year, int month, int day);
  std::time_t TimeToX(std::time_t t) const;
  std::time_t XToTime(int x) const;

  void SetCursorTime(std::time_t t) { cursor_time_ = t; }
  std::time_t CursorTime() const { return cursor_time_; }
  void SetClicked(bool clicked) { clicked_ = clicked; }
  bool Clicked() const { return clicked_; }
  void SetClickedX(int x) { clicked_x_ = x; }
  // The x of the cursor line now; -1 when none is drawn.
  int CursorX() const;

  int ZoomLevel() const { return zoom_level_; }
  std::time_t ViewStart() const { return view_start_; }
  std::time_t ViewEnd() const { return view_end_; }
  // The rectangle the curves are drawn in, at the last paint.
  wxRect PlotRect() const;

  // A click in the time area: the time clicked and the click's x.
  void SetPlayAtTime(std::function<void(std::time_t t, int x)> play) { play_at_ = std::move(play); }
  // Notifications (code, curve index or -1, point index or -1, x, y); a
  // true answer refuses the change.
  void SetNotify(std::function<bool(int code, int curve, int point, float x, float y)> notify) {
    notify_ = std::move(notify);
  }
  // The tooltip text shown now (empty: none).
  const wxString& TipText() const { return tip_; }

 private:
  struct Hit {
    int curve = -1;
    int point = -1;  // -1: between points
  };

  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnSize(wxSizeEvent& event);
  bool DayValid() const;
  std::time_t Midnight() const;
  void ComputePixels(const wxRect& plot);  // under data_lock_
  Hit HitTest(const wxPoint& mouse) const;  // under data_lock_
  bool HitCurve(const CCurve& curve, const wxPoint& mouse, int* point) const;
  void Zoom(int x);
  void ApplyZoomCursor();
  bool Notify(int code, int curve, int point, float x, float y);

  wxFont font_;
  mutable std::mutex data_lock_;
  std::vector<std::unique_ptr<CCurve>> curves_;
  float data_x_max_ = -1.7014117e38f, data_x_min_ = 1.7014117e38f;
  float view_x_min_ = 0, view_x_max_ = 0;
  float y_max_ = -1.7014117e38f, y_min_ = 1.7014117e38f;
  int margin_left_ = 80, margin_top_ = 50, margin_right_ = 70, margin_bottom_ = 40;
  uint32_t background_ = 0x202020;
  uint32_t tick_colour_ = 0xC0D8D8;
  uint32_t axis_colour_ = 0xC0D800;
  int tick_style_ = 2;
  std::string x_title_ = "X1", y_title_ = "Y1";
  wxString tip_;
  int clicked_x_ = 0;
  bool clicked_ = false;
  int zoom_level_ = 0;
  std::time_t view_offset_ = 0, view_length_ = 86400;
  std::time_t view_start_ = 0, view_end_ = 0;
  std::time_t cursor_time_ = 0;
  std::atomic<bool> loading_{false};
  std::atomic<bool> data_ready_{false};
  int year_ = 2008, month_ = 8, day_ = 8;
  wxSize created_size_;
  std::function<void(std::time_t, int)> play_at_;
  std::function<bool(int, int, int, float, float)> notify_;
};
