// The About box on the headless user32: built from this program's template 16000 (Brelloc's
// resources are linked in), filled with string 16000, closed by the keys and clicks a user
// would use, and its link buttons handed to a fake host's GetFileList suite.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/module_handle.h"
#include "platform/win32/resources.h"
#include "shell/about_box.h"
#include "shell/current_call.h"
#include "shell/library_load.h"
#include "shell/suite_registry.h"

namespace {

// Records what the host was asked to open and how Acquire should answer.
struct FakeHost {
  std::vector<std::string> opened;
  int32_t acquireError = 0;
  bool nullBrowse = false;
};
// One global reached by the suite procedures; SetUp and the failure cases reset it.
FakeHost host;

int32_t BrowseUrl(const char* address) {
  host.opened.push_back(address);
  return 0;
}
// Only the fourth entry, the browse procedure, is set; the second suite leaves it null for a host
// that offers none.
HostGetFileListSuite fileListSuite{nullptr, nullptr, nullptr, BrowseUrl};
HostGetFileListSuite fileListSuiteWithoutBrowse{nullptr, nullptr, nullptr, nullptr};

// Hands out a file list suite only for its exact name and version. It returns −1 for any other
// request, and acquireError whenever that is set.
int32_t Acquire(const char* name, int32_t version, const void** suite) {
  if (host.acquireError) return host.acquireError;
  if (std::strcmp(name, kGetFileListSuiteName) != 0 || version != kGetFileListSuiteVersion) {
    return -1;
  }
  *suite = host.nullBrowse ? &fileListSuiteWithoutBrowse : &fileListSuite;
  return 0;
}
int32_t Release(const char*, int32_t) { return 0; }
HostBasicSuite basicSuite{Acquire, Release};

std::string AboutText() {
  char text[256];
  // Reads string 16000 from the test program's own module, at most 255 characters into the
  // 256-byte buffer.
  LoadStringA(OwnModuleHandle(), 16000, text, 255);
  return text;
}

class AboutBox : public ::testing::Test {
 protected:
  void SetUp() override {
    UiReset();
    host = FakeHost{};
    // ModuleInstance and CurrentBasicSuite are globals the box reads; they are saved here and
    // restored in TearDown.
    savedModule = ModuleInstance;
    savedSuite = CurrentBasicSuite;
    ModuleInstance = OwnModuleHandle();
    CurrentBasicSuite = &basicSuite;
    // Outer rect 1000 × 700 and client area 8,30 to 992,692, which is 984 wide and 662 high: the
    // numbers the centring checks use.
    hostWindow = UiCreateWindow(nullptr, {0, 0, 1000, 700}, {8, 30, 992, 692}, WS_VISIBLE, "host");
    platform.hostWindow = hostWindow;
  }
  void TearDown() override {
    // Releases any file list suite a link click acquired, so it does not carry into the next test.
    ReleaseHostSuite(GetFileListSuiteRef);
    ModuleInstance = savedModule;
    CurrentBasicSuite = savedSuite;
  }

  // Runs the box with the given script, noting the text of item 3 while it is open.
  INT_PTR Run(std::vector<UiScriptStep> steps) {
    // The first step has message 0 and runs its callback once the dialog is up. It captures item
    // 3's text and the dialog handle before the caller's steps run.
    steps.insert(steps.begin(), UiScriptStep{0, 0, 0, [this](HWND d) {
                                               char text[256] = {};
                                               GetDlgItemTextA(d, 3, text, sizeof text);
                                               textWhileOpen = text;
                                               dialog = d;
                                             }});
    UiScriptNextDialog(std::move(steps));
    HostAboutRecord about{&platform, &basicSuite};
    return ShowAboutBox(&about);
  }
  bool Ended() { return !UiCallsTo("EndDialog").empty(); }

  HINSTANCE savedModule = nullptr;
  HostBasicSuite* savedSuite = nullptr;
  HWND hostWindow = nullptr;
  HostPlatformData platform{};
  HWND dialog = nullptr;
  std::string textWhileOpen;
};

TEST_F(AboutBox, OpensCentredOverTheHostWindowWithStringSixteenThousand) {
  ASSERT_EQ(Run({{WM_CHAR, 13, 0, {}}}), 0);
  const std::string text = AboutText();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(textWhileOpen, text);
  const std::vector<UiCall> opened = UiCallsTo("DialogBoxParamA");
  ASSERT_EQ(opened.size(), 1u);
  // DialogBoxParamA is logged with the template number, the parent window and the initial
  // parameter.
  EXPECT_EQ(opened[0].numbers[0], 16000);
  EXPECT_EQ(opened[0].numbers[1], int64_t(reinterpret_cast<uintptr_t>(hostWindow)));
  EXPECT_EQ(opened[0].numbers[2], 0);  // initial parameter
  // The activation context is entered before the dialog and left after it.
  const std::vector<UiCall>& log = UiCallLog();
  EXPECT_EQ(log.front().function, "ActivateActCtx");
  EXPECT_EQ(log.back().function, "DeactivateActCtx");
  // Placed by the centring rule: the About style has no system menu, so the shift is 12.
  const std::vector<UiCall> moves = UiCallsTo("SetWindowPos");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].window, dialog);
  const int64_t w = moves[0].numbers[3], h = moves[0].numbers[4];
  // x = 8 − 12 + (984 − w)/2 and y = 30 + (662 − h)/3: a 300 × 200 box lands at 338, 184.
  EXPECT_EQ(moves[0].numbers[1], 8 - 12 + (984 - w) / 2);
  EXPECT_EQ(moves[0].numbers[2], 30 + (662 - h) / 3);
}

TEST_F(AboutBox, ClosesOnEnterEscapeAClickAndItsOkAndCancelCommands) {
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
  };
  // 0x10D, with 13 in its low byte, still closes the box. 0x0C holds the shift and control key
  // flags with the click, and the notification code in MAKEWPARAM's high word does not stop
  // Cancel.
  const Case cases[] = {
      {"Enter", WM_CHAR, 13},
      {"Escape", WM_CHAR, 27},
      {"Enter with a high byte", WM_CHAR, 0x10D},
      {"left click", WM_LBUTTONDOWN, 0},
      {"left click with keys held", WM_LBUTTONDOWN, 0x0C},
      {"OK", WM_COMMAND, MAKEWPARAM(1, 0)},
      {"Cancel", WM_COMMAND, MAKEWPARAM(2, 0)},
      {"Cancel with a notification code", WM_COMMAND, MAKEWPARAM(2, 5)},
  };
  for (const Case& c : cases) {
    UiReset();
    // UiReset clears the windows, so each case makes a fresh host window.
    hostWindow = UiCreateWindow(nullptr, {0, 0, 1000, 700}, {8, 30, 992, 692}, WS_VISIBLE, "host");
    platform.hostWindow = hostWindow;
    EXPECT_EQ(Run({{c.message, c.wParam, 0, {}}}), 0) << c.what;
    const std::vector<UiCall> ends = UiCallsTo("EndDialog");
    ASSERT_EQ(ends.size(), 1u) << c.what;
    EXPECT_EQ(ends[0].numbers[0], 0) << c.what;
    EXPECT_EQ(textWhileOpen, AboutText()) << c.what;
  }
}

TEST_F(AboutBox, OtherKeysCommandsAndMessagesLeaveItOpen) {
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    INT_PTR handled;
  };
  // Characters are reported handled without closing the box; commands other than OK and Cancel,
  // key-down messages and timers are reported unhandled.
  const Case cases[] = {
      {"letter", WM_CHAR, 'a', TRUE},          {"space", WM_CHAR, ' ', TRUE},
      {"line feed", WM_CHAR, 10, TRUE},        {"tab", WM_CHAR, 9, TRUE},
      {"command 3", WM_COMMAND, 3, FALSE},     {"command 0", WM_COMMAND, 0, FALSE},
      {"command 6", WM_COMMAND, 6, FALSE},     {"key down Enter", WM_KEYDOWN, 13, FALSE},
      {"timer", WM_TIMER, 1, FALSE},
  };
  for (const Case& c : cases) {
    UiReset();
    EXPECT_EQ(Run({{c.message, c.wParam, 0, {}}}), -1) << c.what;  // the script ran out
    EXPECT_FALSE(Ended()) << c.what;
    const std::vector<UiCall> calls = UiCallsTo("DialogProc");
    // The opening message and the scripted one; numbers[3] holds the value DialogProc returned.
    ASSERT_EQ(calls.size(), 2u) << c.what;
    EXPECT_EQ(calls[1].numbers[0], int64_t(c.message));
    EXPECT_EQ(calls[1].numbers[3], c.handled) << c.what;
  }
}

TEST_F(AboutBox, LinkButtonsAskTheHostToOpenTheirCaptionAsAnAddress) {
  EXPECT_EQ(Run({{WM_COMMAND, MAKEWPARAM(4, 0), 0, {}},
                 {WM_COMMAND, MAKEWPARAM(5, 0), 0, {}},
                 {WM_CHAR, 27, 0, {}}}),
            0);
  EXPECT_EQ(host.opened,
            (std::vector<std::string>{"http://www.example.com", "http://partners.example.com"}));
  const std::vector<UiCall> calls = UiCallsTo("DialogProc");
  // The opening message, two link commands and Escape.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].numbers[3], TRUE);
  EXPECT_EQ(calls[2].numbers[3], TRUE);
}

TEST_F(AboutBox, ALongCaptionIsCutToTheAddressBuffer) {
  const std::string longCaption(300, 'w');
  // The caption is set by a message-0 step before the click; a bare 4 is the same wParam as
  // MAKEWPARAM(4, 0).
  EXPECT_EQ(Run({{0, 0, 0, [&](HWND d) { SetDlgItemTextA(d, 4, longCaption.c_str()); }},
                 {WM_COMMAND, 4, 0, {}},
                 {WM_CHAR, 13, 0, {}}}),
            0);
  ASSERT_EQ(host.opened.size(), 1u);
  // The 7-character scheme prefix plus 247 characters of the caption: 254 characters in all.
  EXPECT_EQ(host.opened[0], "http://" + std::string(254 - 7, 'w'));
}

TEST_F(AboutBox, ALinkTheHostCannotServeOpensNothingAndTheBoxCarriesOn) {
  struct Case {
    const char* what;
    int32_t acquireError;
    bool noBasicSuite;
    bool nullBrowse;
  };
  // Three ways the suite is unavailable: Acquire returns an error, no basic suite is set, or the
  // suite's browse procedure is null.
  const Case cases[] = {{"acquire refused", -30900, false, false},
                        {"no basic suite", 0, true, false},
                        {"suite without the procedure", 0, false, true}};
  for (const Case& c : cases) {
    UiReset();
    host = FakeHost{};
    host.acquireError = c.acquireError;
    host.nullBrowse = c.nullBrowse;
    CurrentBasicSuite = c.noBasicSuite ? nullptr : &basicSuite;
    EXPECT_EQ(Run({{WM_COMMAND, 4, 0, {}}, {WM_CHAR, 13, 0, {}}}), 0) << c.what;
    EXPECT_TRUE(host.opened.empty()) << c.what;
    const std::vector<UiCall> calls = UiCallsTo("DialogProc");
    ASSERT_EQ(calls.size(), 3u) << c.what;
    // The link command is still reported handled, and Enter then closes the box.
    EXPECT_EQ(calls[1].numbers[3], TRUE) << c.what;
    // Restores the basic suite and releases the reference before the next case.
    CurrentBasicSuite = &basicSuite;
    ReleaseHostSuite(GetFileListSuiteRef);
  }
}

TEST_F(AboutBox, WithoutAHostWindowItCentresOnTheDesktop) {
  UiScriptNextDialog({{WM_LBUTTONDOWN, 0, 0, {}}});
  // No platform record, so the parent is 0 and the box centres on the desktop. These numbers take
  // the desktop as 1024 × 768 with the same 12-pixel shift.
  HostAboutRecord about{nullptr, &basicSuite};
  EXPECT_EQ(ShowAboutBox(&about), 0);
  const std::vector<UiCall> opened = UiCallsTo("DialogBoxParamA");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].numbers[1], 0);
  const std::vector<UiCall> moves = UiCallsTo("SetWindowPos");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].numbers[1], -12 + (1024 - moves[0].numbers[3]) / 2);
  EXPECT_EQ(moves[0].numbers[2], (768 - moves[0].numbers[4]) / 3);
}

}  // namespace
