// Load and unload of a library built from the shell: the suite registry, the entry
// notification and the module handle, seen through the loading and unloading of a probe library
// that carries the plug-ins' start-up glue, and the plug-ins' own load and unload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/filter_run.h"
#include "host/host.h"
#include "host/instance.h"
#include "host/plugin.h"
#include "platform/win32/win32_types.h"
#include "shell/suite_registry.h"

namespace {

using kxhost::SuiteCall;

// One registry entry as the tests expect it: the name and version that a probe record must carry,
// and that the host log must show for that record's acquire or release.
struct Suite {
  const char* name;
  int32_t version;
};
// The registry by record number (index 0 is record 1).
const Suite kRegistry[kSuiteRegistrySize] = {
    {"df135115-c769-11d0-8079-00c04fd7ec47", 3},
    {"bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee", 3},
    {"3eb7c480-8797-11d1-8da7-00c04fd5f7ee", 2},
    {"df135117-c769-11d0-8079-00c04fd7ec47", 3},
    {"df135116-c769-11d0-8079-00c04fd7ec47", 2},
    {"61e608b0-40fd-11d1-8da3-00c04fd5f7ee", 1},
    {"Photoshop UIHooks Suite for Plug-ins", 1},
    {"Photoshop Handle Suite for Plug-ins", 2},
    {"AS ZString Suite", 1},
    {"SP Access Suite", 3},
    {"Photoshop GetFileList Suite for Plug-ins", 4},
    {"Photoshop Buffer Suite for Plug-ins", 1},
    {"Photoshop Buffer Suite for Plug-ins", 2},
    {"Photoshop Buffer Procs for Plug-ins", 2},
    {"Photoshop ChannelPorts Suite for Plug-ins", 3},
    {"SP Runtime Suite", 5},
    {"Photoshop Property Suite for Plug-ins", 1},
    {"Photoshop Alias Utility Suite", 1},
    {"Photoshop Resource Suite for Plug-ins", 3},
    {"JavaScript Scripting Suite", 2},
    {"JavaScript Scripting Suite", 3},
};
// Maps a 1-based record number to the table, so Record(21) is kRegistry[20]. There is no range
// check, so callers keep n within 1..kSuiteRegistrySize.
const Suite& Record(int n) { return kRegistry[n - 1]; }

// SetUp and Unload pass this same path to IsLoaded, so the load state they check is the state of
// the library that Probe::Open opens.
const std::string kProbePath =
    std::string(KX_BINARY_DIR) + "/probes/kx_registry_probe" + KX_MODULE_SUFFIX;

bool IsLoaded(const std::string& path) { return kxhost::IsLibraryLoaded(path); }

// The probe library and its exports.
struct Probe {
  // Null until Open succeeds. Close puts it back to null, so a second Close, as TearDown does
  // after a test's own Unload, closes nothing.
  void* library = nullptr;
  // This and the other function pointers have no initial value until Open binds them, so no export
  // may be called before Open.
  HINSTANCE (*ownModule)();
  HINSTANCE (*moduleAtInitialisation)();
  const char* (*record21NameAtInitialisation)();
  HINSTANCE* (*moduleInstance)();
  BOOL (*dllMain)(HINSTANCE, DWORD);
  void (*setBasicSuite)(HostBasicSuite*);
  HostSuiteRef* (*record)(int);
  uint32_t (*access)(int, const void**);
  uint32_t (*acquire)(int);
  void (*release)(int);
  void (*releaseAll)();
  uint32_t (*getModuleInstance)(HostPluginRef, HINSTANCE*);

  template <class F>
  void Bind(F*& f, const char* name) {
    // The symbol's address is cast to the exact pointer type of the field. An ASSERT inside this
    // void helper returns only from Bind, so Open goes on binding the remaining exports after a
    // missing one, and the test records the failure.
    f = reinterpret_cast<F*>(kxhost::LibrarySymbol(library, name));
    ASSERT_NE(f, nullptr) << name;
  }
  void Open() {
    // If OpenLibrary throws, the assertion returns from Open at once, leaving library null and
    // every export unbound.
    ASSERT_NO_THROW(library = kxhost::OpenLibrary(kProbePath));
    Bind(ownModule, "KxProbeOwnModule");
    Bind(moduleAtInitialisation, "KxProbeModuleAtInitialisation");
    Bind(record21NameAtInitialisation, "KxProbeRecord21NameAtInitialisation");
    Bind(moduleInstance, "KxProbeModuleInstance");
    Bind(dllMain, "KxProbeDllMain");
    Bind(setBasicSuite, "KxProbeSetBasicSuite");
    Bind(record, "KxProbeRecord");
    Bind(access, "KxProbeAccess");
    Bind(acquire, "KxProbeAcquire");
    Bind(release, "KxProbeRelease");
    Bind(releaseAll, "KxProbeReleaseAll");
    Bind(getModuleInstance, "KxProbeGetModuleInstance");
  }
  void Close() {
    // Closing the library runs its unload path, which is where the tests expect the entry
    // notification and the releases from record 21 down.
    if (library) kxhost::CloseLibrary(library);
    library = nullptr;
  }
};

// What the module handle of the library under test held at each release the host saw.
HINSTANCE* g_observedModuleInstance = nullptr;
// One entry per release that reaches the host through ReleaseObservingModule, holding the probe's
// module handle at that moment, or null when no handle pointer is being observed.
std::vector<HINSTANCE> g_moduleAtRelease;

// Acquire procedure of the basic suite handed to the probe: it forwards to the suite host returned
// by CurrentSuiteHost, which is where the tests read the log.
int32_t AcquireThroughHost(const char* name, int32_t version, const void** suite) {
  return kxhost::CurrentSuiteHost().Acquire(name, version, suite);
}
int32_t ReleaseObservingModule(const char* name, int32_t version) {
  // The handle is read before the release is forwarded, and read through the pointer rather than
  // from a copy, so each entry shows what the library held at that very release.
  g_moduleAtRelease.push_back(g_observedModuleInstance ? *g_observedModuleInstance : nullptr);
  return kxhost::CurrentSuiteHost().Release(name, version);
}

// Each test loads a fresh probe; the host serves every suite of the registry, through a basic
// suite that also notes the probe's module handle at every release.
class LibraryLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // A probe left loaded by an earlier test would make this test's load reuse the old state, so
    // the test stops here.
    ASSERT_FALSE(IsLoaded(kProbePath));
    for (int n = 1; n <= kSuiteRegistrySize; ++n) {
      // Each record gets its own dummy address, so a test can tell which record received which
      // suite. Record 10 gets no dummy: the tests expect it to hold host_.suites.Access() instead.
      if (n != 10) host_.suites.Serve(Record(n).name, Record(n).version, &dummies_[n - 1]);
    }
    probe_.Open();
    module_ = probe_.ownModule();
    // Gives ReleaseObservingModule a pointer into the probe's own storage. TearDown nulls it after
    // unload because the pointer then refers to unloaded memory.
    g_observedModuleInstance = probe_.moduleInstance();
    // The vector is global, so entries from an earlier test must be dropped.
    g_moduleAtRelease.clear();
  }
  void TearDown() override {
    // Runs even when the test already unloaded. Close is then a no-op, but the not-loaded
    // expectation is checked once more.
    Unload();
    g_observedModuleInstance = nullptr;
  }
  // Until this is called the probe has no basic suite, and its access and module queries return
  // kSuiteErrorParm without calling the host.
  void GiveBasicSuite() { probe_.setBasicSuite(&basic_); }
  void Unload() {
    probe_.Close();
    EXPECT_FALSE(IsLoaded(kProbePath));
  }
  // The host's log from entry `from` on.
  std::vector<SuiteCall> LogFrom(size_t from) const {
    const auto& log = host_.suites.Log();
    // Clamping keeps the start iterator valid. With a log of 3 entries and from = 5, the result is
    // an empty vector.
    return {log.begin() + std::min(from, log.size()), log.end()};
  }
  void AcquireAll() {
    // Acquires records 1 to 21 in turn. A failing ASSERT returns only from this helper, so the
    // caller continues after the first failure.
    for (int n = 1; n <= kSuiteRegistrySize; ++n) ASSERT_EQ(probe_.acquire(n), 0u) << n;
  }
  // Expects the calls to be releases of these records, in this order.
  static void ExpectReleases(const std::vector<SuiteCall>& calls, const std::vector<int>& records) {
    // The size is asserted first so that the indexed loop below never reads past either vector.
    ASSERT_EQ(calls.size(), records.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_TRUE(calls[i].release) << i;
      EXPECT_EQ(calls[i].name, Record(records[i]).name) << i;
      EXPECT_EQ(calls[i].version, Record(records[i]).version) << "record " << records[i];
    }
  }

  kxhost::Host host_;
  // Declared after host_ because it is built from host_.Context(). Members are built in
  // declaration order, so moving it above host_ would use an unbuilt host.
  kxhost::CallScope scope_{host_.Context()};
  HostBasicSuite basic_{AcquireThroughHost, ReleaseObservingModule};
  // Only the addresses matter: each is the suite pointer that the host hands out for the record of
  // the same number.
  int dummies_[kSuiteRegistrySize] = {};
  Probe probe_;
  HINSTANCE module_ = nullptr;
};

TEST_F(LibraryLoad, LoadBuildsTheRecordsInOrderThenNotifiesTheEntry) {
  // Every record is already built before any host call: the right name and version, no suite and
  // no error.
  ASSERT_NE(module_, nullptr);
  for (int n = 1; n <= kSuiteRegistrySize; ++n) {
    const HostSuiteRef& r = *probe_.record(n);
    EXPECT_STREQ(r.name, Record(n).name) << n;
    EXPECT_EQ(r.version, Record(n).version) << n;
    EXPECT_EQ(r.suite, nullptr) << n;
    EXPECT_EQ(r.lastError, 0) << n;
  }
  // The library's own initialisers find the records built and the entry not yet notified.
  EXPECT_STREQ(probe_.record21NameAtInitialisation(), Record(21).name);
  // The library's initialisers ran after the records were built but before the entry point stored
  // the module handle.
  EXPECT_EQ(probe_.moduleAtInitialisation(), nullptr);
  EXPECT_EQ(*probe_.moduleInstance(), module_);
  HINSTANCE got = nullptr;
  // A null plug-in reference gives back the stored module handle with status 0, without asking the
  // host.
  EXPECT_EQ(probe_.getModuleInstance(nullptr, &got), 0u);
  EXPECT_EQ(got, module_);

  GiveBasicSuite();
  Unload();
  // Having a basic suite is not enough for a release; a record must also hold a suite.
  EXPECT_TRUE(host_.suites.Log().empty()) << "no record was acquired, so none is released";
}

TEST_F(LibraryLoad, UnloadNotifiesTheEntryThenReleasesFromRecord21Down) {
  GiveBasicSuite();
  AcquireAll();
  const size_t acquires = host_.suites.Log().size();
  *probe_.moduleInstance() = nullptr;  // only the detach notification puts it back
  Unload();
  std::vector<int> order;
  // Expected release order is 21, 20, ..., 1.
  for (int n = kSuiteRegistrySize; n >= 1; --n) order.push_back(n);
  ExpectReleases(LogFrom(acquires), order);
  EXPECT_EQ(g_moduleAtRelease, std::vector<HINSTANCE>(kSuiteRegistrySize, module_));
}

TEST_F(LibraryLoad, UnloadReleasesOnlyTheRecordsThatHoldASuite) {
  GiveBasicSuite();
  // Record 10 is acquired and then given back by hand, so at unload only 3, 12 and 20 hold a
  // suite, and they are released from the highest number down.
  for (int n : {3, 12, 20, 10}) ASSERT_EQ(probe_.acquire(n), 0u);
  probe_.release(10);
  const size_t before = host_.suites.Log().size();
  Unload();
  ExpectReleases(LogFrom(before), {20, 12, 3});
}

TEST_F(LibraryLoad, AccessBeforeTheFirstHostCallThrowsParm) {
  // Pins the error constant to the value this test expects the probe to return.
  EXPECT_EQ(kSuiteErrorParm, 0x5061726Du);
  for (int n : {1, 10, 21}) {
    // Starts from a non-null pointer. Only the status and the record are checked, not whether this
    // pointer is overwritten.
    const void* suite = &module_;
    EXPECT_EQ(probe_.access(n, &suite), kSuiteErrorParm);
    EXPECT_EQ(probe_.record(n)->suite, nullptr);
    // A refusal made for lack of a basic suite is not stored in the record's lastError.
    EXPECT_EQ(probe_.record(n)->lastError, 0);
  }
  EXPECT_TRUE(host_.suites.Log().empty());
}

// A basic suite whose acquire or release is missing: acquiring fails as if there were no basic
// suite, and nothing is released, at a call or at unload.
TEST_F(LibraryLoad, BasicSuiteProceduresThatAreNullAreNeverCalled) {
  // Only the acquire procedure is null, and this fails like having no basic suite: with a plug-in
  // reference, even the module query returns kSuiteErrorParm.
  HostBasicSuite noAcquire{nullptr, ReleaseObservingModule};
  probe_.setBasicSuite(&noAcquire);
  int plugin = 0;
  HINSTANCE got = nullptr;
  EXPECT_EQ(probe_.getModuleInstance(reinterpret_cast<HostPluginRef>(&plugin), &got),
            kSuiteErrorParm);
  for (int n : {1, 10, 21}) {
    const void* suite = &module_;
    EXPECT_EQ(probe_.access(n, &suite), kSuiteErrorParm) << n;
    EXPECT_EQ(probe_.record(n)->suite, nullptr) << n;
    EXPECT_EQ(probe_.record(n)->lastError, 0) << n;
  }

  GiveBasicSuite();
  ASSERT_EQ(probe_.acquire(5), 0u);
  ASSERT_EQ(probe_.acquire(21), 0u);
  // From here the release procedure is null. A single release, releaseAll and unload all leave
  // record 5 held and the host log unchanged.
  HostBasicSuite noRelease{AcquireThroughHost, nullptr};
  probe_.setBasicSuite(&noRelease);
  const size_t before = host_.suites.Log().size();
  probe_.release(5);
  EXPECT_NE(probe_.record(5)->suite, nullptr);
  probe_.releaseAll();
  Unload();
  EXPECT_EQ(host_.suites.Log().size(), before);
  EXPECT_TRUE(g_moduleAtRelease.empty());
}

TEST_F(LibraryLoad, FailedAcquireKeepsNoSuiteAndTheNextAccessAsksAgain) {
  GiveBasicSuite();
  int stored = 0;
  for (bool hostStores : {false, true}) {
    SCOPED_TRACE(hostStores);
    // Round one refuses record 4. Round two refuses record 17 through RefuseStoring, and its
    // record must still end up holding no suite.
    const int n = hostStores ? 17 : 4;
    const Suite& s = Record(n);
    if (hostStores) host_.suites.RefuseStoring(s.name, s.version, -77, &stored);
    else host_.suites.Refuse(s.name, s.version, -77);

    const void* suite = nullptr;
    // The host's negative error comes back as the unsigned status, while lastError keeps the
    // signed value -77.
    EXPECT_EQ(probe_.access(n, &suite), uint32_t(-77));
    EXPECT_EQ(probe_.record(n)->lastError, -77);
    EXPECT_EQ(probe_.record(n)->suite, nullptr);
    probe_.release(n);  // nothing to give back

    host_.suites.Serve(s.name, s.version, &dummies_[n - 1]);
    const size_t before = host_.suites.Log().size();
    EXPECT_EQ(probe_.access(n, &suite), 0u);
    EXPECT_EQ(suite, &dummies_[n - 1]);
    EXPECT_EQ(probe_.record(n)->lastError, 0);
    // After serving the suite, exactly one new entry appears, and it is an acquire. So the refusal
    // was not cached and left nothing to give back.
    ASSERT_EQ(LogFrom(before).size(), 1u) << "the failed acquire left no release behind";
    EXPECT_FALSE(LogFrom(before)[0].release);
  }
}

TEST_F(LibraryLoad, OneSuiteInTwoVersionsIsTwoAcquisitions) {
  GiveBasicSuite();
  // Records 12 and 13, and 20 and 21, share a name but differ in version, and each record is
  // acquired and released on its own.
  for (const auto& [first, second] : {std::pair{12, 13}, std::pair{20, 21}}) {
    SCOPED_TRACE(first);
    const size_t before = host_.suites.Log().size();
    const void* suite = nullptr;
    ASSERT_EQ(probe_.access(first, &suite), 0u);
    EXPECT_EQ(suite, &dummies_[first - 1]);
    EXPECT_EQ(probe_.record(second)->suite, nullptr);
    ASSERT_EQ(probe_.access(second, &suite), 0u);
    EXPECT_EQ(suite, &dummies_[second - 1]);
    // A record that already holds a suite answers from it, so only two acquires are logged for
    // three accesses.
    ASSERT_EQ(probe_.access(second, &suite), 0u);  // held: no new acquire
    const std::vector<SuiteCall> acquires = LogFrom(before);
    ASSERT_EQ(acquires.size(), 2u);
    EXPECT_EQ(acquires[0].version, Record(first).version);
    EXPECT_EQ(acquires[1].version, Record(second).version);

    probe_.release(first);
    ExpectReleases(LogFrom(before + 2), {first});
    EXPECT_NE(probe_.record(second)->suite, nullptr);
  }
  const size_t before = host_.suites.Log().size();
  Unload();
  // Only the second version of each pair is still held, released in descending record order.
  ExpectReleases(LogFrom(before), {21, 13});
}

TEST_F(LibraryLoad, ReleaseAllKeepsRecords13_14And21UntilUnload) {
  GiveBasicSuite();
  AcquireAll();
  size_t before = host_.suites.Log().size();
  probe_.releaseAll();
  // Record 8 is released before record 7, and records 13, 14 and 21 are skipped. The order is
  // spelled out rather than built from a loop.
  ExpectReleases(LogFrom(before), {1, 2, 3, 4, 5, 6, 8, 7, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20});
  for (int n = 1; n <= kSuiteRegistrySize; ++n) {
    const bool kept = n == 13 || n == 14 || n == 21;
    EXPECT_EQ(probe_.record(n)->suite != nullptr, kept) << n;
    EXPECT_EQ(probe_.record(n)->lastError, 0) << n;
  }
  const void* suite = nullptr;
  // After releaseAll, record 7 holds no suite, so this access acquires it again. Unload then
  // releases it after the kept records 21, 14 and 13.
  ASSERT_EQ(probe_.access(7, &suite), 0u);  // a released record is acquired again
  before = host_.suites.Log().size();
  Unload();
  ExpectReleases(LogFrom(before), {21, 14, 13, 7});
}

TEST_F(LibraryLoad, ReleaseNeedsASuiteANameAndTheBasicSuite) {
  GiveBasicSuite();
  // A record without a suite is skipped, so nothing is logged for it.
  probe_.release(5);  // never acquired
  ASSERT_EQ(probe_.acquire(5), 0u);
  ASSERT_EQ(probe_.acquire(6), 0u);
  const size_t before = host_.suites.Log().size();

  HostSuiteRef& r5 = *probe_.record(5);
  const char* name = r5.name;
  // With the name nulled the release is skipped and the suite stays held. The name is restored so
  // the record is back as built before unload.
  r5.name = nullptr;
  probe_.release(5);
  EXPECT_NE(r5.suite, nullptr);
  r5.name = name;

  // With the basic suite removed, neither a single release nor releaseAll reaches the host.
  probe_.setBasicSuite(nullptr);
  probe_.release(6);
  EXPECT_NE(probe_.record(6)->suite, nullptr);
  probe_.releaseAll();
  EXPECT_EQ(host_.suites.Log().size(), before);

  // At unload without a basic suite nothing can be given back either.
  Unload();
  EXPECT_EQ(host_.suites.Log().size(), before);
}

TEST_F(LibraryLoad, DllMainStoresTheModuleWhateverTheReason) {
  int other = 0;
  const auto fake = reinterpret_cast<HINSTANCE>(&other);
  for (DWORD reason : {DWORD(DLL_PROCESS_ATTACH), DWORD(DLL_THREAD_ATTACH), DWORD(DLL_THREAD_DETACH),
                       DWORD(DLL_PROCESS_DETACH), DWORD(77)}) {
    *probe_.moduleInstance() = nullptr;
    EXPECT_EQ(probe_.dllMain(fake, reason), TRUE);
    EXPECT_EQ(*probe_.moduleInstance(), fake) << reason;
  }
}

// GetModuleInstance with a plug-in reference, against each answer of the access suite.
struct ModuleCase {
  const char* what;
  kxhost::AccessAnswers answers;
  bool stores;             // the result becomes ModuleInstance
  int expected;            // 1 first module, 2 second, 0 the stored one
  // Access procedure numbers, in the order one module query calls them. For procedure 2 the
  // reference passed is the plug-in; for every other procedure it is the host's AccessReference.
  std::vector<int> calls;  // access procedures called
};

// Lets gtest print each parameter by its name instead of its bytes.
void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.what; }

class ModuleInstanceOfPlugin : public LibraryLoad,
                               public ::testing::WithParamInterface<ModuleCase> {};

// Only the addresses of these globals are used, as distinct fake handles. They are globals so the
// addresses already exist when the test values are built at static initialisation.
int g_first, g_second, g_stored, g_plugin;
HINSTANCE AsModule(int* p) { return reinterpret_cast<HINSTANCE>(p); }

TEST_P(ModuleInstanceOfPlugin, FollowsTheAccessSuite) {
  const ModuleCase& c = GetParam();
  GiveBasicSuite();
  host_.suites.AccessAnswer() = c.answers;
  *probe_.moduleInstance() = AsModule(&g_stored);
  const auto plugin = reinterpret_cast<HostPluginRef>(&g_plugin);

  // Two identical rounds. The access log must then hold the procedure sequence twice, so the
  // answers are asked for on each query, and the second round also sees what the first round
  // stored.
  for (int round = 0; round < 2; ++round) {
    HINSTANCE got = nullptr;
    // Every case returns status 0. When the access suite's answers fail, the stored handle is
    // returned instead of an error.
    EXPECT_EQ(probe_.getModuleInstance(plugin, &got), 0u);
    HINSTANCE expected = c.expected == 1   ? AsModule(&g_first)
                         : c.expected == 2 ? AsModule(&g_second)
                                           : AsModule(&g_stored);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(*probe_.moduleInstance(), c.stores ? expected : AsModule(&g_stored));
  }
  const auto& calls = host_.suites.AccessLog();
  ASSERT_EQ(calls.size(), 2 * c.calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    const int procedure = c.calls[i % c.calls.size()];
    EXPECT_EQ(calls[i].procedure, procedure);
    EXPECT_EQ(calls[i].reference, procedure == 2 ? static_cast<const void*>(plugin)
                                                 : host_.suites.AccessReference());
  }
  // The access suite is held by record 10 from the first call on.
  ASSERT_EQ(host_.suites.Acquires(), 1u);
  EXPECT_EQ(host_.suites.Log()[0].name, kAccessSuiteName);
  EXPECT_EQ(probe_.record(10)->suite, host_.suites.Access());
}

// Builds AccessAnswers in field order: plug-in error, the without-access flag, platform error, and
// the two module pointers.
kxhost::AccessAnswers Answers(int32_t pluginError, bool withoutAccess, int32_t platformError,
                              int* first, int* second) {
  return {pluginError, withoutAccess, platformError, {first, second}};
}

INSTANTIATE_TEST_SUITE_P(
    AccessAnswers, ModuleInstanceOfPlugin,
    ::testing::Values(
        ModuleCase{"second", Answers(0, false, 0, &g_first, &g_second), true, 2, {2, 6}},
        ModuleCase{"first", Answers(0, false, 0, &g_first, nullptr), true, 1, {2, 6}},
        ModuleCase{"noAccess", Answers(-5, false, 0, &g_first, &g_second), false, 0, {2}},
        ModuleCase{"nullAccess", Answers(0, true, 0, &g_first, &g_second), false, 0, {2}},
        ModuleCase{"noPlatform", Answers(0, false, -6, &g_first, &g_second), false, 0, {2, 6}}),
    [](const ::testing::TestParamInfo<ModuleCase>& info) { return info.param.what; });

TEST_F(LibraryLoad, ModuleInstanceOfPluginPassesOnTheAccessSuitesFailures) {
  int plugin = 0;
  const auto ref = reinterpret_cast<HostPluginRef>(&plugin);
  *probe_.moduleInstance() = AsModule(&g_stored);
  HINSTANCE got = nullptr;
  // No basic suite yet, so the query fails with kSuiteErrorParm before the host is involved.
  EXPECT_EQ(probe_.getModuleInstance(ref, &got), kSuiteErrorParm);

  GiveBasicSuite();
  host_.suites.Refuse(kAccessSuiteName, kAccessSuiteVersion, -30);
  // The refusal of the access suite is returned as the status and kept in record 10. No access
  // procedure runs, and the stored handle stays.
  EXPECT_EQ(probe_.getModuleInstance(ref, &got), uint32_t(-30));
  EXPECT_EQ(probe_.record(10)->lastError, -30);
  EXPECT_EQ(*probe_.moduleInstance(), AsModule(&g_stored));
  EXPECT_TRUE(host_.suites.AccessLog().empty());
}

// The plug-ins: every load builds the registry and every unload runs the releases, which find
// nothing acquired after a run of the filter; a hundred rounds leave nothing behind.
TEST(PluginLoad, RepeatedLoadRunAndUnloadReleasesNothing) {
  for (const char* file : {"Brelloc.8bf", "Ombrivane.8bf"}) {
    SCOPED_TRACE(file);
    const std::string path = std::string(KX_PLUGIN_DIR) + "/" + file;
    // Each round builds a fresh host, so the release count and the log checked below cover only
    // that round's load, run and unload.
    for (int round = 0; round < 100; ++round) {
      kxhost::Host host;
      {
        kxhost::CallScope scope(host.Context());  // a release at unload reaches this host
        kxhost::Plugin plugin(path);
        kxhost::Instance instance(host, plugin);
        kxhost::Document document(16, 9, 8, 3);
        kxhost::RunOptions options;
        options.callAbout = options.callParameters = true;
        const kxhost::RunReport report = kxhost::FilterRun(instance, document).Run(options);
        // Only the first round's filter result is checked. Later rounds test that loading and
        // unloading repeat without leaving anything behind.
        if (round == 0) {
          EXPECT_EQ(report.result, 0);
        }
      }
      // The inner block has ended, so the plug-in must be unloaded here, while host is still alive
      // for the checks.
      ASSERT_FALSE(IsLoaded(path)) << round;
      ASSERT_EQ(host.suites.Releases(), 0u) << round;
      for (const SuiteCall& c : host.suites.Log()) {
        // Every logged call must be for one of two suites: the channel ports suite at version 3 or
        // the buffer suite at version 2.
        ASSERT_TRUE((c.name == kChannelPortsSuiteName && c.version == 3) ||
                    (c.name == kBufferSuiteName && c.version == 2))
            << c.name;
      }
    }
  }
}

}  // namespace
