// Folders a test makes for the files it writes, and what it finds in them.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace kxtest {

// Below parent, the folder name made anew: empty, whatever an earlier case left there.
inline std::string FreshDir(const std::string& parent, const std::string& name) {
  const std::filesystem::path d = std::filesystem::path(parent) / name;
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d.string();
}

// The names in a folder, hidden ones included.
inline std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

}  // namespace kxtest
