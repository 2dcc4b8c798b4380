// The placement rule and the item helpers on the headless user32.
#include <gtest/gtest.h>

#include <vector>

#include "shell/dialog_helpers.h"

namespace {

// Every test starts from a fresh headless user32 state, so windows, metrics and the call log of
// one test never reach the next.
class DialogHelpers : public ::testing::Test {
 protected:
  void SetUp() override { UiReset(); }
};

// A captioned modal popup without WS_SYSMENU; the first test adds that style per run, and "#32770"
// used with it is the standard dialog class.
constexpr DWORD kPopup = WS_POPUP | WS_CAPTION | DS_MODALFRAME;

// Traced for the centre case, whose parent client is 600 x 400: x = 100 + (600 - 300) / 2 - 18 =
// 232 and y = 100 + (400 - 200) / 3 = 166, so a third of the vertical gap goes above the dialog. A
// dialog pushed past the right or bottom edge is pulled back to end there, but not below 0. So the
// oversized one lands at 0,0, while the left- and top-edge ones stay partly off screen.
TEST_F(DialogHelpers, CenterDialogOnParentPlacesByTheRuleNearEveryScreenEdge) {
  // A 1024 x 768 screen and caption buttons 18 wide: the dialog moves 18 left with a system
  // menu and 12 without.
  struct Case {
    const char* where;
    bool hasParent;
    RECT parentClient;
    int w, h;
    int x, y;  // with a system menu
    int xNoMenu;
  };
  // The narrow parent shows that a negative gap gives no offset: x = 400 - 18 = 382 and y stays at
  // the client top of 300, before the right edge could matter.
  const Case cases[] = {
      {"centre", true, {100, 100, 700, 500}, 300, 200, 232, 166, 238},
      {"left edge", true, {-50, 100, 250, 400}, 300, 200, -68, 133, -62},
      {"right edge", true, {900, 100, 1100, 500}, 300, 200, 724, 166, 724},
      {"touching right edge", true, {706, 100, 1024, 500}, 300, 200, 697, 166, 703},
      {"top edge", true, {100, -120, 700, 180}, 300, 200, 232, -87, 238},
      {"bottom edge", true, {100, 600, 700, 900}, 300, 200, 232, 568, 238},
      {"parent narrower than dialog", true, {400, 300, 500, 350}, 300, 200, 382, 300, 388},
      {"wider and taller than screen", true, {0, 0, 800, 600}, 1100, 900, 0, 0, 0},
      {"no parent", false, {}, 300, 200, 344, 189, 350},
  };
  for (const Case& c : cases) {
    for (bool systemMenu : {true, false}) {
      UiReset();
      HWND parent = nullptr;
      if (c.hasParent) {
        // The frame is larger than the client area, so a placement measured from the frame would
        // not match the client-based numbers in the table.
        RECT frame{c.parentClient.left - 4, c.parentClient.top - 30, c.parentClient.right + 4,
                   c.parentClient.bottom + 4};
        parent = UiCreateWindow(nullptr, frame, c.parentClient, WS_VISIBLE, "host");
      }
      // Starting at 5,7 rather than the origin makes a result that kept, or added to, the start
      // position show up.
      const RECT start{5, 7, 5 + c.w, 7 + c.h};
      HWND d = UiCreateWindow(parent, start, start, kPopup | (systemMenu ? DWORD(WS_SYSMENU) : 0u),
                              "#32770");
      ASSERT_TRUE(CenterDialogOnParent(d)) << c.where;
      RECT r{};
      GetWindowRect(d, &r);
      EXPECT_EQ(r.left, systemMenu ? c.x : c.xNoMenu) << c.where << " menu " << systemMenu;
      EXPECT_EQ(r.top, c.y) << c.where << " menu " << systemMenu;
      EXPECT_EQ(r.right - r.left, c.w) << c.where;
      EXPECT_EQ(r.bottom - r.top, c.h) << c.where;
      // There is exactly one SetWindowPos, and its flags are SWP_NOZORDER alone, so the size is
      // passed along rather than skipped with SWP_NOSIZE.
      const std::vector<UiCall> moves = UiCallsTo("SetWindowPos");
      ASSERT_EQ(moves.size(), 1u);
      EXPECT_EQ(moves[0].numbers.back(), SWP_NOZORDER);
    }
  }
}

// Without a system menu the shift is size - size / 3 in integer division: 18 gives 12, 17 gives
// 12, 1 gives 1 and 0 gives 0. It is taken from a centred left of (600 - 200) / 2 = 200.
TEST_F(DialogHelpers, AdjustLosesAThirdRoundedDownWithoutSystemMenu) {
  for (int size : {0, 1, 2, 3, 17, 18, 19}) {
    UiReset();
    UiSetSystemMetric(SM_CXSIZE, size);
    HWND parent = UiCreateWindow(nullptr, {0, 0, 600, 400}, {0, 0, 600, 400}, WS_VISIBLE, "host");
    HWND d = UiCreateWindow(parent, {0, 0, 200, 100}, {0, 0, 200, 100}, kPopup, "#32770");
    CenterDialogOnParent(d);
    RECT r{};
    GetWindowRect(d, &r);
    EXPECT_EQ(r.left, 200 - (size - size / 3)) << size;
  }
}

// Four auto radio buttons 10 to 13, a three-state box 20, a disabled push button 21 and an edit
// with id -2 holding four characters, all on an unparented dialog.
class DialogItems : public DialogHelpers {
 protected:
  void SetUp() override {
    DialogHelpers::SetUp();
    d = UiCreateWindow(nullptr, {0, 0, 300, 200}, {0, 0, 300, 200}, kPopup, "#32770");
    for (int id = 10; id <= 13; ++id)
      UiAddDialogItem(d, id, "button", WS_VISIBLE | BS_AUTORADIOBUTTON, "radio");
    UiAddDialogItem(d, 20, "button", WS_VISIBLE | BS_3STATE, "box");
    UiAddDialogItem(d, 21, "button", WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, "Go");
    UiAddDialogItem(d, -2, "edit", WS_VISIBLE, "12.5");
  }
  HWND d = nullptr;
};

// The first checked id between the bounds wins, so 12 beats 13. No checked button, or a range
// whose first id exceeds its last, gives 0.
TEST_F(DialogItems, RadioGroupSelectionIsTheFirstCheckedId) {
  EXPECT_EQ(GetRadioGroupSelection(d, 10, 13), 0);
  CheckDlgButton(d, 12, BST_CHECKED);
  CheckDlgButton(d, 13, BST_CHECKED);
  EXPECT_EQ(GetRadioGroupSelection(d, 10, 13), 12);
  EXPECT_EQ(GetRadioGroupSelection(d, 13, 13), 13);
  EXPECT_EQ(GetRadioGroupSelection(d, 10, 11), 0);
  // Indeterminate is not checked.
  CheckDlgButton(d, 11, BST_INDETERMINATE);
  EXPECT_EQ(GetRadioGroupSelection(d, 10, 13), 12);
  const size_t asked = UiCallsTo("IsDlgButtonChecked").size();
  EXPECT_EQ(GetRadioGroupSelection(d, 13, 10), 0);
  EXPECT_EQ(UiCallsTo("IsDlgButtonChecked").size(), asked);  // no button asked
}

// The result is the new state: only an unchecked box becomes checked, and a checked or
// indeterminate one becomes unchecked.
TEST_F(DialogItems, ToggleChecksOnlyAnUncheckedBox) {
  struct Case {
    UINT before;
    int16_t after;
  };
  for (const Case& c : {Case{BST_UNCHECKED, 1}, Case{BST_CHECKED, 0}, Case{BST_INDETERMINATE, 0}}) {
    CheckDlgButton(d, 20, c.before);
    EXPECT_EQ(ToggleCheckBox(d, 20), c.after) << c.before;
    EXPECT_EQ(IsDlgButtonChecked(d, 20), UINT(c.after));
  }
}

TEST_F(DialogItems, VisibilityAndEnablingFollowTheirFlags) {
  HWND box = GetDlgItem(d, 20), go = GetDlgItem(d, 21);
  HideDialogItem(d, 20);
  EXPECT_FALSE(IsWindowVisible(box));
  ShowDialogItem(d, 20);
  EXPECT_TRUE(IsWindowVisible(box));
  SetDialogItemVisible(d, 20, false);
  EXPECT_FALSE(IsWindowVisible(box));
  EnableDialogItem(d, 21);
  EXPECT_TRUE(IsWindowEnabled(go));
  DisableDialogItem(d, 21);
  EXPECT_FALSE(IsWindowEnabled(go));
  SetDialogItemEnabled(d, 21, true);
  EXPECT_TRUE(IsWindowEnabled(go));
}

// EM_GETSEL packs the start in the low word and the end in the high word, so 4 << 16 selects
// characters 0 to 4, all of "12.5". Making 21 the default focuses it and ends with BM_SETSTYLE
// asking for a redraw.
TEST_F(DialogItems, SelectingTextAndDefaultButtonTakeTheFocus) {
  SelectDialogItemText(d, -2);  // a negative id reaches Windows with its sign
  EXPECT_EQ(GetFocus(), GetDlgItem(d, -2));
  EXPECT_EQ(SendDlgItemMessageA(d, -2, EM_GETSEL, 0, 0), LRESULT(4 << 16));
  MakeDefaultButton(d, 21);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 21));
  EXPECT_EQ(DWORD(GetWindowLongA(GetDlgItem(d, 21), GWL_STYLE)) & BS_TYPEMASK,
            DWORD(BS_DEFPUSHBUTTON));
  const std::vector<UiCall> sends = UiCallsTo("SendMessageA");
  ASSERT_FALSE(sends.empty());
  EXPECT_EQ(sends.back().numbers, (std::vector<int64_t>{BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE}));
}

}  // namespace
