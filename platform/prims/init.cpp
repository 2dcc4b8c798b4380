#include "platform/prims/init.h"

#include <atomic>

namespace {
std::atomic<int64_t> g_initCalls{0};
}

// The vector paths are chosen per routine by the compiler's function multi-versioning, which
// resolves once at load; nothing is left to decide here but counting the calls.
IppStatus PrimsInit() {
  g_initCalls.fetch_add(1, std::memory_order_relaxed);
  return kStsNoErr;
}

int64_t PrimsInitCount() { return g_initCalls.load(); }
