/*
 * Keeps a process-wide, mutex-guarded list of OpenMP worker threads, each tagged with the thread
 * that owns its team. NoteWorkerThread adds each worker once, with a handle it can wait on.
 * ReleaseWorkerThreads takes out the caller's entries, ends the caller's team, then waits for
 * those workers to exit and closes their handles.
 */
#include "platform/prims/worker_threads.h"

#include <windows.h>

#include <mutex>
#include <vector>

// The runtime's own teardown of the calling thread's team, which it otherwise runs when a
// thread that owns a team ends.
extern "C" void gomp_free_thread(void* unused);

namespace kx {
namespace {

struct Worker {
  DWORD owner;
  HANDLE thread;
};

std::mutex& WorkersMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<Worker>& Workers() {
  static std::vector<Worker> workers;
  return workers;
}

// Per thread, so a worker that runs many regions is listed once.
thread_local bool noted = false;

}  // namespace

uint32_t WorkerTeamOwner() { return GetCurrentThreadId(); }

void NoteWorkerThread(uint32_t owner) {
  if (noted || GetCurrentThreadId() == owner) return;
  noted = true;
  HANDLE thread = nullptr;
  // If duplication fails, the thread is marked noted but never listed or waited for.
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread,
                       SYNCHRONIZE, FALSE, 0))
    return;
  std::lock_guard<std::mutex> lock(WorkersMutex());
  Workers().push_back({owner, thread});
}

void ReleaseWorkerThreads() {
  const DWORD self = GetCurrentThreadId();
  std::vector<HANDLE> mine;
  {
    std::lock_guard<std::mutex> lock(WorkersMutex());
    std::vector<Worker>& all = Workers();
    for (size_t i = 0; i < all.size();) {
      if (all[i].owner == self) {
        mine.push_back(all[i].thread);
        // The last entry is swapped in and i stays put, so the moved entry is checked too.
        all[i] = all.back();
        all.pop_back();
      } else {
        ++i;
      }
    }
  }
  if (mine.empty()) return;
  gomp_free_thread(nullptr);
  // One wait takes at most MAXIMUM_WAIT_OBJECTS handles, so larger sets are waited on in batches.
  for (size_t i = 0; i < mine.size(); i += MAXIMUM_WAIT_OBJECTS) {
    const DWORD n = DWORD(std::min<size_t>(MAXIMUM_WAIT_OBJECTS, mine.size() - i));
    WaitForMultipleObjects(n, mine.data() + i, TRUE, INFINITE);
  }
  for (HANDLE h : mine) CloseHandle(h);
}

}  // namespace kx
