/*
 * Keeps the one callback context the C callbacks read and a countdown that makes a chosen callback
 * throw. CallScope swaps a context in and restores the saved one when destroyed; AtHostCallback
 * runs first in every callback, counting down to an armed fault before letting the handle store
 * act.
 */
#include "host/callback_context.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "host/handle_store.h"

namespace kxhost {

namespace {

CallbackContext g_context;

int64_t g_failCountdown = 0;
CallbackFault g_fault = CallbackFault::NoMemory;

[[noreturn]] void NoContext(const char* what) {
  std::fprintf(stderr, "kxhost: a %s callback ran outside a CallScope\n", what);
  std::abort();
}

}  // namespace

CallbackContext& CurrentCallbackContext() { return g_context; }

HandleStore& CurrentHandleStore() {
  if (!g_context.handles) NoContext("handle");
  return *g_context.handles;
}

SuiteHost& CurrentSuiteHost() {
  if (!g_context.suites) NoContext("suite");
  return *g_context.suites;
}

DescriptorHost& CurrentDescriptorHost() {
  if (!g_context.descriptors) NoContext("descriptor");
  return *g_context.descriptors;
}

void AtHostCallback() {
  // With k = 2 armed, the first callback drops the countdown to 1 and goes on; the second reaches
  // 0 and throws, and later callbacks run normally.
  if (g_failCountdown > 0 && --g_failCountdown == 0) {
    if (g_fault == CallbackFault::NoMemory) throw std::bad_alloc();
    throw std::runtime_error("a host callback failed");
  }
  if (g_context.handles) g_context.handles->AtCallback();
}

void FailHostCallbackAt(int64_t k, CallbackFault fault) {
  // A negative k stores 0, which disarms just as k = 0 does.
  g_failCountdown = k < 0 ? 0 : k;
  g_fault = fault;
}

CallScope::CallScope(const CallbackContext& context) : saved_(g_context) { g_context = context; }
CallScope::~CallScope() { g_context = saved_; }

}  // namespace kxhost
