// The installed client as a new user meets it: the build installed into a
// folder of the test's own (cmake --install) or the program installed where
// SOL_TEST_INSTALL_PREFIX says, then started as
// `scripts/run.sh --edition G-Sensor` starts it (scripts/netns-run.sh with
// scripts/demo.sh: a network namespace of its own, the simulated recorder
// DEMO reporting its statuses, with its disk of recordings and its log
// served by a private smbd, the client in the edition that shows the
// G-sensor curves) on the test's X screen. Everything goes through real X
// input from outside the client, which this test reaches only through the
// X server: the local login, DEMO logged in from the recorder tree, its
// status (the vehicle's moving position, the alarm line) and its alarm in
// the bottom pane, a channel watched, the explorer opened from DEMO's menu,
// a recording played from its file list, the recorder's log on the log tab,
// the G-sensor curves, and the client ended from its System menu. What is
// on the screen is read back at each step (pictures of the steps are kept
// in the build's test-artefacts folder). The places on the screen are those
// of the test's 1280 x 1024 screen (scripts/with-xvfb.sh).
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ServerProcess.h"
#include "support/TempFolders.h"
#include "support/WindowNeeds.h"
#include "support/TestPaths.h"
#include "testbed/Patience.h"

using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  int cx() const { return x + width / 2; }
  int cy() const { return y + height / 2; }
};

// The X server as a person's hands and eyes: top-level windows by title,
// pointer and keys through XTest, the screen's pixels.
class Screen {
 public:
  Screen() : display_(XOpenDisplay(nullptr)) {
    // A window may go between listing it and asking about it: such errors
    // only mean it is gone.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int event = 0, error = 0, major = 0, minor = 0;
    if (display_ != nullptr && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
      XCloseDisplay(display_);
      display_ = nullptr;
    }
  }
  ~Screen() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  // The shown top-level window whose title is `title`.
  std::optional<std::pair<Window, Rect>> TopLevel(const std::string& title) const {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned count = 0;
    std::optional<std::pair<Window, Rect>> found;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(display_, children[i], &a) == 0 || a.map_state != IsViewable) continue;
      char* name = nullptr;
      if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
        if (title == name) found = std::make_pair(children[i], Rect{a.x, a.y, a.width, a.height});
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }
  // The titles of the shown top-level windows.
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return titles;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      char* name = nullptr;
      if (XGetWindowAttributes(display_, children[i], &a) != 0 && a.map_state == IsViewable &&
          XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
        titles.push_back(name);
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
    return titles;
  }
  // A shown override-redirect window (a pop-up menu, a tooltip) holding the
  // point; any one when the point is (-1, -1).
  Rect Popup(int px = -1, int py = -1) const {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned count = 0;
    Rect found;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(display_, children[i], &a) != 0 && a.map_state == IsViewable && a.override_redirect &&
          a.width > 20 && a.height > 20 &&
          (px < 0 || (px >= a.x && px < a.x + a.width && py >= a.y && py < a.y + a.height))) {
        found = Rect{a.x, a.y, a.width, a.height};
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }
  // As a window manager gives a clicked window the keyboard focus (Xvfb
  // runs none).
  void Focus(Window w) {
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(150ms);  // the pointer rests before a button goes down
  }
  void Click(int x, int y, int button = 1) {
    MoveTo(x, y);
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
    XSync(display_, False);
  }
  void DoubleClick(int x, int y) {
    MoveTo(x, y);
    for (int i = 0; i < 2; ++i) {
      XTestFakeButtonEvent(display_, 1, True, CurrentTime);
      XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    }
    XSync(display_, False);
  }
  void Key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(display_, sym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(60ms);
  }
  void Type(const std::string& text) {
    for (char c : text) {
      const KeySym sym = c >= '0' && c <= '9' ? XK_0 + (c - '0') : c >= 'a' && c <= 'z' ? XK_a + (c - 'a') : XK_space;
      Key(sym);
    }
  }
  // 0xRRGGBB of each point of a screen rectangle, row by row.
  std::vector<uint32_t> Area(const Rect& r) const {
    std::vector<uint32_t> out;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (image == nullptr) return out;
    out.reserve(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    }
    XDestroyImage(image);
    return out;
  }
  Rect Whole() const {
    return Rect{0, 0, DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_))};
  }
  // Keeps a picture of the screen (binary PPM) for whoever reads a failure.
  void Keep(const std::string& path) const {
    const Rect r = Whole();
    const std::vector<uint32_t> pixels = Area(r);
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << r.width << " " << r.height << "\n255\n";
    for (uint32_t p : pixels) {
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
  }

 private:
  Display* display_;
};

// Waits for what the program does, as long as the machine lets it run
// (testbed/Patience.h).
bool Until(const std::function<bool()>& done, std::chrono::seconds limit) {
  soltest::PatientDeadline deadline(limit);
  while (!deadline.Passed()) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

// Points of an area whose colour passes the test, as screen points.
std::vector<std::pair<int, int>> PointsOf(const Screen& screen, const Rect& r, const std::function<bool(uint32_t)>& is) {
  std::vector<std::pair<int, int>> points;
  const std::vector<uint32_t> pixels = screen.Area(r);
  for (int y = 0; y < r.height; ++y) {
    for (int x = 0; x < r.width; ++x) {
      if (!pixels.empty() && is(pixels[static_cast<size_t>(y * r.width + x)])) points.emplace_back(r.x + x, r.y + y);
    }
  }
  return points;
}

bool Blue(uint32_t c) { return (c & 0xFF) >= 0xC0 && (c >> 16 & 0xFF) < 0x60 && (c >> 8 & 0xFF) < 0x60; }
bool Red(uint32_t c) { return (c >> 16 & 0xFF) >= 0xC0 && (c >> 8 & 0xFF) < 0x50 && (c & 0xFF) < 0x50; }
// Text on a light background.
bool Dark(uint32_t c) { return (c >> 16 & 0xFF) < 0x60 && (c >> 8 & 0xFF) < 0x60 && (c & 0xFF) < 0x60; }

// A live or played picture: the test clip's colours, many of them.
size_t Colourful(const std::vector<uint32_t>& pixels) {
  size_t n = 0;
  for (uint32_t c : pixels) {
    const int r = static_cast<int>(c >> 16 & 0xFF), g = static_cast<int>(c >> 8 & 0xFF), b = static_cast<int>(c & 0xFF);
    n += std::max({r, g, b}) - std::min({r, g, b}) > 80 ? 1 : 0;
  }
  return n;
}

TEST(DemoEndToEnd, ANewUserSeesDemosStatusAlarmLiveViewRecordingsLogAndCurvesAndExits) {
  SOL_NEED_X(std::getenv("DISPLAY") != nullptr, "");
  Screen screen;
  SOL_NEED_X(screen.ok(), "cannot be opened or has no XTest extension");
  if (testsupport::find_program("smbd").empty()) GTEST_SKIP() << "no smbd";
  testsupport::TempFolder dir;
  const std::string artefacts = std::string(SOL_TEST_ARTEFACTS_DIR) + "/demo-end-to-end";
  fs::create_directories(artefacts);
  int picture = 0;
  const auto keep = [&](const std::string& step) {
    screen.Keep(artefacts + "/" + std::to_string(++picture) + "-" + step + ".ppm");
  };

  // The program under test: the one installed where SOL_TEST_INSTALL_PREFIX
  // says (scripts/test.sh names the release build's install, the program
  // scripts/run.sh starts), else this build installed as scripts/run.sh
  // installs it.
  std::string prefix = dir / "install";
  if (const char* installed = std::getenv("SOL_TEST_INSTALL_PREFIX"); installed != nullptr && *installed != '\0') {
    prefix = fs::absolute(installed).string();
  } else {
    testsupport::ProcessSpec install;
    install.program = SOL_CMAKE_COMMAND;
    install.args = {"--install", SolBinaryDir(), "--prefix", prefix};
    std::string output;
    ASSERT_EQ(testsupport::run_to_end(install, 300s, &output), 0) << output;
  }
  ASSERT_TRUE(fs::is_regular_file(prefix + "/bin/pelmora")) << prefix;

  // Started as scripts/run.sh starts it, in a namespace of its own.
  testsupport::ProcessSpec demo;
  demo.program = "/bin/sh";
  demo.args = {"-c", "scripts/netns-run.sh bash scripts/demo.sh --edition G-Sensor; echo $? > '" + (dir / "status") +
                         "'"};
  demo.workdir = SolSourceDir();
  demo.log_path = dir / "demo.log";
  fs::create_directories(dir / "home");
  demo.extra_env = {"SOL_IN_NETNS=0",
                    "SOL_DEMO_BUILD=" + std::string(SolBinaryDir()),
                    "SOL_DEMO_PREFIX=" + prefix,
                    "HOME=" + (dir / "home"),
                    "XDG_CONFIG_HOME=" + (dir / "home/.config"),
                    "XDG_DOCUMENTS_DIR=" + (dir / "home"),
                    "GSETTINGS_BACKEND=memory",
                    "GDK_BACKEND=x11",
                    "SDL_AUDIODRIVER=dummy",
                    // In a sanitizer build the whole program's leaks are not this
                    // test's question.
                    "ASAN_OPTIONS=detect_leaks=0"};
  testsupport::ServerProcess client;
  std::string error;
  ASSERT_TRUE(client.start(demo, &error)) << error;
  const auto log = [&] { return testsupport::file_text(dir / "demo.log"); };

  // The local login: no operator accounts yet, so an empty name and
  // password log in as the administrator. OK is the right one of the two
  // buttons in the dialog's bottom right corner.
  std::optional<std::pair<Window, Rect>> login;
  ASSERT_TRUE(Until([&] { return (login = screen.TopLevel("Login")).has_value(); }, 300s)) << log();
  std::this_thread::sleep_for(1s);
  keep("login");
  screen.Focus(login->first);
  screen.Click(login->second.x + login->second.width - 67, login->second.y + login->second.height - 30);
  std::optional<std::pair<Window, Rect>> main;
  ASSERT_TRUE(Until([&] { return (main = screen.TopLevel("Sandrel")).has_value() && !screen.TopLevel("Login"); }, 60s))
      << log();
  std::this_thread::sleep_for(2s);
  keep("main");

  // DEMO announces itself and shows in the recorder tree in blue.
  const Rect whole = screen.Whole();
  std::vector<std::pair<int, int>> blue;
  ASSERT_TRUE(Until([&] {
    blue = PointsOf(screen, whole, Blue);
    return blue.size() > 10;
  }, 60s)) << log();
  keep("demo-listed");

  // The status pane (the lower side pane, bottom right) shows only its
  // labels while no recorder is logged in.
  const Rect& m = main->second;
  const Rect status_pane{m.x + m.width * 3 / 4, m.y + m.height - 230, m.width / 4 - 4, 205};
  const size_t labels = PointsOf(screen, status_pane, Dark).size();
  EXPECT_TRUE(PointsOf(screen, status_pane, Red).empty());

  // A double click on DEMO in the tree (the side pane on the right) logs it
  // in: the first time through the recorder login dialog.
  const Rect tree{main->second.x + main->second.width * 2 / 3, main->second.y, main->second.width / 3,
                  main->second.height / 2};
  blue = PointsOf(screen, tree, Blue);
  ASSERT_FALSE(blue.empty());
  const auto [demo_x, demo_y] = blue.front();
  screen.DoubleClick(demo_x + 6, demo_y + 4);
  std::optional<std::pair<Window, Rect>> recorder_login;
  ASSERT_TRUE(Until([&] { return (recorder_login = screen.TopLevel("127.0.0.2(DEMO)")).has_value(); }, 30s));
  std::this_thread::sleep_for(1s);
  keep("recorder-login");
  // The user name is filled in (admin); the password field has the focus.
  screen.Focus(recorder_login->first);
  screen.Type("12345");
  const Rect& rl = recorder_login->second;
  screen.Click(rl.x + rl.width - 148, rl.y + rl.height - 30);  // "Log in"
  ASSERT_TRUE(Until([&] { return !screen.TopLevel("127.0.0.2(DEMO)"); }, 30s));
  std::this_thread::sleep_for(3s);
  keep("logged-in");

  // DEMO, selected, reports its status every second: the status pane shows
  // its bus number and position and the alarm line in red, and the position
  // moves (the vehicle drives round a circle).
  ASSERT_TRUE(Until([&] {
    return PointsOf(screen, status_pane, Red).size() > 20 && PointsOf(screen, status_pane, Dark).size() > labels + 100;
  }, 60s)) << log();
  const std::vector<uint32_t> status_then = screen.Area(status_pane);
  EXPECT_TRUE(Until([&] { return screen.Area(status_pane) != status_then; }, 30s)) << "the position stays";
  keep("status");
  // The alarm's entry: red in the real-time list (the bottom pane's first
  // tab), black on the alarm tab, which lists nothing else.
  const Rect bottom_rows{m.x + 2, m.y + 808, m.width * 2 / 3, 100};
  EXPECT_FALSE(PointsOf(screen, bottom_rows, Red).empty()) << "the alarm's row in the real-time list";
  screen.Click(m.x + 165, m.y + 765);  // "Alarms"
  const Rect first_row_left{m.x + 2, m.y + 810, 400, 20};
  EXPECT_TRUE(Until([&] {
    return PointsOf(screen, bottom_rows, Red).empty() && PointsOf(screen, first_row_left, Dark).size() > 20;
  }, 10s)) << "the alarm tab lists the alarm";
  keep("alarms");

  // Its four channels are listed under it; a double click on the first
  // watches it in the first pane (the video area's top left quarter): the
  // test clip's colours.
  const Rect first_pane{main->second.x + 10, main->second.y + 40, main->second.width / 3, main->second.height / 4};
  ASSERT_LT(Colourful(screen.Area(first_pane)), 100u) << "the pane is dark before";
  screen.DoubleClick(demo_x + 40, demo_y + 24);
  ASSERT_TRUE(Until([&] { return Colourful(screen.Area(first_pane)) > 1000; }, 30s)) << log();
  keep("live");

  // DEMO's menu (a right click on it): Explore, the second entry.
  screen.Click(demo_x + 6, demo_y + 4, 3);
  // The menu opens at the pointer.
  ASSERT_TRUE(Until([&] { return !screen.Popup(demo_x + 10, demo_y + 10).empty(); }, 10s));
  std::this_thread::sleep_for(300ms);
  screen.Key(XK_Down);
  screen.Key(XK_Down);
  screen.Key(XK_Return);
  // The explorer opens centred on the screen (it is shown first, then
  // centred: its place is read once it is there).
  std::optional<std::pair<Window, Rect>> explorer;
  ASSERT_TRUE(Until([&] {
    explorer = screen.TopLevel("Recording Explorer");
    if (!explorer) return false;
    const Rect& r = explorer->second;
    return std::abs(r.x - (whole.width - r.width) / 2) <= 2 && std::abs(r.y - (whole.height - r.height) / 2) <= 2;
  }, 30s));
  // DEMO is its source; the newest day's recordings are listed (from
  // DEMO's share) in the file list on the right: its first row, channel 1's
  // 08:00:00 recording, double-clicked plays; the explorer's first pane
  // (its top left) shows it.
  const Rect& ex = explorer->second;
  const Rect explorer_pane{ex.x + 20, ex.y + 20, 280, 200};
  const Rect first_row{ex.x + 640, ex.y + 66, 160, 16};
  // (Until the explorer has painted its panes, what lay beneath shows
  // there: the live pane.)
  ASSERT_TRUE(Until([&] { return Colourful(screen.Area(explorer_pane)) < 100; }, 60s));
  // The rows' text, dark on white, once the search has listed them.
  ASSERT_TRUE(Until(
      [&] {
        return PointsOf(screen, first_row, [](uint32_t c) { return (c & 0xFF) < 0x60 && (c >> 8 & 0xFF) < 0x60; })
                   .size() > 20;
      },
      60s));
  keep("explorer");
  screen.DoubleClick(ex.x + 700, ex.y + 74);
  ASSERT_TRUE(Until([&] { return Colourful(screen.Area(explorer_pane)) > 1000; }, 60s)) << log();
  keep("playing");

  // The namespace has no default route: at the first position played the
  // map tab shows, and its note that the computer is not connected, a
  // message box with the client's title, which Return closes.
  std::optional<std::pair<Window, Rect>> note;
  ASSERT_TRUE(Until([&] { return (note = screen.TopLevel("Sandrel")).has_value() && note->first != main->first; }, 60s))
      << log();
  keep("offline-note");
  screen.Focus(note->first);
  screen.Key(XK_Return);
  ASSERT_TRUE(Until(
      [&] {
        const auto top = screen.TopLevel("Sandrel");
        return top.has_value() && top->first == main->first;
      },
      30s));

  // The log tab lists DEMO's log (from its share) where the file list was:
  // many rows of text.
  const Rect list_area{ex.x + 657, ex.y + 60, 355, 300};
  const std::vector<uint32_t> file_list = screen.Area(list_area);
  screen.Click(ex.x + 794, ex.y + 18);  // "Log"
  const auto rows_with_text = [&] {
    int rows = 0;
    for (int r = 0; r < 12; ++r) {
      rows += PointsOf(screen, Rect{ex.x + 700, ex.y + 64 + 23 * r, 120, 16}, Dark).size() > 20 ? 1 : 0;
    }
    return rows;
  };
  EXPECT_TRUE(Until([&] { return screen.Area(list_area) != file_list && rows_with_text() >= 10; }, 60s)) << log();
  keep("log");

  // This edition's curve button (the last below the file list) shows the
  // G-sensor curves of the day: X red, Y green, Z gold, below the panes.
  screen.Click(ex.x + 906, ex.y + 629);  // "Speed"
  const Rect chart{ex.x + 45, ex.y + 500, 950, 95};
  const auto colour_count = [&](uint32_t colour) {
    return PointsOf(screen, chart, [colour](uint32_t c) { return c == colour; }).size();
  };
  EXPECT_TRUE(Until([&] { return colour_count(0xFF0000) > 3 && colour_count(0x009300) > 3 && colour_count(0xFFD700) > 0; },
                    30s));
  keep("curves");

  // System > Exit (its last entry) ends the client, with the explorer
  // open, and with it the demonstration.
  screen.Focus(main->first);
  screen.Click(main->second.x + 30, main->second.y + 12);
  // The System menu drops below its title.
  Rect menu;
  ASSERT_TRUE(Until([&] { return !(menu = screen.Popup(main->second.x + 20, main->second.y + 40)).empty(); }, 10s));
  std::this_thread::sleep_for(500ms);
  keep("system-menu");
  screen.MoveTo(menu.x + 40, menu.y + menu.height - 16);
  screen.Click(menu.x + 40, menu.y + menu.height - 16);  // "Exit"
  ASSERT_TRUE(Until([&] { return !client.running(); }, 120s)) << log() << [&] {
    std::string titles;
    for (const std::string& t : screen.Titles()) titles += "[" + t + "] ";
    return titles;
  }();
  EXPECT_EQ(testsupport::file_text(dir / "status"), "0\n") << log();
  EXPECT_FALSE(screen.TopLevel("Sandrel"));
}

}  // namespace
