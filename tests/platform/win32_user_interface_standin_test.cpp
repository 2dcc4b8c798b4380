// The headless user32: dialogs built from this program's own templates (Brelloc's resources
// are linked in), scripted instead of used, with item state and a log of every call.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/module_handle.h"
#include "platform/win32/resources.h"
#include "platform/win32/user_interface.h"

namespace {

// What RecordingProc has seen, kept in the global seen and reset before each test: each message in
// order, the lParam of WM_INITDIALOG, and whether WM_COMMAND ends the dialog.
struct Seen {
  std::vector<UINT> messages;
  LPARAM initParam = 0;
  bool endOnCommand = true;
};
Seen seen;

// Records each message and, on WM_COMMAND, ends the dialog with the command id plus 100, so id 7
// makes DialogBoxParamA return 107. It returns true only for WM_INITDIALOG and WM_COMMAND.
INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  seen.messages.push_back(message);
  if (message == WM_INITDIALOG) seen.initParam = lParam;
  if (message == WM_COMMAND && seen.endOnCommand) EndDialog(dialog, INT_PTR(LOWORD(wParam)) + 100);
  return message == WM_INITDIALOG || message == WM_COMMAND;
}

class UserInterfaceStandin : public ::testing::Test {
 protected:
  // Because seen is global and every test runs in one process, each test starts from UiReset and
  // an empty seen.
  void SetUp() override {
    UiReset();
    seen = Seen{};
  }
  // A visible top-level window; the placement test places the dialog at 50,60, the top-left of the
  // second rectangle.
  HWND Owner() {
    return UiCreateWindow(nullptr, {40, 30, 840, 630}, {50, 60, 830, 620}, WS_VISIBLE, "host");
  }
};

TEST_F(UserInterfaceStandin, ModalDialogRunsItsScriptUntilItEnds) {
  std::vector<HWND> during;
  // After WM_INITDIALOG the steps run in order: each one sends its message, or, when the message
  // is 0, calls its callback with the live dialog, which lets the test keep that handle.
  UiScriptNextDialog({{WM_CHAR, 'a', 0, {}},
                      {0, 0, 0, [&](HWND d) { during.push_back(d); }},
                      {WM_COMMAND, MAKEWPARAM(7, 0), 0, {}},
                      {WM_CHAR, 'b', 0, {}}});
  const INT_PTR r = DialogBoxParamA(OwnModuleHandle(), MAKEINTRESOURCEA(16000), Owner(),
                                    RecordingProc, 42);
  EXPECT_EQ(r, 107);
  EXPECT_EQ(seen.initParam, 42);
  // The last step is never delivered: the dialog ended before it.
  EXPECT_EQ(seen.messages, (std::vector<UINT>{WM_INITDIALOG, WM_CHAR, WM_COMMAND}));
  ASSERT_EQ(during.size(), 1u);
  // The dialog and its items are gone once it returns.
  EXPECT_FALSE(IsWindowVisible(during[0]));
  EXPECT_EQ(GetDlgItem(during[0], 3), nullptr);
  EXPECT_EQ(UiCallsTo("EndDialog").size(), 1u);
}

// When no step ends the dialog, it returns -1 once its script runs out and logs a ScriptEnded
// call.
TEST_F(UserInterfaceStandin, DialogWithoutAnEndOrTemplateReturnsMinusOne) {
  UiScriptNextDialog({{WM_CHAR, 'x', 0, {}}});
  EXPECT_EQ(DialogBoxParamA(OwnModuleHandle(), MAKEINTRESOURCEA(16000), nullptr, RecordingProc, 0),
            -1);
  EXPECT_EQ(UiCallsTo("ScriptEnded").size(), 1u);
  seen = Seen{};
  // A missing template id or a foreign module also gives -1, and the procedure is never called for
  // either.
  EXPECT_EQ(DialogBoxParamA(OwnModuleHandle(), MAKEINTRESOURCEA(16001), nullptr, RecordingProc, 0),
            -1);
  HMODULE foreign = ModuleHandleOfAddress(reinterpret_cast<const void*>(&std::printf));
  EXPECT_EQ(DialogBoxParamA(foreign, MAKEINTRESOURCEA(16000), nullptr, RecordingProc, 0), -1);
  EXPECT_TRUE(seen.messages.empty());
}

TEST_F(UserInterfaceStandin, TemplateStylesGiveTheItemsTheirStateAndPlace) {
  HWND owner = Owner();
  // The modeless dialog calls the procedure with WM_INITDIALOG and the given parameter before it
  // returns.
  HWND d = CreateDialogParamA(OwnModuleHandle(), MAKEINTRESOURCEA(16000), owner, RecordingProc, 5);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(seen.initParam, 5);
  EXPECT_EQ(GetParent(d), owner);
  struct Case {
    int id;
    bool visible, enabled;
    const char* text;
  };
  // Items 1 and 2 are neither visible nor enabled, as their template styles give; the others are
  // shown and enabled.
  const Case cases[] = {{1, false, false, "OK"},
                        {2, false, false, "Cancel"},
                        {3, true, true, "Static"},
                        {4, true, true, "www.example.com"},
                        {5, true, true, "partners.example.com"}};
  for (const Case& c : cases) {
    HWND item = GetDlgItem(d, c.id);
    ASSERT_NE(item, nullptr) << c.id;
    EXPECT_EQ(IsWindowVisible(item), c.visible) << c.id;
    EXPECT_EQ(IsWindowEnabled(item), c.enabled) << c.id;
    char text[64];
    // The returned count is the text's length without the terminator.
    EXPECT_EQ(GetDlgItemTextA(d, c.id, text, sizeof text), std::string(c.text).size());
    EXPECT_STREQ(text, c.text);
  }
  // 200 x 120 dialog units of 6/4 by 13/8 pixels, at the owner's client origin, inside a
  // frame of 3 and a caption of 19.
  RECT client{}, window{};
  // 200 units times 6/4 is 300 and 120 times 13/8 is 195; a frame of 3 on each side and a caption
  // of 19 make 306 by 220, and the client origin is 50+3, 60+3+19 = 53, 82.
  ASSERT_TRUE(GetClientRect(d, &client));
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 195);
  ASSERT_TRUE(GetWindowRect(d, &window));
  EXPECT_EQ(window.left, 50);
  EXPECT_EQ(window.top, 60);
  EXPECT_EQ(window.right - window.left, 306);
  EXPECT_EQ(window.bottom - window.top, 220);
  POINT origin{0, 0};
  ClientToScreen(d, &origin);
  EXPECT_EQ(origin.x, 53);
  EXPECT_EQ(origin.y, 82);
  EXPECT_EQ(DWORD(GetWindowLongA(d, GWL_STYLE)) & WS_SYSMENU, 0u);
  // Moving the dialog moves its items along.
  RECT item{};
  GetWindowRect(GetDlgItem(d, 3), &item);
  // Moving from 50,60 to 10,20 shifts item 3 by -40 and -40 on screen.
  ASSERT_TRUE(SetWindowPos(d, nullptr, 10, 20, 306, 220, SWP_NOZORDER));
  RECT moved{};
  GetWindowRect(GetDlgItem(d, 3), &moved);
  EXPECT_EQ(moved.left - item.left, 10 - 50);
  EXPECT_EQ(moved.top - item.top, 20 - 60);
  // Destroying the dialog removes its items too.
  EXPECT_TRUE(DestroyWindow(d));
  EXPECT_EQ(GetDlgItem(d, 3), nullptr);
}

TEST_F(UserInterfaceStandin, ItemsKeepTextChecksSelectionStyleAndFocus) {
  // A dialog-class window built by hand, with items added by id; negative ids are accepted.
  HWND d = UiCreateWindow(nullptr, {0, 0, 200, 100}, {0, 0, 200, 100}, WS_POPUP, "#32770");
  UiAddDialogItem(d, 1, "button", WS_VISIBLE | BS_PUSHBUTTON, "Go");
  HWND edit = UiAddDialogItem(d, -3, "edit", WS_VISIBLE, "hello");
  UiAddDialogItem(d, 4, "button", WS_VISIBLE | BS_3STATE, "Box");

  char text[8];
  // The max of 4 includes the terminator, so three characters come back.
  EXPECT_EQ(GetDlgItemTextA(d, -3, text, 4), 3u);
  EXPECT_STREQ(text, "hel");
  // With the signed flag set, the value passed as UINT is written as -17.
  EXPECT_TRUE(SetDlgItemInt(d, -3, UINT(-17), TRUE));
  GetDlgItemTextA(d, -3, text, sizeof text);
  EXPECT_STREQ(text, "-17");
  EXPECT_TRUE(SetDlgItemTextA(d, -3, "abcdef"));
  // Selecting from 0 to -1 selects all six characters; EM_GETSEL puts the start in the low word
  // and the end in the high word.
  EXPECT_EQ(SendDlgItemMessageA(d, -3, EM_SETSEL, 0, -1), 0);
  EXPECT_EQ(SendMessageA(edit, EM_GETSEL, 0, 0), LRESULT(0 | (6 << 16)));

  EXPECT_TRUE(CheckDlgButton(d, 4, BST_INDETERMINATE));
  EXPECT_EQ(IsDlgButtonChecked(d, 4), UINT(BST_INDETERMINATE));
  // Checking an edit is refused, and an unknown id reads as unchecked.
  EXPECT_FALSE(CheckDlgButton(d, -3, BST_CHECKED));  // not a button
  EXPECT_EQ(IsDlgButtonChecked(d, 99), 0u);

  // BM_SETSTYLE replaces the button's type bits in its window style.
  SendDlgItemMessageA(d, 1, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(DWORD(GetWindowLongA(GetDlgItem(d, 1), GWL_STYLE)) & BS_TYPEMASK, DWORD(BS_DEFPUSHBUTTON));
  // SetFocus returns the previous focus, which is null because nothing has had focus since the
  // reset.
  EXPECT_EQ(SetFocus(edit), nullptr);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_TRUE(ShowWindow(GetDlgItem(d, 4), SW_HIDE));  // it was visible
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 4)));
  EXPECT_FALSE(EnableWindow(GetDlgItem(d, 4), FALSE));  // it was enabled
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 4)));
}

TEST_F(UserInterfaceStandin, MessageBoxesAreLoggedAndAnswerAsScripted) {
  HWND owner = Owner();
  // A message box answers IDOK unless UiSetMessageBoxResult has set another answer for later
  // boxes.
  EXPECT_EQ(MessageBoxA(owner, "Hello", nullptr, MB_OK | MB_ICONHAND), IDOK);
  UiSetMessageBoxResult(0);
  EXPECT_EQ(MessageBoxA(nullptr, "Again", "Title", MB_OK | MB_ICONEXCLAMATION), 0);
  const std::vector<UiCall> boxes = UiCallsTo("MessageBoxA");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].window, owner);
  EXPECT_EQ(boxes[0].text, "Hello");
  // Each logged box records its flags, then 0 for a null caption or 1 for a given one, then the
  // answer returned.
  EXPECT_EQ(boxes[0].numbers, (std::vector<int64_t>{0x10, 0, IDOK}));
  EXPECT_EQ(boxes[1].numbers, (std::vector<int64_t>{0x30, 1, 0}));
}

TEST_F(UserInterfaceStandin, DesktopHasTheScreensSize) {
  // The desktop's client rectangle follows the screen metrics set here, and the desktop has no
  // parent.
  UiSetSystemMetric(SM_CXSCREEN, 1920);
  UiSetSystemMetric(SM_CYSCREEN, 1080);
  RECT r{};
  ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &r));
  EXPECT_EQ(r.right, 1920);
  EXPECT_EQ(r.bottom, 1080);
  EXPECT_EQ(GetParent(GetDesktopWindow()), nullptr);
}

}  // namespace
