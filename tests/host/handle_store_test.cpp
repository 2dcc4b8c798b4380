/*
 * Exercises the host's handle store through the procedure table a plug-in receives. New handles
 * are filled with a known byte pattern, locks are counted per handle, resizing keeps the old
 * contents, and each call is logged with its operation and outcome. Misuse such as a second
 * dispose, a foreign handle or a spare slot is recorded as a violation. Failures on the k-th call,
 * moving blocks on lock and altered tables can be injected so that a plug-in's handling of each
 * can be tested.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/host.h"

namespace {

using kxhost::HandleOp;
using kxhost::HandleStore;

// procs_ points into store_, which belongs to host_, so the table stays valid for the whole test.
class HandleStoreTest : public ::testing::Test {
 protected:
  kxhost::Host host_;
  kxhost::CallScope scope_{host_.Context()};
  HandleStore& store_ = host_.handles;
  HostHandleProcs* procs_ = store_.Procs();
};

TEST_F(HandleStoreTest, ProceduresKeepSizeLocksAndDisposalAndLogEveryCall) {
  HostHandle h = procs_->newHandle(5);
  ASSERT_NE(h, nullptr);
  const auto* bytes = static_cast<const uint8_t*>(*h);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bytes[i], HandleStore::kNewBytePattern);
  EXPECT_EQ(procs_->getSize(h), 5);
  // lock answers the handle's current block, and each lock adds one to the count whatever its
  // moveHigh argument.
  EXPECT_EQ(procs_->lock(h, 1), *h);
  EXPECT_EQ(procs_->lock(h, 0), *h);
  EXPECT_EQ(store_.LockCount(h), 2);
  procs_->unlock(h);
  procs_->unlock(h);
  EXPECT_EQ(store_.LockCount(h), 0);

  std::memcpy(*h, "abcde", 5);
  // Growing from 5 to 9 bytes keeps the first five bytes and fills the four new ones with the
  // new-byte pattern.
  EXPECT_EQ(procs_->setSize(h, 9), 0);
  EXPECT_EQ(std::memcmp(*h, "abcde", 5), 0);
  EXPECT_EQ(static_cast<const uint8_t*>(*h)[8], HandleStore::kNewBytePattern);
  EXPECT_EQ(store_.SizeOf(h), 9);

  procs_->dispose(h);
  EXPECT_TRUE(store_.IsDisposed(h));
  EXPECT_EQ(store_.LiveHandles(), 0u);
  EXPECT_TRUE(store_.Violations().empty());

  const HandleOp expected[] = {HandleOp::New,    HandleOp::GetSize, HandleOp::Lock,
                               HandleOp::Lock,   HandleOp::Unlock,  HandleOp::Unlock,
                               HandleOp::SetSize, HandleOp::Dispose};
  ASSERT_EQ(store_.Log().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(store_.Log()[i].op, expected[i]) << i;
  // Each lock's entry in the log keeps the moveHigh argument it was given.
  EXPECT_EQ(store_.Log()[2].moveHigh, 1);
  EXPECT_EQ(store_.Log()[3].moveHigh, 0);
}

// Five violations are recorded: unlocking a handle that is not locked, disposing it twice, locking
// it after disposal, disposing a handle the store never made, and calling spare1. LockCount
// answers -1 for a handle the store does not own.
TEST_F(HandleStoreTest, MisuseIsRecorded) {
  HostHandle h = procs_->newHandle(4);
  procs_->unlock(h);
  procs_->dispose(h);
  procs_->dispose(h);
  EXPECT_EQ(procs_->lock(h, 1), nullptr);
  int stranger = 0;
  procs_->dispose(reinterpret_cast<HostHandle>(&stranger));
  procs_->spare1(h);
  EXPECT_EQ(store_.Violations().size(), 5u);
  EXPECT_FALSE(store_.Owns(reinterpret_cast<HostHandle>(&stranger)));
  EXPECT_EQ(store_.LockCount(reinterpret_cast<HostHandle>(&stranger)), -1);
}

// A negative size fails on its own. FailNewAt(2) counts from the moment it is set, so only the
// second newHandle after it fails and the third succeeds; FailLockAt(1) fails the next lock. A
// failed lock adds no lock, and its log entry is marked not ok.
TEST_F(HandleStoreTest, InjectedFailuresHitTheKthCall) {
  EXPECT_EQ(procs_->newHandle(-1), nullptr);
  store_.FailNewAt(2);
  HostHandle a = procs_->newHandle(4);
  EXPECT_EQ(procs_->newHandle(4), nullptr);
  EXPECT_NE(procs_->newHandle(4), nullptr);
  store_.FailLockAt(1);
  EXPECT_EQ(procs_->lock(a, 1), nullptr);
  EXPECT_EQ(store_.LockCount(a), 0);
  EXPECT_NE(procs_->lock(a, 1), nullptr);
  EXPECT_FALSE(store_.Log()[2].ok);
  EXPECT_TRUE(store_.Log()[1].ok);
}

// With moving on, locking an unlocked handle moves its block to a new address with the contents
// copied, and the master pointer follows. A second lock while the handle is locked returns the
// same address.
TEST_F(HandleStoreTest, MoveOnLockMovesOnlyUnlockedHandles) {
  store_.SetMoveOnLock(true);
  HostHandle h = procs_->newHandle(3);
  std::memcpy(*h, "abc", 3);
  void* before = *h;
  void* first = procs_->lock(h, 1);
  EXPECT_NE(first, before);
  EXPECT_EQ(first, *h);
  EXPECT_EQ(std::memcmp(first, "abc", 3), 0);
  EXPECT_EQ(procs_->lock(h, 1), first) << "a locked handle stays put";
  procs_->unlock(h);
  procs_->unlock(h);
}

// Null gives no table at all. Count7 sets count to 7 and keeps version 1. NullSetSize keeps count
// 8 and clears only setSize. Full gives back the original setSize.
TEST_F(HandleStoreTest, VariantsChangeOnlyWhatTheyName) {
  store_.SetVariant(kxhost::HandleProcsVariant::Null);
  EXPECT_EQ(store_.Procs(), nullptr);
  store_.SetVariant(kxhost::HandleProcsVariant::Count7);
  ASSERT_NE(store_.Procs(), nullptr);
  EXPECT_EQ(store_.Procs()->count, 7);
  EXPECT_EQ(store_.Procs()->version, 1);
  store_.SetVariant(kxhost::HandleProcsVariant::NullSetSize);
  EXPECT_EQ(store_.Procs()->count, 8);
  EXPECT_EQ(store_.Procs()->setSize, nullptr);
  EXPECT_NE(store_.Procs()->lock, nullptr);
  store_.SetVariant(kxhost::HandleProcsVariant::Full);
  EXPECT_EQ(store_.Procs()->setSize, procs_->setSize);
}

}  // namespace
