// Makes the k-th allocation a loaded library makes fail, as if memory had run out.
//
// The test program replaces the C++ allocation operators, the C allocators and mmap; each
// forwards to the C library and, before that, asks whether the call came from the watched
// library's own code (its return address lies in the library's mapped segments). Calls from
// anywhere else (the test host, its callbacks, the C++ runtime, the OpenMP runtime) are
// neither counted nor failed, on any thread.
#pragma once

#include <cstdint>

namespace failing_allocator {

// False in builds whose sanitizer owns the allocators: there nothing is replaced.
bool Available();

// Watches the library whose code holds `address` (any function of it); stops counting.
void Watch(const void* address);
// From now on the library's allocations are counted from 1, and the k-th fails (k = 0: none).
void Arm(int64_t k);
void Disarm();
// Allocations of the library counted since Arm.
int64_t Counted();
// Whether the armed allocation was reached (and made to fail).
bool Failed();

}  // namespace failing_allocator
