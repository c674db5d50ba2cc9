// The explorer's curve chart with a day of G-sensor samples. Run it through
// bench/run.sh curve-chart (inside a private network namespace).
//
// A CCurveCtrl of the main dialog's size (1014 x 118) in a shown frame on an
// Xvfb server of the benchmark's own, its three curves filled with a sample
// every second of the day (86,400 points a curve; --samples per second
// more). Each run repaints the chart and waits until it is drawn
// (Refresh, Update): wall time of each paint, beside the same window drawing
// every point of the three curves as one anti-aliased line each (what a
// chart without the column decimation would draw). Goal: the median paint
// under 50 ms.
//
//   curve_chart_bench [--runs N] [--samples N]
#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "explorer/main/CurveCtrl.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int runs = 9;
  int samples = 1;  // a second
};

bool parse(int argc, char** argv, Options* o) {
  if (!bench::parse_options(argc, argv, {{"--runs", &o->runs}, {"--samples", &o->samples}})) return false;
  return o->runs > 0 && o->samples > 0 && o->samples <= 10;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The same points drawn whole: one line of every point a curve.
class WholeLines : public wxWindow {
 public:
  WholeLines(wxWindow* parent, const wxRect& rect, std::vector<std::vector<wxPoint>> lines)
      : lines_(std::move(lines)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, rect.GetPosition(), rect.GetSize());
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxAutoBufferedPaintDC paint(this);
      wxGCDC dc(paint);
      dc.SetBackground(wxBrush(wxColour(32, 32, 32)));
      dc.Clear();
      const wxColour colours[] = {wxColour(255, 0, 0), wxColour(0, 147, 0), wxColour(255, 215, 0)};
      for (size_t i = 0; i < lines_.size(); ++i) {
        dc.SetPen(wxPen(colours[i % 3]));
        dc.DrawLines(static_cast<int>(lines_[i].size()), lines_[i].data());
      }
    });
  }

 private:
  std::vector<std::vector<wxPoint>> lines_;
};

template <class Paint>
std::vector<double> time_paints(wxWindow* w, int runs, Paint&& before) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    before();
    const auto start = Clock::now();
    w->Refresh(false);
    w->Update();
    times.push_back(ms_since(start));
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: curve_chart_bench [--runs N] [--samples N]\n");
    return 2;
  }
  const bench::XServer x = bench::start_x_server(1280, 1024);
  static char name[] = "curve_chart_bench";
  static char* wx_argv[] = {name, nullptr};
  int wx_argc = 1;
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(wx_argc, wx_argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "wx does not start on %s\n", x.display.c_str());
    bench::stop_x_server(x);
    return 1;
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, "curve_chart_bench", wxPoint(0, 0), wxSize(1100, 400));
  auto* chart = new CCurveCtrl;
  chart->Create(wxRect(0, 0, 1014, 118), frame, 8011, wxBORDER_SIMPLE);
  chart->SetMargins(48, 10, 22, 18);
  const char* names[] = {"X", "Y", "Z"};
  const uint32_t colours[] = {0x0000FF, 0x009300, 0x00D7FF};
  for (int i = 0; i < 3; ++i) chart->AddCurve(names[i], colours[i], 0, 1);
  chart->SetDate(2024, 5, 1);
  const int count = 86400 * o.samples;
  const auto fill_start = Clock::now();
  std::vector<std::vector<wxPoint>> lines(3);
  const wxRect plot(48, 10, 1012 - 48 - 22, 116 - 10 - 18);
  for (int k = 0; k < count; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(o.samples);
    const float v[] = {0.3f * std::sin(t / 7.0f), 0.2f * std::cos(t / 3.0f), 1.0f + 0.05f * std::sin(t)};
    for (int i = 0; i < 3; ++i) {
      chart->AddData(names[i], t, v[i]);
      lines[static_cast<size_t>(i)].emplace_back(
          plot.x + static_cast<int>(t / 86400.0f * static_cast<float>(plot.width)),
          plot.y + plot.height / 2 - static_cast<int>(static_cast<float>(plot.height / 2) * v[i] / 2));
    }
  }
  const double fill_ms = ms_since(fill_start);
  chart->SetDataReady(true);
  auto* whole = new WholeLines(frame, wxRect(0, 130, 1014, 118), std::move(lines));
  frame->Show();
  wxYield();

  const std::vector<double> decimated = time_paints(chart, o.runs, [] {});
  const std::vector<double> plain = time_paints(whole, o.runs, [] {});
  const bench::Spread d = bench::spread(decimated), p = bench::spread(plain);
  std::printf("curve chart, 3 curves of %d points (ms)     min    median       max\n", count);
  std::printf("%-40s %9.1f %9.1f %9.1f\n", "chart paint (column decimation)", d.min, d.median, d.max);
  std::printf("%-40s %9.1f %9.1f %9.1f\n", "every point as one line", p.min, p.median, p.max);
  std::printf("%-40s %9.1f\n", "filling the chart", fill_ms);
  std::printf("goal: median paint under 50 ms: %s\n", d.median < 50 ? "met" : "NOT met");

  frame->Destroy();
  wxTheApp->OnExit();
  wxEntryCleanup();
  bench::stop_x_server(x);
  return 0;
}
