/*
 * Opens plug-in libraries through the system loader (LoadLibraryA and GetProcAddress on Windows,
 * dlopen and dlsym elsewhere) behind four platform-neutral calls, and builds Plugin on them.
 * Plugin's one-argument constructor runs ScanPlugin before opening anything, so the entry name
 * comes from the property list and no library code runs for a file without one.
 */
#include "host/plugin.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <stdexcept>

namespace kxhost {

#ifdef _WIN32

void* OpenLibrary(const std::string& path) {
  HMODULE lib = LoadLibraryA(path.c_str());
  if (!lib)
    throw std::runtime_error("cannot open " + path + ": error " + std::to_string(GetLastError()));
  return lib;
}

void* LibrarySymbol(void* library, const std::string& name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name.c_str()));
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

bool IsLibraryLoaded(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }

#else

void* OpenLibrary(const std::string& path) {
  // RTLD_NOW resolves every symbol when the library opens, so an unresolved one fails here rather
  // than at a later call.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) throw std::runtime_error("cannot open " + path + ": " + dlerror());
  return lib;
}

void* LibrarySymbol(void* library, const std::string& name) {
  return dlsym(library, name.c_str());
}

void CloseLibrary(void* library) { dlclose(library); }

bool IsLibraryLoaded(const std::string& path) {
  // RTLD_NOLOAD yields a handle only for a library already loaded, and that handle counts as a
  // reference, hence the dlclose.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library) dlclose(library);
  return library != nullptr;
}

#endif

PluginEntryProc OpenPluginLibrary(const std::string& path, const std::string& entryName,
                                  void** library) {
  void* lib = OpenLibrary(path);
  void* entry = LibrarySymbol(lib, entryName);
  if (!entry) {
    // Closed before throwing because *library is not yet set, so nothing else would release it.
    CloseLibrary(lib);
    throw std::runtime_error(path + " has no entry " + entryName);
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
  if (library_) CloseLibrary(library_);
}

}  // namespace kxhost
