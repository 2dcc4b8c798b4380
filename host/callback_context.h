// The editor's C callbacks carry no context argument, so the host objects they act on are
// found through this one context. A CallScope installs them for the duration of a call into
// the plug-in (or a test's direct use of a table) and puts back what was there before.
//
// Every procedure the host lends a plug-in is installed as HostCallback<procedure>::Call: a
// plug-in calls it from C, where an exception has nowhere to go, so whatever the host's own
// work throws stops there and becomes the interface's answer for a failure.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "platform/hostapi/host_api.h"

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

// What every callback does first (HostCallback calls it): gives the handle store its chance
// to move unlocked handles (HandleStore::SetMoveAtEveryCallback). Nothing happens outside a
// CallScope.
void AtHostCallback();

// Test hook: the k-th host callback from now (1 = the next) throws, as the host's own work
// would when memory runs out (std::bad_alloc) or when it fails otherwise; 0 disarms.
enum class CallbackFault { NoMemory, Other };
void FailHostCallbackAt(int64_t k, CallbackFault fault = CallbackFault::NoMemory);

class CallScope {
 public:
  explicit CallScope(const CallbackContext& context);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  CallbackContext saved_;
};

// What a callback answers when the host could not do its work. A procedure that answers a
// result code (a signed integer) gives -108 when memory ran out and -1 otherwise; one that
// answers something else (a handle, an address, a token, whether there is another key) gives
// its empty value, which the interface already reads as failure. A size is not a result
// code: getSize says Empty itself.
enum class CallbackAnswer { ResultCode, Empty };

template <class Procedure>
struct DefaultCallbackAnswer;
template <class R, class... Args>
struct DefaultCallbackAnswer<R (*)(Args...)> {
  static constexpr CallbackAnswer value = std::is_integral_v<R> && std::is_signed_v<R>
                                              ? CallbackAnswer::ResultCode
                                              : CallbackAnswer::Empty;
};

template <auto Procedure, CallbackAnswer Answer = DefaultCallbackAnswer<decltype(Procedure)>::value>
struct HostCallback;

template <class R, class... Args, R (*Procedure)(Args...), CallbackAnswer Answer>
struct HostCallback<Procedure, Answer> {
  static R Call(Args... args) noexcept {
    try {
      AtHostCallback();
      return Procedure(args...);
    } catch (const std::bad_alloc&) {
      return Failed(kResultNoMemory);
    } catch (...) {
      return Failed(kResultFailure);
    }
  }

 private:
  static R Failed([[maybe_unused]] int16_t code) noexcept {
    if constexpr (std::is_void_v<R>) {
      return;
    } else if constexpr (Answer == CallbackAnswer::ResultCode) {
      return R(code);
    } else {
      return R{};
    }
  }
};

}  // namespace kxhost
