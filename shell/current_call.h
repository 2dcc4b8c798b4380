// The filter record and basic suite of the host's current call. The entry sets both at every
// call and never clears them; the coordinate accessors and the suite registry read them.
#pragma once

#include "platform/hostapi/host_api.h"

extern HostFilterRecord* CurrentFilterRecord;
extern HostBasicSuite* CurrentBasicSuite;
