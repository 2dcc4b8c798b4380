// The host suites the library names, each acquired through the host's basic suite on first
// use and given back at unload.
//
// The registry is 21 static records. Each has its own initialiser, run at load in the
// registry's order (record 1 first, before any default-priority initialiser of the library),
// and each registers its release on the runtime's exit list as it is constructed: at unload,
// after the library's entry notification, the records are released from record 21 down. A
// record that holds no suite releases nothing.
//
// Failures are thrown as uint32_t: the host's error code, or kSuiteErrorParm when there is no
// basic suite to ask or it has no acquire procedure.
#pragma once

#include <cstdint>

#include "platform/hostapi/host_api.h"

// 'Parm': a suite was asked for before the host gave the library its basic suite.
constexpr uint32_t kSuiteErrorParm = HostFourCC("Parm");

struct HostSuiteRef {
  const void* suite = nullptr;  // NULL until acquired, and again after a release
  int32_t version;              // the version asked for
  const char* name;
  int32_t lastError = 0;  // the host's answer to the last acquire

  HostSuiteRef(const char* name, int32_t version);
  // The unload release: static records are destroyed from the runtime's exit list.
  ~HostSuiteRef();
  HostSuiteRef(const HostSuiteRef&) = delete;
  HostSuiteRef& operator=(const HostSuiteRef&) = delete;
};

// Asks the host for ref's suite, storing its answer in lastError. On failure the suite field
// is NULL whatever the host stored, so the next access asks again, and the error is thrown.
void AcquireHostSuite(HostSuiteRef& ref);

// ref's suite, acquired first when the record holds none.
const void* HostSuiteAccess(HostSuiteRef& ref);

// Gives ref's suite back to the host. Does nothing while the record holds no suite or has no
// name, or while there is no basic suite or it has no release procedure; the host's answer is
// not looked at.
void ReleaseHostSuite(HostSuiteRef& ref);

// Releases records 1 to 12 and 15 to 20; 13, 14 and 21 keep their suites until unload.
void ReleaseAllHostSuites();

// A record whose suite layout the shell knows.
template <class Suite>
struct TypedHostSuiteRef : HostSuiteRef {
  using HostSuiteRef::HostSuiteRef;
  const Suite* Access() { return static_cast<const Suite*>(HostSuiteAccess(*this)); }
};

constexpr int kSuiteRegistrySize = 21;

// Record n of the registry, 1 to kSuiteRegistrySize.
HostSuiteRef& SuiteRegistryRecord(int n);

// Record 10: "SP Access Suite" version 3.
extern TypedHostSuiteRef<HostAccessSuite> AccessSuiteRef;
// Record 11: "Photoshop GetFileList Suite for Plug-ins" version 4.
extern TypedHostSuiteRef<HostGetFileListSuite> GetFileListSuiteRef;
