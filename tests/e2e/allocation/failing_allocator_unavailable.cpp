// The sanitizer builds: AddressSanitizer replaces malloc and operator new itself, and a second
// replacement in the test program would fight it, so nothing is replaced and the test skips.
#include "failing_allocator.h"

namespace failing_allocator {

bool Available() { return false; }
void Watch(const void*) {}
void Arm(int64_t) {}
void Disarm() {}
int64_t Counted() { return 0; }
bool Failed() { return false; }

}  // namespace failing_allocator
