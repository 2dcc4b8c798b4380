// Library initialisation: picks the processor code path of the primitives. Every run calls
// it first, possibly from several strip threads at once; it is idempotent and thread-safe.
#pragma once

#include <cstdint>

#include "platform/prims/types.h"

IppStatus PrimsInit();
// How many times PrimsInit has been called (tests).
int64_t PrimsInitCount();
