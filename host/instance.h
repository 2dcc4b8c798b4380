// One filter instance: the filter record, the data word the plug-in keeps its globals handle
// in, the parameters handle (in the record) and the result word, kept between calls the way
// the editor keeps them. The record carries descriptor parameters over the host's descriptor
// procedures (no descriptor until a run puts one in) and an advanceState that delivers no
// rows until a run takes it over. Each call refreshes the record's tables from the host,
// presets the result word to a sentinel and calls the entry inside a CallScope.
#pragma once

#include <cstdint>

#include "host/host.h"
#include "host/plugin.h"
#include "platform/hostapi/host_api.h"

namespace kxhost {

class Instance {
 public:
  // Preset into the result word before every call, so a call that leaves it alone shows.
  static constexpr int16_t kResultSentinel = 0x2BAD;
  // What the record's documentInfo points at.
  static constexpr uint64_t kDocumentInfoValue = 0xD0C1D0C1D0C1D0C1ull;

  Instance(Host& host, const Plugin& plugin);
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Calls the entry with the About record for selector 0 and the filter record otherwise;
  // returns the result word.
  int16_t Call(int16_t selector);

  // The library the next calls go to: a host may unload a plug-in between two calls and load
  // it again, keeping the instance's data word and parameters handle.
  void set_plugin(const Plugin& plugin) { plugin_ = &plugin; }

  Host& host() { return host_; }
  HostFilterRecord& record() { return record_; }
  HostAboutRecord& about() { return about_; }
  HostDescriptorParams& descriptorParams() { return descriptorParams_; }
  intptr_t data() const { return data_; }
  void set_data(intptr_t data) { data_ = data; }
  HostHandle globals() const { return reinterpret_cast<HostHandle>(data_); }
  HostHandle parameters() const { return record_.parameters; }
  int16_t result() const { return result_; }
  const int16_t* resultWord() const { return &result_; }
  const void* documentInfo() const { return &documentInfo_; }

 private:
  Host& host_;
  const Plugin* plugin_;
  HostFilterRecord record_{};
  int window_ = 0;  // stands in for the editor's window in the About record
  HostPlatformData platform_{};
  HostAboutRecord about_{};
  HostDescriptorParams descriptorParams_;
  intptr_t data_ = 0;
  int16_t result_ = 0;
  uint64_t documentInfo_ = kDocumentInfoValue;
};

}  // namespace kxhost
