// The headless user32: windows are records in a table, a modal dialog runs its script instead
// of waiting for a user, and every call goes to the log. All of it belongs to the one
// user-interface thread, as the real windows do, so nothing here is locked.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "platform/win32/resource_formats.h"
#include "platform/win32/resources.h"
#include "platform/win32/user_interface.h"

namespace {

// Dialog units of the templates' 8-point font, in pixels: four horizontal and eight vertical
// units make one base unit of 6 by 13 pixels.
constexpr int kBaseUnitX = 6;
// Example: x = 10 units gives 10 * 6 / 4 = 15 pixels, and y = 20 units gives 20 * 13 / 8 = 32
// pixels, rounded down by integer division.
constexpr int kBaseUnitY = 13;

// One window or dialog item. Both rectangles are absolute screen coordinates, so moving a window
// also means offsetting its children (see SetWindowPos).
struct Window {
  std::string className;
  DWORD style = 0;
  RECT windowRect{};  // screen coordinates
  RECT clientRect{};  // screen coordinates
  HWND parent = nullptr;  // the parent of a child, the owner of a popup
  int id = 0;
  std::string text;
  UINT check = BST_UNCHECKED;
  // Character offsets kept with start <= end within the text when set by EM_SETSEL; setting new
  // text puts both back to 0.
  int selectionStart = 0, selectionEnd = 0;
  // Holds only windows created with WS_CHILD; a popup owned by this window is not listed, so it is
  // not destroyed with it.
  std::vector<HWND> children;
  // Dialogs.
  DLGPROC proc = nullptr;
  // Set by EndDialog; the modal loop in DialogBoxParamA checks it before each script step and then
  // returns result.
  bool ended = false;
  INT_PTR result = 0;
};

struct Engine {
  std::map<uintptr_t, std::unique_ptr<Window>> windows;
  // Handles count upward in steps of 0x10 and are never reused, even across UiReset, so a stale
  // handle never names a newer window.
  uintptr_t nextHandle = 0x10000;
  HWND desktop = nullptr;
  HWND focus = nullptr;
  // Holds overrides only. GetSystemMetrics falls back to DefaultMetrics for any index missing
  // here, so the defaults apply even before the first UiReset.
  std::map<int, int> metrics;
  std::vector<UiCall> log;
  std::vector<UiScriptStep> script;
  int messageBoxResult = IDOK;
};

Engine& State() {
  static Engine e;
  return e;
}

std::map<int, int> DefaultMetrics() {
  return {{SM_CXSCREEN, 1024}, {SM_CYSCREEN, 768}, {SM_CXSIZE, 18},
          {SM_CYCAPTION, 19},  {SM_CXDLGFRAME, 3}, {SM_CYDLGFRAME, 3}};
}

void Log(const char* function, HWND window, std::vector<int64_t> numbers = {},
         std::string text = {}) {
  State().log.push_back({function, window, std::move(numbers), std::move(text)});
}

Window* Find(HWND h) {
  auto& w = State().windows;
  auto it = w.find(reinterpret_cast<uintptr_t>(h));
  return it == w.end() ? nullptr : it->second.get();
}

// Example: the first window gets handle 0x10000 and the next one 0x10010.
HWND NewWindow(std::unique_ptr<Window> w) {
  Engine& e = State();
  const uintptr_t h = e.nextHandle;
  e.nextHandle += 0x10;
  HWND handle = reinterpret_cast<HWND>(h);
  // A window is listed under its parent only when that parent exists and the style has WS_CHILD; a
  // popup keeps its owner only in its parent field.
  if (Window* p = Find(w->parent); p && (w->style & WS_CHILD)) p->children.push_back(handle);
  e.windows[h] = std::move(w);
  return handle;
}

HWND ItemHandle(HWND dialog, int id) {
  Window* d = Find(dialog);
  if (!d) return nullptr;
  for (HWND c : d->children)
    if (Window* w = Find(c); w && w->id == id) return c;
  return nullptr;
}

Window* Item(HWND dialog, int id) { return Find(ItemHandle(dialog, id)); }

// Copies at most max - 1 characters and a NUL, as the text getters do.
int CopyText(const std::string& text, LPSTR buffer, int max) {
  const size_t n = std::min(text.size(), size_t(max - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return int(n);
}

void Destroy(HWND h) {
  Window* w = Find(h);
  if (!w) return;
  // Iterates over a copy because each child's Destroy erases that child from this very vector.
  for (HWND c : std::vector<HWND>(w->children)) Destroy(c);
  // For a popup the owner never listed it, so this erase removes nothing.
  if (Window* p = Find(w->parent)) std::erase(p->children, h);
  // If the destroyed window had the focus, the focus falls back to none instead of a dangling
  // handle.
  if (State().focus == h) State().focus = nullptr;
  State().windows.erase(reinterpret_cast<uintptr_t>(h));
}

bool IsButtonClass(const Window& w) {
  std::string c = w.className;
  // Class names compare ignoring ASCII case, so "BUTTON" and "Button" both count.
  for (char& ch : c) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return c == "button";
}

RECT Offset(RECT r, LONG dx, LONG dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// The frame a window's style puts around its client area: a dialog frame on each side and a
// caption on top.
RECT FrameAround(const RECT& client, DWORD style) {
  // WS_CAPTION contains the WS_DLGFRAME bit, so a caption needs both bits set, and any caption
  // also brings a frame.
  const bool caption = (style & WS_CAPTION) == WS_CAPTION;
  const bool frame = caption || (style & (WS_DLGFRAME | DS_MODALFRAME));
  const LONG fx = frame ? GetSystemMetrics(SM_CXDLGFRAME) : 0;
  const LONG fy = frame ? GetSystemMetrics(SM_CYDLGFRAME) : 0;
  const LONG cy = caption ? GetSystemMetrics(SM_CYCAPTION) : 0;
  // Example with the default metrics: a client of {0,0,150,81} with WS_CAPTION gives
  // {-3,-22,153,84}, a window of 156 by 106 pixels.
  return {client.left - fx, client.top - fy - cy, client.right + fx, client.bottom + fy};
}

// Builds a dialog and its items from the module's template; NULL when the module has none.
HWND BuildDialog(HINSTANCE module, LPCSTR templateName, HWND owner, DLGPROC proc) {
  HRSRC r = FindResourceA(module, templateName, RT_DIALOG);
  if (!r) return nullptr;
  // The template's bytes stay in the module's blob; decoding copies them into t, so nothing keeps
  // the pointer afterwards.
  const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, r)));
  kx::DialogTemplate t;
  if (!kx::DecodeDialogTemplate(bytes, SizeofResource(module, r), &t)) return nullptr;

  // A popup's template position counts from its owner's client area.
  RECT origin{};
  // An unknown or NULL owner leaves the origin at (0, 0), so the template offset counts from the
  // screen's corner.
  if (Window* o = Find(owner)) origin = o->clientRect;
  auto d = std::make_unique<Window>();
  d->className = t.className.empty() ? "#32770" : t.className;
  d->style = t.style;
  d->parent = owner;
  d->text = t.caption;
  d->proc = proc;
  // Example: template x 10 and y 20 under an owner whose client area starts at (100, 50) put the
  // window at (115, 82).
  const LONG x = origin.left + t.x * kBaseUnitX / 4, y = origin.top + t.y * kBaseUnitY / 8;
  const RECT size{0, 0, t.width * kBaseUnitX / 4, t.height * kBaseUnitY / 8};
  const RECT frame = FrameAround(size, d->style);
  d->windowRect = {x, y, x + frame.right - frame.left, y + frame.bottom - frame.top};
  // The client area sits inside the frame: with a caption and 3-pixel frames it starts 3 pixels
  // right of the window's corner and 22 pixels below it.
  d->clientRect = Offset(size, x - frame.left, y - frame.top);
  const RECT client = d->clientRect;
  HWND dialog = NewWindow(std::move(d));
  for (const kx::DialogItemTemplate& it : t.items) {
    // Items are placed from the dialog's client corner in the same units; they get no frame, so
    // their window and client rectangles are the same.
    const LONG ix = client.left + it.x * kBaseUnitX / 4, iy = client.top + it.y * kBaseUnitY / 8;
    const RECT ir{ix, iy, ix + it.width * kBaseUnitX / 4, iy + it.height * kBaseUnitY / 8};
    auto w = std::make_unique<Window>();
    w->className = it.className;
    // WS_CHILD is forced so that NewWindow lists the item under the dialog and GetDlgItem can find
    // it.
    w->style = it.style | WS_CHILD;
    w->parent = dialog;
    w->id = it.id;
    w->text = it.caption;
    w->windowRect = w->clientRect = ir;
    NewWindow(std::move(w));
  }
  return dialog;
}

// The item that a new dialog offers the keyboard focus: its first visible, enabled tab stop.
HWND FirstTabStop(HWND dialog) {
  // Called only with a dialog that was just built, so Find succeeds; the items are searched in
  // template order.
  for (HWND c : Find(dialog)->children) {
    const Window* w = Find(c);
    // The mask test needs WS_TABSTOP and WS_VISIBLE set and WS_DISABLED clear, all at once.
    if ((w->style & (WS_TABSTOP | WS_VISIBLE | WS_DISABLED)) == (WS_TABSTOP | WS_VISIBLE)) return c;
  }
  return nullptr;
}

INT_PTR CallProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* d = Find(dialog);
  // A window without a procedure, such as one from UiCreateWindow, answers 0 and logs nothing.
  if (!d || !d->proc) return 0;
  const INT_PTR r = d->proc(dialog, message, wParam, lParam);
  // The entry is logged after the procedure returns, so any calls the procedure makes appear in
  // the log before it, and its return value comes last.
  Log("DialogProc", dialog, {int64_t(message), int64_t(wParam), int64_t(lParam), int64_t(r)});
  return r;
}

}  // namespace

std::string UiCall::Describe() const {
  // Example: a message box owned by window 65536 with type 48 and a caption, answered 1, reads
  // MessageBoxA(65536, 48, 1, 1, "text").
  std::string s = function + "(" + std::to_string(reinterpret_cast<uintptr_t>(window));
  for (int64_t n : numbers) s += ", " + std::to_string(n);
  if (!text.empty()) s += ", \"" + text + "\"";
  return s + ")";
}

const std::vector<UiCall>& UiCallLog() { return State().log; }

std::vector<UiCall> UiCallsTo(const std::string& function) {
  std::vector<UiCall> out;
  for (const UiCall& c : State().log)
    if (c.function == function) out.push_back(c);
  return out;
}

// Replaces any script not yet used; DialogBoxParamA takes the script and leaves it empty.
void UiScriptNextDialog(std::vector<UiScriptStep> steps) { State().script = std::move(steps); }
void UiSetMessageBoxResult(int result) { State().messageBoxResult = result; }
void UiSetSystemMetric(int index, int value) { State().metrics[index] = value; }

HWND UiCreateWindow(HWND parent, const RECT& windowRect, const RECT& clientRect, DWORD style,
                    const char* className) {
  auto w = std::make_unique<Window>();
  w->className = className ? className : "";
  w->style = style;
  w->parent = parent;
  w->windowRect = windowRect;
  w->clientRect = clientRect;
  return NewWindow(std::move(w));
}

HWND UiAddDialogItem(HWND dialog, int id, const char* className, DWORD style, const char* text) {
  Window* d = Find(dialog);
  if (!d) return nullptr;
  auto w = std::make_unique<Window>();
  w->className = className ? className : "";
  w->style = style | WS_CHILD;
  w->parent = dialog;
  w->id = id;
  w->text = text ? text : "";
  // An added item covers its dialog's whole client area until a test moves it.
  w->windowRect = w->clientRect = d->clientRect;
  return NewWindow(std::move(w));
}

void UiReset() {
  Engine& e = State();
  // Clearing the table drops every window at once, without walking through Destroy; nextHandle
  // keeps counting.
  e.windows.clear();
  e.desktop = nullptr;
  e.focus = nullptr;
  e.metrics = DefaultMetrics();
  e.log.clear();
  e.script.clear();
  e.messageBoxResult = IDOK;
}

// ---- Dialogs ----

INT_PTR DialogBoxParamA(HINSTANCE module, LPCSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM initParam) {
  HWND dialog = BuildDialog(module, templateName, owner, proc);
  // A string template name logs -1 as the id and the name as text; an integer name logs its id and
  // no text. The call is logged even when no dialog could be built, with a NULL window.
  Log("DialogBoxParamA", dialog,
      {IS_INTRESOURCE(templateName) ? int64_t(reinterpret_cast<uintptr_t>(templateName)) : -1,
       int64_t(reinterpret_cast<uintptr_t>(owner)), int64_t(initParam)},
      IS_INTRESOURCE(templateName) ? std::string() : std::string(templateName));
  if (!dialog) return -1;
  // wParam carries the first focusable item. The procedure's return value is not used, and the
  // focus is not set here.
  CallProc(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(FirstTabStop(dialog)), initParam);
  // The script is taken and cleared before the loop runs, so a dialog opened during a step sees
  // only a script set after this point, and later dialogs never reuse these steps.
  std::vector<UiScriptStep> script = std::move(State().script);
  State().script.clear();
  INT_PTR result = -1;
  // The loop also stops if a step destroys the dialog, and then returns -1. Example: with two
  // steps where the second makes the procedure call EndDialog(d, IDOK), the check at i = 2 sees
  // ended and returns 1 before the script-length test.
  for (size_t i = 0; Find(dialog); ++i) {
    if (Find(dialog)->ended) {
      result = Find(dialog)->result;
      break;
    }
    if (i == script.size()) {
      Log("ScriptEnded", dialog);
      break;
    }
    const UiScriptStep& step = script[i];
    if (step.action) {
      step.action(dialog);
    } else {
      CallProc(dialog, step.message, step.wParam, step.lParam);
    }
  }
  // Destroy ignores a handle that a step has already destroyed.
  Destroy(dialog);
  // The log keeps the dialog's old handle, which no longer names a window.
  Log("DialogEnded", dialog, {int64_t(result)});
  return result;
}

HWND CreateDialogParamA(HINSTANCE module, LPCSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM initParam) {
  HWND dialog = BuildDialog(module, templateName, owner, proc);
  Log("CreateDialogParamA", dialog);
  // A modeless dialog runs no script; it stays in the table until DestroyWindow or UiReset removes
  // it.
  if (dialog) CallProc(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(FirstTabStop(dialog)), initParam);
  return dialog;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  // Logged before the lookup, so a call with an unknown handle still shows up and answers FALSE.
  Log("EndDialog", dialog, {int64_t(result)});
  Window* d = Find(dialog);
  if (!d) return FALSE;
  // Only marks the dialog; the window stays until the modal loop destroys it.
  d->ended = true;
  d->result = result;
  return TRUE;
}

BOOL DestroyWindow(HWND window) {
  Log("DestroyWindow", window);
  if (!Find(window)) return FALSE;
  Destroy(window);
  return TRUE;
}

INT_PTR IsolationAwareDialogBoxParamA(HINSTANCE module, LPCSTR templateName, HWND owner,
                                      DLGPROC proc, LPARAM initParam) {
  // Our libraries carry no manifest, so the context is the empty one; the log shows that it
  // is entered and left around the dialog.
  Log("ActivateActCtx", nullptr);
  const INT_PTR r = DialogBoxParamA(module, templateName, owner, proc, initParam);
  Log("DeactivateActCtx", nullptr);
  return r;
}

// ---- Message boxes and sounds ----

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const int r = State().messageBoxResult;
  // The caption's text is not logged, only whether one was given (1) or not (0), followed by the
  // scripted answer.
  Log("MessageBoxA", owner, {int64_t(type), caption ? 1 : 0, r}, text ? text : "");
  return r;
}

BOOL MessageBeep(UINT type) {
  Log("MessageBeep", nullptr, {int64_t(type)});
  return TRUE;
}

// ---- Window geometry ----

HWND GetParent(HWND window) {
  Window* w = Find(window);
  return w ? w->parent : nullptr;
}

HWND GetDesktopWindow() {
  Engine& e = State();
  // The desktop is created on first use, and again after UiReset has emptied the table, sized from
  // the current screen metrics.
  if (!Find(e.desktop)) {
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    e.desktop = UiCreateWindow(nullptr, screen, screen, WS_VISIBLE, "#32769");
  }
  return e.desktop;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  Window* w = Find(window);
  if (!w || !rect) return FALSE;
  *rect = {0, 0, w->clientRect.right - w->clientRect.left, w->clientRect.bottom - w->clientRect.top};
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  Window* w = Find(window);
  if (!w || !rect) return FALSE;
  *rect = w->windowRect;
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  Window* w = Find(window);
  if (!w || !point) return FALSE;
  // Adding the client corner turns client coordinates into screen ones: (10, 5) in a client area
  // starting at (103, 72) becomes (113, 77).
  point->x += w->clientRect.left;
  point->y += w->clientRect.top;
  return TRUE;
}

LONG GetWindowLongA(HWND window, int index) {
  Window* w = Find(window);
  // Only GWL_STYLE is kept; any other index answers 0.
  if (!w || index != GWL_STYLE) return 0;
  return LONG(w->style);
}

int GetSystemMetrics(int index) {
  const auto& m = State().metrics;
  auto it = m.find(index);
  if (it != m.end()) return it->second;
  const auto d = DefaultMetrics();
  auto jt = d.find(index);
  return jt == d.end() ? 0 : jt->second;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Log("SetWindowPos", window,
      {int64_t(reinterpret_cast<uintptr_t>(insertAfter)), x, y, cx, cy, int64_t(flags)});
  Window* w = Find(window);
  if (!w) return FALSE;
  // The client area keeps its place inside the frame.
  const RECT old = w->windowRect;
  const LONG left = (flags & SWP_NOMOVE) ? old.left : x;
  const LONG top = (flags & SWP_NOMOVE) ? old.top : y;
  const LONG width = (flags & SWP_NOSIZE) ? old.right - old.left : cx;
  const LONG height = (flags & SWP_NOSIZE) ? old.bottom - old.top : cy;
  const LONG dx = left - old.left, dy = top - old.top;
  w->windowRect = {left, top, left + width, top + height};
  // The client area moves by the same offset and grows or shrinks with the window, so the frame
  // around it keeps its width. Example: a 156 by 106 window resized to 200 by 106 widens its
  // client area by 44.
  w->clientRect = Offset(w->clientRect, dx, dy);
  w->clientRect.right += width - (old.right - old.left);
  w->clientRect.bottom += height - (old.bottom - old.top);
  // Direct children move by the same offset but keep their size.
  for (HWND c : w->children) {
    Window* cw = Find(c);
    cw->windowRect = Offset(cw->windowRect, dx, dy);
    cw->clientRect = Offset(cw->clientRect, dx, dy);
  }
  return TRUE;
}

// ---- Windows and dialog items ----

HWND GetDlgItem(HWND dialog, int id) { return ItemHandle(dialog, id); }

BOOL ShowWindow(HWND window, int command) {
  Log("ShowWindow", window, {command});
  Window* w = Find(window);
  if (!w) return FALSE;
  // Returns whether the window was visible before the call; any command other than SW_HIDE shows
  // it.
  const BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  if (command == SW_HIDE) {
    w->style &= ~DWORD(WS_VISIBLE);
  } else {
    w->style |= WS_VISIBLE;
  }
  return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
  Window* w = Find(window);
  return w && (w->style & WS_VISIBLE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  Log("EnableWindow", window, {enable});
  Window* w = Find(window);
  if (!w) return FALSE;
  // Returns whether the window was disabled before the call.
  const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable) {
    w->style &= ~DWORD(WS_DISABLED);
  } else {
    w->style |= WS_DISABLED;
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  Window* w = Find(window);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND SetFocus(HWND window) {
  Log("SetFocus", window);
  HWND old = State().focus;
  // An unknown handle changes nothing and answers NULL; NULL itself clears the focus and returns
  // the previous one.
  if (window && !Find(window)) return nullptr;
  State().focus = window;
  return old;
}

HWND GetFocus() { return State().focus; }

UINT IsDlgButtonChecked(HWND dialog, int id) {
  Log("IsDlgButtonChecked", dialog, {id});
  Window* w = Item(dialog, id);
  // A missing item, or an item of another class, reads as BST_UNCHECKED.
  return w && IsButtonClass(*w) ? w->check : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  Log("CheckDlgButton", dialog, {id, int64_t(check)});
  Window* w = Item(dialog, id);
  if (!w || !IsButtonClass(*w)) return FALSE;
  w->check = check;
  return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Log("SendMessageA", window, {int64_t(message), int64_t(wParam), int64_t(lParam)});
  Window* w = Find(window);
  if (!w) return 0;
  switch (message) {
    case EM_SETSEL: {
      // A start of -1 removes the selection; an end of -1 (or past the text) means the end.
      const int n = int(w->text.size());
      // Example, for the text "hello": start 3 and end 1 store 1 and 3, start 2 and end -1 store 2
      // and 5, and start -1 puts an empty selection at 5.
      int start = int(intptr_t(wParam)), end = int(lParam);
      if (start < 0) {
        w->selectionStart = w->selectionEnd = n;
        return 0;
      }
      if (end < 0 || end > n) end = n;
      start = std::min(start, n);
      w->selectionStart = std::min(start, end);
      w->selectionEnd = std::max(start, end);
      return 0;
    }
    case EM_GETSEL:
      // The start goes in the low word and the end in the high word: a selection from 1 to 3 reads
      // 0x30001.
      return LRESULT(w->selectionStart) | (LRESULT(w->selectionEnd) << 16);
    case BM_GETCHECK:
      return w->check;
    case BM_SETSTYLE:
      // The low 16 bits of the style, which hold the button type, are replaced by wParam's low
      // word; the window style bits above them stay.
      w->style = (w->style & ~DWORD(0xFFFF)) | DWORD(wParam & 0xFFFF);
      return 0;
    // Any other message is logged above and answered 0.
    default:
      return 0;
  }
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  // An unknown id gives a NULL window, which SendMessageA logs and answers with 0.
  return SendMessageA(ItemHandle(dialog, id), message, wParam, lParam);
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int max) {
  Log("GetDlgItemTextA", dialog, {id, max});
  if (!buffer || max < 1) return 0;
  // The buffer is emptied first, so a missing item still leaves a valid empty text.
  buffer[0] = 0;
  Window* w = Item(dialog, id);
  return w ? UINT(CopyText(w->text, buffer, max)) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  Log("SetDlgItemTextA", dialog, {id}, text ? text : "");
  Window* w = Item(dialog, id);
  if (!w) return FALSE;
  w->text = text ? text : "";
  // New text puts any selection back at the start.
  w->selectionStart = w->selectionEnd = 0;
  return TRUE;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  char text[16];
  if (isSigned) {
    // A signed value reinterprets the bits: 0xFFFFFFFF prints as "-1" here and as "4294967295"
    // unsigned. 16 bytes hold the longest text, "-2147483648", with its NUL.
    std::snprintf(text, sizeof text, "%d", int32_t(value));
  } else {
    std::snprintf(text, sizeof text, "%u", value);
  }
  Log("SetDlgItemInt", dialog, {id, int64_t(value), isSigned}, text);
  Window* w = Item(dialog, id);
  if (!w) return FALSE;
  w->text = text;
  w->selectionStart = w->selectionEnd = 0;
  return TRUE;
}

int GetWindowTextA(HWND window, LPSTR buffer, int max) {
  // Unlike GetDlgItemTextA, this call writes nothing to the log.
  if (!buffer || max < 1) return 0;
  buffer[0] = 0;
  Window* w = Find(window);
  return w ? CopyText(w->text, buffer, max) : 0;
}
