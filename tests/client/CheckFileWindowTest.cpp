// The record file check window under Xvfb with real X input (the check's
// window-free core in tests/ui/RecordCheckCoreTest.cpp).
#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/unreached/CheckFileDlg.h"
#include "support/TempFolders.h"
#include "testbed/RecordFixture.h"
#include "ui/core/RecordCheckCore.h"
#include "ui/widgets/UiText.h"

using namespace std::chrono_literals;

namespace {

class CheckFileWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
  }

  // A record of four text chunks whose second and third check values are
  // spoiled: two damaged stretches one after the other.
  std::string Record(const char* name, std::vector<int> bad = {1, 2}, int frames = 100) {
    fixture::RecordSpec spec;
    spec.clip = fixture::ClipSpec::cif(frames);
    spec.bad_checks = std::move(bad);
    return fixture::write_record(dir_.path() + name, spec).path.string();
  }

  testsupport::TempFolder dir_;
  XInput input_;
};

TEST_F(CheckFileWindow, ProgressRangesAndVerdictShowAndStopHidesTheWindow) {
  const std::string path = Record("window.avi");
  auto* dialog = new CCheckFileDlg(nullptr);
  EXPECT_EQ(dialog->GetId(), 183);
  EXPECT_FALSE(dialog->IsShown());
  dialog->Core().ConnectReports(AppUiPoster());
  auto* status = static_cast<wxStaticText*>(dialog->FindWindow(CCheckFileDlg::kIdStatus));
  auto* ranges = static_cast<wxListBox*>(dialog->FindWindow(CCheckFileDlg::kIdRanges));
  auto* slider = static_cast<wxSlider*>(dialog->FindWindow(CCheckFileDlg::kIdProgress));

  dialog->SetFilePath(path);
  dialog->Show();
  ASSERT_TRUE(dialog->StartCheck());
  ASSERT_TRUE(PumpUntil([&] { return status->GetLabel() == kCheckErrorFound; }, 30s));
  EXPECT_EQ(ranges->GetCount(), 2u);
  EXPECT_TRUE(ranges->GetString(0).StartsWith("check error\n file start:["));
  EXPECT_GT(slider->GetValue(), 0);

  // Stop: the check is closed and the window hidden, its text cleared; the
  // list keeps what it shows.
  ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
  input_.Click(dialog->FindWindow(CCheckFileDlg::kIdStop));
  ASSERT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
  EXPECT_EQ(dialog->Core().Handle(), 0);
  EXPECT_EQ(status->GetLabel(), "");
  EXPECT_EQ(ranges->GetCount(), 2u);

  // Again, a file without damage, closed with Close once it is through.
  dialog->SetFilePath(Record("clean.avi", {}));
  dialog->Show();
  ASSERT_TRUE(dialog->StartCheck());
  EXPECT_EQ(ranges->GetCount(), 0u) << "a new check starts with an empty list";
  ASSERT_TRUE(PumpUntil([&] { return status->GetLabel() == kCheckNoError; }, 30s));
  EXPECT_GT(slider->GetValue(), 90);
  ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
  input_.Click(dialog->FindWindow(CCheckFileDlg::kIdClose));
  ASSERT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
  EXPECT_EQ(dialog->Core().Handle(), 0);
  dialog->Core().DisconnectReports();
  dialog->Destroy();
  PumpFor(50ms);
}

}  // namespace
