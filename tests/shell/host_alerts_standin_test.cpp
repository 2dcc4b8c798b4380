// Alerts from the string table and the host-version warnings, seen through the headless
// user32's message-box log. This program links Brelloc's resources, so its own module holds
// the alert strings.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/module_handle.h"
#include "shell/host_alerts.h"
#include "shell/library_load.h"

namespace {

// Points ModuleInstance at this program's own module so string ids resolve from the linked
// resources, and restores the previous value afterwards.
class HostAlerts : public ::testing::Test {
 protected:
  void SetUp() override {
    UiReset();
    savedModule = ModuleInstance;
    ModuleInstance = OwnModuleHandle();
  }
  void TearDown() override { ModuleInstance = savedModule; }
  HINSTANCE savedModule = nullptr;
};

// Wraps a CountedString255 filled from a C string, so tests can pass counted text to the alert
// functions.
struct Counted {
  CountedString255 s;
  explicit Counted(const char* text) { CToCountedString(text, s); }
};

// An alert id of 0 returns 0 and opens no box whatever the string id, even 16990, which the next
// test shows does have text.
TEST_F(HostAlerts, AlertIdZeroShowsNothing) {
  Counted p("x");
  for (int16_t stringId : {int16_t(16990), int16_t(0), int16_t(-4)}) {
    EXPECT_EQ(ShowHostAlert(nullptr, 0, stringId, p.s, p.s), 0);
    EXPECT_EQ(ShowHostAlertTyped(nullptr, 0, stringId, p.s, p.s, 1), 0);
  }
  EXPECT_TRUE(UiCallsTo("MessageBoxA").empty());
}

TEST_F(HostAlerts, TextIsTheStringWithItsPlaceholdersFilled) {
  struct Case {
    int16_t stringId;
    const char* p1;  // NULL: no parameter
    const char* p2;
    std::string text;
  };
  // Each placeholder is filled once: "^1" passed as a parameter is inserted literally, and an
  // empty parameter leaves nothing between "and" and the full stop. A string id with no string,
  // including 0 and -1, still opens a box, with empty text.
  const Case cases[] = {
      {16990, "1", "10", "An integer is required between 1 and 10."},
      {16990, "-5", "", "An integer is required between -5 and ."},
      {16991, "0.0", "5.0", "A decimal number is required between 0.0 and 5.0."},
      {16992, "4.0", nullptr, "This plug-in requires Adobe Photoshop\xAE 4.0 or later functionality."},
      {16993, nullptr, nullptr, "This plug-in is incompatible with this version of the host program."},
      {16992, "^1", nullptr, "This plug-in requires Adobe Photoshop\xAE ^1 or later functionality."},
      {0, "a", "b", ""},
      {-1, "a", "b", ""},
      {16001, "a", "b", ""},  // no such string
  };
  // The address of a local int serves as a distinct window handle that the box log must echo back
  // unchanged.
  int owner = 0;
  HWND ownerWindow = reinterpret_cast<HWND>(&owner);
  for (const Case& c : cases) {
    UiReset();
    Counted p1(c.p1 ? c.p1 : ""), p2(c.p2 ? c.p2 : "");
    // With no answer set since UiReset, the box answers IDOK, and the alert returns that answer.
    EXPECT_EQ(ShowHostAlert(ownerWindow, 1, c.stringId, c.p1 ? p1.s : nullptr,
                            c.p2 ? p2.s : nullptr),
              IDOK);
    const std::vector<UiCall> boxes = UiCallsTo("MessageBoxA");
    ASSERT_EQ(boxes.size(), 1u) << c.stringId;
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].window, ownerWindow);
    // Exclamation icon, OK button, no caption of its own.
    EXPECT_EQ(boxes[0].numbers[0], int64_t(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes[0].numbers[1], 0);
  }
}

// Only type 1 selects MB_ICONHAND; 0, 2 and -1 all keep the exclamation icon. The box's answer, 0
// included, comes back unchanged.
TEST_F(HostAlerts, TypeOneShowsTheStopIconAndTheBoxResultIsPassedOn) {
  struct Case {
    int16_t type;
    UINT icon;
    int answer;
  };
  const Case cases[] = {{1, MB_ICONHAND, IDOK},
                        {0, MB_ICONEXCLAMATION, IDOK},
                        {2, MB_ICONEXCLAMATION, IDCANCEL},
                        {-1, MB_ICONEXCLAMATION, 0}};
  for (const Case& c : cases) {
    UiReset();
    UiSetMessageBoxResult(c.answer);
    EXPECT_EQ(ShowHostAlertTyped(nullptr, 7, 16993, nullptr, nullptr, c.type), c.answer);
    ASSERT_EQ(UiCallsTo("MessageBoxA").size(), 1u);
    EXPECT_EQ(UiCallsTo("MessageBoxA")[0].numbers[0], int64_t(MB_OK | c.icon)) << c.type;
  }
}

// Tables whose procedures are all present: every byte after the version and count is set.
template <class T>
T Table(int16_t version, int16_t count) {
  // Filling with a nonzero byte makes every procedure pointer non-null, so only the version and
  // count set next decide the outcome.
  T t;
  std::memset(static_cast<void*>(&t), 0x11, sizeof t);
  t.version = version;
  t.count = count;
  return t;
}

// Procedures whose only role is to be non-null where a warning checks for a callback.
int16_t SomeCallback() { return 0; }
int16_t SomeColourServices(ColourServicesInfo*) { return 0; }

// Each case makes up to three calls. A usable table passes with no box. A missing one fails with
// the "requires" text naming its version. A newer one fails with the "incompatible" text. What
// counts as missing varies: a null table, null descriptor procs, or a handle table of count 7
// rather than 8.
TEST_F(HostAlerts, EveryWarningPassesQuietlyOrNamesTheVersionItNeeds) {
  const std::string tooOld = "This plug-in requires Adobe Photoshop\xAE ";
  const std::string tooNew = "This plug-in is incompatible with this version of the host program.";
  struct Case {
    const char* member;
    std::function<bool()> usable, missing, newer;  // newer empty: the test has no such case
    const char* version;
  };
  // Only the read procs differ between params and newerParams, so the descriptor warning's version
  // check rests on them: 0 passes and 1 is newer.
  auto readProcs = Table<DescriptorReadProcs>(0, 18);
  auto writeProcs = Table<DescriptorWriteProcs>(0, 16);
  auto newerRead = Table<DescriptorReadProcs>(1, 18);
  HostDescriptorParams params{0, 0, 0, nullptr, &writeProcs, &readProcs};
  HostDescriptorParams newerParams{0, 0, 0, nullptr, &writeProcs, &newerRead};
  HostDescriptorParams noProcs{0, 0, 0, nullptr, nullptr, nullptr};
  // Each pair differs only by one version step, the second being the newer case.
  auto t3 = Table<HostProcTable<3>>(1, 3), t3new = Table<HostProcTable<3>>(2, 3);
  auto t2 = Table<HostProcTable<2>>(1, 2), t2new = Table<HostProcTable<2>>(2, 2);
  auto handles = Table<HostHandleProcs>(1, 8), handlesNew = Table<HostHandleProcs>(2, 8);
  auto resources = Table<HostResourceProcs>(3, 4), resourcesNew = Table<HostResourceProcs>(4, 4);
  auto buffers = Table<HostBufferProcs>(2, 8), buffersNew = Table<HostBufferProcs>(3, 8);
  auto shortHandles = Table<HostHandleProcs>(1, 7);
  // The callback warnings are templates, so their null cases name the function type explicitly; a
  // bare nullptr gives nothing to deduce.
  const Case cases[] = {
      {"WarnDescriptorProcs", [&] { return WarnDescriptorProcs(&params); },
       [&] { return WarnDescriptorProcs(&noProcs); },
       [&] { return WarnDescriptorProcs(&newerParams); }, "4.0"},
      {"WarnProcTable3", [&] { return WarnProcTable3(&t3); },
       [&] { return WarnProcTable3(nullptr); }, [&] { return WarnProcTable3(&t3new); }, "4.0"},
      {"WarnProcTable2", [&] { return WarnProcTable2(&t2); },
       [&] { return WarnProcTable2(nullptr); }, [&] { return WarnProcTable2(&t2new); }, "2.5"},
      {"WarnHandleProcs", [&] { return WarnHandleProcs(&handles); },
       [&] { return WarnHandleProcs(&shortHandles); },
       [&] { return WarnHandleProcs(&handlesNew); }, "3.0"},
      {"WarnResourceProcs", [&] { return WarnResourceProcs(&resources); },
       [&] { return WarnResourceProcs(nullptr); },
       [&] { return WarnResourceProcs(&resourcesNew); }, "3.0"},
      {"WarnBufferProcs", [&] { return WarnBufferProcs(&buffers); },
       [&] { return WarnBufferProcs(nullptr); }, [&] { return WarnBufferProcs(&buffersNew); },
       "2.5"},
      {"WarnColourServices", [&] { return WarnColourServices(SomeColourServices); },
       [&] { return WarnColourServices(nullptr); }, {}, "2.5"},
      {"WarnCallback30", [&] { return WarnCallback30(SomeCallback); },
       [&] { return WarnCallback30<int16_t()>(nullptr); }, {}, "3.0"},
      {"WarnCallback252", [&] { return WarnCallback252(SomeCallback); },
       [&] { return WarnCallback252<int16_t()>(nullptr); }, {}, "2.5.2"},
  };
  for (const Case& c : cases) {
    UiReset();
    EXPECT_TRUE(c.usable()) << c.member;
    EXPECT_TRUE(UiCallsTo("MessageBoxA").empty()) << c.member;

    // The box's answer does not change the warning's result.
    UiSetMessageBoxResult(0);
    // The warning is false even though the box answered 0, and the box has no owner window.
    EXPECT_FALSE(c.missing()) << c.member;
    std::vector<UiCall> boxes = UiCallsTo("MessageBoxA");
    ASSERT_EQ(boxes.size(), 1u) << c.member;
    EXPECT_EQ(boxes[0].text, tooOld + c.version + " or later functionality.") << c.member;
    EXPECT_EQ(boxes[0].window, nullptr);
    EXPECT_EQ(boxes[0].numbers[0], int64_t(MB_OK | MB_ICONEXCLAMATION));

    // An empty std::function tests false, so cases with no newer form stop here.
    if (!c.newer) continue;
    UiReset();
    EXPECT_FALSE(c.newer()) << c.member;
    boxes = UiCallsTo("MessageBoxA");
    ASSERT_EQ(boxes.size(), 1u) << c.member;
    EXPECT_EQ(boxes[0].text, tooNew) << c.member;
  }
}

}  // namespace
