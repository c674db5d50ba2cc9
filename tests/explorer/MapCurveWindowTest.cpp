// The explorer's map page, curve chart and route export as windows, under
// Xvfb with real X input and the real browser engine (WebKitGTK), inside
// the test's own network namespace: a default route through loopback makes
// the connection test pass and the tile source names a tile server on
// 127.0.0.1 (tests/client/MapTestNet.h), so the page fetches nothing from a
// real network.
//
// The main dialog is made in this program (the explorer's static twin), so
// the test feeds the played frames' text data through its entry points
// (OnGpsData, OnGsensorData) and fills window 0's found clips as the day's
// search does. The page's state is read back through script calls, the
// chart's from the screen.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/webview.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <optional>

#include "client/MapTestNet.h"
#include "explorer/app/ExplorerFeatures.h"
#include "explorer/core/ExplorerApp.h"
#include "explorer/main/CurveCtrl.h"
#include "explorer/main/MainDialog.h"
#include "explorer/main/MapFeature.h"
#include "explorer/pages/MapPageDlg.h"
#include "explorer/play/SyncPlayback.h"
#include "explorer/source/RouteExport.h"
#include "recordtext/RecordText.h"
#include "sdk/record/aviWriter.h"
#include "solbrin/NetDvr.h"
#include "support/ScreenPixels.h"
#include "support/TempFolders.h"
#include "support/WxTestApp.h"
#include "support/XInput.h"
#include "testbed/RecordFixture.h"
#include "ui/core/Language.h"
#include "ui/widgets/UiText.h"
#include "support/TestPaths.h"
#include "support/OfflineNote.h"

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

constexpr uint32_t kTileColour = 0x9CCF8A;
constexpr uint32_t kZColour = 0xFFD700;      // the curve "Z"
constexpr uint32_t kCursorColour = 0xDFDF20;  // the cursor line on the chart's background

bool Near(uint32_t a, uint32_t b, int tolerance = 40) {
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

// A frame's text data as the playback hands it over: the payload of a text
// chunk (GPS sentence at 0, G-sensor samples at 256).
std::string FrameText(const std::string& sentence, uint32_t first_sample_time = 0) {
  std::string text(416, '\0');
  std::memcpy(text.data(), sentence.data(), std::min<size_t>(sentence.size(), 127));
  for (int i = 0; i < 4; ++i) text[256 + static_cast<size_t>(i)] = static_cast<char>(first_sample_time >> (8 * i));
  return text;
}

class MapCurveWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok() && screen_.ok(), "cannot be opened or has no XTest extension");
    // The map's note at the first position played offline; the tests of the
    // note itself drop this.
    offline_note_.emplace(ExplorerOfflineNote());
    env_.set("HOME", dir_ / "home");
    env_.set("XDG_CONFIG_HOME", dir_ / "config");
    env_.set("PELMORA_PROGRAM_DIR", dir_ / "host");
    env_.set("GSETTINGS_BACKEND", "memory");
    std::filesystem::create_directories(dir_ / "home");
    write_file(dir_ / "host/Language.ini", "[Language]\r\nLanguage=English\r\n");
    write_file(dir_ / "host/PlayerLanguage/English.ini",
               read_file(std::string(SolSourceDir()) + "/resources/PlayerLanguage/English.ini"));
    write_file(dir_ / "host/Route.KML", read_file(std::string(SolSourceDir()) + "/resources/data/Route.KML"));
    std::filesystem::copy_file(std::string(SolSourceDir()) + "/resources/data/googlemap.htm",
                               dir_ / "host/googlemap.htm");
    std::filesystem::create_directories(dir_ / "host/leaflet");
    for (const char* file : {"leaflet.js", "leaflet.css"}) {
      std::filesystem::copy_file(std::filesystem::path(SOL_LEAFLET_DIR) / file, std::filesystem::path(dir_ / "host/leaflet") / file);
    }
    std::filesystem::copy(std::filesystem::path(SOL_LEAFLET_DIR) / "images", std::filesystem::path(dir_ / "host/leaflet/images"));
    tiles_ = std::make_unique<TileServer>(TilePng());
    ASSERT_TRUE(tiles_->ok());
    // Three recordings of the fixture's track and accelerations on
    // 2024-05-01 from 08:00:00, five seconds each.
    std::filesystem::create_directories(dir_ / "rec");
    for (int i = 0; i < 3; ++i) {
      fixture::RecordSpec spec;
      spec.clip.frames = 125;
      spec.start_time = 1714550400 + 600 * static_cast<uint32_t>(i);
      const std::filesystem::path path = dir_ / std::string("rec/1_20240501-08" + std::to_string(i) + "000_1101N0_BUS.avi");
      records_.push_back(fixture::write_record(path, spec));
    }
  }

  void TearDown() override {
    input_.MoveTo(wxPoint(0, 0));
    CloseMessageBoxes();
    if (dialog_ != nullptr) {
      dialog_->Destroy();
      dialog_ = nullptr;
      PumpFor(50ms);
    }
    SetLoopbackDefaultRoute(false);
    Explorer() = ExplorerSettings{};
    SetLanguageFilePath("");
  }

  // The explorer of the edition, set up and shown; `extra` joins its
  // features last.
  void MakeDialog(const std::string& edition, std::unique_ptr<ExplorerFeature> extra = nullptr) {
    write_file(dir_ / "host/Copyright.ini", "[Setting]\r\nCopyright=" + edition + "\r\n");
    Explorer() = ExplorerSettings{};
    InitExplorer(1);
    write_file(ExplorerSysConfigFolder() + "OtherSet.ini", "[Map]\r\nTileUrl=" + tiles_->Template() + "\r\n");
    ExplorerFeatures features = MakeExplorerFeatures();
    if (extra) features.push_back(std::move(extra));
    dialog_ = new CMainDialog(false, std::move(features));
    dialog_->Show();
    ASSERT_TRUE(PumpUntil([&] { return dialog_->SetUpDone() && dialog_->IsShownOnScreen(); }));
    // The file list page's first search of its source (which empties the
    // windows' clips) is over before the test gives the windows theirs.
    ASSERT_TRUE(PumpUntil([&] { return dialog_->SearchCount() >= 1 && !dialog_->SourceWorkRunning(); }));
    ASSERT_NE(dialog_->Find<CExplorerMapDlg>(), nullptr);
    ASSERT_NE(dialog_->Find<CCurveCtrl>(), nullptr);
  }

  wxNotebook* Tabs() const { return dynamic_cast<wxNotebook*>(dialog_->FindWindow(CMainDialog::kTabs)); }

  // What a script returns in the page (as text).
  std::string Eval(const std::string& script) {
    wxWebView* browser = dialog_->Find<CExplorerMapDlg>()->Browser();
    if (browser == nullptr) return "<no browser>";
    wxLogNull quiet;
    wxString out;
    if (!browser->RunScript(wxString::FromUTF8(script), &out)) return "<error>";
    return out.utf8_string();
  }
  bool PageReady() {
    return dialog_->Find<CExplorerMapDlg>()->Browser() != nullptr &&
           Eval("typeof map !== 'undefined' && map !== null && typeof move === 'function'") == "true";
  }
  // The plain marker's position, "lat,lng"; "none" without it.
  std::string Marker() {
    return Eval("markers.hasOwnProperty(-1) ? markers[-1].getLatLng().lat + ',' + markers[-1].getLatLng().lng : 'none'");
  }
  static bool At(const std::string& text, double lat, double lng, double tolerance = 1e-9) {
    double a = 0, b = 0;
    if (std::sscanf(text.c_str(), "%lf,%lf", &a, &b) != 2) return false;
    return std::fabs(a - lat) < tolerance && std::fabs(b - lng) < tolerance;
  }
  std::string Label(int id) const { return dialog_->Find<CExplorerMapDlg>()->FindWindow(id)->GetLabel().utf8_string(); }

  void ClickTab(int index) {
    const wxPoint at = TabPoint(Tabs(), index);
    ASSERT_NE(at, wxPoint(-1, -1));
    input_.MoveTo(at);
    input_.Click(at);
  }

  // The chart's pixels around a point of its client area matching the
  // colour.
  int ChartPixels(const wxRect& area, uint32_t colour) {
    const wxRect r(dialog_->Find<CCurveCtrl>()->ClientToScreen(area.GetPosition()), area.GetSize());
    const std::vector<uint32_t> pixels = screen_.Area(r.x, r.y, r.width, r.height);
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [&](uint32_t c) { return Near(c, colour); }));
  }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  std::optional<PassingNote> offline_note_;
  ScreenPixels screen_;
  std::unique_ptr<TileServer> tiles_;
  std::vector<fixture::RecordFile> records_;
  CMainDialog* dialog_ = nullptr;
};

TEST_F(MapCurveWindow, TheMapPageFollowsThePlayedSentences) {
  offline_note_.reset();
  MakeDialog("Harnwell");
  CExplorerMapDlg* map = dialog_->Find<CExplorerMapDlg>();
  EXPECT_FALSE(map->FindWindow(CExplorerMapDlg::kExportButton)->IsShown());

  // Offline, the map tab shows the message and loads nothing; again on the
  // next visit.
  const std::string message = LangUi("IDS_NETWORKNOONLINE").utf8_string();
  for (int round = 0; round < 2; ++round) {
    InputScript offline(input_);
    offline.AnswerMessage();
    offline.Run();
    ClickTab(2);
    ASSERT_TRUE(PumpUntil([&] { return offline.done(); }, 40s));
    ASSERT_FALSE(offline.timed_out()) << "stalled at step " << offline.stalled_at();
    EXPECT_EQ(offline.messages(), std::vector<std::string>{message});
    ClickTab(0);
    ASSERT_TRUE(PumpUntil([&] { return Tabs()->GetSelection() == 0; }));
  }
  EXPECT_FALSE(map->MapPageLoaded());
  EXPECT_EQ(map->Browser(), nullptr);

  // Online the map tab loads the page.
  ASSERT_TRUE(SetLoopbackDefaultRoute(true));
  ClickTab(2);
  ASSERT_TRUE(PumpUntil([&] { return map->MapPageLoaded(); }));
  ASSERT_TRUE(PumpUntil([&] { return PageReady(); }, 30s)) << Eval("document.readyState");
  EXPECT_TRUE(map->Browser()->GetRect().GetWidth() > 300);

  // Frames while playback is not armed change nothing.
  const std::vector<fixture::TextRecord> texts = [&] {
    std::vector<fixture::TextRecord> out;
    for (const fixture::WrittenChunk& c : records_[0].chunks) {
      if (c.kind == sol::kAviChunkText) out.push_back(fixture::decode_text_payload(c.data.data()));
    }
    return out;
  }();
  ASSERT_EQ(texts.size(), 5u);
  const std::string latitude_before = Label(CExplorerMapDlg::kLatitude);
  dialog_->OnGpsData(0, FrameText(texts[0].gprmc));
  EXPECT_EQ(Label(CExplorerMapDlg::kLatitude), latitude_before);
  EXPECT_EQ(Marker(), "none");

  // Played: each frame's sentence moves the plain marker along the track.
  dialog_->ArmPlayback();
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].gprmc);
    dialog_->OnGpsData(0, FrameText(texts[i].gprmc));
    const double lat = 48.1173 + 0.0001 * static_cast<double>(i), lng = 11.5167 + 0.0001 * static_cast<double>(i);
    ASSERT_TRUE(PumpUntil([&] { return At(Marker(), lat, lng, 2e-6); }, 10s)) << Marker();
    char text[64];
    std::snprintf(text, sizeof text, "Latitude:%0.6f", lat);
    EXPECT_EQ(Label(CExplorerMapDlg::kLatitude), text);
    std::snprintf(text, sizeof text, "Longitude:%0.6f", lng);
    EXPECT_EQ(Label(CExplorerMapDlg::kLongitude), text);
  }
  // 21.6 knots in km/h.
  EXPECT_EQ(Label(CExplorerMapDlg::kSpeed), "Speed:40.0km/h");
  EXPECT_EQ(Eval("markers[-1].getPopup().getContent().textContent"), "BusNo: Speed: 40.0km/h");
  EXPECT_EQ(Eval("Object.keys(markers).join()"), "-1");

  // Malformed sentences change nothing; a position at 0, 0 changes the
  // labels but places no marker.
  const std::string at_last = Marker();
  const std::string label_last = Label(CExplorerMapDlg::kLatitude);
  for (const char* sentence : {"$GPRMC,081836,A,2218.00,N,11327.00,W,010.0,360.0,130998",
                               "$GPGGA,081836,2218.00,N,11327.00,W,1,08,0.9,545.4,M,46.9,M,,",
                               "$GPRMC,081836,A,22x8.00,N,11327.00,W,010.0,360.0,130998,011.3,E",
                               "$GPRMC,081836,V,,,,,,,130998,,"}) {
    SCOPED_TRACE(sentence);
    dialog_->OnGpsData(0, FrameText(sentence));
    EXPECT_EQ(Label(CExplorerMapDlg::kLatitude), label_last);
  }
  dialog_->OnGpsData(0, FrameText("$GPRMC,081836,V,0000.0000,N,00000.0000,E,010.0,360.0,130998,011.3,E"));
  EXPECT_EQ(Label(CExplorerMapDlg::kLatitude), "Latitude:0.000000");
  EXPECT_EQ(Label(CExplorerMapDlg::kSpeed), "Speed:18.5km/h");
  // A later good frame reaches the page, so the earlier ones did too.
  dialog_->OnGpsData(0, FrameText("$GPRMC,081836,V,3751.65,S,14507.36,E,034.158,360.0,130998,011.3,E"));
  ASSERT_TRUE(PumpUntil([&] { return At(Marker(), -(37 + 51.65 / 60), 145 + 7.36 / 60); }, 10s)) << Marker() << at_last;

  // The page's map follows the page's size from its next size change.
  const wxSize before = map->GetClientSize();
  dialog_->SetClientSize(1100, 720);
  ASSERT_TRUE(PumpUntil([&] { return map->GetClientSize().x > before.x; }));
  EXPECT_TRUE(PumpUntil([&] {
    return Eval("String(document.getElementById('map').offsetWidth)") == std::to_string(map->GetClientSize().x + 15);
  })) << Eval("String(document.getElementById('map').offsetWidth)") << " for " << map->GetClientSize().x;
  EXPECT_EQ(map->Browser()->GetRect().GetWidth(), map->GetClientSize().x) << "the browser scaled with the page";
}

// What the dialog hands to its features of the played frames' GPS text,
// looked at as the last feature: what `look` answers right after the
// features before it (the map page) took each frame.
class GpsHandOvers : public ExplorerFeature {
 public:
  explicit GpsHandOvers(std::function<void()> look) : look_(std::move(look)) {}
  void OnGpsData(CMainDialog&, int, const std::string&) override { look_(); }

 private:
  std::function<void()> look_;
};

// A played recording of 30 s with a GPS fix each second: the map page's
// position is the fix of the second the picture shows (the fix of the
// played second, or the one before while its picture is being taken),
// never one of the seconds still to come; each frame handed over moves it
// on to that frame's fix.
TEST_F(MapCurveWindow, ThePositionShownIsThatOfThePlayedSecond) {
  // The fix shown (its second in the recording), -1 before the first.
  const auto shown_fix = [&] {
    const std::string label = Label(CExplorerMapDlg::kLatitude);
    const size_t colon = label.rfind(':');
    double latitude = 0;
    if (colon == std::string::npos || std::sscanf(label.c_str() + colon + 1, "%lf", &latitude) != 1) return -1L;
    return std::lround((latitude - 48.1173) / 0.0001);
  };
  // The played time of window 0 in seconds; -1 when it cannot be read now.
  const auto played = [&] {
    int32_t ms = 0;
    const int32_t handle = dialog_->PlayHandle(0);
    if (handle <= 0 || NET_DVR_PlayBackControl(handle, PLAYBACK_GET_PLAYED_MS, 0, &ms) == 0) return -1.0;
    return ms / 1000.0;
  };
  // Each frame handed over: the fix the page shows then, and the played
  // time read after it (the picture the frame was handed over with was
  // shown by then).
  struct HandOver {
    long fix;
    double played;
  };
  std::vector<HandOver> handed;
  MakeDialog("Harnwell", std::make_unique<GpsHandOvers>([&] { handed.push_back({shown_fix(), played()}); }));
  dialog_->SetChosenDate(2024, 5, 1);
  fixture::RecordSpec spec;
  spec.clip = fixture::ClipSpec::cif(30 * 25);
  const std::string path = dir_ / "rec/long.avi";
  fixture::write_record(path, spec);
  ClipInfoInDisk clip;
  clip.path = path;
  clip.start = {2024, 5, 1, 8, 0, 0};
  clip.end = {2024, 5, 1, 8, 0, 30};
  dialog_->FoundClips(0) = {clip};
  dialog_->PlayList(0) = {clip};
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(ClipFieldsTime({2024, 5, 1, 8, 0, 0}));

  // Looked at between events as well: the fix shown against the played
  // time read before and after the frames handed over so far are taken.
  ASSERT_TRUE(PumpUntil([&] {
    const double before = played();
    wxTheApp->ProcessPendingEvents();  // the frames handed over up to now
    const long fix = shown_fix();
    const double after = played();
    if (before >= 0 && after >= 0 && fix >= 0) {
      EXPECT_LE(fix, after + 1e-3) << "the fix of a second still to come, at " << after << " s";
      EXPECT_GE(fix, std::floor(before) - 1) << "the fix of a second long past, at " << before << " s";
    }
    return (!handed.empty() && handed.back().fix >= 12) || ::testing::Test::HasFailure();
  }, 60s)) << handed.size() << " frames handed over";
  // Each frame moved the page on to its own second's fix, one after the
  // other, none of a second still to come.
  ASSERT_FALSE(handed.empty());
  for (size_t i = 0; i < handed.size(); ++i) {
    EXPECT_EQ(handed[i].fix, handed[0].fix + static_cast<long>(i)) << "frame " << i;
    if (handed[i].played >= 0) {
      EXPECT_LE(handed[i].fix, handed[i].played + 1e-3) << "frame " << i << ": a second still to come";
    }
  }
  EXPECT_LE(handed[0].fix, 1) << "from the recording's start";
  EXPECT_GE(handed.size(), 8u) << "the position moves with the picture";
  dialog_->OnStopButton();
}

TEST_F(MapCurveWindow, TheFirstGoodSentenceShowsTheMapPageInMiles) {
  write_file(dir_ / "home/SDFile/SysConfig/Display.ini", "[Setting]\r\nSpeedUnit=1\r\n");
  MakeDialog("Tessan");
  ASSERT_TRUE(SetLoopbackDefaultRoute(true));
  EXPECT_EQ(Tabs()->GetSelection(), 0);
  dialog_->ArmPlayback();
  dialog_->OnGpsData(0, FrameText("garbage"));
  EXPECT_EQ(Tabs()->GetSelection(), 0);
  dialog_->OnGpsData(0, FrameText("$GPRMC,081836,A,2232.1234,N,11345.6789,E,010.0,360.0,130998,011.3,E*62"));
  EXPECT_EQ(Tabs()->GetSelection(), 2);
  CExplorerMapDlg* map = dialog_->Find<CExplorerMapDlg>();
  EXPECT_TRUE(PumpUntil([&] { return map->MapPageLoaded(); }));
  EXPECT_EQ(Label(CExplorerMapDlg::kSpeed), "Speed:11.5mph");
  EXPECT_EQ(Label(CExplorerMapDlg::kLatitude), "Latitude:22.535390");
  EXPECT_EQ(Label(CExplorerMapDlg::kLongitude), "Longitude:113.761315");
  ASSERT_TRUE(PumpUntil([&] { return PageReady(); }, 30s));
  dialog_->OnGpsData(0, FrameText("$GPRMC,081836,A,2232.1234,N,11345.6789,E,010.0,360.0,130998,011.3,E*62"));
  ASSERT_TRUE(PumpUntil([&] { return At(Marker(), 22.53539, 113.761315); }, 10s)) << Marker();

  // Tessan: the export button, shown with the page, asks for the route.
  wxWindow* button = map->FindWindow(CExplorerMapDlg::kExportButton);
  ASSERT_TRUE(PumpUntil([&] { return button->IsShownOnScreen(); }));
  EXPECT_FALSE(dialog_->Find<MapFeature>()->RouteRequested());
  input_.Click(input_.Spot(button));
  EXPECT_TRUE(PumpUntil([&] { return dialog_->Find<MapFeature>()->RouteRequested(); }));
}

// Offline, the first good sentence played shows the map tab and tells that
// the computer is not connected; the map stays unloaded, and later
// sentences tell it no more.
TEST_F(MapCurveWindow, OfflineTheFirstGoodSentenceShowsTheMapTabAndTellsItIsNotConnected) {
  offline_note_.reset();
  MakeDialog("Harnwell");
  dialog_->ArmPlayback();
  InputScript note(input_);
  note.AnswerMessage();
  note.Run();
  const std::string sentence = "$GPRMC,081836,A,2232.1234,N,11345.6789,E,010.0,360.0,130998,011.3,E*62";
  dialog_->OnGpsData(0, FrameText(sentence));
  EXPECT_EQ(Tabs()->GetSelection(), 2);
  ASSERT_TRUE(PumpUntil([&] { return note.done(); }, 60s)) << "stalled at step " << note.stalled_at();
  EXPECT_EQ(note.messages(), std::vector<std::string>{LangUi("IDS_NETWORKNOONLINE").utf8_string()});
  EXPECT_FALSE(dialog_->Find<CExplorerMapDlg>()->MapPageLoaded());
  EXPECT_EQ(Label(CExplorerMapDlg::kLatitude), "Latitude:22.535390");

  dialog_->OnGpsData(0, FrameText(sentence));
  PumpFor(500ms);
  std::string shown;
  EXPECT_FALSE(ShownMessageBox(&shown, nullptr)) << shown;
}

TEST_F(MapCurveWindow, TheCurveChartShowsTheDaysAccelerationsAndPlaysFromAClick) {
  MakeDialog("G-Sensor");
  CCurveCtrl* chart = dialog_->Find<CCurveCtrl>();
  EXPECT_EQ(chart->GetId(), CMainDialog::kCurvePlace);
  EXPECT_FALSE(chart->IsShown());
  // The curve panel is shown (its switch is the download panel's).
  chart->Show();
  chart->SetDate(2024, 5, 1);
  for (const fixture::RecordFile& r : records_) {
    ClipInfoInDisk clip;
    clip.path = r.path.string();
    clip.start = {2024, 5, 1, 8, static_cast<int32_t>(10 * dialog_->FoundClips(0).size()), 0};
    clip.end = clip.start;
    clip.end[5] = 5;
    dialog_->FoundClips(0).push_back(clip);
  }
  dialog_->Find<MapFeature>()->LoadGsensorData(dialog_->FoundClips(0));
  ASSERT_TRUE(PumpUntil([&] { return chart->DataReady(); }, 10s));
  EXPECT_FALSE(chart->Loading());
  EXPECT_EQ(chart->DataCount("X"), 150);
  EXPECT_EQ(chart->DataCount("Z"), 150);

  // Whole day: the samples from 08:00 are drawn a third of the way along,
  // Z (1 g) halfway between the middle and the top.
  const wxRect plot = chart->PlotRect();
  const int x8 = plot.x + static_cast<int>(28800.0 / 86400.0 * plot.width);
  const int yz = plot.y + plot.height - plot.height / 2 - (plot.height / 2) / 2;
  ASSERT_TRUE(PumpUntil([&] { return ChartPixels(wxRect(x8 - 1, yz - 2, 4, 5), kZColour) > 0; }))
      << "Z at " << x8 << "," << yz;
  EXPECT_EQ(ChartPixels(wxRect(plot.x + 10, yz - 2, 200, 5), kZColour), 0) << "nothing before 08:00";

  // Zooming by clicks in the strip under the curves: segment 4 is 08:00 to
  // 10:00, then its first ten minutes, then its first minute, then the
  // whole day again.
  const std::time_t midnight = chart->ViewStart();
  // Each click a little apart from the one before, so that two never make
  // a double click (which the chart leaves alone, as a second press).
  const auto strip = [&](int segment, size_t step) {
    return chart->ClientToScreen(wxPoint(CCurveCtrl::kStripLeft + 79 * segment + 10 + 20 * static_cast<int>(step), 108));
  };
  const std::pair<int, std::time_t> steps[] = {{4, 28800}, {0, 28800}, {0, 28800}, {5, 0}};
  const std::time_t lengths[] = {7200, 600, 60, 86400};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    input_.MoveTo(strip(steps[i].first, i));
    input_.Click(strip(steps[i].first, i));
    ASSERT_TRUE(PumpUntil([&] { return chart->ZoomLevel() == static_cast<int>((i + 1) % 4); }));
    EXPECT_EQ(chart->ViewStart(), midnight + steps[i].second);
    EXPECT_EQ(chart->ViewEnd() - chart->ViewStart(), lengths[i]);
    if (i == 2) {
      // One minute: the first record's five seconds of Z reach from its
      // start to 4.9 s, and its points carry tooltips.
      const int from = plot.x + static_cast<int>(0.0 / 60 * plot.width);
      const int to = plot.x + static_cast<int>(4.9 / 60 * plot.width);
      ASSERT_TRUE(PumpUntil([&] {
        return ChartPixels(wxRect(from, yz - 2, 3, 5), kZColour) > 0 && ChartPixels(wxRect(to - 2, yz - 2, 3, 5), kZColour) > 0;
      }));
      EXPECT_EQ(ChartPixels(wxRect(to + 4, yz - 2, 60, 5), kZColour), 0);
      const int point = plot.x + static_cast<int>(1.0 / 60 * plot.width);  // 08:00:01.0
      const wxPoint over = chart->ClientToScreen(wxPoint(point, yz));
      ASSERT_TRUE(input_.HoverOver(chart, over, 30s));
      EXPECT_TRUE(PumpUntil([&] { return chart->TipText() == "Z:08:00:01 1.00 G"; })) << chart->TipText();
    }
  }

  // A frame's first sample moves the cursor line to its time.
  dialog_->OnGsensorData(0, FrameText("", 1714564800));  // 12:00:00 in its UTC fields
  EXPECT_EQ(chart->CursorX(), 46 + 43200 * 948 / 86400);
  EXPECT_TRUE(PumpUntil([&] { return ChartPixels(wxRect(chart->CursorX(), 20, 1, 30), kCursorColour) == 30; }));
  dialog_->OnGsensorData(0, FrameText("", 0));
  EXPECT_EQ(chart->CursorX(), 46 + 43200 * 948 / 86400) << "time 0 moves nothing";

  // A click in the time area plays from its time, and the cursor stands
  // there.
  const int click_x = 46 + 474 + 79;  // about 13:00
  input_.MoveTo(chart->ClientToScreen(wxPoint(click_x, 40)));
  input_.Click(chart->ClientToScreen(wxPoint(click_x, 40)));
  ASSERT_TRUE(PumpUntil([&] { return chart->Clicked(); }));
  EXPECT_EQ(dialog_->PlayTime(), chart->XToTime(click_x));
  EXPECT_EQ(chart->CursorTime(), chart->XToTime(click_x));
  EXPECT_TRUE(dialog_->Armed());
  EXPECT_EQ(dialog_->PlayList(0).size(), records_.size()) << "the play list from the found clips";
  EXPECT_TRUE(PumpUntil([&] { return ChartPixels(wxRect(click_x, 20, 1, 30), kCursorColour) == 30; }));
}

TEST_F(MapCurveWindow, ADayOfSamplesKeepsItsExtremes) {
  MakeDialog("G-Sensor");
  CCurveCtrl* chart = dialog_->Find<CCurveCtrl>();
  chart->Show();
  chart->SetDate(2024, 5, 1);
  // A sample every second of the day on all three curves; Z is 0 but for
  // one sample at 11:06:40 (+1.9 g) and one at 13:53:20 (-1.9 g).
  for (int t = 0; t < 86400; ++t) {
    const float z = t == 40000 ? 1.9f : t == 50000 ? -1.9f : 0.0f;
    chart->AddData("X", static_cast<float>(t), 0.5f);
    chart->AddData("Y", static_cast<float>(t), -0.5f);
    chart->AddData("Z", static_cast<float>(t), z);
  }
  chart->SetDataReady(true);
  chart->Refresh();
  const wxRect plot = chart->PlotRect();
  const int h = plot.height / 2, bottom = plot.y + plot.height;
  const auto pixel_y = [&](double y) { return bottom - h - static_cast<int>(h * y / 2); };
  const auto pixel_x = [&](int t) { return plot.x + static_cast<int>(t / 86400.0 * plot.width); };
  ASSERT_TRUE(PumpUntil([&] {
    return ChartPixels(wxRect(pixel_x(40000) - 1, pixel_y(1.9) - 1, 3, 3), kZColour) > 0 &&
           ChartPixels(wxRect(pixel_x(50000) - 1, pixel_y(-1.9) - 1, 3, 3), kZColour) > 0;
  })) << "both extremes drawn";
  EXPECT_EQ(ChartPixels(wxRect(pixel_x(45000) - 1, pixel_y(1.9) - 1, 3, 3), kZColour), 0);
  EXPECT_GT(ChartPixels(wxRect(pixel_x(45000) - 1, pixel_y(0) - 1, 3, 3), kZColour), 0);
}

TEST_F(MapCurveWindow, ExportOfAllRoutesStopsAtAMissingTemplate) {
  MakeDialog("Harnwell");
  const std::vector<std::string> paths = {records_[0].path.string(), records_[1].path.string()};
  EXPECT_EQ(ExportAllRoutes(dialog_, paths), 2);
  const std::string folder = RouteFolder();
  EXPECT_TRUE(std::filesystem::exists(folder + "/" + RouteName(paths[1]) + ".kml"));
  std::filesystem::remove_all(folder);

  // Not automatic: the Save dialog offers the route folder and the
  // record's name, and a message tells where the route went; Cancel writes
  // nothing.
  {
    InputScript save(input_);
    save.AnswerFileChooser("", true).AnswerMessage();
    save.Run();
    const RouteResult result = ExportRoute(dialog_, paths[0], false);
    ASSERT_TRUE(PumpUntil([&] { return save.done(); }, 30s));
    ASSERT_FALSE(save.timed_out()) << "stalled at step " << save.stalled_at();
    EXPECT_EQ(result.status, RouteResult::kWritten);
    EXPECT_EQ(result.path, folder + "/" + RouteName(paths[0]) + ".kml");
    EXPECT_NE(read_file(result.path).find("<coordinates>11.516700,48.117300,0 "), std::string::npos);
    EXPECT_EQ(save.messages(), std::vector<std::string>{"The route was saved: " + result.path});
  }
  {
    InputScript cancel(input_);
    cancel.AnswerFileChooser("", false);
    cancel.Run();
    EXPECT_EQ(ExportRoute(dialog_, paths[1], false).status, RouteResult::kCancelled);
    ASSERT_TRUE(PumpUntil([&] { return cancel.done(); }, 30s));
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + RouteName(paths[1]) + ".kml"));
  }

  std::filesystem::remove_all(folder);
  std::filesystem::remove(dir_ / "host/Route.KML");
  InputScript script(input_);
  script.AnswerMessage();
  script.Run();
  EXPECT_EQ(ExportAllRoutes(dialog_, paths), 0);
  ASSERT_TRUE(PumpUntil([&] { return script.done(); }, 30s));
  ASSERT_EQ(script.messages().size(), 1u);
  EXPECT_NE(script.messages()[0].find("Route.KML"), std::string::npos) << script.messages()[0];
  EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
}

// End to end with the synchronised playback: window 0 plays the three
// recordings of the fixture's track; its frames move the marker along the
// track and the chart's cursor through the recording's time, and a click in
// the chart plays from the time clicked.
TEST_F(MapCurveWindow, APlayedRecordingMovesTheMarkerAndTheCursorAndAClickPlaysFromItsTime) {
  MakeDialog("G-Sensor");
  ASSERT_TRUE(SetLoopbackDefaultRoute(true));
  ClickTab(2);
  ASSERT_TRUE(PumpUntil([&] { return PageReady(); }, 30s));
  // The curve diagram switch shows the chart.
  CCurveCtrl* chart = dialog_->Find<CCurveCtrl>();
  input_.Click(input_.Spot(dialog_->FindWindow(CMainDialog::kSpeedDiagram)));
  ASSERT_TRUE(PumpUntil([&] { return chart->IsShownOnScreen(); }));
  chart->SetDate(2024, 5, 1);
  dialog_->SetChosenDate(2024, 5, 1);
  // Two recordings of 20 seconds at 08:00:00 and 08:10:00 (a short one's
  // first pictures, with their text, may be shown before the playback is
  // linked).
  ClipList clips;
  for (int i = 0; i < 2; ++i) {
    fixture::RecordSpec spec;
    spec.clip = fixture::ClipSpec::cif(20 * 25);
    spec.start_time = 1714550400 + 600 * static_cast<uint32_t>(i);
    const std::string path = dir_ / ("rec/long" + std::to_string(i) + ".avi");
    fixture::write_record(path, spec);
    ClipInfoInDisk clip;
    clip.path = path;
    clip.start = {2024, 5, 1, 8, 10 * i, 0};
    clip.end = {2024, 5, 1, 8, 10 * i, 20};
    clips.push_back(clip);
  }
  dialog_->FoundClips(0) = clips;
  dialog_->PlayList(0) = clips;
  dialog_->Find<MapFeature>()->LoadGsensorData(dialog_->FoundClips(0));
  ASSERT_TRUE(PumpUntil([&] { return chart->DataReady(); }, 10s));

  // Played from 08:00:00: the marker follows the recording's sentences to
  // the track's last position (each with the picture of its second), and
  // the cursor goes through the recording's seconds.
  const std::time_t eight = ClipFieldsTime({2024, 5, 1, 8, 0, 0});
  const std::time_t before = chart->CursorTime();  // the day's midnight
  dialog_->ArmPlayback();
  dialog_->PlayAtTime(eight);
  std::set<int> seen;  // the track's positions the marker stood at
  std::set<std::time_t> cursor;
  ASSERT_TRUE(PumpUntil([&] {
    const std::string marker = Marker();
    for (int i = 0; i < 20; ++i) {
      if (At(marker, 48.1173 + 0.0001 * i, 11.5167 + 0.0001 * i, 2e-6)) seen.insert(i);
    }
    if (chart->CursorTime() != before) cursor.insert(chart->CursorTime());
    return seen.count(19) != 0 && cursor.size() >= 2;
  }, 60s)) << Marker() << " positions " << seen.size() << " cursor times " << cursor.size();
  for (std::time_t t : cursor) {
    EXPECT_TRUE((t >= eight && t <= eight + 20) || (t >= eight + 600 && t <= eight + 620)) << t - eight;
  }
  EXPECT_EQ(Label(CExplorerMapDlg::kSpeed), "Speed:40.0km/h");

  // A click in the chart at 08:10:00 (in its two-hour view) plays the
  // second recording from there.
  const wxPoint strip = chart->ClientToScreen(wxPoint(CCurveCtrl::kStripLeft + 79 * 4 + 10, 108));
  input_.MoveTo(strip);
  input_.Click(strip);
  ASSERT_TRUE(PumpUntil([&] { return chart->ZoomLevel() == 1; }));
  const int x = 46 + 600 * 948 / 7200;  // 08:10:00
  ASSERT_EQ(chart->XToTime(x), eight + 600);
  const wxPoint at = chart->ClientToScreen(wxPoint(x, 40));
  input_.MoveTo(at + wxPoint(0, 6));
  input_.Click(at);
  ASSERT_TRUE(PumpUntil([&] { return dialog_->WindowState(0).clip == 1 && dialog_->PlayHandle(0) > 0; }, 10s));
  EXPECT_TRUE(PumpUntil([&] { return !chart->Clicked() && chart->CursorTime() > eight + 600; }, 15s))
      << "the cursor follows the second recording's frames";
  EXPECT_LE(chart->CursorTime(), eight + 620);
  dialog_->OnStopButton();
}

}  // namespace
