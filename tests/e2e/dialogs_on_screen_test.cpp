// The About box of each library and the alerts, as the real window system shows them. A timer
// on the test's own thread, which the dialog's modal loop runs, finds the dialog, reads what it
// shows through the dialog-item calls, then clicks and presses keys in it as a user would, the
// last key closing it. Every wait has a limit: a dialog that never shows, or that its steps
// leave open, fails the test and is ended by the timer, so the test cannot hang.
//
// With KX_SCREENSHOT_DIR set (scripts/screenshots-windows.sh), each dialog, once read, also
// leaves <name>.ready in that folder and stays open until <name>.taken appears there (or a
// limit passes), so that a picture of the screen can be taken meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/callback_context.h"
#include "host/plugin.h"
#include "host/suite_host.h"
#include "platform/hostapi/host_api.h"
#include "platform/win32/user_interface.h"

namespace {

// Limits and steps, in milliseconds.
constexpr UINT kTick = 25;
constexpr DWORD kShowLimit = 10000;        // from the call to a visible dialog
constexpr DWORD kSettle = 300;             // a visible dialog is left to paint before it is read
constexpr DWORD kStepGap = 300;            // from one step to the next
constexpr DWORD kCloseLimit = 5000;        // from the last step to the dialog's end
constexpr DWORD kScreenshotLimit = 30000;  // for the picture, when one is asked for

// Without a display wine makes no windows at all.
constexpr char kNeedsDisplay[] =
    "no window could be made: these tests need a display (scripts/test.sh runs them under "
    "xvfb-run)";

constexpr INT_PTR kForcedEnd = -2;  // what a dialog that its steps left open is ended with

struct Item {
  int id = 0;
  std::string className, text;
  bool visible = false, enabled = false;
  RECT rect{};  // in the dialog's client coordinates
};

// What a user does in a dialog: presses a key, or clicks a button.
struct Step {
  WPARAM key = 0;
  int clickItem = 0;
};
Step Key(WPARAM key) { return {key, 0}; }
Step Click(int item) { return {0, item}; }

// What the watcher saw of one dialog.
struct Seen {
  bool shown = false;
  size_t stepsTaken = 0;
  bool closedBySteps = false;  // it ended after the last step, and not before
  bool forced = false;         // ended by the watcher, its steps having left it open
  std::string caption;
  HWND owner = nullptr;
  RECT windowRect{};
  int baseUnitX = 0, baseUnitY = 0;  // the dialog's units: 4 of x, 8 of y
  std::vector<Item> items;

  const Item* FindItem(int id) const {
    for (const Item& i : items)
      if (i.id == id) return &i;
    return nullptr;
  }
  bool HasText(const std::string& text) const {
    for (const Item& i : items)
      if (i.text == text) return true;
    return false;
  }
};

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// The first visible dialog of this thread other than the host's window.
HWND FindDialog(HWND hostWindow) {
  struct Search {
    HWND hostWindow, found;
  } search{hostWindow, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM p) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(p);
        if (window == s.hostWindow || !IsWindowVisible(window) || ClassOf(window) != "#32770")
          return TRUE;
        s.found = window;
        return FALSE;
      },
      LPARAM(&search));
  return search.found;
}

void ReadDialog(HWND dialog, Seen& seen) {
  char text[256] = {};
  GetWindowTextA(dialog, text, sizeof text);
  seen.caption = text;
  seen.owner = GetWindow(dialog, GW_OWNER);
  GetWindowRect(dialog, &seen.windowRect);
  RECT units{0, 0, 4, 8};
  MapDialogRect(dialog, &units);
  seen.baseUnitX = units.right;
  seen.baseUnitY = units.bottom;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM p) -> BOOL {
        auto& s = *reinterpret_cast<Seen*>(p);
        HWND dialog = GetParent(child);
        Item item;
        item.id = GetDlgCtrlID(child);
        item.className = ClassOf(child);
        char text[256] = {};
        GetDlgItemTextA(dialog, item.id, text, sizeof text);
        item.text = text;
        item.visible = IsWindowVisible(child);
        item.enabled = IsWindowEnabled(child);
        GetWindowRect(child, &item.rect);
        MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&item.rect), 2);
        s.items.push_back(item);
        return TRUE;
      },
      LPARAM(&seen));
}

std::string ScreenshotDir() {
  const char* dir = std::getenv("KX_SCREENSHOT_DIR");
  return dir ? dir : "";
}

// The watcher of the next dialog this thread shows; its timer runs inside the dialog's loop.
// It reads the dialog once it has painted, then takes the user's steps one after another, each
// once the dialog has had time to act on the one before, until the dialog ends.
struct Watch {
  std::string name;  // of the picture, when one is asked for; empty: none
  std::vector<Step> steps;
  HWND hostWindow = nullptr;
  DWORD started = 0, visibleSince = 0, readAt = 0, stepTakenAt = 0;
  HWND dialog = nullptr;
  bool read = false, gaveUp = false;
  size_t stepsTaken = 0;
  Seen seen;

  bool PictureTaken() const {
    const std::string dir = ScreenshotDir();
    return dir.empty() || name.empty() || std::filesystem::exists(dir + "/" + name + ".taken");
  }
  void AskForPicture() const {
    const std::string dir = ScreenshotDir();
    if (!dir.empty() && !name.empty()) std::ofstream(dir + "/" + name + ".ready") << name << "\n";
  }
  void TakeStep() {
    const Step& step = steps[stepsTaken++];
    if (step.clickItem) {
      // The button presses itself, as under the mouse, and tells the dialog.
      PostMessageA(GetDlgItem(dialog, step.clickItem), BM_CLICK, 0, 0);
      return;
    }
    // Keys go to the window with the keyboard focus, and the dialog's loop hands them to the
    // dialog manager.
    HWND target = GetFocus();
    if (target != dialog && !IsChild(dialog, target)) target = dialog;
    PostMessageA(target, WM_KEYDOWN, step.key, 1);
  }

  void Tick() {
    const DWORD now = GetTickCount();
    if (gaveUp) return;
    if (!dialog) {
      dialog = FindDialog(hostWindow);
      if (dialog) {
        visibleSince = now;
        seen.shown = true;
      } else if (now - started > kShowLimit) {
        gaveUp = true;  // nothing to close: the call is left to end on its own
      }
      return;
    }
    if (!IsWindow(dialog)) return;
    if (!read) {
      if (now - visibleSince < kSettle) return;
      ReadDialog(dialog, seen);
      read = true;
      readAt = now;
      AskForPicture();
      return;
    }
    if (stepsTaken < steps.size()) {
      if (stepsTaken == 0 && !PictureTaken() && now - readAt < kScreenshotLimit) return;
      if (stepsTaken > 0 && now - stepTakenAt < kStepGap) return;
      TakeStep();
      stepTakenAt = now;
      return;
    }
    if (now - stepTakenAt > 2 * kCloseLimit) {
      DestroyWindow(dialog);
      gaveUp = true;
    } else if (now - stepTakenAt > kCloseLimit && !seen.forced) {
      seen.forced = true;
      EndDialog(dialog, kForcedEnd);
    }
  }
};
Watch* currentWatch = nullptr;

void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD) {
  if (currentWatch) currentWatch->Tick();
}

// Calls open, which shows a modal dialog, and takes the steps in that dialog once it is read.
// Returns what the watcher saw; open's own result is open's business.
Seen ShowWatched(const std::string& name, std::vector<Step> steps, HWND hostWindow,
                 const std::function<void()>& open) {
  Watch watch;
  watch.name = name;
  watch.steps = std::move(steps);
  watch.hostWindow = hostWindow;
  watch.started = GetTickCount();
  currentWatch = &watch;
  const UINT_PTR timer = SetTimer(nullptr, 0, kTick, OnTick);
  open();
  KillTimer(nullptr, timer);
  currentWatch = nullptr;
  watch.seen.stepsTaken = watch.stepsTaken;
  watch.seen.closedBySteps =
      watch.stepsTaken == watch.steps.size() && !watch.seen.forced && !watch.gaveUp;
  return watch.seen;
}

// The editor's main window, which owns the About box and the alerts; its client area is what
// the About box is placed over.
class HostWindow {
 public:
  HostWindow()
      : window_(CreateWindowExA(0, "STATIC", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30,
                                720, 520, nullptr, nullptr, GetModuleHandleA(nullptr),
                                nullptr)) {}
  ~HostWindow() {
    if (window_) DestroyWindow(window_);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  HWND get() const { return window_; }

 private:
  HWND window_;
};

// A library built from the shell with one plug-in's resources, and its exports.
struct DialogProbe {
  void* library = nullptr;
  INT_PTR (*showAboutBox)(const HostAboutRecord*) = nullptr;
  int16_t (*showHostAlert)(HWND, int16_t, const uint8_t*, const uint8_t*) = nullptr;
  BOOL (*warnMissingColourServices)() = nullptr;

  explicit DialogProbe(const std::string& lib) {
    const std::string path =
        std::string(KX_BINARY_DIR) + "/probes/kx_dialog_probe_" + lib + KX_MODULE_SUFFIX;
    library = kxhost::OpenLibrary(path);
    showAboutBox = reinterpret_cast<decltype(showAboutBox)>(
        kxhost::LibrarySymbol(library, "KxProbeShowAboutBox"));
    showHostAlert = reinterpret_cast<decltype(showHostAlert)>(
        kxhost::LibrarySymbol(library, "KxProbeShowHostAlert"));
    warnMissingColourServices = reinterpret_cast<decltype(warnMissingColourServices)>(
        kxhost::LibrarySymbol(library, "KxProbeWarnMissingColourServices"));
  }
  ~DialogProbe() { kxhost::CloseLibrary(library); }
  DialogProbe(const DialogProbe&) = delete;
  DialogProbe& operator=(const DialogProbe&) = delete;
  bool complete() const { return showAboutBox && showHostAlert && warnMissingColourServices; }

  std::string String(UINT id) const {
    char text[256] = {};
    LoadStringA(static_cast<HMODULE>(library), id, text, sizeof text);
    return text;
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

std::string Describe(const Seen& seen) {
  std::string s = "caption \"" + seen.caption + "\", items:";
  for (const Item& i : seen.items)
    s += "\n  " + std::to_string(i.id) + " " + i.className + " \"" + i.text + "\"" +
         (i.visible ? " visible" : " hidden") + (i.enabled ? " enabled" : " disabled");
  return s;
}

// The About box's items as its template lays them out, in dialog units.
struct TemplateItem {
  int id;
  const char* className;
  bool visible, enabled;
  int x, y, cx, cy;
};
constexpr TemplateItem kAboutItems[] = {
    {1, "Button", false, false, 171, 7, 11, 14},  {2, "Button", false, false, 172, 24, 10, 14},
    {3, "Static", true, true, 10, 7, 200, 90},    {4, "Button", true, true, 10, 80, 67, 20},
    {5, "Button", true, true, 90, 80, 76, 20},
};

// Where the About box goes over its owner's client area: centred across, a third of the free
// height down, moved left by a caption button's width less a third (its style has no system
// menu), and kept on the screen.
POINT ExpectedAboutBoxPlace(HWND owner, const RECT& dialogRect) {
  RECT client{};
  GetClientRect(owner, &client);
  POINT topLeft{client.left, client.top};
  ClientToScreen(owner, &topLeft);
  const int pw = client.right - client.left, ph = client.bottom - client.top;
  const int w = dialogRect.right - dialogRect.left, h = dialogRect.bottom - dialogRect.top;
  int adjust = GetSystemMetrics(SM_CXSIZE);
  adjust -= adjust / 3;
  int x = topLeft.x - adjust + std::max(0, pw - w) / 2;
  if (GetSystemMetrics(SM_CXSCREEN) < x + w) x = std::max(0, GetSystemMetrics(SM_CXSCREEN) - w);
  int y = topLeft.y + std::max(0, ph - h) / 3;
  if (GetSystemMetrics(SM_CYSCREEN) < y + h) y = std::max(0, GetSystemMetrics(SM_CYSCREEN) - h);
  return {x, y};
}

TEST(DialogsOnScreen, AboutBoxOfEachLibraryShowsItsTextAndButtonsAndClosesOnAKey) {
  struct Case {
    const char* lib;
    const char* firstLine;
    const char* lastLine;
    WPARAM key;
  };
  const Case cases[] = {
      {"brelloc", "Brel 2.0", "Brel", VK_ESCAPE},
      {"ombrivane", "ZJ Velmora", "ZJ Velmora 1.0.002", VK_ESCAPE},
  };
  HostWindow host;
  ASSERT_NE(host.get(), nullptr) << kNeedsDisplay;
  std::vector<std::string> linkCaptions;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lib);
    DialogProbe probe(c.lib);
    ASSERT_TRUE(probe.complete());
    HostPlatformData platform{host.get()};
    HostAboutRecord about{&platform, nullptr};
    INT_PTR result = -100;
    const Seen seen = ShowWatched(std::string("about-") + c.lib, {Key(c.key)}, host.get(),
                                  [&] { result = probe.showAboutBox(&about); });
    ASSERT_TRUE(seen.shown) << "no About box within " << kShowLimit << " ms";
    EXPECT_TRUE(seen.closedBySteps) << Describe(seen);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen.caption, "");
    EXPECT_EQ(seen.owner, host.get());

    const Item* text = seen.FindItem(3);
    ASSERT_NE(text, nullptr) << Describe(seen);
    const std::string about16000 = probe.String(16000);
    EXPECT_EQ(text->text, about16000);
    const std::vector<std::string> lines = Lines(text->text);
    ASSERT_EQ(lines.size(), 7u) << text->text;
    EXPECT_EQ(lines[0], c.firstLine);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Version CC 2014 Release 1 (04/28/2014)");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], c.lastLine);

    for (const TemplateItem& t : kAboutItems) {
      SCOPED_TRACE("item " + std::to_string(t.id));
      const Item* item = seen.FindItem(t.id);
      ASSERT_NE(item, nullptr) << Describe(seen);
      EXPECT_EQ(item->className, t.className);
      EXPECT_EQ(item->visible, t.visible);
      EXPECT_EQ(item->enabled, t.enabled);
      // Dialog units to pixels, as the dialog manager places its items (within a pixel of
      // rounding).
      const int left = MulDiv(t.x, seen.baseUnitX, 4), top = MulDiv(t.y, seen.baseUnitY, 8);
      EXPECT_NEAR(item->rect.left, left, 1);
      EXPECT_NEAR(item->rect.top, top, 1);
      EXPECT_NEAR(item->rect.right - item->rect.left, MulDiv(t.cx, seen.baseUnitX, 4), 1);
      EXPECT_NEAR(item->rect.bottom - item->rect.top, MulDiv(t.cy, seen.baseUnitY, 8), 1);
    }
    EXPECT_EQ(seen.FindItem(1)->text, "OK");
    EXPECT_EQ(seen.FindItem(2)->text, "Cancel");
    for (int id : {4, 5}) {
      EXPECT_FALSE(seen.FindItem(id)->text.empty()) << "link " << id;
      linkCaptions.push_back(seen.FindItem(id)->text);
    }

    const POINT place = ExpectedAboutBoxPlace(host.get(), seen.windowRect);
    EXPECT_EQ(seen.windowRect.left, place.x);
    EXPECT_EQ(seen.windowRect.top, place.y);
  }
  // One template serves both libraries.
  ASSERT_EQ(linkCaptions.size(), 4u);
  EXPECT_EQ(linkCaptions[0], linkCaptions[2]);
  EXPECT_EQ(linkCaptions[1], linkCaptions[3]);
}

// The host's GetFileList suite, which records the addresses it is asked to open.
std::vector<std::string> browsedAddresses;
int32_t BrowseUrl(const char* address) {
  browsedAddresses.push_back(address);
  return 0;
}

struct LinkRun {
  Seen seen;
  INT_PTR result = -100;
  size_t suiteRequests = 0;  // acquisitions of the GetFileList suite asked of the host
};

// Brelloc's About box, for a host that serves the GetFileList suite or lacks it, with a user's
// steps in it; the library is loaded afresh, so no suite is left over from an earlier run.
LinkRun ShowAboutBoxWithSteps(HWND hostWindow, std::vector<Step> steps, bool hostHasSuite) {
  LinkRun run;
  // The suite host outlives the library, whose unload releases what it acquired.
  kxhost::SuiteHost suites;
  HostGetFileListSuite fileList{nullptr, nullptr, nullptr, BrowseUrl};
  if (hostHasSuite) suites.Serve(kGetFileListSuiteName, kGetFileListSuiteVersion, &fileList);
  const kxhost::CallScope scope(kxhost::CallbackContext{.suites = &suites});
  DialogProbe probe("brelloc");
  EXPECT_TRUE(probe.complete());
  if (!probe.complete()) return run;
  browsedAddresses.clear();
  HostPlatformData platform{hostWindow};
  HostAboutRecord about{&platform, suites.Suite()};
  run.seen = ShowWatched("", std::move(steps), hostWindow,
                         [&] { run.result = probe.showAboutBox(&about); });
  for (const kxhost::SuiteCall& call : suites.Log())
    if (!call.release && call.name == kGetFileListSuiteName) ++run.suiteRequests;
  return run;
}

// A click on a link button hands "http://" and its caption to the host and leaves the box open;
// a host without the suite opens nothing, and the box stays usable. Escape, which the dialog
// manager turns into the Cancel command, closes it.
TEST(DialogsOnScreen, AboutBoxLinksGoToTheHostAndEscapeClosesIt) {
  HostWindow host;
  ASSERT_NE(host.get(), nullptr) << kNeedsDisplay;
  struct Case {
    int link;
    bool hostHasSuite;
  };
  const Case cases[] = {{4, true}, {5, true}, {4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("link " + std::to_string(c.link) + (c.hostHasSuite ? "" : ", no suite"));
    const LinkRun run =
        ShowAboutBoxWithSteps(host.get(), {Click(c.link), Key(VK_ESCAPE)}, c.hostHasSuite);
    ASSERT_TRUE(run.seen.shown) << "no About box within " << kShowLimit << " ms";
    EXPECT_TRUE(run.seen.closedBySteps) << run.seen.stepsTaken << " steps taken";
    EXPECT_EQ(run.result, 0);
    const Item* link = run.seen.FindItem(c.link);
    ASSERT_NE(link, nullptr) << Describe(run.seen);
    std::vector<std::string> expected;
    if (c.hostHasSuite) expected.push_back("http://" + link->text);
    EXPECT_EQ(browsedAddresses, expected);
    EXPECT_EQ(run.suiteRequests, 1u);
  }
}

// The box's own procedure ends it on the Enter character, but in the real dialog loop the
// dialog manager takes the Enter key first and presses the default button instead: the OK
// button, which is disabled, or the link that has the keyboard focus. Either way the box stays
// open.
TEST(DialogsOnScreen, AboutBoxStaysOpenOnEnter) {
  HostWindow host;
  ASSERT_NE(host.get(), nullptr) << kNeedsDisplay;
  const LinkRun run = ShowAboutBoxWithSteps(host.get(), {Key(VK_RETURN), Key(VK_ESCAPE)}, true);
  ASSERT_TRUE(run.seen.shown) << "no About box within " << kShowLimit << " ms";
  EXPECT_TRUE(run.seen.closedBySteps) << "Enter closed the About box";
  EXPECT_EQ(run.result, 0);
}

TEST(DialogsOnScreen, AlertsShowTheirStringWithItsValuesAndCloseOnAKey) {
  HostWindow host;
  ASSERT_NE(host.get(), nullptr) << kNeedsDisplay;
  struct Case {
    const char* name;
    const char* lib;
    std::function<int(const DialogProbe&, HWND owner)> open;
    bool owned;
    const char* text;
    int result;
    WPARAM key;
  };
  const Case cases[] = {
      {"alert-integer-range-brelloc", "brelloc",
       [](const DialogProbe& p, HWND owner) {
         return p.showHostAlert(owner, 16990, reinterpret_cast<const uint8_t*>("\x01" "0"),
                                reinterpret_cast<const uint8_t*>("\x02" "10"));
       },
       true, "An integer is required between 0 and 10.", IDOK, VK_RETURN},
      {"alert-host-too-old-ombrivane", "ombrivane",
       [](const DialogProbe& p, HWND) { return int(p.warnMissingColourServices()); }, false,
       "This plug-in requires Adobe Photoshop\xAE 2.5 or later functionality.", FALSE,
       VK_ESCAPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogProbe probe(c.lib);
    ASSERT_TRUE(probe.complete());
    int result = -100;
    const Seen seen = ShowWatched(c.name, {Key(c.key)}, host.get(),
                                  [&] { result = c.open(probe, host.get()); });
    ASSERT_TRUE(seen.shown) << "no message box within " << kShowLimit << " ms";
    EXPECT_TRUE(seen.closedBySteps) << Describe(seen);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(seen.HasText(c.text)) << Describe(seen);
    // No caption of its own: the system's default one.
    EXPECT_EQ(seen.caption, "Error");
    if (c.owned) {
      EXPECT_EQ(seen.owner, host.get());
    }
    const Item* ok = seen.FindItem(IDOK);
    ASSERT_NE(ok, nullptr) << Describe(seen);
    EXPECT_EQ(ok->text, "OK");
    EXPECT_TRUE(ok->visible);
    EXPECT_EQ(seen.FindItem(IDCANCEL), nullptr) << Describe(seen);
  }
}

}  // namespace
