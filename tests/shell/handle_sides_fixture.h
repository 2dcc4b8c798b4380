// Tests that run on both sides of the handle wrappers: the test host's handle procedures and
// the emulation on global memory. Each test checks that nothing leaked and that the host saw
// no misuse (an unlock without a lock, a disposed handle used).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "platform/win32/global_memory.h"

namespace kxtest {

class HandleSidesTest : public ::testing::TestWithParam<kxhost::HandleProcsVariant> {
 protected:
  void SetUp() override {
    host_.handles.SetVariant(GetParam());
    procs_ = host_.handles.Procs();
    liveBlocks_ = GlobalLiveBlocks();
    liveHandles_ = host_.handles.LiveHandles();
  }
  void TearDown() override {
    GlobalFailAllocationAt(0);
    EXPECT_EQ(GlobalLiveBlocks(), liveBlocks_) << "a global block leaked";
    EXPECT_EQ(host_.handles.LiveHandles(), liveHandles_) << "a host handle leaked";
    EXPECT_TRUE(host_.handles.Violations().empty());
  }
  bool Emulated() const { return GetParam() != kxhost::HandleProcsVariant::Full; }
  // The next handle cannot be made.
  void FailNextNew() {
    if (Emulated()) {
      GlobalFailAllocationAt(1);
    } else {
      host_.handles.FailNewAt(1);
    }
  }
  // The next lock fails: only the host's lock can, an emulated handle stays locked for life.
  bool FailNextLock() {
    if (Emulated()) return false;
    host_.handles.FailLockAt(1);
    return true;
  }

  kxhost::Host host_;
  kxhost::CallScope scope_{host_.Context()};
  HostHandleProcs* procs_ = nullptr;
  int64_t liveBlocks_ = 0;
  size_t liveHandles_ = 0;
};

inline std::string HandleSideName(
    const ::testing::TestParamInfo<kxhost::HandleProcsVariant>& info) {
  return kxhost::HandleProcsVariantName(info.param);
}

}  // namespace kxtest

#define KX_INSTANTIATE_ON_BOTH_HANDLE_SIDES(suite)                                       \
  INSTANTIATE_TEST_SUITE_P(BothSides, suite,                                             \
                           ::testing::Values(kxhost::HandleProcsVariant::Full,           \
                                             kxhost::HandleProcsVariant::Null),          \
                           kxtest::HandleSideName)
