// The map pane in the running client under Xvfb with the real browser
// engine (WebKitGTK), inside the test's own network namespace: a default
// route through loopback makes the connection test pass and the tile source
// setting names a tile server on 127.0.0.1, so the page fetches nothing from
// a real network. The page's state is read back through script calls.
//
// Offline the map layouts show the message and load nothing until a layout
// finds the computer online; the page is then loaded once and stays on
// itself. A simulated recorder logged in through the tree sends statuses
// whose positions move its marker (read back from the page), with the speed
// in km/h; malformed sentences move nothing; selecting the recorder in the
// tree follows it at zoom 17, its vehicle drawn at the pane's middle. The
// page's map follows the pane's size through the layouts, also where the
// page finishes loading after the pane's timed resize. Positions of 64
// recorders, posted from another thread as the device library does, reach
// their markers. A screenshot of the pane is kept as a test artefact.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/textctrl.h>
#include <wx/webview.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/MapTestNet.h"
#include "client/ScreenPixels.h"
#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/NetLoginDlg.h"
#include "client/devices/SdkEvents.h"
#include "client/map/MapDlg.h"
#include "client/panes/SidePanes.h"
#include "client/shell/AppValues.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/PaneLayout.h"
#include "client/shell/PaneRegistry.h"
#include "sdk/LoopbackNet.h"
#include "solbrin/NetDvr.h"
#include "support/TempFolders.h"
#include "testbed/RecorderSim.h"
#include "ui/core/Language.h"
#include "ui/core/MapPage.h"
#include "ui/widgets/UiText.h"
#include "support/TestPaths.h"

using namespace std::chrono_literals;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

constexpr uint32_t kTileColour = 0x9CCF8A;  // every tile of the test's tile server
constexpr uint32_t kVehicleBlue = 0x1F6FD1;  // the page's vehicle

bool Near(uint32_t a, uint32_t b, int tolerance = 24) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

std::vector<uint8_t> TilePng() {
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  wxImage tile(256, 256);
  tile.SetRGB(wxRect(0, 0, 256, 256), kTileColour >> 16, (kTileColour >> 8) & 0xFF, kTileColour & 0xFF);
  wxMemoryOutputStream out;
  tile.SaveFile(out, wxBITMAP_TYPE_PNG);
  std::vector<uint8_t> bytes(out.GetSize());
  out.CopyTo(bytes.data(), bytes.size());
  return bytes;
}

// What a script returns in the page (as text); "<error>" when it throws.
std::string Eval(CMapDlg* map, const std::string& script) {
  if (map->Browser() == nullptr) return "<no browser>";
  wxLogNull quiet;  // a failed script is logged as a warning, which would open a window
  wxString out;
  if (!map->Browser()->RunScript(wxString::FromUTF8(script), &out)) return "<error>";
  return out.utf8_string();
}

bool PageReady(CMapDlg* map) {
  return map->Browser() != nullptr &&
         Eval(map, "typeof map !== 'undefined' && map !== null && typeof move === 'function'") == "true";
}

// A marker's position as "lat,lng"; "none" without that marker.
std::string MarkerAt(CMapDlg* map, int index) {
  return Eval(map, "markers.hasOwnProperty(" + std::to_string(index) + ") ? markers[" + std::to_string(index) +
                       "].getLatLng().lat + ',' + markers[" + std::to_string(index) + "].getLatLng().lng : 'none'");
}

std::string LatLng(double lat, double lng) {
  std::ostringstream text;
  text.precision(17);
  text << lat << "," << lng;
  return text.str();
}

// Whether "lat,lng" lies within 1e-9 of the point.
bool At(const std::string& text, double lat, double lng, double within = 1e-9) {
  double a = 0, b = 0;
  if (std::sscanf(text.c_str(), "%lf,%lf", &a, &b) != 2) return false;
  return std::fabs(a - lat) < within && std::fabs(b - lng) < within;
}

// The browser engine's web processes, the children of this process that
// lay out and run the pages.
std::vector<pid_t> WebProcesses() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && state != 'Z' && line.substr(open + 1, close - open - 1).rfind("WebKitWebProces", 0) == 0) {
      found.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return found;
}

std::string StatusSentence(const DavirNetNode& node) {
  const auto* text = reinterpret_cast<const char*>(node.status.data() + 8);
  return std::string(text, strnlen(text, 128));
}

class MapPaneWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok() && screen_.ok(), "cannot be opened or has no XTest extension");
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
    // The page and its map script, as the program is installed.
    const std::filesystem::path program = dir_ / "program";
    std::filesystem::copy_file(std::string(SolSourceDir()) + "/resources/data/googlemap.htm",
                               program / "googlemap.htm");
    std::filesystem::create_directories(program / "leaflet");
    for (const char* file : {"leaflet.js", "leaflet.css"}) {
      std::filesystem::copy_file(std::filesystem::path(SOL_LEAFLET_DIR) / file, program / "leaflet" / file);
    }
    std::filesystem::copy(std::filesystem::path(SOL_LEAFLET_DIR) / "images", program / "leaflet" / "images");
    tiles_ = std::make_unique<TileServer>(TilePng());
    ASSERT_TRUE(tiles_->ok());
    write_file(SysConfigFile("OtherSet.ini"), "[Map]\r\nTileUrl=" + tiles_->Template() + "\r\n");
  }

  void TearDown() override {
    if (frame_ != nullptr) {
      frame_->Close(true);
      frame_ = nullptr;
      PumpFor(20ms);
    }
    SetLoopbackDefaultRoute(false);
    SetLanguageFilePath("");
  }

  void MakeFrame(int show_type) {
    write_file(SysConfigFile("Net_Display.ini"), "[SHOWTYPE]\r\nShowType=" + std::to_string(show_type) + "\r\n");
    frame_ = new CMainFrame(MakeClientFeatures());
    ASSERT_TRUE(frame_->CreateFrame());
    SetAppMainWindow(frame_);
    map_ = Panes().Find<CMapDlg>();
    ASSERT_NE(map_, nullptr);
  }

  void Command(int command) {
    wxCommandEvent event(wxEVT_MENU, MenuItemId(command));
    frame_->GetEventHandler()->ProcessEvent(event);
  }

  // The pane's map fills the pane: the page's element "map" is as large as
  // the pane (5 pixels wider, which the pane cuts off) and so is the map.
  std::string MapSize() {
    return Eval(map_,
                "var e = document.getElementById('map'); e.offsetWidth + 'x' + e.offsetHeight + ' ' + "
                "map.getSize().x + 'x' + map.getSize().y");
  }
  std::string PaneSize() {
    const wxSize size = map_->GetClientSize();
    const std::string s = std::to_string(size.x + 5) + "x" + std::to_string(size.y);
    return s + " " + s;
  }

  // A real click on a tree item's text, until the item is selected.
  void ClickTreeItem(CNetTreeCtrl* tree, TreeItemHandle item) {
    const wxRect text = tree->TextRect(item);
    ASSERT_FALSE(text.IsEmpty());
    const wxPoint at = tree->ClientToScreen(text.GetPosition() + wxPoint(4, text.height / 2));
    input_.MoveTo(at);
    input_.Click(at);
    ASSERT_TRUE(PumpUntil([&] { return tree->Selection() == item; }));
  }

  // The pane's pixels on the screen, kept as a PNG among the test artefacts.
  void KeepScreenshot(const std::string& name) {
    const wxRect r = map_->GetScreenRect();
    const std::vector<uint32_t> pixels = screen_.Area(r.x, r.y, r.width, r.height);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
    wxImage image(r.width, r.height);
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        const uint32_t c = pixels[static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)];
        image.SetRGB(x, y, c >> 16, (c >> 8) & 0xFF, c & 0xFF);
      }
    }
    std::filesystem::create_directories(SOL_TEST_ARTEFACTS_DIR);
    const std::string path = std::string(SOL_TEST_ARTEFACTS_DIR) + "/" + name;
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG)) << path;
  }

  int PanePixels(const wxRect& pane_rect, uint32_t colour) {
    const wxRect r(map_->ClientToScreen(pane_rect.GetPosition()), pane_rect.GetSize());
    const std::vector<uint32_t> pixels = screen_.Area(r.x, r.y, r.width, r.height);
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [&](uint32_t c) { return Near(c, colour); }));
  }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  ScreenPixels screen_;
  std::unique_ptr<TileServer> tiles_;
  CMainFrame* frame_ = nullptr;
  CMapDlg* map_ = nullptr;
};

TEST_F(MapPaneWindow, OfflineTheLayoutsShowTheMessageUntilOneFindsTheComputerOnline) {
  MakeFrame(1);
  const std::string message = LangUi("IDS_NETWORKNOONLINE").utf8_string();
  for (int command : {kCmdMapMax, kCmdFourImage1}) {
    InputScript offline(input_);
    offline.AnswerMessage();
    offline.Run();
    Command(command);
    ASSERT_TRUE(PumpUntil([&] { return offline.done(); }, 40s));
    ASSERT_FALSE(offline.timed_out()) << "stalled at step " << offline.stalled_at();
    EXPECT_EQ(offline.messages(), std::vector<std::string>{message});
  }
  EXPECT_FALSE(map_->MapPageLoaded());
  EXPECT_EQ(map_->Browser(), nullptr) << "no page loaded";
  EXPECT_TRUE(map_->IsShown()) << "the layout went on";

  // Online, the next layout loads the page; later ones do not load it again.
  ASSERT_TRUE(SetLoopbackDefaultRoute(true));
  Command(kCmdFourImage2);
  EXPECT_TRUE(map_->MapPageLoaded());
  ASSERT_TRUE(PumpUntil([&] { return PageReady(map_); }, 30s))
      << Eval(map_, "document.readyState + ' ' + typeof L");
  EXPECT_TRUE(PumpUntil([&] { return !tiles_->Paths().empty(); })) << "tiles come from the tile source";
  const std::vector<std::string> paths = tiles_->Paths();
  for (const std::string& path : paths) EXPECT_EQ(path.rfind(".png"), path.size() - 4) << path;
  EXPECT_TRUE(PumpUntil([&] {
    const std::vector<std::string> now = tiles_->Paths();
    return std::any_of(now.begin(), now.end(), [](const std::string& p) { return p.rfind("/3/", 0) == 0; });
  })) << "tiles of the starting zoom";
  EXPECT_EQ(Eval(map_, "window.loadedOnce = 1; map.getZoom()"), "3");
  // The pane may size the page while it loads: the middle stays within a
  // pixel or two of the start (a pixel is 0.18 degrees at zoom 3).
  EXPECT_TRUE(At(Eval(map_, "map.getCenter().lat + ',' + map.getCenter().lng"), 45, 116, 0.5))
      << Eval(map_, "map.getCenter().lat + ',' + map.getCenter().lng");
  Command(kCmdMapMax);
  Command(kCmdFourImage1);
  EXPECT_EQ(Eval(map_, "String(window.loadedOnce)"), "1") << "the page was not loaded again";

  // The page stays on itself: a navigation to a page that answers (the tile
  // server answers every address) is refused before anything is asked.
  std::string remote = tiles_->Template();
  remote.replace(remote.find("{z}"), std::string::npos, "remote.html");
  Eval(map_, "window.location.href = '" + remote + "'; 1");
  PumpFor(300ms);
  EXPECT_EQ(Eval(map_, "String(window.loadedOnce)"), "1");
  EXPECT_NE(map_->Browser()->GetCurrentURL().Find("googlemap.htm"), wxNOT_FOUND);
  const std::vector<std::string> asked = tiles_->Paths();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/remote.html"), 0);
}

TEST_F(MapPaneWindow, StatusesOfASimulatedRecorderMoveItsMarker) {
  LoopbackNet net;
  ASSERT_EQ(NET_DVR_Init(), 1);
  struct Cleanup {
    ~Cleanup() { NET_DVR_Cleanup(); }
  } cleanup;
  auto recorder = soltest::RecorderSim::start({});
  ASSERT_TRUE(recorder);
  // 22 deg 30.0 min N, 113 deg 45.0 min W at 10 knots.
  recorder->set_status({0, 0, "$GPRMC,081836,A,2230.00,N,11345.00,W,010.0,360.0,130998,011.3,E*62"});
  write_file(SysConfigFile("DvrList.ini"),
             "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=bus\r\nDVRIPORDOMAIN=127.0.0.2\r\n");
  ASSERT_TRUE(SetLoopbackDefaultRoute(true));
  MakeFrame(2);  // the map maximised
  ASSERT_TRUE(PumpUntil([&] { return PageReady(map_); }, 30s));
  CDVRListDlg* pane = Panes().Find<CRightDlg>()->DeviceListPane();
  CNetTreeCtrl* tree = pane->Tree();
  DavirNetNode* node = Panes().Find<IDeviceList>()->NodeListHead();
  ASSERT_NE(node, nullptr);
  const NodeViewState& view = *pane->Core().ViewOf(*node);
  ASSERT_TRUE(PumpUntil([&] { return !tree->TextRect(view.treeItem).IsEmpty(); }));
  const int marker = node->sequence;

  // The operator logs the recorder in through the dialog.
  const wxRect text = tree->TextRect(view.treeItem);
  input_.DoubleClick(tree->ClientToScreen(text.GetPosition() + wxPoint(4, text.height / 2)));
  auto* login = Panes().Find<CNetLoginDlg>();
  ASSERT_TRUE(PumpUntil([&] { return login->IsShownOnScreen(); }));
  auto* password = dynamic_cast<wxTextCtrl*>(login->FindWindow(CNetLoginDlg::kIdPassword));
  ASSERT_NE(password, nullptr);
  input_.Click(password);
  ASSERT_TRUE(PumpUntil([&] { return password->HasFocus(); }));
  password->SelectAll();
  input_.Type("12345");
  ASSERT_TRUE(PumpUntil([&] { return password->GetValue() == "12345"; }));
  input_.Click(login->FindWindow(wxID_OK));
  ASSERT_TRUE(PumpUntil([&] { return node->loggedIn != 0 && !login->IsShown(); }));

  // Its statuses place its vehicle: 22.3 becomes 22.5 and -113.45 -113.75;
  // the information window shows the vehicle and the speed in km/h.
  recorder->set_status_period(20ms);
  ASSERT_TRUE(PumpUntil([&] { return At(MarkerAt(map_, marker), 22.5, -113.75); })) << MarkerAt(map_, marker);
  EXPECT_EQ(Eval(map_, "markers[" + std::to_string(marker) + "].getPopup().getContent().outerHTML"),
            "<b>BusNo: bus<br>Speed: 18.5Km/h</b>");
  EXPECT_EQ(Eval(map_, "Object.keys(markers).join()"), std::to_string(marker)) << "no plain marker";

  // A new position moves it (south and east, 63.26 km/h).
  recorder->set_status({0, 0, "$GPRMC,081900,A,3751.65,S,14507.36,E,034.158,360.0,130998,011.3,E*62"});
  const double lat = -(37 + 51.65 / 60), lng = 145 + 7.36 / 60;
  ASSERT_TRUE(PumpUntil([&] { return At(MarkerAt(map_, marker), lat, lng); })) << MarkerAt(map_, marker);
  EXPECT_NE(Eval(map_, "markers[" + std::to_string(marker) + "].getPopup().getContent().outerHTML").find("63.3Km/h"),
            std::string::npos);

  // Malformed sentences move nothing: each one has reached the recorder's
  // node (and every position posted before it has reached the page) when
  // the marker is read.
  for (const char* sentence : {
           "$GPRMC,081836,A,2218.00,N,11327.00,W,010.0,360.0,130998",  // cut short
           "$GPGGA,081836,2218.00,N,11327.00,W,1,08,0.9,545.4,M,46.9,M,,",
           "$GPRMC,081836,A,22x8.00,N,11327.00,W,010.0,360.0,130998,011.3,E",  // a garbled latitude
           "$GPRMC,081836,A,2218,N,11327.00,W,010.0,360.0,130998,011.3,E",     // no point: 2218 degrees
           "$GPRMC,081836,V,,,,,,,130998,,",                                   // no fix
           "GPRMC,081836,A,2218.00,N,11327.00,W,010.0,360.0,130998,011.3,E"}) {
    SCOPED_TRACE(sentence);
    recorder->set_status({0, 0, sentence});
    ASSERT_TRUE(PumpUntil([&] { return StatusSentence(*node) == sentence; }));
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(At(MarkerAt(map_, marker), lat, lng)) << MarkerAt(map_, marker);
    EXPECT_EQ(Eval(map_, "Object.keys(markers).join()"), std::to_string(marker));
  }

  // Selecting the logged-in recorder in the tree follows it at zoom 17: the
  // next position pans the map to it, and its vehicle stands at the middle
  // of the pane.
  recorder->set_status({0, 0, "$GPRMC,081900,A,3751.65,S,14507.36,E,034.158,360.0,130998,011.3,E*62"});
  ClickTreeItem(tree, pane->Core().RootItem());
  ClickTreeItem(tree, view.treeItem);
  ASSERT_TRUE(PumpUntil([&] { return Eval(map_, "String(followed)") == std::to_string(marker); }));
  ASSERT_TRUE(PumpUntil([&] { return Eval(map_, "String(map.getZoom())") == "17"; }));
  // Within a pixel at zoom 17: a pane sized again after the pan keeps its
  // centre to the whole pixel.
  constexpr double kPixelAtZoom17 = 360.0 / (256 << 17);
  ASSERT_TRUE(PumpUntil([&] {
    return At(Eval(map_, "map.getCenter().lat + ',' + map.getCenter().lng"), lat, lng, kPixelAtZoom17);
  })) << Eval(map_, "map.getCenter().lat + ',' + map.getCenter().lng");
  // The pane's size is read at each look: on a loaded machine the frame's
  // layout may still size it, and the map keeps its centre in the middle.
  EXPECT_TRUE(PumpUntil([&] {
    const wxSize size = map_->GetClientSize();
    const wxPoint middle((size.x + 5) / 2, size.y / 2);
    return PanePixels(wxRect(middle.x - 30, middle.y - 26, 60, 28), kVehicleBlue) > 100;
  })) << "the vehicle above the point";
  EXPECT_TRUE(PumpUntil([&] {
    const wxSize size = map_->GetClientSize();
    return PanePixels(wxRect(0, 0, size.x, size.y), kTileColour) > size.x * size.y / 2;
  })) << "the tiles fill the pane";
  KeepScreenshot("map-pane.png");
  recorder->set_status_period(0ms);
}

TEST_F(MapPaneWindow, ThePagesMapFollowsThePanesSize) {
  ASSERT_TRUE(SetLoopbackDefaultRoute(true));
  MakeFrame(2);
  ASSERT_TRUE(PumpUntil([&] { return PageReady(map_); }, 30s));
  const LayoutValues& v = frame_->Layout();
  for (int command : {kCmdFourImage1, kCmdFourImage2, kCmdMapMax}) {
    SCOPED_TRACE(command);
    Command(command);
    const DisplayMode mode = command == kCmdMapMax       ? DisplayMode::MapMax
                             : command == kCmdFourImage1 ? DisplayMode::ClassicFour1
                                                         : DisplayMode::ClassicFour2;
    const PaneRect r = MapRect(mode, v);
    ASSERT_TRUE(PumpUntil([&] { return map_->GetClientSize() == wxSize(r.width(), r.height()); }));
    ASSERT_TRUE(PumpUntil([&] { return MapSize() == PaneSize(); })) << MapSize() << " for " << PaneSize();
    // The browser lies up and left of the pane, larger than it.
    EXPECT_EQ(map_->Browser()->GetRect(), wxRect(-15, -18, map_->GetClientSize().x + 45, map_->GetClientSize().y + 60));
    // On the screen: tiles from the pane's corners to its middle.
    const wxSize size = map_->GetClientSize();
    EXPECT_TRUE(PumpUntil([&] {
      return PanePixels(wxRect(size.x / 2, size.y / 2, 4, 4), kTileColour) == 16 &&
             PanePixels(wxRect(60, 1, 4, 4), kTileColour) == 16 &&  // right of the zoom buttons
             PanePixels(wxRect(size.x - 4, size.y - 30, 4, 4), kTileColour) == 16;
    }));
  }

  // A pane 205 pixels wide or narrower: the browser follows, the page is
  // not asked to resize its map.
  const std::string before = MapSize();
  map_->SetSize(200, 300);
  ASSERT_TRUE(PumpUntil([&] { return map_->Browser()->GetSize() == wxSize(244, 360); }));
  EXPECT_EQ(MapSize(), before);
  map_->SetSize(206, 300);
  ASSERT_TRUE(PumpUntil([&] { return MapSize() == PaneSize(); })) << MapSize();
  EXPECT_EQ(map_->Browser()->GetSize(), wxSize(251, 360));
}

// A page that finishes loading only after the pane's timed resize (a slow
// machine: here the engine's web process is held stopped until then) still
// gets the pane's size once it has loaded.
TEST_F(MapPaneWindow, APageThatLoadsLateIsSizedToThePane) {
  MakeFrame(1);
  ASSERT_TRUE(SetLoopbackDefaultRoute(true));
  Command(kCmdMapMax);
  ASSERT_TRUE(map_->MapPageLoaded());
  // Run alone (as ctest runs it), the page's web process is the only one;
  // one left by an earlier test of the same run may be ending.
  std::vector<pid_t> web;
  ASSERT_TRUE(PumpUntil([&] { return !(web = WebProcesses()).empty(); }));
  struct Held {
    std::vector<pid_t> pids;
    ~Held() {
      for (pid_t pid : pids) kill(pid, SIGCONT);
    }
  } held;
  for (pid_t pid : web) {
    if (kill(pid, SIGSTOP) == 0) held.pids.push_back(pid);
  }
  ASSERT_FALSE(held.pids.empty());
  ASSERT_TRUE(PumpUntil([&] { return !map_->ResizeTimerRunning(); })) << "the timed resize was made";
  for (pid_t pid : held.pids) kill(pid, SIGCONT);

  ASSERT_TRUE(PumpUntil([&] { return PageReady(map_); }, 30s));
  EXPECT_TRUE(PumpUntil([&] { return MapSize() == PaneSize(); })) << MapSize() << " for " << PaneSize();
}

TEST_F(MapPaneWindow, PositionsOfSixtyFourRecordersReachTheirMarkers) {
  ASSERT_TRUE(SetLoopbackDefaultRoute(true));
  MakeFrame(2);
  ASSERT_TRUE(PumpUntil([&] { return PageReady(map_); }, 30s));
  IDeviceList* list = Panes().Find<IDeviceList>();
  constexpr int kRecorders = 64;
  // The vehicles' names are texts of the recorders: quotes, markup and a
  // Chinese name (GBK) reach the information window as they are.
  const std::vector<std::string> names = {"\"q\\uote'", "<img src=x onerror=alert(1)>", "\xD4\xC1" "B 1"};
  std::vector<DavirNetNode*> nodes;
  for (int i = 0; i < kRecorders; ++i) {
    const std::string name = i < 3 ? names[static_cast<size_t>(i)] : "V" + std::to_string(i);
    list->AddDvrNode(name, "", name, 15, 0x0A010000u + static_cast<uint32_t>(i) + 1, 9999, 0, 1);
  }
  ForEachNode(list, [&](DavirNetNode& node) {
    node.loginHandle = 5000 + static_cast<int32_t>(nodes.size());
    node.loggedIn = 1;
    nodes.push_back(&node);
  });
  ASSERT_EQ(nodes.size(), static_cast<size_t>(kRecorders));

  // Three rounds of a status from each recorder, from the library's side.
  constexpr int kRounds = 3;
  const auto sentence = [](int i, int round) {
    char text[128];
    std::snprintf(text, sizeof text, "$GPRMC,0818%02d,A,%02d%02d.%04d,N,1%02d%02d.%04d,E,%03d.0,0,130998,0,E*00", round,
                  10 + i % 50, i % 60, 100 * round, 10 + i, (i * 7) % 60, 100 * round, i);
    return std::string(text);
  };
  std::thread([&] {
    for (int round = 0; round < kRounds; ++round) {
      for (int i = 0; i < kRecorders; ++i) {
        std::vector<uint8_t> status(NET_DVR_STATUS_SIZE, 0);
        const std::string s = sentence(i, round);
        std::memcpy(status.data() + 8, s.data(), s.size());
        OnSdkMessage(MSG_DVR_STATUS, 5000 + i, 0, status.data());
      }
    }
  }).join();

  // Every vehicle at its last position.
  const auto expected = [&](int i) {
    const double lat = (10 + i % 50) + (i % 60 + 0.01 * (kRounds - 1)) / 60;
    const double lng = (110 + i) + ((i * 7) % 60 + 0.01 * (kRounds - 1)) / 60;
    return std::make_pair(lat, lng);
  };
  const auto all_placed = [&] {
    for (int i = 0; i < kRecorders; ++i) {
      const auto [lat, lng] = expected(i);
      if (!At(MarkerAt(map_, nodes[static_cast<size_t>(i)]->sequence), lat, lng)) return false;
    }
    return true;
  };
  ASSERT_TRUE(PumpUntil(all_placed, 30s)) << MarkerAt(map_, nodes[0]->sequence) << " for "
                                          << LatLng(expected(0).first, expected(0).second);
  EXPECT_EQ(map_->PositionsReceived(), kRecorders * kRounds);
  EXPECT_EQ(Eval(map_, "String(Object.keys(markers).length)"), std::to_string(kRecorders));
  const auto popup = [&](int i) {
    return Eval(map_, "markers[" + std::to_string(nodes[static_cast<size_t>(i)]->sequence) +
                          "].getPopup().getContent().textContent");
  };
  EXPECT_EQ(popup(0), "BusNo: \"q\\uote'Speed: 0.0Km/h");
  EXPECT_EQ(popup(1), "BusNo: <img srcSpeed: 1.9Km/h") << "the name is cut to 8 bytes";
  EXPECT_EQ(popup(2), "BusNo: \xE7\xB2\xA4" "B 1Speed: 3.7Km/h");
  EXPECT_EQ(popup(63), "BusNo: V63Speed: 116.7Km/h");
  EXPECT_EQ(Eval(map_, "String(document.querySelectorAll('img[src=\"x\"]').length)"), "0");
}

}  // namespace
