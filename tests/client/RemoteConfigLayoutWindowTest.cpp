// The remote configuration window's pages laid out whole, for every language
// file the client ships and in the G-sensor edition (its extra alarm row and
// acceleration group): opened from the device tree with real X input, each
// page shown by a click on its tab, and again after the window was closed
// and opened anew. Every shown control of a page gets at least its best
// size and lies inside the page, the page inside the window; on the screen
// the page's rightmost and lowest controls are drawn inside the window.
#include <gtest/gtest.h>
#include <wx/statbox.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "client/RemoteWindowFixture.h"
#include "client/ScreenPixels.h"
#include "client/shell/LanguageChoice.h"
#include "support/WholeTexts.h"
#include "support/TestPaths.h"

namespace {

using namespace remotetest;
using testsupport::read_file;
using testsupport::write_file;

struct LayoutCase {
  std::string language;  // a file of resources/Language, without ".ini"
  const char* edition;   // the edition key
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.language << ", edition " << c.edition; }

std::vector<LayoutCase> LayoutCases() {
  std::vector<std::string> languages;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(SolSourceDir()) + "/resources/Language")) {
    if (entry.path().extension() == ".ini") languages.push_back(entry.path().stem().string());
  }
  std::sort(languages.begin(), languages.end());
  std::vector<LayoutCase> cases;
  for (const std::string& language : languages) {
    for (const char* edition : {"OEM", "G-Sensor"}) cases.push_back({language, edition});
  }
  return cases;
}

class RemoteConfigLayout : public RemoteWindowFixture, public testing::WithParamInterface<LayoutCase> {
 protected:
  void SetUp() override {
    RemoteWindowFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const LayoutCase& c = GetParam();
    write_file(dir_ / "program/Copyright.ini", std::string("[Setting]\r\nCopyright=") + c.edition + "\r\n");
    write_file(dir_ / "program/Language.ini", "[Language]\r\nLanguage=" + c.language + "\r\n");
    write_file(dir_ / ("program/Language/" + c.language + ".ini"),
               read_file(std::string(SolSourceDir()) + "/resources/Language/" + c.language + ".ini"));
    ASSERT_TRUE(SelectClientLanguage(""));
  }

  // The shown page whole at the window's size, and drawn inside it.
  void ExpectWhole(int index) {
    SCOPED_TRACE("page " + std::to_string(index));
    wxWindow* page = window_->PageAt(index);
    ASSERT_TRUE(PumpUntil([&] { return page->IsShownOnScreen(); }));
    // The window grows to its pages once their reads are shown: its layout
    // settles, or the last one found is told.
    std::vector<std::string> cut;
    PumpUntil([&] {
      cut.clear();
      CollectCut(page, page->GetScreenRect(), cut);
      return window_->GetScreenRect().Contains(page->GetScreenRect()) && cut.empty();
    }, 10s);
    const wxRect inside = window_->GetScreenRect();
    const wxRect area = page->GetScreenRect();
    EXPECT_TRUE(inside.Contains(area)) << "the page leaves the window";
    EXPECT_EQ(cut, std::vector<std::string>{});

    // On the screen: the rightmost and the lowest controls are drawn (not
    // all of one colour) and lie inside the window.
    const wxWindow* right = nullptr;
    const wxWindow* low = nullptr;
    for (const wxWindow* w : page->GetChildren()) {
      if (!w->IsShown() || dynamic_cast<const wxStaticBox*>(w) != nullptr) continue;
      if (right == nullptr || w->GetScreenRect().GetRight() > right->GetScreenRect().GetRight()) right = w;
      if (low == nullptr || w->GetScreenRect().GetBottom() > low->GetScreenRect().GetBottom()) low = w;
    }
    ASSERT_TRUE(right != nullptr && low != nullptr);
    for (const wxWindow* w : {right, low}) {
      const wxRect r = w->GetScreenRect();
      EXPECT_TRUE(inside.Contains(r)) << DescribeWindow(w);
      EXPECT_TRUE(PumpUntil([&] {
        const std::vector<uint32_t> pixels = screen_.Area(r.x, r.y, r.width, r.height);
        return !pixels.empty() && std::any_of(pixels.begin(), pixels.end(), [&](uint32_t p) { return p != pixels[0]; });
      })) << DescribeWindow(w) << " is not drawn";
    }
  }

  ScreenPixels screen_;
};

TEST_P(RemoteConfigLayout, EveryPageShowsAllItsControlsWhole) {
  SOL_NEED_X(screen_.ok(), "cannot be opened");
  StartAndLogIn();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first opening" : "opened again");
    OpenFromTheTree();
    // The window opens on the page last shown; each tab clicked in turn.
    for (int index : {CRemoteSetDlg::kAlarmPage, CRemoteSetDlg::kDevicePage, CRemoteSetDlg::kChannelPage,
                      CRemoteSetDlg::kVehiclePage, CRemoteSetDlg::kAlarmPage}) {
      if (window_->Tabs()->GetSelection() != index) ClickTab(index);
      ExpectWhole(index);
    }
    InputScript escape(input_);
    escape.Then([this] { return window_->IsShownOnScreen(); },
                [this] { input_.FocusTopLevelAt(window_->GetScreenRect().GetPosition() + wxPoint(20, 20)); })
        .Keys({"Escape"});
    RunScript(escape);
    ASSERT_TRUE(PumpUntil([&] { return !window_->IsShown(); }));
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, RemoteConfigLayout, testing::ValuesIn(LayoutCases()),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                           std::string name = info.param.language + "_" + info.param.edition;
                           std::replace_if(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
                           return name;
                         });

}  // namespace
