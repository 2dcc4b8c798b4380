/*
 * Checks the wrappers around a host's buffer procedure table against a fake host whose plain
 * functions log each call through a global pointer. The fixture points that global at its own fake
 * for each test, clears it afterwards, and holds a version 2 table of 8 procedures. The tests
 * cover which tables count as usable, fixed answers without host calls for an unusable table,
 * forwarding for a usable one, and how AllocateLargestHostBuffer picks a row count from the
 * reported space.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/host_buffer_procs.h"

namespace {

// A host's buffer procedures: space as set, allocations above a size refused, every call
// logged.
struct FakeBufferHost {
  int32_t space = 0;
  int32_t largestGranted = 1 << 30;
  std::vector<int64_t> allocations;
  std::vector<const char*> calls;
  int token = 0;
};
// The procedures are plain function pointers with no context, so they reach the current fake only
// through this global, set in SetUp.
FakeBufferHost* fake = nullptr;

int16_t Allocate(int32_t size, HostBufferId* id) {
  fake->calls.push_back("allocate");
  fake->allocations.push_back(size);
  // Sizes above largestGranted are refused with -108, so a test can make the host agree only below
  // a chosen size.
  if (size > fake->largestGranted) return -108;
  *id = &fake->token;
  return 0;
}
void* Lock(HostBufferId id, uint8_t) {
  fake->calls.push_back("lock");
  return id;
}
void Unlock(HostBufferId) { fake->calls.push_back("unlock"); }
void Free(HostBufferId) { fake->calls.push_back("free"); }
int32_t Space() {
  fake->calls.push_back("space");
  return fake->space;
}
void Spare() { fake->calls.push_back("spare"); }
int16_t Allocate64(int64_t size, HostBufferId* id) {
  fake->calls.push_back("allocate64");
  fake->allocations.push_back(size);
  *id = &fake->token;
  return 0;
}
int64_t Space64() {
  fake->calls.push_back("space64");
  // Four times the 32-bit answer, so a test can tell which query a wrapper used.
  return int64_t(fake->space) * 4;
}

class BufferProcs : public ::testing::Test {
 protected:
  void SetUp() override { fake = &host_; }
  void TearDown() override { fake = nullptr; }
  FakeBufferHost host_;
  // Version 2, count 8, then the eight procedures in table order.
  HostBufferProcs table_{2, 8, Allocate, Lock, Unlock, Free, Space, Spare, Allocate64, Space64};
};

// Only version 2, count 8 and no null procedure is usable. Version 3 is refused but reported as
// newer. Lower versions, a short count or a null first, sixth or eighth procedure are refused
// without that flag.
TEST_F(BufferProcs, OnlyACompleteVersionTwoTableIsUsable) {
  const struct {
    int16_t version, count;
    int nullProc;  // index of a procedure set to NULL, -1 for none
    bool usable, newer;
  } cases[] = {
      {2, 8, -1, true, false},  {1, 8, -1, false, false}, {0, 8, -1, false, false},
      {2, 7, -1, false, false}, {3, 8, -1, false, true},  {2, 8, 0, false, false},
      {2, 8, 5, false, false},  {2, 8, 7, false, false},
  };
  for (const auto& c : cases) {
    HostBufferProcs t = table_;
    t.version = c.version;
    t.count = c.count;
    switch (c.nullProc) {
      case 0: t.allocate = nullptr; break;
      case 5: t.spare6 = nullptr; break;
      case 7: t.space64 = nullptr; break;
    }
    bool newer = false;
    EXPECT_EQ(BufferProcsAvailable(&t, &newer), c.usable) << c.version << "/" << c.count;
    EXPECT_EQ(newer, c.newer) << c.version;
    if (c.usable) continue;
    // Every wrapper gives its fixed answer and never reaches the host.
    host_.calls.clear();
    HostBufferId id = &host_;
    EXPECT_EQ(AllocateHostBuffer(&t, 10, &id), -108);
    EXPECT_EQ(id, nullptr);
    id = &host_;
    EXPECT_EQ(AllocateHostBuffer64(&t, 10, &id), -108);
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(LockHostBuffer(&t, &host_, 1), nullptr);
    UnlockHostBuffer(&t, &host_);
    FreeHostBuffer(&t, &host_);
    EXPECT_EQ(HostBufferSpace(&t), 0);
    EXPECT_EQ(HostBufferSpace64(&t), 0);
    EXPECT_TRUE(host_.calls.empty());
  }
  EXPECT_FALSE(BufferProcsAvailable(nullptr));
}

TEST_F(BufferProcs, AUsableTableIsForwardedTo) {
  host_.space = 600;
  HostBufferId id = nullptr;
  EXPECT_EQ(AllocateHostBuffer(&table_, 40, &id), 0);
  EXPECT_EQ(id, &host_.token);
  EXPECT_EQ(LockHostBuffer(&table_, id, 1), &host_.token);
  UnlockHostBuffer(&table_, id);
  FreeHostBuffer(&table_, id);
  EXPECT_EQ(HostBufferSpace(&table_), 600);
  EXPECT_EQ(HostBufferSpace64(&table_), 2400);
  // A 64-bit size of 2^33 reaches the host unchanged.
  EXPECT_EQ(AllocateHostBuffer64(&table_, int64_t(1) << 33, &id), 0);
  EXPECT_EQ(host_.allocations.back(), int64_t(1) << 33);
  const std::vector<const char*> want = {"allocate", "lock", "unlock", "free", "space",
                                         "space64", "allocate64"};
  EXPECT_EQ(host_.calls, want);
}

struct LargestCase {
  int32_t space, largestGranted;
  int16_t minRows, maxRows;
  int16_t wantResult, wantRows;  // rows stays -1 when nothing succeeded
  std::vector<int64_t> wantTries;
};

// Rows are 10 bytes and the divisor is 2, so 600 bytes of space fit 600 / 2 / 10 = 30 rows. The
// first try is the smaller of that and the maximum, and each refusal drops one row. With
// largestGranted 175, 200, 190 and 180 bytes fail and 170 succeeds, giving 17 rows. With 40 even 5
// rows fail and -108 comes back. If fewer rows fit than the minimum, nothing is tried and the
// result is still 0.
TEST_F(BufferProcs, AllocateLargestTriesFewerRowsUntilTheHostAgrees) {
  const LargestCase cases[] = {
      {600, 1 << 30, 5, 20, 0, 20, {200}},
      {600, 1 << 30, 5, 50, 0, 30, {300}},      // 600 / 2 / 10 rows fit
      {600, 175, 5, 20, 0, 17, {200, 190, 180, 170}},
      {600, 40, 5, 20, -108, -1, {200, 190, 180, 170, 160, 150, 140, 130, 120, 110, 100, 90,
                                  80, 70, 60, 50}},
      {600, 1 << 30, 40, 50, 0, -1, {}},         // fewer rows fit than the minimum
  };
  for (const LargestCase& c : cases) {
    host_.space = c.space;
    host_.largestGranted = c.largestGranted;
    host_.allocations.clear();
    int16_t rows = -1;
    HostBufferId id = &host_;
    EXPECT_EQ(AllocateLargestHostBuffer(&table_, 10, c.minRows, c.maxRows, 2, &rows, &id),
              c.wantResult);
    EXPECT_EQ(rows, c.wantRows);
    EXPECT_EQ(id, c.wantRows >= 0 ? &host_.token : nullptr);
    EXPECT_EQ(host_.allocations, c.wantTries);
  }
}

// An unusable table reports no space, so 0 rows fit.
TEST_F(BufferProcs, AllocateLargestWithAnUnusableTable) {
  int16_t rows = -1;
  HostBufferId id = &host_;
  // Nothing fits, so with minRows 1 nothing is tried...
  EXPECT_EQ(AllocateLargestHostBuffer(nullptr, 10, 1, 20, 2, &rows, &id), 0);
  EXPECT_EQ(id, nullptr);
  // ...and with minRows 0 one try of 0 bytes is refused.
  EXPECT_EQ(AllocateLargestHostBuffer(nullptr, 10, 0, 20, 2, &rows, &id), -108);
  EXPECT_EQ(rows, -1);
}

// A zero divisor or zero row size is refused with -50 before any allocation, and the id is
// cleared.
TEST_F(BufferProcs, AllocateLargestRefusesAZeroDivisorOrRowSize) {
  host_.space = 600;
  int16_t rows = -1;
  HostBufferId id = &host_;
  EXPECT_EQ(AllocateLargestHostBuffer(&table_, 10, 1, 20, 0, &rows, &id), -50);
  EXPECT_EQ(AllocateLargestHostBuffer(&table_, 0, 1, 20, 2, &rows, &id), -50);
  EXPECT_EQ(id, nullptr);
  EXPECT_TRUE(host_.allocations.empty());
}

}  // namespace
