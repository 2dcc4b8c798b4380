// Each deliverable exports its entry and nothing else, and takes no elementary function from
// the system's maths library: the defined and the undefined symbols of its dynamic symbol
// table, read from the file.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/maths_library_names.h"

namespace {

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class T>
T At(const std::vector<char>& file, size_t offset) {
  T v{};
  if (offset + sizeof(T) <= file.size()) std::memcpy(&v, file.data() + offset, sizeof v);
  return v;
}

// Names of the defined (or the undefined) symbols in .dynsym, as nm -D --defined-only (or
// --undefined-only) lists them.
std::vector<std::string> DynamicSymbols(const std::string& path, bool defined) {
  const std::vector<char> file = ReadFile(path);
  const auto eh = At<Elf64_Ehdr>(file, 0);
  if (file.size() < sizeof eh || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return {};
  std::vector<std::string> names;
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    const auto sh = At<Elf64_Shdr>(file, eh.e_shoff + i * eh.e_shentsize);
    if (sh.sh_type != SHT_DYNSYM || sh.sh_entsize == 0) continue;
    const auto strtab = At<Elf64_Shdr>(file, eh.e_shoff + sh.sh_link * eh.e_shentsize);
    for (size_t k = 1; k < sh.sh_size / sh.sh_entsize; ++k) {
      const auto sym = At<Elf64_Sym>(file, sh.sh_offset + k * sh.sh_entsize);
      if ((sym.st_shndx != SHN_UNDEF) != defined) continue;
      const size_t name = strtab.sh_offset + sym.st_name;
      if (name < file.size()) names.emplace_back(file.data() + name);
    }
  }
  return names;
}

TEST(PluginExports, PluginMainIsTheOnlyDefinedDynamicSymbol) {
  for (const char* plugin : {"Brelloc.8bf", "Ombrivane.8bf"}) {
    const std::string path = std::string(KX_PLUGIN_DIR) + "/" + plugin;
    EXPECT_EQ(DynamicSymbols(path, true), std::vector<std::string>{"PluginMain"}) << path;
  }
}

TEST(PluginExports, NoElementaryFunctionComesFromTheMathsLibrary) {
  for (const char* plugin : {"Brelloc.8bf", "Ombrivane.8bf"}) {
    const std::string path = std::string(KX_PLUGIN_DIR) + "/" + plugin;
    const std::vector<std::string> imports = DynamicSymbols(path, false);
    EXPECT_NE(std::find(imports.begin(), imports.end(), "memcpy"), imports.end()) << path << ": no imports read";
    for (const std::string& name : imports) EXPECT_FALSE(IsMathsLibraryFunction(name)) << path << " imports " << name;
  }
}

}  // namespace
