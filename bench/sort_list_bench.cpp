// The sortable list with 100,000 operation log rows. Run it through
// bench/run.sh sort-list (inside a private network namespace).
//
// A CSortListCtrl with the log page's columns (computer, operator, recorder,
// time, text) in a shown frame on an Xvfb server of the benchmark's own,
// filled with generated log rows as the log page fills it. Each run sorts
// every column ascending and then descending, as two header clicks do
// (SortColumn), and waits until the list has repainted (Update): wall time
// of each sort. Also the time to fill the list. Goal: the median sort under
// 200 ms. Texts compare in the collation of the environment's LC_COLLATE
// or LC_ALL (the C collation, byte order, when none is set), e.g.
// LC_ALL=C.UTF-8 bench/run.sh sort-list.
//
//   sort_list_bench [--runs N] [--rows N]
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "ui/widgets/SortListCtrl.h"

namespace {

using bench::median;
using Clock = std::chrono::steady_clock;

struct Options {
  int runs = 7;
  int rows = 100000;
};

bool parse(int argc, char** argv, Options* o) {
  if (!bench::parse_options(argc, argv, {{"--runs", &o->runs}, {"--rows", &o->rows}})) return false;
  return o->runs > 0 && o->rows > 0;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Rows as the log's writers make them: a few computers, some dozens of
// operators and recorders, times over a year, texts of a few kinds.
std::vector<std::vector<std::string>> log_rows(int count) {
  std::mt19937 random(25);
  const char* const kinds[] = {"Log in",        "Log out",         "Live view of channel %d",
                               "Snapshot %d",   "Alarm input %d",  "Record search of channel %d",
                               "Download %d",   "Recorder offline"};
  std::vector<std::vector<std::string>> rows;
  rows.reserve(static_cast<size_t>(count));
  char buffer[96];
  for (int i = 0; i < count; ++i) {
    std::vector<std::string> row;
    std::snprintf(buffer, sizeof buffer, "PC-%02u", static_cast<unsigned>(random() % 12));
    row.emplace_back(buffer);
    std::snprintf(buffer, sizeof buffer, "operator%02u", static_cast<unsigned>(random() % 40));
    row.emplace_back(buffer);
    std::snprintf(buffer, sizeof buffer, "bus%04u", static_cast<unsigned>(random() % 600));
    row.emplace_back(buffer);
    std::snprintf(buffer, sizeof buffer, "2024-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(1 + random() % 12),
                  static_cast<unsigned>(1 + random() % 28), static_cast<unsigned>(random() % 24),
                  static_cast<unsigned>(random() % 60), static_cast<unsigned>(random() % 60));
    row.emplace_back(buffer);
    std::snprintf(buffer, sizeof buffer, kinds[random() % 8], static_cast<int>(1 + random() % 16));
    row.emplace_back(buffer);
    rows.push_back(std::move(row));
  }
  return rows;
}

void print_spread(const char* name, const std::vector<double>& v) {
  std::printf("%-28s %9.1f %9.1f %9.1f\n", name, *std::min_element(v.begin(), v.end()), median(v),
              *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: sort_list_bench [--runs N] [--rows N]\n");
    return 2;
  }
  const bench::XServer x = bench::start_x_server(1280, 1024);
  static char name[] = "sort_list_bench";
  static char* wx_argv[] = {name, nullptr};
  int wx_argc = 1;
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(wx_argc, wx_argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "wx does not start on %s\n", x.display.c_str());
    bench::stop_x_server(x);
    return 1;
  }
  const char* collation = std::setlocale(LC_COLLATE, "");

  const std::vector<std::vector<std::string>> rows = log_rows(o.rows);
  auto* frame = new wxFrame(nullptr, wxID_ANY, "sort_list_bench", wxPoint(0, 0), wxSize(1100, 700));
  auto* list = new CSortListCtrl(frame, 1243);
  list->SetHeadings("Computer,90;Operator,75;Recorder,75;Time,140;Content,550");
  frame->Show();
  wxYield();

  const char* const columns[] = {"computer (text)", "operator (text)", "recorder (text)", "time (text, cut)",
                                 "content (text)"};
  std::printf("%d log rows, %d runs, collation %s; each run sorts every column ascending and descending\n", o.rows,
              o.runs, collation != nullptr ? collation : "?");
  std::vector<double> fill_ms, all_ms;
  std::vector<std::vector<double>> by_column(5);
  for (int run = 0; run < o.runs; ++run) {
    // Filled as the log page fills it: frozen, one row after another.
    auto start = Clock::now();
    list->Freeze();
    list->DeleteAllItems();
    for (const std::vector<std::string>& row : rows) list->AddItem(row);
    list->Thaw();
    list->Update();
    fill_ms.push_back(ms_since(start));
    for (int column = 0; column < 5; ++column) {
      for (const bool ascending : {true, false}) {
        start = Clock::now();
        list->SortColumn(column, ascending);
        list->Update();
        const double ms = ms_since(start);
        by_column[static_cast<size_t>(column)].push_back(ms);
        all_ms.push_back(ms);
      }
    }
    wxYield();
  }
  // The order must be right: the last sort was the text, descending.
  for (long i = 1; i < list->GetItemCount(); ++i) {
    if (std::strcoll(list->CellText(i - 1, 4).utf8_str(), list->CellText(i, 4).utf8_str()) < 0) {
      std::fprintf(stderr, "rows %ld and %ld are out of order\n", i - 1, i);
      return 1;
    }
  }

  std::printf("\n%-28s %9s %9s %9s\n", "milliseconds", "min", "median", "max");
  for (int column = 0; column < 5; ++column) print_spread(columns[column], by_column[static_cast<size_t>(column)]);
  print_spread("every sort", all_ms);
  print_spread("filling the list", fill_ms);
  std::printf("median sort: %.1f ms (goal: under 200 ms)\n", median(all_ms));

  frame->Destroy();
  wxTheApp->OnExit();
  wxEntryCleanup();
  bench::stop_x_server(x);
  return 0;
}
