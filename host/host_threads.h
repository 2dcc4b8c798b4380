// How many threads the host's own loops take (file conversion, row delivery and commit, buffer
// fills). Waking a team costs far more than converting a few rows, so a loop takes one thread
// per kSamplesPerThread samples of its work, at least the calling thread and at most what
// OpenMP offers: a small file is converted on one thread, a large one on all of them.
#pragma once

#include <cstdint>

namespace kxhost {

constexpr int64_t kSamplesPerThread = int64_t(1) << 18;

// The team for a loop over `samples` samples; also noted as the widest team taken so far.
int HostLoopThreads(int64_t samples);

// The widest team HostLoopThreads has given since the last reset (0 when none).
int WidestHostLoop();
void ResetWidestHostLoop();

}  // namespace kxhost
