#include "host/plugin.h"

#include <dlfcn.h>

#include <stdexcept>

namespace kxhost {

PluginEntryProc OpenPluginLibrary(const std::string& path, const std::string& entryName,
                                  void** library) {
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) throw std::runtime_error("cannot open " + path + ": " + dlerror());
  dlerror();
  void* entry = dlsym(lib, entryName.c_str());
  if (!entry) {
    const char* why = dlerror();
    std::string message = path + " has no entry " + entryName + (why ? std::string(": ") + why : "");
    dlclose(lib);
    throw std::runtime_error(message);
  }
  *library = lib;
  return reinterpret_cast<PluginEntryProc>(entry);
}

Plugin::Plugin(const std::string& path) : path_(path) {
  std::string error;
  if (!ScanPlugin(path, &scan_, &error)) throw std::runtime_error(error);
  entry_ = OpenPluginLibrary(path, scan_.entryPoint, &library_);
}

Plugin::Plugin(const std::string& path, const std::string& entryName) : path_(path) {
  entry_ = OpenPluginLibrary(path, entryName, &library_);
}

Plugin::~Plugin() {
  if (library_) dlclose(library_);
}

}  // namespace kxhost
