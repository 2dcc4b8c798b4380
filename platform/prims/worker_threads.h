// The lifetime of the OpenMP runtime's worker threads. On Windows each library carries its
// own copy of the runtime, whose idle workers wait inside the library's code; the system may
// unmap the library as soon as the host has unloaded it, and a worker still inside would then
// run into memory that is gone. So on Windows every thread of a team notes itself, and at
// the end of each call into the library the calling thread's team is ended and its workers
// waited for (ReleaseWorkerThreads): nothing of the runtime outlives a call. On Linux the
// runtime is one shared library that the host keeps, so all three do nothing.
#pragma once

#include <cstdint>

namespace kx {

#ifdef _WIN32
// The calling thread as the owner of the team it starts.
uint32_t WorkerTeamOwner();
// Called by every thread of a region that `owner` started; a worker notes itself once.
void NoteWorkerThread(uint32_t owner);
// Ends the calling thread's team and returns once each of its workers has ended.
void ReleaseWorkerThreads();
#else
inline uint32_t WorkerTeamOwner() { return 0; }
inline void NoteWorkerThread(uint32_t) {}
inline void ReleaseWorkerThreads() {}
#endif

}  // namespace kx
