#include "host/instance.h"

namespace kxhost {

namespace {

// An instance with no document behind it has no rows to give.
int16_t DeliverNothing() { return kResultOk; }

}  // namespace

Instance::Instance(Host& host, const Plugin& plugin)
    : host_(host), plugin_(&plugin), descriptorParams_(host.descriptors.NewParams()) {
  platform_.hostWindow = &window_;
  about_.platformData = &platform_;
  record_.documentInfo = &documentInfo_;
  record_.depth = 8;  // an 8-bit RGB image until a run says otherwise
  record_.imagePlanes = 3;
  record_.descriptorParameters = &descriptorParams_;
  record_.advanceState = HostCallback<DeliverNothing>::Call;
}

int16_t Instance::Call(int16_t selector) {
  record_.handleProcs = host_.handles.Procs();
  record_.basicSuite = host_.suites.Suite();
  about_.basicSuite = host_.suites.Suite();
  result_ = kResultSentinel;
  CallScope scope(host_.Context());
  void* block = selector == kSelectorAbout ? static_cast<void*>(&about_) : &record_;
  plugin_->entry()(selector, block, &data_, &result_);
  return result_;
}

}  // namespace kxhost
