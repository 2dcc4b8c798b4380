/*
 * Tests RunPluginEntry against a simulated kxhost::Host whose handle store and suite table count
 * calls and can be told to fail. The About selector only records the record and its basic suite.
 * Every other selector makes the globals block once, keeps it in the data word and locks it for
 * that call only. The Before hook runs before that lock, then Dispatch runs, and the block is
 * unlocked again on every exit path, whether the call fails, a suite is missing or the filter
 * throws. The hooks are plain functions, so they report through g_state, which SetUp resets before
 * each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "host/host.h"
#include "shell/current_call.h"
#include "shell/host_handles.h"
#include "shell/plugin_entry.h"

namespace {

using kxhost::HandleOp;

// What the test's dispatch does and what the hooks saw; the hooks are plain functions.
enum class Throw { Nothing, Int, BadAlloc, Struct };
// What the hooks saw. dataBefore stays -1 until Before has run, and data lets Before read the
// fixture's data word.
struct HookState {
  Throw toThrow = Throw::Nothing;
  int dispatches = 0;
  int16_t lastSelector = 0;
  int before = 0;
  intptr_t dataBefore = -1;
  const intptr_t* data = nullptr;
};
// Global because kHooks holds plain function pointers that cannot capture the fixture.
HookState g_state;
struct SomeFailure {};

// Counts the call, records the selector, then throws whatever toThrow names, so a test can check
// how RunPluginEntry maps each kind of exception to a result.
void Dispatch(int16_t selector, PluginGlobals*) {
  ++g_state.dispatches;
  g_state.lastSelector = selector;
  switch (g_state.toThrow) {
    case Throw::Nothing: break;
    case Throw::Int: throw 42;
    case Throw::BadAlloc: throw std::bad_alloc();
    case Throw::Struct: throw SomeFailure{};
  }
}

// Dereferences g_state.data, so SetUp must point it at data_ before any call reaches this hook.
void Before(HostFilterRecord*) {
  ++g_state.before;
  g_state.dataBefore = *g_state.data;
}

// The real FillNewPluginGlobals is used, so creating the block also acquires the two suites
// counted in the tests below.
constexpr PluginEntryHooks kHooks = {FillNewPluginGlobals, Dispatch, Before};

class PluginEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_state = {};
    g_state.data = &data_;
  }
  // Refresh runs first so the record carries the host's current procs and suite table. The result
  // is preset to kPreset, so a returned 0 proves the entry overwrote it.
  int16_t Call(int16_t selector, int16_t* result) {
    Refresh();
    *result = kPreset;
    RunPluginEntry(kHooks, selector, &record_, &data_, result);
    return *result;
  }
  void Refresh() {
    record_.handleProcs = host_.handles.Procs();
    record_.basicSuite = host_.suites.Suite();
  }
  int16_t Call(int16_t selector) { return Call(selector, &result_); }
  // The data word is read as the globals handle, and a count of 0 after a call means the entry
  // unlocked what it had locked.
  int32_t GlobalsLocks() const {
    return host_.handles.LockCount(reinterpret_cast<HostHandle>(data_));
  }

  static constexpr int16_t kPreset = 0x2BAD;
  kxhost::Host host_;
  kxhost::CallScope scope_{host_.Context()};
  HostFilterRecord record_{};
  intptr_t data_ = 0;
  int16_t result_ = 0;
};

TEST_F(PluginEntryTest, AboutOnlyRecordsTheCall) {
  HostAboutRecord about{nullptr, host_.suites.Suite()};
  // Cleared so the next check proves that About sets it from the about record.
  CurrentBasicSuite = nullptr;
  result_ = kPreset;
  RunPluginEntry(kHooks, kSelectorAbout, &about, &data_, &result_);
  EXPECT_EQ(result_, kPreset);
  EXPECT_EQ(static_cast<void*>(CurrentFilterRecord), static_cast<void*>(&about));
  EXPECT_EQ(CurrentBasicSuite, host_.suites.Suite());
  // About neither creates a block nor touches the data word.
  EXPECT_EQ(data_, 0);
  EXPECT_EQ(g_state.before, 0);
  EXPECT_TRUE(host_.handles.Log().empty());
  EXPECT_TRUE(host_.suites.Log().empty());
}

TEST_F(PluginEntryTest, OtherSelectorsReachTheFilterWithTheBlockLockedForTheCallOnly) {
  // -1 is included to show that an unknown selector is dispatched like any other.
  for (int16_t selector : {1, 2, 3, 4, 5, 6, -1}) {
    EXPECT_EQ(Call(selector), 0) << selector;
    EXPECT_EQ(g_state.lastSelector, selector);
    EXPECT_EQ(GlobalsLocks(), 0) << selector;
    EXPECT_EQ(CurrentFilterRecord, &record_);
    EXPECT_EQ(CurrentBasicSuite, host_.suites.Suite());
  }
  EXPECT_EQ(g_state.dispatches, 7);
  EXPECT_EQ(g_state.before, 7);
  // dataBefore keeps only the last call's value, and that equals the data word set by the first
  // call.
  EXPECT_EQ(g_state.dataBefore, data_) << "the filter's own first step runs before the lock";
  // One New across seven calls means the block is made once. The two suite acquisitions both
  // happen during that creation.
  EXPECT_EQ(host_.handles.CountCalls(HandleOp::New), 1u);
  EXPECT_EQ(host_.suites.Acquires(), 2u);
}

TEST_F(PluginEntryTest, BlockThatCannotBeHadEndsTheCallWithNoMemory) {
  // When New fails, the data word stays 0, so the following call starts from scratch and succeeds.
  host_.handles.FailNewAt(1);
  EXPECT_EQ(Call(kSelectorPrepare), kResultNoMemory);
  EXPECT_EQ(data_, 0);
  EXPECT_EQ(Call(kSelectorPrepare), 0) << "the next call tries again";
  host_.handles.FailLockAt(1);
  EXPECT_EQ(Call(kSelectorPrepare), kResultNoMemory);
  // Only the middle call reached Dispatch. Neither failure did.
  EXPECT_EQ(g_state.dispatches, 1);
  EXPECT_EQ(GlobalsLocks(), 0);
}

TEST_F(PluginEntryTest, MissingSuiteEndsEveryCallAndStillUnlocks) {
  // Suites are acquired only when the block is created, so later calls return missing-suite
  // because the block holds no buffer suite, not because of a fresh request.
  host_.suites.Refuse(kBufferSuiteName, kBufferSuiteVersion, 7);
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(Call(kSelectorParameters), kResultMissingSuite) << call;
    EXPECT_EQ(GlobalsLocks(), 0) << call;
  }
  EXPECT_EQ(g_state.dispatches, 0);
  EXPECT_EQ(host_.suites.Acquires(), 2u) << "suites are asked for once, at creation";
}

// bad_alloc maps to no-memory and any other exception, whether an int or a user type, maps to
// failure.
TEST_F(PluginEntryTest, ExceptionsEndTheCallWithFailureOrNoMemoryAndStillUnlock) {
  const struct {
    Throw thrown;
    int16_t result;
  } cases[] = {{Throw::Int, kResultFailure}, {Throw::BadAlloc, kResultNoMemory}, {Throw::Struct, kResultFailure}};
  for (int16_t selector : {kSelectorParameters, kSelectorPrepare, kSelectorStart, kSelectorContinue, kSelectorFinish}) {
    for (const auto& c : cases) {
      g_state.toThrow = c.thrown;
      EXPECT_EQ(Call(selector), c.result) << "selector " << selector << ", exception " << int(c.thrown);
      EXPECT_EQ(GlobalsLocks(), 0) << int(c.thrown);
    }
  }
}

TEST_F(PluginEntryTest, MissingResultWordIsNoCrash) {
  g_state.toThrow = Throw::Int;
  Refresh();
  // With no result word, the entry still creates the block, swallows the throw and unlocks.
  RunPluginEntry(kHooks, kSelectorParameters, &record_, &data_, nullptr);
  EXPECT_NE(data_, 0);
  EXPECT_EQ(GlobalsLocks(), 0);
}

// A parameter block of 24 bytes with three keys; bytes 0..3 and 20..23 belong to no key.
constexpr ScriptingKey kKeys[] = {
    {HostFourCC("INTK"), kDescTypeInteger, 4, 7.0},
    {HostFourCC("DBLK"), kDescTypeFloat, 8, 2.5},
    {HostFourCC("BOOK"), kDescTypeBoolean, 16, 1.0},
};

// Call(6) creates the globals. The parameter block must then be 24 bytes, with each key's default
// written at its offset: the integer 7 at 4, the double 2.5 at 8 and the boolean byte 1 at 16.
TEST_F(PluginEntryTest, ParameterBlockIsCreatedOnceWithTheTableDefaults) {
  ASSERT_EQ(Call(6), 0);
  auto h = reinterpret_cast<HostHandle>(data_);
  auto* g = static_cast<PluginGlobals*>(host_.handles.Lock(h, 1));
  void* block = EnsureParameterHandle(g, 24, kKeys);
  ASSERT_NE(block, nullptr);
  ASSERT_NE(record_.parameters, nullptr);
  EXPECT_EQ(block, *record_.parameters);
  EXPECT_EQ(host_.handles.SizeOf(record_.parameters), 24);
  const auto* bytes = static_cast<const uint8_t*>(block);
  int32_t i = 0;
  double d = 0;
  std::memcpy(&i, bytes + 4, 4);
  std::memcpy(&d, bytes + 8, 8);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(bytes[16], 1);
  // Byte 17 shows the boolean writes a single byte. Bytes that no key covers keep the store's fill
  // pattern, so the block is not cleared.
  for (int unused : {0, 1, 2, 3, 17, 20, 23}) {
    EXPECT_EQ(bytes[unused], kxhost::HandleStore::kNewBytePattern) << unused;
  }
  std::memset(block, 0, 24);
  EXPECT_EQ(EnsureParameterHandle(g, 24, kKeys), block);
  EXPECT_EQ(bytes[8], 0) << "an existing block is taken as it stands";

  // On a failed New the function returns null, stores kResultNoMemory through g->result and leaves
  // the record's parameters null.
  record_.parameters = nullptr;
  host_.handles.FailNewAt(1);
  *g->result = 0;
  EXPECT_EQ(EnsureParameterHandle(g, 24, kKeys), nullptr);
  EXPECT_EQ(*g->result, kResultNoMemory);
  EXPECT_EQ(record_.parameters, nullptr);
  // Balances the Lock taken at the start of the test.
  host_.handles.Unlock(h);
}

// A handle the host kept from an older, shorter block would be read past its end: it is replaced
// by a new block with the defaults and disposed of; a longer one is taken as it stands.
TEST_F(PluginEntryTest, ParameterHandleShorterThanTheBlockIsReplacedAndDisposed) {
  ASSERT_EQ(Call(6), 0);
  auto h = reinterpret_cast<HostHandle>(data_);
  auto* g = static_cast<PluginGlobals*>(host_.handles.Lock(h, 1));
  // 23 is one byte short of the 24-byte block, and it is still replaced.
  for (int32_t kept : {0, 16, 23}) {
    HostHandle old = host_.handles.New(kept);
    record_.parameters = old;
    void* block = EnsureParameterHandle(g, 24, kKeys);
    ASSERT_NE(block, nullptr) << kept;
    EXPECT_NE(record_.parameters, old) << kept;
    EXPECT_TRUE(host_.handles.IsDisposed(old)) << kept;
    EXPECT_EQ(host_.handles.SizeOf(record_.parameters), 24) << kept;
    double d = 0;
    std::memcpy(&d, static_cast<const uint8_t*>(block) + 8, 8);
    EXPECT_EQ(d, 2.5) << kept;
  }
  // A 40-byte block is longer than needed, so it is returned as it stands and kept.
  HostHandle longer = host_.handles.New(40);
  std::memset(*longer, 0, 40);
  record_.parameters = longer;
  EXPECT_EQ(EnsureParameterHandle(g, 24, kKeys), *longer);
  EXPECT_FALSE(host_.handles.IsDisposed(longer));
  host_.handles.Unlock(h);
}

}  // namespace
