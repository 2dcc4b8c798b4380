// The host's basic suite: acquire and release over a table of (name, version) -> suite,
// logging every call. It serves the ChannelPorts suite (version 3) and the Buffer suite
// (version 2) that every filter instance acquires, and the access suite (version 3) that tells
// a plug-in which module holds it; tests add suites or make one fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hostapi/host_api.h"

namespace kxhost {

struct SuiteCall {
  bool release;  // false: acquire
  std::string name;
  int32_t version;
  int32_t error;  // what the host answered
};

// A call of the access suite: procedure 2 or 6 and the reference it was given.
struct AccessCall {
  int procedure;  // -1: one the host does not expect to be called
  const void* reference;
};

// What the access suite answers, for any plug-in reference.
struct AccessAnswers {
  int32_t pluginError = 0;        // procedure 2
  bool withoutAccess = false;     // procedure 2 succeeds and gives no access reference
  int32_t platformError = 0;      // procedure 6
  HostPlatformAccess platform{};  // stored by procedure 6 when it succeeds
};

class SuiteHost {
 public:
  // The host's answer for a (name, version) it does not have.
  static constexpr int32_t kSuiteNotFound = -1;

  SuiteHost();
  SuiteHost(const SuiteHost&) = delete;
  SuiteHost& operator=(const SuiteHost&) = delete;

  // The basic suite to put into the records; NULL after SetMissing(true).
  HostBasicSuite* Suite() { return missing_ ? nullptr : &basic_; }
  void SetMissing(bool missing) { missing_ = missing; }
  HostBasicSuite& Table() { return basic_; }  // e.g. to take acquire away

  void Serve(const std::string& name, int32_t version, const void* suite);
  // acquire answers error and stores nothing into the caller's pointer.
  void Refuse(const std::string& name, int32_t version, int32_t error);
  // acquire answers error and still stores a pointer.
  void RefuseStoring(const std::string& name, int32_t version, int32_t error, const void* stored);

  const HostChannelPortsSuite* ChannelPorts() const { return &channelPorts_; }
  const HostBufferSuite* Buffer() const { return &buffer_; }
  const HostAccessSuite* Access() const { return &access_; }
  AccessAnswers& AccessAnswer() { return accessAnswers_; }
  // The access reference that procedure 2 gives.
  HostAccessRef AccessReference() { return reinterpret_cast<HostAccessRef>(&accessAnswers_); }
  const std::vector<AccessCall>& AccessLog() const { return accessLog_; }

  const std::vector<SuiteCall>& Log() const { return log_; }
  size_t Acquires() const;
  size_t Releases() const;
  // Calls of the Buffer suite's dispose (each logs and empties the slot it is given).
  int32_t BufferDisposals() const { return bufferDisposals_; }

  // Called by the C procedures.
  int32_t Acquire(const char* name, int32_t version, const void** suite);
  int32_t Release(const char* name, int32_t version);
  void CountBufferDisposal() { ++bufferDisposals_; }
  int32_t PluginAccess(HostPluginRef plugin, HostAccessRef* access);
  int32_t PlatformAccess(HostAccessRef access, HostPlatformAccess* platform);
  void AccessUnexpected();

 private:
  struct Entry {
    std::string name;
    int32_t version;
    const void* suite;  // stored on success, or with an error when storeOnError
    int32_t error;
    bool storeOnError;
  };
  Entry& EntryFor(const std::string& name, int32_t version);
  const Entry* Find(const char* name, int32_t version) const;

  HostBasicSuite basic_;
  bool missing_ = false;
  HostChannelPortsSuite channelPorts_{};
  HostBufferSuite buffer_;
  HostAccessSuite access_;
  AccessAnswers accessAnswers_;
  std::vector<AccessCall> accessLog_;
  std::vector<Entry> entries_;
  std::vector<SuiteCall> log_;
  int32_t bufferDisposals_ = 0;
};

}  // namespace kxhost
