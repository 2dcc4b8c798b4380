// The editor's C callbacks carry no context argument, so the host objects they act on are
// found through this one context. A CallScope installs them for the duration of a call into
// the plug-in (or a test's direct use of a table) and puts back what was there before.
#pragma once

namespace kxhost {

class DescriptorHost;
class HandleStore;
class SuiteHost;

struct CallbackContext {
  HandleStore* handles = nullptr;
  SuiteHost* suites = nullptr;
  DescriptorHost* descriptors = nullptr;
};

// The objects that the callbacks act on now. A callback that finds its object missing
// stops the program: the test drove the plug-in outside a CallScope.
CallbackContext& CurrentCallbackContext();
HandleStore& CurrentHandleStore();
SuiteHost& CurrentSuiteHost();
DescriptorHost& CurrentDescriptorHost();

// What every callback does first: gives the handle store its chance to move unlocked handles
// (HandleStore::SetMoveAtEveryCallback). Nothing happens outside a CallScope.
void AtHostCallback();

class CallScope {
 public:
  explicit CallScope(const CallbackContext& context);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  CallbackContext saved_;
};

}  // namespace kxhost
