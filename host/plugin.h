// A plug-in library opened by the host, with its entry point.
#pragma once

#include <string>

#include "platform/hostapi/host_api.h"

namespace kxhost {

// The one place that turns a library file into an entry point: opens the file (running its
// start-up code) and looks up entryName. The host would take entryName from the library's
// property list. Throws std::runtime_error with the loader's message when either fails;
// *library is the open library on success.
PluginEntryProc OpenPluginLibrary(const std::string& path, const std::string& entryName,
                                  void** library);

class Plugin {
 public:
  static constexpr const char kDefaultEntryName[] = "PluginMain";

  explicit Plugin(const std::string& path, const std::string& entryName = kDefaultEntryName);
  ~Plugin();  // closes the library, running its unload code
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  PluginEntryProc entry() const { return entry_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  void* library_ = nullptr;
  PluginEntryProc entry_ = nullptr;
};

}  // namespace kxhost
