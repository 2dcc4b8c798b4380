/*
 * Reports only the executable's path. ExecutablePath returns the path a test injected, read under
 * the lock, or else reads the /proc/self/exe link. GetModuleFileNameA then copies that path into
 * the caller's buffer, cutting it short when it does not fit.
 */
#include "platform/win32/module_file_name.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace {

std::mutex& NameLock() {
  static std::mutex lock;
  return lock;
}
// Set by SetExecutableFileNameForTest and read by ExecutablePath, both times under NameLock.
std::optional<std::string>& InjectedName() {
  static std::optional<std::string> name;
  return name;
}

std::string ExecutablePath() {
  {
    std::lock_guard<std::mutex> guard(NameLock());
    if (InjectedName()) return *InjectedName();
  }
  char path[PATH_MAX];
  // readlink writes no NUL, so the returned length bounds the string. A failure (-1) or an empty
  // result gives an empty path, which GetModuleFileNameA reports as 0.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE module, LPSTR name, DWORD size) {
  if (module || !name || size == 0) return 0;
  const std::string path = ExecutablePath();
  const size_t n = std::min<size_t>(path.size(), size - 1);
  std::memcpy(name, path.data(), n);
  name[n] = 0;
  // Example: a 20-character path with size 8 copies 7 characters and a NUL and returns 8; with
  // size 21 it returns 20.
  return n < path.size() ? size : DWORD(n);
}

void SetExecutableFileNameForTest(const char* path) {
  std::lock_guard<std::mutex> guard(NameLock());
  if (path) {
    InjectedName() = path;
  } else {
    InjectedName().reset();
  }
}
