// Brelloc's entry driven through the test host the way the editor drives it: the globals
// block, the parameter block, the suites and the result word of every call.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/instance.h"

namespace {

using kxhost::HandleOp;
using kxhost::HandleProcsVariant;
using kxhost::Instance;

// Every test in this file loads this one library, once per suite.
const std::string kBrelloc = std::string(KX_PLUGIN_DIR) + "/Brelloc.8bf";

template <class T>
T Read(const void* block, size_t offset) {
  // Copying the bytes lets a field be read at any offset, aligned or not, without casting the
  // block's pointer.
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(block) + offset, sizeof v);
  return v;
}

// The 88-byte parameter block with its defaults, field by field.
void ExpectDefaults(const void* p) {
  // Bytes 0..3 are left to the callers, because byte 0 depends on the selector. The ten doubles
  // then run from offset 8 in 8-byte steps, the last ending at 88.
  EXPECT_EQ(Read<int32_t>(p, 4), 1);
  const struct {
    size_t offset;
    double value;
  } doubles[] = {{8, 100}, {16, 5}, {24, 0}, {32, 100}, {40, 5},
                 {48, 0},  {56, 0}, {64, 0}, {72, 0},   {80, 100}};
  for (const auto& d : doubles) EXPECT_EQ(Read<double>(p, d.offset), d.value) << d.offset;
}

class BrellocEntry : public ::testing::Test {
 protected:
  // The library stays loaded across the suite's tests, while each test gets a fresh Host and
  // Instance from the members below.
  static void SetUpTestSuite() { plugin_ = std::make_unique<kxhost::Plugin>(kBrelloc); }
  static void TearDownTestSuite() { plugin_.reset(); }
  // Every test ends with the handle store having recorded no misuse of any handle.
  void TearDown() override { EXPECT_TRUE(host_.handles.Violations().empty()); }

  // Tests expect 0 after each call: the plugin must unlock its globals before returning, on
  // failing paths too.
  int32_t GlobalsLocks() const { return host_.handles.LockCount(instance_.globals()); }

  static std::unique_ptr<kxhost::Plugin> plugin_;
  kxhost::Host host_;
  // Declared after host_, which it takes, because members are built in declaration order.
  Instance instance_{host_, *plugin_};
};
std::unique_ptr<kxhost::Plugin> BrellocEntry::plugin_;

TEST_F(BrellocEntry, AboutLeavesTheResultWordAndCreatesNothing) {
  // About returns without writing the result word, so the instance's sentinel comes back
  // unchanged.
  EXPECT_EQ(instance_.Call(kSelectorAbout), Instance::kResultSentinel);
  EXPECT_EQ(instance_.data(), 0);
  EXPECT_EQ(instance_.parameters(), nullptr);
  EXPECT_TRUE(host_.handles.Log().empty());
  EXPECT_TRUE(host_.suites.Log().empty());
}

TEST_F(BrellocEntry, FirstCallCreatesTheGlobalsAndTheParameterBlockOnce) {
  // A fresh host per selector makes each call the first one the plugin sees.
  for (int16_t selector : {1, 2, 6, -1}) {
    kxhost::Host host;
    Instance instance(host, *plugin_);
    ASSERT_EQ(instance.Call(selector), 0) << selector;

    // Parameters and prepare look at the block again, and check that it is whole.
    const bool sized = selector == kSelectorParameters || selector == kSelectorPrepare;
    const auto& log = host.handles.Log();
    // Four handle calls for selectors that do not size the block: new globals (72 bytes), lock,
    // new parameters (88 bytes), unlock. Parameters and prepare add a GetSize before the unlock,
    // making five.
    ASSERT_EQ(log.size(), sized ? 5u : 4u) << selector;
    EXPECT_EQ(log[0].op, HandleOp::New);
    EXPECT_EQ(log[0].size, 72);
    EXPECT_EQ(log[1].op, HandleOp::Lock);
    EXPECT_EQ(log[1].moveHigh, 1);
    EXPECT_EQ(log[2].op, HandleOp::New);
    EXPECT_EQ(log[2].size, 88);
    if (sized) {
      EXPECT_EQ(log[3].op, HandleOp::GetSize);
      EXPECT_EQ(log[3].handle, instance.parameters());
      EXPECT_EQ(log[3].size, 88);
    }
    EXPECT_EQ(log.back().op, HandleOp::Unlock);
    EXPECT_EQ(log[0].handle, instance.globals());
    EXPECT_EQ(log[2].handle, instance.parameters());
    EXPECT_EQ(host.handles.LockCount(instance.globals()), 0);

    ASSERT_EQ(host.suites.Log().size(), 2u);
    EXPECT_EQ(host.suites.Log()[0].name, kChannelPortsSuiteName);
    EXPECT_EQ(host.suites.Log()[0].version, 3);
    EXPECT_EQ(host.suites.Log()[1].name, kBufferSuiteName);
    EXPECT_EQ(host.suites.Log()[1].version, 2);
    EXPECT_EQ(host.suites.Releases(), 0u);

    // The globals hold five pointers at 8-byte steps: result word, record, document info, then the
    // channel-ports and buffer suites in the order acquired. The slots from 40 to 64 are null.
    const void* g = *instance.globals();
    EXPECT_EQ(Read<const void*>(g, 0), instance.resultWord());
    EXPECT_EQ(Read<const void*>(g, 8), &instance.record());
    EXPECT_EQ(Read<const void*>(g, 16), instance.documentInfo());
    EXPECT_EQ(Read<const void*>(g, 24), host.suites.ChannelPorts());
    EXPECT_EQ(Read<const void*>(g, 32), host.suites.Buffer());
    for (size_t slot = 40; slot < 72; slot += 8) EXPECT_EQ(Read<const void*>(g, slot), nullptr);

    const void* p = *instance.parameters();
    ExpectDefaults(p);
    const uint8_t* bytes = static_cast<const uint8_t*>(p);
    // Only the parameters selector writes byte 0, setting it to 1; the others leave the pattern
    // the host gave the new handle.
    EXPECT_EQ(bytes[0], selector == kSelectorParameters ? 1 : kxhost::HandleStore::kNewBytePattern);
    for (int unused = 1; unused < 4; ++unused) {
      EXPECT_EQ(bytes[unused], kxhost::HandleStore::kNewBytePattern) << "byte " << unused;
    }
  }
}

TEST_F(BrellocEntry, LaterCallsOnlyLockAndUnlockTheGlobalsAndSizeTheParameters) {
  ASSERT_EQ(instance_.Call(kSelectorPrepare), 0);
  host_.handles.ClearLog();
  // Offset 8 holds the first double, default 100; changing it shows whether later calls write the
  // defaults again.
  double* darkAmount = reinterpret_cast<double*>(static_cast<uint8_t*>(*instance_.parameters()) + 8);
  *darkAmount = 42;
  for (int16_t selector : {1, 2, 3, 4, 5, 6, -1, 2}) {
    EXPECT_EQ(instance_.Call(selector), 0) << selector;
    EXPECT_EQ(GlobalsLocks(), 0) << selector;
  }
  EXPECT_EQ(host_.handles.CountCalls(HandleOp::Lock), 8u);
  EXPECT_EQ(host_.handles.CountCalls(HandleOp::Unlock), 8u);
  // Parameters, prepare and start each check the kept block's size once.
  EXPECT_EQ(host_.handles.CountCalls(HandleOp::GetSize), 4u);
  // Eight locks, eight unlocks and four size checks make the whole log of 20, so no handle is
  // created or disposed after the first call.
  EXPECT_EQ(host_.handles.Log().size(), 20u);
  for (const auto& call : host_.handles.Log()) {
    if (call.op == HandleOp::GetSize) {
      EXPECT_EQ(call.handle, instance_.parameters());
      continue;
    }
    EXPECT_EQ(call.handle, instance_.globals());
    if (call.op == HandleOp::Lock) {
      EXPECT_EQ(call.moveHigh, 1);
    }
  }
  // Both suites were acquired during the first prepare call and none is asked for again.
  EXPECT_EQ(host_.suites.Acquires(), 2u);
  EXPECT_EQ(*darkAmount, 42) << "the defaults are not written again";
  EXPECT_EQ(static_cast<uint8_t*>(*instance_.parameters())[0], 0)
      << "the start selector replaces the parameters selector's 1 by the play-info test";
}

TEST_F(BrellocEntry, GlobalsThatMoveBetweenCallsAreFoundAgain) {
  // With every lock moving the block, the pointers at 0 and 32 only hold if the plugin reads the
  // globals through the handle afresh after each lock.
  host_.handles.SetMoveOnLock(true);
  for (int16_t selector : {1, 2, 6, 1}) {
    ASSERT_EQ(instance_.Call(selector), 0) << selector;
    const void* g = *instance_.globals();
    EXPECT_EQ(Read<const void*>(g, 0), instance_.resultWord());
    EXPECT_EQ(Read<const void*>(g, 32), host_.suites.Buffer());
  }
  // A moved block does not make the plugin acquire its suites again.
  EXPECT_EQ(host_.suites.Acquires(), 2u);
}

TEST_F(BrellocEntry, ParametersTheHostKeptAreTakenAsTheyStand) {
  // A zeroed block longer than 88 bytes is kept as it stands. Byte 0 becomes 1, but the int at 4
  // stays 0, so no defaults are written into it.
  HostHandle kept = host_.handles.New(96);
  std::memset(*kept, 0, 96);
  instance_.record().parameters = kept;
  ASSERT_EQ(instance_.Call(kSelectorParameters), 0);
  EXPECT_EQ(instance_.parameters(), kept);
  EXPECT_EQ(static_cast<uint8_t*>(*kept)[0], 1);
  EXPECT_EQ(Read<int32_t>(*kept, 4), 0);
  EXPECT_EQ(host_.handles.CountCalls(HandleOp::New), 1u) << "only the globals are created";
}

// A block saved by an older, shorter build would be read past its end: a new block with the
// defaults takes its place, and the short one goes back to the host.
TEST_F(BrellocEntry, AKeptParametersHandleShorterThanTheBlockIsReplacedByTheDefaults) {
  // Sizes 0 and 16 and 87, the last one byte short, all lie below the 88-byte block.
  for (int32_t size : {0, 16, 87}) {
    kxhost::Host host;
    Instance instance(host, *plugin_);
    HostHandle kept = host.handles.New(size);
    instance.record().parameters = kept;
    // Both selectors run, and only two handles live at the end, so the block made by the first
    // call is kept by the second.
    for (int16_t selector : {kSelectorPrepare, kSelectorParameters}) {
      ASSERT_EQ(instance.Call(selector), 0) << size;
    }
    EXPECT_NE(instance.parameters(), kept) << size;
    EXPECT_TRUE(host.handles.IsDisposed(kept)) << size;
    EXPECT_EQ(host.handles.SizeOf(instance.parameters()), 88) << size;
    ExpectDefaults(*instance.parameters());
    EXPECT_EQ(host.handles.LiveHandles(), 2u) << size << ": globals and parameters only";
    EXPECT_TRUE(host.handles.Violations().empty()) << size;
  }
}

enum class SuiteFault { BufferRefused, BufferRefusedStoring, PortsRefused, NoBasicSuite, NoAcquire };
const char* const kSuiteFaultNames[] = {"BufferRefused", "BufferRefusedStoring", "PortsRefused",
                                        "NoBasicSuite", "NoAcquire"};

class BrellocMissingSuite : public BrellocEntry,
                            public ::testing::WithParamInterface<SuiteFault> {};

TEST_P(BrellocMissingSuite, EndsThatCallAndEveryLaterOneWithMissingSuite) {
  // Static, so the address handed to RefuseStoring stays valid for the whole program.
  static int stored;
  // Two acquire calls are counted when a suite is refused. With no basic suite or no acquire proc,
  // none can be made.
  size_t acquires = 2;
  switch (GetParam()) {
    case SuiteFault::BufferRefused: host_.suites.Refuse(kBufferSuiteName, 2, 9); break;
    case SuiteFault::BufferRefusedStoring:
      host_.suites.RefuseStoring(kBufferSuiteName, 2, 9, &stored);
      break;
    case SuiteFault::PortsRefused: host_.suites.Refuse(kChannelPortsSuiteName, 3, 9); break;
    case SuiteFault::NoBasicSuite: host_.suites.SetMissing(true); acquires = 0; break;
    case SuiteFault::NoAcquire: host_.suites.Table().acquire = nullptr; acquires = 0; break;
  }
  for (int16_t selector : {1, 2, 6, 1}) {
    EXPECT_EQ(instance_.Call(selector), kResultMissingSuite) << selector;
    EXPECT_EQ(GlobalsLocks(), 0) << selector;
  }
  // The total stays at 2 over four calls, so a refusal is remembered and the later calls fail
  // without asking again.
  EXPECT_EQ(host_.suites.Acquires(), acquires);
  EXPECT_EQ(host_.handles.CountCalls(HandleOp::New), 2u) << "globals and parameters, once";
  EXPECT_EQ(static_cast<uint8_t*>(*instance_.parameters())[0], kxhost::HandleStore::kNewBytePattern)
      << "no handler ran";
}

INSTANTIATE_TEST_SUITE_P(Faults, BrellocMissingSuite,
                         ::testing::Values(SuiteFault::BufferRefused,
                                           SuiteFault::BufferRefusedStoring,
                                           SuiteFault::PortsRefused, SuiteFault::NoBasicSuite,
                                           SuiteFault::NoAcquire),
                         [](const auto& info) { return kSuiteFaultNames[int(info.param)]; });

TEST_F(BrellocEntry, HandleThatCannotBeCreatedGivesNoMemory) {
  // The first New fails, so not even the globals exist: data stays 0, no handle lives and no suite
  // is asked for.
  host_.handles.FailNewAt(1);
  EXPECT_EQ(instance_.Call(kSelectorPrepare), kResultNoMemory);
  EXPECT_EQ(instance_.data(), 0);
  EXPECT_EQ(host_.handles.LiveHandles(), 0u);
  EXPECT_TRUE(host_.suites.Log().empty());

  // The globals are made, the parameter block is not.
  host_.handles.FailNewAt(2);
  EXPECT_EQ(instance_.Call(6), kResultNoMemory);
  EXPECT_NE(instance_.data(), 0);
  EXPECT_EQ(instance_.parameters(), nullptr);
  // The globals made on this call are unlocked even though the call failed.
  EXPECT_EQ(GlobalsLocks(), 0);

  // The next selector that needs the block creates it.
  EXPECT_EQ(instance_.Call(kSelectorPrepare), 0);
  ASSERT_NE(instance_.parameters(), nullptr);
  ExpectDefaults(*instance_.parameters());

  // A failed lock of the globals also gives no memory, leaves no lock held, and does not stop the
  // next call.
  host_.handles.FailLockAt(1);
  EXPECT_EQ(instance_.Call(kSelectorPrepare), kResultNoMemory);
  EXPECT_EQ(GlobalsLocks(), 0);
  EXPECT_EQ(instance_.Call(kSelectorPrepare), 0);
}

class BrellocEmulatedHandles : public BrellocEntry,
                               public ::testing::WithParamInterface<HandleProcsVariant> {};

TEST_P(BrellocEmulatedHandles, UnusableHandleProcsTakeTheEmulation) {
  // Each variant makes the host's handle procs unusable in some way. The plugin then keeps its
  // blocks itself, so the host logs no handle call and owns neither handle.
  host_.handles.SetVariant(GetParam());
  ASSERT_EQ(instance_.Call(kSelectorParameters), 0);
  EXPECT_TRUE(host_.handles.Log().empty());
  ASSERT_NE(instance_.data(), 0);
  ASSERT_NE(instance_.parameters(), nullptr);
  EXPECT_FALSE(host_.handles.Owns(instance_.globals()));
  EXPECT_FALSE(host_.handles.Owns(instance_.parameters()));
  const void* p = *instance_.parameters();
  ExpectDefaults(p);
  EXPECT_EQ(static_cast<const uint8_t*>(p)[0], 1);
  const void* g = *instance_.globals();
  EXPECT_EQ(Read<const void*>(g, 24), host_.suites.ChannelPorts());

  const intptr_t data = instance_.data();
  EXPECT_EQ(instance_.Call(kSelectorPrepare), 0);
  // The second call finds the same emulated globals at the same address and acquires no suite
  // again.
  EXPECT_EQ(instance_.data(), data);
  EXPECT_EQ(*instance_.globals(), g);
  EXPECT_EQ(host_.suites.Acquires(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Variants, BrellocEmulatedHandles,
                         ::testing::Values(HandleProcsVariant::Null, HandleProcsVariant::Version0,
                                           HandleProcsVariant::Version2, HandleProcsVariant::Count7,
                                           HandleProcsVariant::NullSetSize,
                                           HandleProcsVariant::NullLock,
                                           HandleProcsVariant::NullUnlock),
                         [](const auto& info) {
                           // The variant's own name serves as the test name.
                           return std::string(kxhost::HandleProcsVariantName(info.param));
                         });

}  // namespace
