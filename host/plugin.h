// A plug-in library opened by the host, with its entry point.
#pragma once

#include <string>

#include "host/plugin_scan.h"
#include "platform/hostapi/host_api.h"

namespace kxhost {

// The system's library loader, the same calls on Linux and Windows. OpenLibrary runs the
// library's start-up code and throws std::runtime_error with the loader's message when it
// fails; LibrarySymbol is NULL for a name the library does not export; CloseLibrary runs its
// unload code when nothing else holds it; IsLibraryLoaded opens nothing.
void* OpenLibrary(const std::string& path);
void* LibrarySymbol(void* library, const std::string& name);
void CloseLibrary(void* library);
bool IsLibraryLoaded(const std::string& path);

// The one place that turns a library file into an entry point: opens the file (running its
// start-up code) and looks up entryName. Throws std::runtime_error with the loader's message
// when either fails; *library is the open library on success.
PluginEntryProc OpenPluginLibrary(const std::string& path, const std::string& entryName,
                                  void** library);

class Plugin {
 public:
  // As the editor does: reads the file's property list before any of the library's code runs,
  // then opens the library and looks up the entry the list names. Throws std::runtime_error
  // when the file has no readable property list of a filter.
  explicit Plugin(const std::string& path);
  // Opens the library and looks up entryName without reading the property list.
  Plugin(const std::string& path, const std::string& entryName);
  ~Plugin();  // closes the library, running its unload code
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  PluginEntryProc entry() const { return entry_; }
  const std::string& path() const { return path_; }
  // What the scan read; empty when the entry was named by the caller.
  const PluginScan& scan() const { return scan_; }

 private:
  std::string path_;
  PluginScan scan_;
  void* library_ = nullptr;
  PluginEntryProc entry_ = nullptr;
};

}  // namespace kxhost
