// One editor process as the test host plays it: the handle memory, the suites and the
// descriptor procedures that every instance it drives shares.
#pragma once

#include "host/callback_context.h"
#include "host/descriptor_host.h"
#include "host/handle_store.h"
#include "host/suite_host.h"

namespace kxhost {

class Host {
 public:
  HandleStore handles;
  SuiteHost suites;
  DescriptorHost descriptors{handles};

  CallbackContext Context() { return {&handles, &suites, &descriptors}; }
};

}  // namespace kxhost
