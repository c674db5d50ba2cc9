// The explorer's window-free map, route and G-sensor rules: the "$GPRMC"
// parser and the position it gives, the route of a record file as KML (read
// back and compared with the record's sentences), and the G-sensor samples
// of record files as the loader reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "explorer/core/ExplorerApp.h"
#include "explorer/main/GsensorLoader.h"
#include "explorer/source/GpsSentence.h"
#include "explorer/source/RouteExport.h"
#include "sdk/record/aviWriter.h"
#include "support/TempFolders.h"
#include "testbed/RecordFixture.h"
#include "support/TestPaths.h"

using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// Hands over the whole buffer with its length instead of a C string, so a zero byte inside a text
// reaches ParseGprmc and a test can check what is done with it.
int Parse(const std::string& text, ExplorerGprmcFields& fields) { return ParseGprmc(text.data(), text.size(), fields); }

// ---- $GPRMC --------------------------------------------------------------------------------

TEST(ExplorerGprmc, FieldsOfASentenceWithElevenCommas) {
  ExplorerGprmcFields f;
  ASSERT_EQ(Parse("$GPRMC,081836,A,2232.1234,N,11345.6789,E,010.0,360.0,130998,011.3,E*62", f), 0);
  // The parser only moves the point two places left in the text, so "2232.1234" becomes
  // "22.321234", which is degrees and minutes, not yet decimal degrees. The checksum stays in the
  // twelfth field.
  const ExplorerGprmcFields expected = {"$GPRMC", "081836", "A",      "22.321234", "N",      "113.456789",
                                        "E",      "010.0",  "360.0", "130998",    "011.3", "E*62"};
  EXPECT_EQ(f, expected);
  // Here the minutes become a fraction: 32.1234 / 60 = 0.53539, which gives 22.53539, and 45.6789
  // / 60 = 0.761315, which gives 113.761315.
  const std::optional<GpsFix> fix = GpsFixOf(f);
  ASSERT_TRUE(fix);
  EXPECT_NEAR(fix->latitude, 22.53539, 1e-9);
  EXPECT_NEAR(fix->longitude, 113.761315, 1e-9);
  EXPECT_DOUBLE_EQ(fix->knots, 10.0);

  // A rest of 16 characters or more is left out; a void fix parses.
  ASSERT_EQ(Parse("$GPRMC,1,V,2232.1234,S,11345.6789,W,5,0,130998,0,0123456789ABCDEF", f), 0);
  EXPECT_EQ(f[11], "");
  EXPECT_EQ(f[2], "V");
  // S and W turn the sign. GpsFixOf still gives a position although the status field is V, so a
  // caller that wants valid fixes only has to look at field 2 itself.
  EXPECT_NEAR(GpsFixOf(f)->latitude, -22.53539, 1e-9);
  EXPECT_NEAR(GpsFixOf(f)->longitude, -113.761315, 1e-9);
  // Text behind a zero byte is not part of the sentence.
  const std::string padded = std::string("$GPRMC,1,A,2232.1234,N,11345.6789,E,5,0,130998,0,X") + '\0' + ",,,,";
  // The four commas behind the zero byte are inside the length passed on. If they counted, the
  // sentence would have fifteen commas and its last field would not be "X".
  ASSERT_EQ(Parse(padded, f), 0);
  EXPECT_EQ(f[11], "X");
}

TEST(ExplorerGprmc, RefusedSentencesLeaveTheFieldsAlone) {
  // Only the first field has a text and the others are empty, so comparing the whole set also
  // shows a field that was written before the refusal.
  const ExplorerGprmcFields before = {"keep"};
  // The other entries have a wrong name, no dollar sign, a time of 19 characters, nothing behind
  // the dollar sign, or 250 commas after the name. The long time refuses the whole sentence, while
  // a long last field in the test above is just left empty.
  for (const std::string& text : {
           std::string("$GPRMC,081836,A,2232.1234,N,11345.6789,E,010.0,360.0,130998"),  // ten commas
           std::string("$GPGGA,081836,2232.1234,N,11345.6789,E,1,08,0.9,545.4,M,46.9,M,,"),
           std::string("GPRMC,081836,A,2232.1234,N,11345.6789,E,010.0,360.0,130998,011.3,E"),
           std::string("$GPRMC,0818360000000000000,A,2232.1234,N,11345.6789,E,010.0,360.0,130998,011.3,E"),
           std::string("$"),
           std::string("$GPRMC,") + std::string(250, ',')}) {
    SCOPED_TRACE(text);
    // A new copy for each text, so what one case writes cannot show up in the next.
    ExplorerGprmcFields f = before;
    EXPECT_EQ(Parse(text, f), -1);
    EXPECT_EQ(f, before);
  }
}

TEST(ExplorerGprmc, SentencesThatGiveNoPosition) {
  // These texts have the same eleven commas as the sentence that parses above, so it is the values
  // in the fields that cost them the position, not the comma count.
  for (const char* text : {
           "$GPRMC,081836,V,,,,,,,130998,,",                                  // no fix
           "$GPRMC,081836,A,22x8.00,N,11327.00,W,010.0,360.0,130998,011.3,E",  // a garbled latitude
           "$GPRMC,081836,A,2218,N,11327.00,W,010.0,360.0,130998,011.3,E",     // no point: 2218 degrees
           "$GPRMC,081836,A,2218.00,N,11327.00,W,01x.0,360.0,130998,011.3,E",  // a garbled speed
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ReadGpsFix(text, std::strlen(text)));
  }
  // An empty speed counts as 0 knots, while a garbled one such as "01x.0" refuses the fix. As 0, 0
  // is a real answer, callers must test the optional and not the coordinates.
  const char* zero = "$GPRMC,081836,A,0000.0000,N,00000.0000,E,,360.0,130998,011.3,E";
  const std::optional<GpsFix> fix = ReadGpsFix(zero, std::strlen(zero));
  ASSERT_TRUE(fix) << "a position at 0, 0 is shown (the map page places no marker there)";
  EXPECT_EQ(fix->latitude, 0);
  EXPECT_EQ(fix->knots, 0);
}

// ---- Route export ------------------------------------------------------------------------------

class RouteExport : public testing::Test {
 protected:
  // The environment is redirected before InitExplorer runs, so the paths it takes from these
  // variables lie in the temporary folder and not in the user's home.
  void SetUp() override {
    env_.set("HOME", dir_ / "home");
    env_.set("XDG_CONFIG_HOME", dir_ / "config");
    env_.set("PELMORA_PROGRAM_DIR", dir_ / "host");
    std::filesystem::create_directories(dir_ / "home");
    std::filesystem::create_directories(dir_ / "host");
    // Explorer() is state shared by the whole process. It is put back to its defaults here and
    // again in TearDown, so settings from one test do not reach the next.
    Explorer() = ExplorerSettings{};
    InitExplorer(1);
    std::filesystem::create_directories(dir_ / "rec");
    fixture::RecordSpec spec;
    spec.clip.frames = 125;  // five seconds: five text chunks
    // 2024-05-01 08:00:00 in UTC fields, the same date and time that the file name carries.
    spec.start_time = 1714550400;
    record_ = fixture::write_record(dir_ / "rec/1_20240501-080000_1101N0_BUS.avi", spec);
    // The expected values come from the chunks as the fixture wrote them, decoded by the fixture's
    // own function, so a mistake in the explorer's reader cannot hide in both sides of a
    // comparison.
    for (const fixture::WrittenChunk& c : record_.chunks) {
      if (c.kind == sol::kAviChunkText) texts_.push_back(fixture::decode_text_payload(c.data.data()));
    }
    // The tests index texts_ by second. A fatal failure in SetUp keeps the test body from running
    // on a short list.
    ASSERT_EQ(texts_.size(), 5u);
  }
  void TearDown() override { Explorer() = ExplorerSettings{}; }

  // The entries "lon,lat,0" of a coordinates text (with their time prefix
  // when there is one).
  static std::vector<std::string> Entries(const std::string& coordinates) {
    std::vector<std::string> out;
    // Splitting at white space gives one word for a plain entry and three for a timed one (date,
    // time, position). The blank after the last entry adds no empty word.
    std::istringstream in(coordinates);
    std::string word;
    while (in >> word) out.push_back(word);
    return out;
  }

  // Declared first, so the folder exists before the members that refer to paths in it and is
  // destroyed after them.
  TempFolder dir_;
  ScopedEnv env_;
  fixture::RecordFile record_;
  // One per text chunk in file order, so index i is second i of the record.
  std::vector<fixture::TextRecord> texts_;
};

TEST_F(RouteExport, CoordinatesAreTheRecordsSentencesInDecimalDegrees) {
  std::string coordinates;
  ASSERT_TRUE(RouteCoordinates(record_.path, false, &coordinates));
  const std::vector<std::string> entries = Entries(coordinates);
  ASSERT_EQ(entries.size(), texts_.size());
  EXPECT_EQ(coordinates.back(), ' ');
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i]);
    // The sentence as the record holds it, read independently.
    const std::string& s = texts_[i].gprmc;
    int lat_deg = 0, lon_deg = 0;
    double lat_min = 0, lon_min = 0;
    char ns = 0, ew = 0;
    // The widths %2d and %3d part the degrees from the minutes: 4807.038 reads as 48 and 7.038,
    // which is 48.1173 degrees. The literal A demands a valid fix, and the skipped time is not
    // among the six conversions counted.
    ASSERT_EQ(std::sscanf(s.c_str(), "$GPRMC,%*[^,],A,%2d%lf,%c,%3d%lf,%c", &lat_deg, &lat_min, &ns, &lon_deg, &lon_min,
                          &ew),
              6)
        << s;
    // The third value starts at 1, so the 0 expected below must have come from the entry's text.
    double lon = 0, lat = 0, zero = 1;
    ASSERT_EQ(std::sscanf(entries[i].c_str(), "%lf,%lf,%lf", &lon, &lat, &zero), 3);
    // Entries carry six decimals, which can be off by 0.0000005 at most, so 1e-6 is enough here.
    // The check against the track allows twice that, as the sentence's minutes may be rounded too.
    EXPECT_NEAR(lat, lat_deg + lat_min / 60, 1e-6);
    EXPECT_NEAR(lon, lon_deg + lon_min / 60, 1e-6);
    EXPECT_EQ(zero, 0);
    // The fixture's track: north-east from 48.1173, 11.5167.
    EXPECT_NEAR(lat, 48.1173 + 0.0001 * static_cast<double>(i), 2e-6);
    EXPECT_NEAR(lon, 11.5167 + 0.0001 * static_cast<double>(i), 2e-6);
  }

  // The SaveGpsTime form: each entry after the sample's date and time.
  std::string timed;
  ASSERT_TRUE(RouteCoordinates(record_.path, true, &timed));
  const std::vector<std::string> words = Entries(timed);
  ASSERT_EQ(words.size(), 3 * texts_.size());
  for (size_t i = 0; i < texts_.size(); ++i) {
    const std::time_t t = texts_[i].sample_time;
    std::tm f{};
    // The record's times hold the recorder's clock in their UTC fields, so gmtime_r is the right
    // call on a machine in any time zone. localtime_r would shift the expected hours.
    gmtime_r(&t, &f);
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", f.tm_year + 1900, f.tm_mon + 1, f.tm_mday);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", f.tm_hour, f.tm_min, f.tm_sec);
    EXPECT_EQ(words[3 * i], date);
    EXPECT_EQ(words[3 * i + 1], time);
    EXPECT_EQ(words[3 * i + 2], entries[i]);
  }
  // A fixed text for the first entry's time, so the check does not rest on the loop's own
  // conversion alone.
  EXPECT_EQ(words[1], "08:00:00");

  EXPECT_FALSE(RouteCoordinates((dir_ / "missing.avi"), false, &coordinates));
}

TEST_F(RouteExport, TheTemplateIsSplicedAtItsFirstCoordinatesTag) {
  // Not XML, two tags: only the first takes the positions.
  const std::string kml_template = "head <coordinates>\r\n</coordinates> tail <coordinates> end";
  write_file(dir_ / "host/Route.KML", kml_template);
  EXPECT_EQ(RouteTemplatePath(), (dir_ / "host/Route.KML"));
  const std::string destination = (dir_ / "out.kml");
  // The destination already exists, so the write has to replace the old text completely.
  write_file(destination, "an older route");
  const RouteResult result = WriteRoute(record_.path, destination, RouteTemplatePath(), false);
  ASSERT_EQ(result.status, RouteResult::kWritten) << result.message;
  std::string coordinates;
  ASSERT_TRUE(RouteCoordinates(record_.path, false, &coordinates));
  // The positions go directly behind the opening tag. The line break after it and the second tag
  // stay byte for byte as in the template.
  EXPECT_EQ(read_file(destination), "head <coordinates>" + coordinates + "\r\n</coordinates> tail <coordinates> end");
  // Nothing but the route is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    // A leftover named after the route, for example "out.kml.tmp", would fail here. The folders
    // made by SetUp have no "out" in their names.
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "out.kml" || name.find("out") == std::string::npos) << name;
  }

  // The shipped template holds the tag.
  std::string shipped;
  EXPECT_TRUE(SpliceRoute(read_file(std::string(SolSourceDir()) + "/resources/data/Route.KML"), "1,2,0 ", &shipped));
  EXPECT_NE(shipped.find("<coordinates>1,2,0 </coordinates>"), std::string::npos);
}

TEST_F(RouteExport, FailuresWriteNothing) {
  const std::string destination = (dir_ / "out.kml");
  // No template: a file error with the system's text.
  RouteResult r = WriteRoute(record_.path, destination, (dir_ / "host/Route.KML"), false);
  EXPECT_EQ(r.status, RouteResult::kFileError);
  EXPECT_NE(r.message.find("No such file"), std::string::npos) << r.message;
  EXPECT_FALSE(std::filesystem::exists(destination));
  // A template without the tag.
  write_file(dir_ / "host/Route.KML", "<kml></kml>");
  r = WriteRoute(record_.path, destination, (dir_ / "host/Route.KML"), false);
  EXPECT_EQ(r.status, RouteResult::kFileError);
  EXPECT_FALSE(std::filesystem::exists(destination));
  // A record whose text cannot be read.
  write_file(dir_ / "host/Route.KML", "<coordinates></coordinates>");
  r = WriteRoute((dir_ / "rec/none.avi"), destination, (dir_ / "host/Route.KML"), false);
  // A status of its own, so a caller can tell an unreadable record from trouble with the template
  // or the destination.
  EXPECT_EQ(r.status, RouteResult::kNoRecord);
  EXPECT_FALSE(std::filesystem::exists(destination));
  // A destination that cannot be made.
  r = WriteRoute(record_.path, (dir_ / "no/such/folder/out.kml"), (dir_ / "host/Route.KML"), false);
  EXPECT_EQ(r.status, RouteResult::kFileError);
  EXPECT_NE(r.message.find("out.kml"), std::string::npos) << r.message;
}

TEST_F(RouteExport, AutomaticRoutesGoToTheRouteFolderUnderTheBackupPath) {
  // Only a dot behind the last separator starts an extension. The dot in the folder "b.c" is not
  // taken for one, which the name without an extension below shows.
  EXPECT_EQ(RouteName("/a/b.c/1_20240501-080000_1101N0_BUS.avi"), "1_20240501-080000_1101N0_BUS");
  EXPECT_EQ(RouteName("/a/b.c/name"), "name");
  EXPECT_EQ(RouteName("\\\\127.0.0.2\\share\\video\\2024053109\\2_20240531-090001_1101N0_DEMO.avi"),
            "2_20240531-090001_1101N0_DEMO")
      << "a recorder's share path";
  EXPECT_EQ(RouteFolder(), Explorer().documents + "/SDFile/Route") << "the documents folder without a setting";
  // The setting ends in a slash, and the folder expected below has no second one.
  write_file(Explorer().settings_file, "[Setting]\r\nBackupPath=" + (dir_ / "backup/") + "\r\n");
  EXPECT_EQ(RouteFolder(), (dir_ / "backup/SDFile/Route")) << "read at each export";
  // RouteFolder has made the folder itself, with the missing parents. The write of the older route
  // further down relies on that.
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "backup/SDFile/Route"));

  write_file(dir_ / "host/Route.KML", "<coordinates></coordinates>");
  const std::filesystem::path route = dir_ / "backup/SDFile/Route/1_20240501-080000_1101N0_BUS.kml";
  write_file(route, "an older route");
  const RouteResult r = ExportRoute(nullptr, record_.path, true);
  ASSERT_EQ(r.status, RouteResult::kWritten) << r.message;
  EXPECT_EQ(r.path, route.string());
  // rfind with position 0 looks at the start of the text only, so it serves as a "starts with"
  // test.
  EXPECT_EQ(read_file(route).rfind("<coordinates>48.", 0), std::string::npos) << "longitude first";
  EXPECT_EQ(read_file(route).rfind("<coordinates>11.516700,48.117300,0 ", 0), 0u) << read_file(route);
}

// ---- G-sensor samples -----------------------------------------------------------------------------

class RecordingChart : public GsensorChart {
 public:
  // Clears the points only. The flags stay as the loader last set them.
  void ClearData() override { points.clear(); }
  // Points are kept per curve in the order they arrive, so the same index in X, Y and Z belongs to
  // the same sample.
  void AddData(const char* curve, float x, float y) override { points[curve].emplace_back(x, y); }
  void SetLoading(bool l) override { loading = l; }
  void SetDataReady(bool r) override { ready = r; }
  void Redraw() override { ++redraws; }
  std::map<std::string, std::vector<std::pair<float, float>>> points;
  // Both start as false, so a true value in a test proves that the loader made the call.
  bool loading = false, ready = false;
  int redraws = 0;
};

TEST_F(RouteExport, GsensorSamplesOfTheDaysRecordings) {
  RecordingChart chart;
  chart.points["old"].emplace_back(1.0f, 1.0f);
  std::array<int32_t, 6> start = {2024, 5, 1, 8, 0, 0};
  const std::vector<GsensorClip> clips = {{record_.path.string(), start},
                                          {(dir_ / "rec/none.avi"), start},  // adds nothing
                                          {record_.path.string(), start}};
  // A missing clip in the middle neither stops the loading nor changes the result. The empty
  // braces are a stop token that can never be triggered.
  EXPECT_EQ(LoadGsensorCurves(clips, chart, {}, 0), 1);
  EXPECT_FALSE(chart.loading);
  EXPECT_TRUE(chart.ready);
  EXPECT_EQ(chart.points.count("old"), 0u) << "cleared first";
  // Two readable clips of five seconds with ten samples a second: 100 points.
  ASSERT_EQ(chart.points["X"].size(), 2 * 10 * texts_.size());
  // The record's first second is 08:00:00 (the UTC fields of its times);
  // its samples are 100 ms apart.
  EXPECT_FLOAT_EQ(chart.points["X"][0].first, 28800.0f);
  EXPECT_FLOAT_EQ(chart.points["X"][5].first, 28800.5f);
  for (size_t i = 0; i < 10 * texts_.size(); ++i) {
    // Point 23, for example, is sample 3 of second 2. Only the first clip's 50 points are
    // compared, and a raw value of 1024 is drawn as 1.0.
    const fixture::GSensorSample& s = texts_[i / 10].samples[i % 10];
    EXPECT_FLOAT_EQ(chart.points["X"][i].second, s.x / 1024.0f);
    EXPECT_FLOAT_EQ(chart.points["Y"][i].second, s.y / 1024.0f);
    EXPECT_FLOAT_EQ(chart.points["Z"][i].second, 1.0f);
    EXPECT_FLOAT_EQ(chart.points["Z"][i].first, chart.points["X"][i].first);
  }

  // A first clip starting at hour 25 ends the loading at once, not left
  // loading.
  RecordingChart bad;
  start[3] = 25;
  // A good clip follows the bad one, and still no point is added: the loader does not go on to the
  // next clip.
  EXPECT_EQ(LoadGsensorCurves({{record_.path.string(), start}, clips[0]}, bad, {}, 0), 0);
  EXPECT_TRUE(bad.points.empty());
  EXPECT_FALSE(bad.loading);
  EXPECT_TRUE(bad.ready);

  // A stopped loader shows nothing more.
  std::stop_source stop;
  // Stopped before the call, so the result does not depend on thread timing.
  stop.request_stop();
  RecordingChart stopped;
  EXPECT_EQ(LoadGsensorCurves(clips, stopped, stop.get_token(), 0), 0);
  // The loader has already switched the loading state on and leaves it so when stopped, unlike the
  // bad start time above, which ends with loading off and ready on.
  EXPECT_TRUE(stopped.loading);
  EXPECT_FALSE(stopped.ready);
}

TEST(ExplorerGsensor, CursorTimeOfAFramesFirstSample) {
  std::vector<uint8_t> text(416, 0);
  EXPECT_FALSE(GsensorCursorTime(text.data(), text.size())) << "time 0";
  const auto put = [&](uint32_t t) {
    // The time lies at offset 256, lowest byte first: 3600 is 0x0E10 and is stored as 10 0E 00 00.
    for (int i = 0; i < 4; ++i) text[256 + static_cast<size_t>(i)] = static_cast<uint8_t>(t >> (8 * i));
  };
  put(3600);  // 1970
  EXPECT_FALSE(GsensorCursorTime(text.data(), text.size()));
  put(0x80000000u);  // negative
  EXPECT_FALSE(GsensorCursorTime(text.data(), text.size()));
  put(1714550400);  // 2024-05-01 08:00:00 in its UTC fields
  std::tm local{};
  local.tm_year = 124;
  local.tm_mon = 4;
  local.tm_mday = 1;
  local.tm_hour = 8;
  local.tm_isdst = -1;
  // The stored UTC fields are taken as local time: 08:00:00 stays 08:00:00 on this machine's
  // clock, whatever its zone. With tm_isdst at -1, mktime finds out about summer time itself.
  EXPECT_EQ(GsensorCursorTime(text.data(), text.size()), std::mktime(&local));
  // The four time bytes end at 260, so 259 is one byte short. The length passed decides, though
  // the buffer itself is longer.
  EXPECT_FALSE(GsensorCursorTime(text.data(), 259)) << "too short";
}

}  // namespace
