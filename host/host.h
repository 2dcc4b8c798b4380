// One editor process as the test host plays it: the handle memory and the suites that every
// instance it drives shares.
#pragma once

#include "host/callback_context.h"
#include "host/handle_store.h"
#include "host/suite_host.h"

namespace kxhost {

class Host {
 public:
  HandleStore handles;
  SuiteHost suites;

  CallbackContext Context() { return {&handles, &suites}; }
};

}  // namespace kxhost
