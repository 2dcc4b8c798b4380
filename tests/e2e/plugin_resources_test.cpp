// The resources as the host reads them from each plug-in file, against the same resources as
// the library's own code reads them in memory (through a probe module that links the
// library's blob and resource stand-in), and the kxhost info command.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_scan.h"
#include "platform/hostapi/resource_blob.h"

namespace {

// Pairs each plug-in file with the probe module that links the same library's resources.
struct Library {
  const char* plugin;
  const char* probe;
};
const Library kLibraries[] = {{"Brelloc.8bf", "kx_resource_probe_brelloc.so"},
                              {"Ombrivane.8bf", "kx_resource_probe_ombrivane.so"}};

typedef void* (*OwnModuleProc)();
// Signatures of the probe's three exports, looked up by name in the constructor.
typedef const void* (*ResourceProc)(void* module, const char* name, const char* type,
                                    uint32_t* size);
typedef int (*StringProc)(void* module, unsigned id, char* buffer, int max);

struct Probe {
  void* library = nullptr;
  void* module = nullptr;
  ResourceProc resource = nullptr;
  StringProc string = nullptr;

  explicit Probe(const char* file) {
    const std::string path = std::string(KX_BINARY_DIR) + "/probes/" + file;
    // RTLD_LOCAL keeps each probe's symbols private, so the two probes, which export the same
    // names, are each reached only through their own handle.
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // On a failed load every pointer stays null; the tests assert on library before calling
    // through them.
    if (!library) return;
    // The own-module call runs at once, and its result is the default module for Resource.
    module = reinterpret_cast<OwnModuleProc>(dlsym(library, "KxProbeOwnModule"))();
    resource = reinterpret_cast<ResourceProc>(dlsym(library, "KxProbeResource"));
    string = reinterpret_cast<StringProc>(dlsym(library, "KxProbeString"));
  }
  ~Probe() {
    if (library) dlclose(library);
  }
  // A null in looks in the probe's own module; passing another probe's module tests cross-lookups,
  // and a resource that isn't found yields an empty vector.
  std::vector<uint8_t> Resource(const std::string& name, const std::string& type,
                                void* in = nullptr) const {
    uint32_t size = 0;
    const auto* p = static_cast<const uint8_t*>(
        resource(in ? in : module, name.c_str(), type.c_str(), &size));
    return p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>();
  }
};

// "#16000": an integer id as a resource name.
std::string IdName(uint32_t id) {
  std::string name = "#";
  name += std::to_string(id);
  return name;
}

kxhost::PluginScan Scan(const char* plugin) {
  kxhost::PluginScan scan;
  std::string error;
  // A failed scan fails the test but still returns the scan, so later checks run on whatever it
  // holds.
  EXPECT_TRUE(kxhost::ScanPlugin(std::string(KX_PLUGIN_DIR) + "/" + plugin, &scan, &error)) << error;
  return scan;
}

// Every resource of the file's directory, as (name for FindResourceA, type, bytes).
struct FileResource {
  std::string name, type;
  std::vector<uint8_t> bytes;
};
std::vector<FileResource> FileResources(const kxhost::PluginScan& scan) {
  const kx::ResourceBlobView blob(scan.resourceSection.data(), scan.resourceSection.size());
  std::vector<FileResource> out;
  for (uint32_t i = 0; i < blob.entryCount(); ++i) {
    const kx::ResourceEntry e = blob.Entry(i);
    // Names stored as integer ids become "#id", the form the probe's lookup takes for them.
    const std::string name = e.nameKind == kx::kResourceNameIsId
                                 ? IdName(e.name)
                                 : std::string(blob.Text(e.name));
    out.push_back({name, std::string(blob.Text(e.typeOffset)),
                   {blob.Data(e), blob.Data(e) + e.dataSize}});
  }
  return out;
}

TEST(PluginResources, HostReadsFromTheFileTheBytesTheLibraryLocksInMemory) {
  for (const Library& lib : kLibraries) {
    SCOPED_TRACE(lib.plugin);
    const kxhost::PluginScan scan = Scan(lib.plugin);
    const Probe probe(lib.probe);
    ASSERT_NE(probe.library, nullptr) << dlerror();

    EXPECT_EQ(probe.Resource("#16000", "PIPL"), scan.propertyList);
    EXPECT_EQ(probe.Resource("#16000", "AETE"), scan.terminology);
    const std::vector<FileResource> all = FileResources(scan);
    EXPECT_EQ(all.size(), 12u);  // PIPL, AETE, 2 dialogs, menu, 6 strings, version
    for (const FileResource& r : all)
      EXPECT_EQ(probe.Resource(r.name, r.type), r.bytes) << r.type << " " << r.name;

    for (unsigned id : {16000u, 16990u, 16991u, 16992u, 16993u, 16994u}) {
      char buffer[256];
      // The count the string call returns must equal the whole STRING resource, so the resource
      // holds exactly the copied text with no terminator.
      const int n = probe.string(probe.module, id, buffer, 255);
      EXPECT_EQ(probe.Resource(IdName(id), "STRING"),
                std::vector<uint8_t>(buffer, buffer + n));
    }
  }
}

TEST(PluginResources, EachLibraryFindsOnlyItsOwnResources) {
  const Probe brelloc(kLibraries[0].probe), ombrivane(kLibraries[1].probe);
  ASSERT_NE(brelloc.library, nullptr);
  ASSERT_NE(ombrivane.library, nullptr);
  // Distinct modules are needed for the cross-lookups below to mean anything.
  ASSERT_NE(brelloc.module, ombrivane.module);
  EXPECT_TRUE(brelloc.Resource("#16000", "PIPL", ombrivane.module).empty());
  EXPECT_TRUE(ombrivane.Resource("#16000", "PIPL", brelloc.module).empty());
  EXPECT_FALSE(brelloc.Resource("BRELLOCPARAM", "DIALOG").empty());
  EXPECT_TRUE(brelloc.Resource("OMBRIVANEPARAM", "DIALOG").empty());
  EXPECT_FALSE(ombrivane.Resource("OMBRIVANEMENU", "MENU").empty());
  char buffer[8] = "garbage";
  // Brelloc's string call given Ombrivane's module finds nothing, though both files hold string
  // 16990, and returns 0.
  EXPECT_EQ(brelloc.string(ombrivane.module, 16990, buffer, 8), 0);
}

TEST(PluginResources, SharedPiecesAreIdenticalInBothFiles) {
  const kxhost::PluginScan brelloc = Scan(kLibraries[0].plugin);
  const kxhost::PluginScan ombrivane = Scan(kLibraries[1].plugin);
  auto bytes = [](const kxhost::PluginScan& scan, const std::string& name, const std::string& type) {
    for (const FileResource& r : FileResources(scan))
      if (r.name == name && r.type == type) return r.bytes;
    return std::vector<uint8_t>();
  };
  // The #16000 dialog must exist and match byte for byte in both files.
  const std::vector<uint8_t> about = bytes(brelloc, "#16000", "DIALOG");
  ASSERT_FALSE(about.empty());
  EXPECT_EQ(about, bytes(ombrivane, "#16000", "DIALOG"));
  for (int id = 16990; id <= 16994; ++id) {
    const std::string name = IdName(uint32_t(id));
    ASSERT_FALSE(bytes(brelloc, name, "STRING").empty()) << id;
    EXPECT_EQ(bytes(brelloc, name, "STRING"), bytes(ombrivane, name, "STRING")) << id;
  }
  const std::vector<uint8_t> suite = bytes(brelloc, "#16994", "STRING");
  // The stored bytes keep the backslash escapes and the ^0 marker as written, not a substituted
  // message.
  EXPECT_EQ(std::string(suite.begin(), suite.end()), "the required suite \\'^0\\' is unavailable");
  // The menu and the parameter dialog differ only in name and caption.
  EXPECT_EQ(bytes(brelloc, "BRELLOCMENU", "MENU"), bytes(ombrivane, "OMBRIVANEMENU", "MENU"));
  EXPECT_NE(bytes(brelloc, "BRELLOCPARAM", "DIALOG"), bytes(ombrivane, "OMBRIVANEPARAM", "DIALOG"));
}

std::string RunKxhost(const std::string& args, int* status) {
  const std::string command = std::string(KX_BINARY_DIR) + "/host/kxhost " + args + " 2>&1";
  // The pipe closes through pclose, and 2>&1 merges stderr so error text is captured too.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char chunk[512];
  while (pipe && fgets(chunk, sizeof chunk, pipe.get())) out += chunk;
  *status = pclose(pipe.release());
  return out;
}

TEST(KxhostInfo, PrintsWhatTheScanRead) {
  int status = -1;
  const std::string out = RunKxhost(std::string("info ") + KX_PLUGIN_DIR + "/Brelloc.8bf", &status);
  EXPECT_EQ(status, 0) << out;
  // Each fragment must appear somewhere in the combined output; order and surrounding text are not
  // checked.
  for (const char* expected :
       {"Brel 2.0", "Trellmark", "PluginMain",
        "in (PSHOP_ImageMode, RGBMode) ||PSHOP_ImageDepth == 16 ||PSHOP_ImageDepth == 32",
        "20000000 x 20000000", "greyscale, RGB, CMYK, HSL, HSB, multichannel, duotone, Lab",
        "7 protected transparency with a selection"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;

  // kxhost's own executable lacks the kxrsrc section, so info must exit non-zero and say so.
  const std::string bad = RunKxhost(std::string("info ") + KX_BINARY_DIR + "/host/kxhost", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(bad.find("no kxrsrc section"), std::string::npos) << bad;
}

}  // namespace
