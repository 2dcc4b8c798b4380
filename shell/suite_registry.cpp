#include "shell/suite_registry.h"

#include "shell/current_call.h"

HostSuiteRef::HostSuiteRef(const char* name, int32_t version) : version(version), name(name) {}

HostSuiteRef::~HostSuiteRef() { ReleaseHostSuite(*this); }

void AcquireHostSuite(HostSuiteRef& ref) {
  // A basic suite without its acquire procedure offers no suite at all.
  if (!CurrentBasicSuite || !CurrentBasicSuite->acquire) throw kSuiteErrorParm;
  const int32_t err = CurrentBasicSuite->acquire(ref.name, ref.version, &ref.suite);
  ref.lastError = err;
  if (err != 0) {
    // A host may store a pointer along with its refusal; keeping it would have the record
    // used and released as if it held the suite.
    ref.suite = nullptr;
    throw static_cast<uint32_t>(err);
  }
}

const void* HostSuiteAccess(HostSuiteRef& ref) {
  if (!ref.suite) AcquireHostSuite(ref);
  return ref.suite;
}

void ReleaseHostSuite(HostSuiteRef& ref) {
  if (!ref.suite || !ref.name || !CurrentBasicSuite || !CurrentBasicSuite->release) return;
  CurrentBasicSuite->release(ref.name, ref.version);
  ref.suite = nullptr;
}

// The records in the registry's order. Each priority is the record's place in that order,
// which is the order of construction at load and, reversed, the order of release at unload.
namespace {
HostSuiteRef record1 __attribute__((init_priority(101)))("df135115-c769-11d0-8079-00c04fd7ec47", 3);
HostSuiteRef record2 __attribute__((init_priority(102)))("bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee", 3);
HostSuiteRef record3 __attribute__((init_priority(103)))("3eb7c480-8797-11d1-8da7-00c04fd5f7ee", 2);
HostSuiteRef record4 __attribute__((init_priority(104)))("df135117-c769-11d0-8079-00c04fd7ec47", 3);
HostSuiteRef record5 __attribute__((init_priority(105)))("df135116-c769-11d0-8079-00c04fd7ec47", 2);
HostSuiteRef record6 __attribute__((init_priority(106)))("61e608b0-40fd-11d1-8da3-00c04fd5f7ee", 1);
HostSuiteRef record7 __attribute__((init_priority(107)))("Photoshop UIHooks Suite for Plug-ins", 1);
HostSuiteRef record8 __attribute__((init_priority(108)))("Photoshop Handle Suite for Plug-ins", 2);
HostSuiteRef record9 __attribute__((init_priority(109)))("AS ZString Suite", 1);
}  // namespace
TypedHostSuiteRef<HostAccessSuite> AccessSuiteRef
    __attribute__((init_priority(110)))(kAccessSuiteName, kAccessSuiteVersion);
TypedHostSuiteRef<HostGetFileListSuite> GetFileListSuiteRef
    __attribute__((init_priority(111)))(kGetFileListSuiteName, kGetFileListSuiteVersion);
namespace {
HostSuiteRef record12 __attribute__((init_priority(112)))("Photoshop Buffer Suite for Plug-ins", 1);
TypedHostSuiteRef<HostBufferSuite> record13
    __attribute__((init_priority(113)))(kBufferSuiteName, kBufferSuiteVersion);
HostSuiteRef record14 __attribute__((init_priority(114)))("Photoshop Buffer Procs for Plug-ins", 2);
TypedHostSuiteRef<HostChannelPortsSuite> record15
    __attribute__((init_priority(115)))(kChannelPortsSuiteName, kChannelPortsSuiteVersion);
HostSuiteRef record16 __attribute__((init_priority(116)))("SP Runtime Suite", 5);
HostSuiteRef record17 __attribute__((init_priority(117)))("Photoshop Property Suite for Plug-ins", 1);
HostSuiteRef record18 __attribute__((init_priority(118)))("Photoshop Alias Utility Suite", 1);
HostSuiteRef record19 __attribute__((init_priority(119)))("Photoshop Resource Suite for Plug-ins", 3);
// One suite layout in two versions, so 20 and 21 share a type.
HostSuiteRef record20 __attribute__((init_priority(120)))("JavaScript Scripting Suite", 2);
HostSuiteRef record21 __attribute__((init_priority(121)))("JavaScript Scripting Suite", 3);

HostSuiteRef* const kRecords[kSuiteRegistrySize] = {
    &record1,  &record2,  &record3,  &record4,  &record5,  &record6,  &record7,
    &record8,  &record9,  &AccessSuiteRef, &GetFileListSuiteRef, &record12, &record13, &record14,
    &record15, &record16, &record17, &record18, &record19, &record20, &record21};
}  // namespace

HostSuiteRef& SuiteRegistryRecord(int n) { return *kRecords[n - 1]; }

void ReleaseAllHostSuites() {
  static constexpr int kReleased[] = {1, 2, 3, 4, 5, 6, 8, 7, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20};
  for (int n : kReleased) ReleaseHostSuite(SuiteRegistryRecord(n));
}
