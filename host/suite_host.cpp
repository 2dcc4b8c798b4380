/*
 * Implements the test host's suites. The C procedures a plug-in calls forward to the SuiteHost
 * that CurrentSuiteHost returns, which answers from its entries and records every call. Acquire
 * and Release look up an exact (name, version) pair among the entries made by Serve, Refuse and
 * RefuseStoring. The access procedures log a procedure number and answer from AccessAnswers.
 */
#include "host/suite_host.h"

#include "host/callback_context.h"

namespace kxhost {

namespace {

int32_t ProcAcquire(const char* name, int32_t version, const void** suite) {
  return CurrentSuiteHost().Acquire(name, version, suite);
}
int32_t ProcRelease(const char* name, int32_t version) {
  return CurrentSuiteHost().Release(name, version);
}
// Frees nothing: it counts the call and empties the caller's slot when one is given.
void ProcBufferDispose(void** buffer) {
  CurrentSuiteHost().CountBufferDisposal();
  if (buffer) *buffer = nullptr;
}

int32_t ProcPluginAccess(HostPluginRef plugin, HostAccessRef* access) {
  return CurrentSuiteHost().PluginAccess(plugin, access);
}
int32_t ProcPlatformAccess(HostAccessRef access, HostPlatformAccess* platform) {
  return CurrentSuiteHost().PlatformAccess(access, platform);
}
// The access procedures no plug-in of ours calls.
void ProcAccessUnexpected() {
  CurrentSuiteHost().AccessUnexpected();
}

}  // namespace

// The access table has seven procedures. Only positions 2 and 6 are served, and those are the
// numbers AccessCall logs; every other position logs -1.
SuiteHost::SuiteHost()
    : basic_{HostCallback<ProcAcquire>::Call, HostCallback<ProcRelease>::Call},
      buffer_{HostCallback<ProcBufferDispose>::Call},
      access_{HostCallback<ProcAccessUnexpected>::Call, HostCallback<ProcAccessUnexpected>::Call,
              HostCallback<ProcPluginAccess>::Call,     HostCallback<ProcAccessUnexpected>::Call,
              HostCallback<ProcAccessUnexpected>::Call, HostCallback<ProcAccessUnexpected>::Call,
              HostCallback<ProcPlatformAccess>::Call} {
  Serve(kChannelPortsSuiteName, kChannelPortsSuiteVersion, &channelPorts_);
  Serve(kBufferSuiteName, kBufferSuiteVersion, &buffer_);
  Serve(kAccessSuiteName, kAccessSuiteVersion, &access_);
}

void SuiteHost::Serve(const std::string& name, int32_t version, const void* suite) {
  // Serving the same name and version again replaces the entry instead of adding one.
  EntryFor(name, version) = {name, version, suite, 0, false};
}

void SuiteHost::Refuse(const std::string& name, int32_t version, int32_t error) {
  EntryFor(name, version) = {name, version, nullptr, error, false};
}

void SuiteHost::RefuseStoring(const std::string& name, int32_t version, int32_t error,
                              const void* stored) {
  EntryFor(name, version) = {name, version, stored, error, true};
}

size_t SuiteHost::Acquires() const {
  size_t n = 0;
  for (const SuiteCall& c : log_) n += c.release ? 0 : 1;
  return n;
}

size_t SuiteHost::Releases() const { return log_.size() - Acquires(); }

int32_t SuiteHost::Acquire(const char* name, int32_t version, const void** suite) {
  const Entry* e = Find(name, version);
  const int32_t error = e ? e->error : kSuiteNotFound;
  // A pointer is stored only for a known suite and a non-null slot, on success or for an entry
  // made by RefuseStoring. The answer and the log do not depend on the slot.
  if (e && suite && (error == 0 || e->storeOnError)) *suite = e->suite;
  log_.push_back({false, name ? name : "", version, error});
  return error;
}

int32_t SuiteHost::Release(const char* name, int32_t version) {
  // A release succeeds for any served or refused pair, whether or not it was acquired. An unknown
  // pair, or a null name, answers kSuiteNotFound.
  const int32_t error = Find(name, version) ? 0 : kSuiteNotFound;
  log_.push_back({true, name ? name : "", version, error});
  return error;
}

int32_t SuiteHost::PluginAccess(HostPluginRef plugin, HostAccessRef* access) {
  // The call is logged before the answer is chosen; on an error, *access is left as it was.
  accessLog_.push_back({2, plugin});
  if (accessAnswers_.pluginError != 0) return accessAnswers_.pluginError;
  *access = accessAnswers_.withoutAccess ? nullptr : AccessReference();
  return 0;
}

int32_t SuiteHost::PlatformAccess(HostAccessRef access, HostPlatformAccess* platform) {
  // The reference is only logged; the answer is the same for any reference.
  accessLog_.push_back({6, access});
  if (accessAnswers_.platformError != 0) return accessAnswers_.platformError;
  *platform = accessAnswers_.platform;
  return 0;
}

void SuiteHost::AccessUnexpected() { accessLog_.push_back({-1, nullptr}); }

SuiteHost::Entry& SuiteHost::EntryFor(const std::string& name, int32_t version) {
  for (Entry& e : entries_) {
    if (e.name == name && e.version == version) return e;
  }
  // A new entry starts as not found; each caller overwrites it at once.
  return entries_.emplace_back(Entry{name, version, nullptr, kSuiteNotFound, false});
}

const SuiteHost::Entry* SuiteHost::Find(const char* name, int32_t version) const {
  if (!name) return nullptr;
  for (const Entry& e : entries_) {
    if (e.name == name && e.version == version) return &e;
  }
  return nullptr;
}

}  // namespace kxhost
