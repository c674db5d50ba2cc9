// The tab control on the X screen: a page chosen by the program in a hidden
// window leaves the keyboard focus with the edit a person is typing in.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "support/WxTestApp.h"
#include "support/XInput.h"
#include "ui/widgets/TabSheet.h"

using namespace std::chrono_literals;

namespace {

TEST(TabSheetWindow, APageChosenInAHiddenWindowLeavesTheFocusInTheEditBeingTyped) {
  SOL_NEED_WX();
  XInput input;
  SOL_NEED_X(input.ok(), "XTest");
  auto* frame = new wxFrame(nullptr, wxID_ANY, "typing", wxPoint(40, 40), wxSize(320, 120));
  auto* panel = new wxPanel(frame);
  auto* first = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
  auto* second = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(200, -1));
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(first, 0, wxALL, 8);
  column->Add(second, 0, wxALL, 8);
  panel->SetSizer(column);
  // A window with a tab control of two pages, made and never shown.
  auto* hidden = new wxDialog(nullptr, wxID_ANY, "hidden");
  auto* sheet = new CTabSheet(hidden, wxID_ANY, wxDefaultPosition, wxSize(300, 200));
  for (int i = 0; i < 2; ++i) {
    sheet->AddPage(wxString::Format("page %d", i), [](wxWindow* parent, int id) { return new wxPanel(parent, id); },
                   100 + i);
  }
  sheet->InitPages();
  frame->Show();
  ASSERT_TRUE(PumpUntil([&] { return first->IsShownOnScreen(); }));

  InputScript script(input, 60s);
  script.TypeInto([first] { return first; }, "ab");
  script.Run();
  ASSERT_TRUE(PumpUntil([&] { return script.done(); }, 70s));
  ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();

  EXPECT_EQ(sheet->SelectPage(1), 0);
  EXPECT_EQ(sheet->GetSelection(), 1);
  EXPECT_TRUE(first->HasFocus()) << "the focus went to the hidden page";
  // The person types on and moves to the next edit with Tab.
  input.Type("c");
  ASSERT_TRUE(PumpUntil([&] { return first->GetValue() == "abc"; }));
  input.Key("Tab");
  ASSERT_TRUE(PumpUntil([&] { return second->HasFocus(); }));
  input.Type("d");
  EXPECT_TRUE(PumpUntil([&] { return second->GetValue() == "d"; }));

  hidden->Destroy();
  frame->Destroy();
  PumpFor(20ms);
}

}  // namespace
