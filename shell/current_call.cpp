/*
 * Definitions of the two pointers to the host's current call; both stay NULL until something
 * assigns them.
 */
#include "shell/current_call.h"

HostFilterRecord* CurrentFilterRecord = nullptr;
HostBasicSuite* CurrentBasicSuite = nullptr;
