/*
 * Tests AcquirePluginGlobals and FillNewPluginGlobals against the simulated host. On the first
 * call, when the data word is 0, the block is created, locked and initialised with a result word
 * of 0, and only after init returns is the handle written into the data word. Later calls only
 * lock it, refresh the result and record pointers and reset the result to 0. When New or Lock
 * fails, the call returns null and leaves both words unchanged, and a block created just before a
 * failed lock is disposed again. FillNewPluginGlobals asks the basic suite for the channel-ports
 * and buffer suites, keeps only the ones it is given and reports a missing one in the result.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/host.h"
#include "shell/host_handles.h"
#include "shell/plugin_globals.h"

namespace {

using kxhost::HandleOp;

// What the init callback saw when it ran.
struct InitSeen {
  // resultWord and dataWord hold the values at the moment init ran. The -1 defaults show when init
  // never ran.
  int runs = 0;
  int16_t* result = nullptr;
  HostFilterRecord* record = nullptr;
  int16_t resultWord = -1;
  intptr_t dataWord = -1;
};
InitSeen g_seen;
// Lets the init callback read the fixture's data word, which shows the order of steps.
const intptr_t* g_dataWord = nullptr;

// Writes kResultMissingSuite so the test can see an init error reach the caller.
void RecordingInit(PluginGlobals* g) {
  ++g_seen.runs;
  g_seen.result = g->result;
  g_seen.record = g->filterRecord;
  g_seen.resultWord = *g->result;
  g_seen.dataWord = *g_dataWord;
  *g->result = kResultMissingSuite;  // an init error stays in the result word
}

class PluginGlobalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = {};
    g_dataWord = &data_;
    record_.handleProcs = host_.handles.Procs();
    record_.basicSuite = host_.suites.Suite();
  }
  PluginGlobals* Acquire(int16_t* result, HostFilterRecord* record) {
    return AcquirePluginGlobals(result, record, record->handleProcs, sizeof(PluginGlobals),
                                &data_, RecordingInit);
  }
  void Unlock() { UnlockHostHandle(record_.handleProcs, reinterpret_cast<HostHandle>(data_)); }

  kxhost::Host host_;
  kxhost::CallScope scope_{host_.Context()};
  HostFilterRecord record_{};
  intptr_t data_ = 0;
};

TEST_F(PluginGlobalsTest, FirstCallCreatesLocksAndInitialisesOnceThenLaterCallsOnlyLock) {
  int16_t first = 99;
  PluginGlobals* g = Acquire(&first, &record_);
  ASSERT_NE(g, nullptr);
  auto h = reinterpret_cast<HostHandle>(data_);
  // The size asked for is sizeof(PluginGlobals), passed in by Acquire.
  EXPECT_EQ(host_.handles.SizeOf(h), 72);
  EXPECT_EQ(host_.handles.LockCount(h), 1);
  // The lock asks the host to move the block high.
  EXPECT_EQ(host_.handles.Log().back().moveHigh, 1);
  EXPECT_EQ(g_seen.runs, 1);
  EXPECT_EQ(g_seen.result, &first);
  EXPECT_EQ(g_seen.record, &record_);
  EXPECT_EQ(g_seen.resultWord, 0);
  EXPECT_EQ(g_seen.dataWord, 0) << "the data word is set only after init returned";
  EXPECT_EQ(first, kResultMissingSuite);
  Unlock();

  int16_t second = 99;
  // A copy of the record, so the test can see filterRecord follow the current call's record.
  HostFilterRecord other = record_;
  g = Acquire(&second, &other);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g_seen.runs, 1);
  EXPECT_EQ(g->result, &second);
  EXPECT_EQ(g->filterRecord, &other);
  EXPECT_EQ(second, 0) << "a later call starts at 0 whatever the first one ended with";
  EXPECT_EQ(reinterpret_cast<HostHandle>(data_), h);
  EXPECT_EQ(host_.handles.CountCalls(HandleOp::New), 1u);
  Unlock();
  EXPECT_EQ(host_.handles.LockCount(h), 0);
}

TEST_F(PluginGlobalsTest, FailuresKeepNothingAndLeaveTheWordsAlone) {
  int16_t result = 99;
  // A failed New keeps nothing, and the data word stays 0.
  host_.handles.FailNewAt(1);
  EXPECT_EQ(Acquire(&result, &record_), nullptr);
  EXPECT_EQ(data_, 0);

  // Created, but the lock fails: the new handle is disposed again.
  host_.handles.FailLockAt(1);
  EXPECT_EQ(Acquire(&result, &record_), nullptr);
  EXPECT_EQ(data_, 0);
  ASSERT_EQ(host_.handles.CountCalls(HandleOp::New), 2u);
  EXPECT_EQ(host_.handles.CountCalls(HandleOp::Dispose), 1u);
  EXPECT_EQ(host_.handles.LiveHandles(), 0u);
  EXPECT_EQ(g_seen.runs, 0);
  EXPECT_EQ(result, 99);

  // A working block is made, then a lock failure on that existing block returns null but keeps its
  // handle in the data word.
  ASSERT_NE(Acquire(&result, &record_), nullptr);
  Unlock();
  const intptr_t kept = data_;
  result = 99;
  host_.handles.FailLockAt(1);
  EXPECT_EQ(Acquire(&result, &record_), nullptr);
  EXPECT_EQ(result, 99);
  EXPECT_EQ(data_, kept);
}

TEST_F(PluginGlobalsTest, EmulatedBlockIsCreatedOnceAndFoundAgain) {
  // With the Null variant, blocks are emulated and no host handle procs are logged. Such a block
  // is found again through the data word, and DisposeHostHandle with null procs frees it at the
  // end.
  host_.handles.SetVariant(kxhost::HandleProcsVariant::Null);
  record_.handleProcs = host_.handles.Procs();
  int16_t result = 99;
  PluginGlobals* first = Acquire(&result, &record_);
  ASSERT_NE(first, nullptr);
  PluginGlobals* again = Acquire(&result, &record_);
  EXPECT_EQ(again, first);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(g_seen.runs, 1);
  EXPECT_TRUE(host_.handles.Log().empty());
  DisposeHostHandle(nullptr, reinterpret_cast<HostHandle>(data_));
}

// How the host answers the two suite acquisitions.
enum class SuiteSetup { Served, PortsRefused, BufferRefusedStoring, NoBasicSuite, NoAcquire };

// The expected outcome of each setup: which suites are kept, the result, and how many acquisitions
// happen.
struct SuiteCase {
  SuiteSetup setup;
  bool ports, buffer;
  int16_t result;
  size_t acquires;
};

TEST_F(PluginGlobalsTest, NewBlockKeepsOnlySuitesTheHostGave) {
  const SuiteCase cases[] = {
      {SuiteSetup::Served, true, true, 0, 2},
      {SuiteSetup::PortsRefused, false, true, kResultMissingSuite, 2},
      {SuiteSetup::BufferRefusedStoring, true, false, kResultMissingSuite, 2},
      {SuiteSetup::NoBasicSuite, false, false, kResultMissingSuite, 0},
      {SuiteSetup::NoAcquire, false, false, kResultMissingSuite, 0},
  };
  // A non-null pointer, used both as documentInfo and as what the refusing host stores, so a
  // pointer from a refused acquisition is visibly not kept.
  int junk = 0;
  for (const SuiteCase& c : cases) {
    kxhost::Host host;
    kxhost::CallScope scope(host.Context());
    HostFilterRecord record{};
    record.documentInfo = &junk;
    record.basicSuite = host.suites.Suite();
    switch (c.setup) {
      case SuiteSetup::Served: break;
      case SuiteSetup::PortsRefused:
        host.suites.Refuse(kChannelPortsSuiteName, kChannelPortsSuiteVersion, 5);
        break;
      case SuiteSetup::BufferRefusedStoring:
        host.suites.RefuseStoring(kBufferSuiteName, kBufferSuiteVersion, 5, &junk);
        break;
      case SuiteSetup::NoBasicSuite: record.basicSuite = nullptr; break;
      case SuiteSetup::NoAcquire: host.suites.Table().acquire = nullptr; break;
    }
    // A new block is not cleared.
    alignas(PluginGlobals) uint8_t bytes[sizeof(PluginGlobals)];
    // The 0xCD fill proves FillNewPluginGlobals sets every slot checked below itself. Without a
    // basic suite or an acquire entry nothing is requested, and nothing is ever released.
    std::memset(bytes, 0xCD, sizeof bytes);
    auto* g = reinterpret_cast<PluginGlobals*>(bytes);
    int16_t result = 0;
    g->result = &result;
    g->filterRecord = &record;
    FillNewPluginGlobals(g);
    const int row = int(c.setup);
    EXPECT_EQ(g->channelPortsSuite, c.ports ? host.suites.ChannelPorts() : nullptr) << row;
    EXPECT_EQ(g->bufferSuite, c.buffer ? host.suites.Buffer() : nullptr) << row;
    EXPECT_EQ(result, c.result) << row;
    EXPECT_EQ(host.suites.Acquires(), c.acquires) << row;
    EXPECT_EQ(host.suites.Releases(), 0u) << row;
    EXPECT_EQ(g->documentInfo, &junk);
    for (void* slot : g->buffers) EXPECT_EQ(slot, nullptr);
  }
}

}  // namespace
