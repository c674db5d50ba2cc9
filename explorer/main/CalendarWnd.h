// CCalendarWnd: the explorer's navigator in time (control 8010 of the main
// dialog). Its top band shows one month: the title "%04d/%02d", year and
// month arrows and a strip of 31 day cells, the days with recordings in
// blue and the selected day in dark red. Below are the four channel rows
// ("CH-01" to "CH-04") with the selected day's clips as shaded bars, then
// the "Video Timeline" ruler at three zoom levels (24 hours, 2 hours, 10
// minutes; a left click on the ruler zooms in, a right click out). A
// vertical time cursor marks the play time. The Tessan edition has one
// row, "Video Timeline", and under the ruler the "Current File Progress"
// bar of the clip window 0 plays.
//
// A click in a row plays every window from that time; a click on a day
// searches it. The control holds no recordings: it reads the windows'
// found clips from the playback's owner and the file list page's days
// through its host. The play time flows one way: the calendar asks the
// owner to play from a time, and the owner tells it the play time
// (OnSetPlayTime). The time cursor is drawn in the painting, not by XOR (GTK's
// device contexts have no XOR mode): moving it repaints the control, which
// is double-buffered. User-interface thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/window.h>

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "explorer/main/CalendarModel.h"
#include "explorer/play/ClipInfo.h"

class wxDC;
class wxImage;

class PlayGroup;

// What the calendar needs of the record source: the days that hold
// recordings and their search. What it plays, it asks the playback's
// owner (play/PlayGroup.h), which tells it the play time back.
class CalendarHost {
 public:
  virtual ~CalendarHost() = default;
  virtual bool CalendarSetUpDone() const = 0;
  virtual int CalendarSearchCount() const = 0;
  // The file list page's days ("%04d-%02d-%02d").
  virtual std::vector<std::string> RecordDays() const = 0;
  // Selects the day in the date list and searches it (the refill flag
  // cleared); false when the list does not hold it.
  virtual bool SearchRecordDay(const std::string& day) = 0;
  // The day chosen (its local midnight): the playback's chosen day and
  // the file list page's.
  virtual void SetChosenDay(std::time_t day_start) = 0;
};

class CCalendarWnd : public wxWindow {
 public:
  static constexpr int kId = 8010;

  CCalendarWnd(wxWindow* parent, const wxPoint& pos, const wxSize& size, CalendarHost* host, PlayGroup* group,
               bool single_row);

  // Shown year, month and selected day from a time.
  void SetDate(std::time_t t);
  void SetDayStart(std::time_t day_start) { day_start_ = day_start; }
  void SetCurrentTime(std::time_t t) { current_ = t; }
  // The zoom level and offset (the search's two-hour block).
  void SetZoom(int level, int64_t offset);
  void UpdateTimeWindow();
  // A full repaint (the cursor drawn again at the current time's x) and a
  // repaint of parts (the cursor where it is).
  void Repaint();
  void DrawRuler() { PartRefresh(); }
  void DrawChannelRows() { PartRefresh(); }
  void EraseTimeCursor();
  // erase: the old cursor goes; x < 0 takes the current time's x.
  void MoveTimeCursor(bool erase, int x);
  void MoveProgressCursor(bool erase, int x);
  // The playback's time (WM_SETPLAYTIME): its time of day on the selected
  // day becomes the current time; the cursor follows unless stopped.
  void OnSetPlayTime(std::time_t t);

  int ShownYear() const { return year_; }
  int ShownMonth() const { return month_; }
  int SelectedDay() const { return day_; }
  int ZoomLevel() const { return zoom_.level; }
  int64_t ZoomOffset() const { return zoom_.offset; }
  std::time_t DayStartTime() const { return day_start_; }
  std::time_t CurrentTime() const { return current_; }
  int TimeCursorX() const { return cursor_x_; }
  TimeWindow Window() const { return window_; }
  const CalendarLayout& Layout() const { return layout_; }
  // The day names as the month was drawn last, Sunday first, and the day
  // numbers' texts; their fonts: the ruler's face at the largest height (at
  // most the ruler's) at which the widest name, or number, fits inside its
  // cell.
  static const std::array<wxString, 7>& DayNames();
  static wxString DayNumberText(int day);
  const wxFont& DayNameFont() const { return name_font_; }
  const wxFont& DayNumberFont() const { return number_font_; }
  // The language keys of the day names, Sunday first.
  static constexpr const char* kDayNameKeys[7] = {"IDS_Sun", "IDS_Mon", "IDS_Tue", "IDS_Wed",
                                                   "IDS_Thu", "IDS_Fri", "IDS_Sat"};
  // Where a cell's day name and number begin, from the cell's left edge.
  static constexpr int kDayTextLeft = 4;
  // Paintings done so far (for the benchmark and tests).
  int Paints() const { return paints_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnRightDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnSize(wxSizeEvent& event);

  void DrawLayer(wxDC& dc);
  void DrawMonth(wxDC& dc);
  void FitDayTexts(wxDC& dc);
  void DrawDayMarks(wxDC& dc);
  void DrawRowFrames(wxDC& dc);
  void DrawRulerIn(wxDC& dc);
  void DrawArrows(wxDC& dc);
  void DrawRows(wxDC& dc);
  void DrawBar(wxImage& image, const CalBox& bar, uint32_t colour);
  void DrawCursors(wxDC& dc);

  void ClickRow(int x);
  void ClickDay(int day);
  void ClickArrow(int year_step, int month_step);
  void ClickProgress(int x);
  void ApplyZoom(const ZoomState& z);
  int ProgressX(std::time_t t) const;
  void PartRefresh();

  CalendarHost* host_;
  PlayGroup* group_;
  bool single_row_;
  int year_ = 1980, month_ = 1, day_ = 1;
  ZoomState zoom_;
  std::time_t day_start_ = 0;
  TimeWindow window_;
  std::time_t current_ = 0;
  int cursor_x_ = -1;
  int progress_x_ = -1;
  int paints_ = 0;
  bool partial_ = false;           // the next painting redraws parts
  bool cursor_from_time_ = false;  // ... unless a full repaint was asked since
  CalendarLayout layout_;
  wxFont label_font_, small_font_, title_font_;
  wxFont name_font_, number_font_;
  // What the day texts' fonts were fitted to: the room in a cell and the names.
  int name_room_ = -1;
  std::array<wxString, 7> fitted_names_;
  // The picture of what changes only with the month, the zoom and the size.
  struct LayerKey {
    int width = 0, height = 0, year = 0, month = 0, level = 0;
    std::time_t window_start = 0;
    bool set_up = false;
    bool operator==(const LayerKey&) const = default;
  };
  wxBitmap layer_;
  LayerKey layer_key_;
  wxCursor hand_, zoom_out_, zoom_in_;
};
