// kxhost: the test host's command line. Each subcommand is one row of kCommands.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/plugin_scan.h"

namespace {

// kxhost info PLUGIN.8bf: what the host reads from the file without running the plug-in.
int RunInfo(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: kxhost info PLUGIN.8bf\n");
    return 2;
  }
  kxhost::PluginScan scan;
  std::string error;
  if (!kxhost::ScanPlugin(argv[0], &scan, &error)) {
    std::fprintf(stderr, "kxhost: %s\n", error.c_str());
    return 1;
  }
  std::printf("file:          %s\n", scan.path.c_str());
  std::printf("kind:          %s (filter)\n", kxhost::CodeText(scan.kind).c_str());
  std::printf("name:          %s\n", scan.name.c_str());
  std::printf("category:      %s\n", scan.category.c_str());
  std::printf("interface:     %u.%u\n", scan.interfaceVersion >> 16,
              scan.interfaceVersion & 0xFFFF);
  std::printf("entry:         %s\n", scan.entryPoint.c_str());
  if (scan.hasTerminology) {
    std::printf("terminology:   AETE %d (%zu bytes), class '%s', event '%s', scope %s\n",
                scan.terminologyId, scan.terminology.size(),
                kxhost::CodeText(scan.terminologyClass).c_str(), kxhost::CodeText(scan.terminologyEvent).c_str(),
                scan.terminologyScope.c_str());
  }
  if (scan.hasModes) std::printf("modes:         %s\n", kxhost::ImageModesText(scan.modes).c_str());
  std::printf("enable rule:   %s\n", scan.enableRule.empty() ? "(none)" : scan.enableRule.c_str());
  if (scan.hasMaximumSize)
    std::printf("maximum size:  %d x %d pixels\n", scan.maximumSize[0], scan.maximumSize[1]);
  std::printf("filter cases:\n");
  for (size_t i = 0; i < scan.filterCases.size(); ++i) {
    const kxhost::FilterCaseEntry& c = scan.filterCases[i];
    std::printf("  %zu %-40s input %u, output %u, flags 0x%02X\n", i + 1,
                kxhost::FilterCaseName(int(i)), c.inputHandling, c.outputHandling, c.flags);
  }
  return 0;
}

struct Command {
  const char* name;
  const char* usage;
  int (*run)(int argc, char** argv);  // the arguments after the subcommand's name
};

const Command kCommands[] = {
    {"info", "info PLUGIN.8bf          what the host reads from a plug-in file", RunInfo},
};

int Usage() {
  std::fprintf(stderr, "usage: kxhost COMMAND ...\n");
  for (const Command& c : kCommands) std::fprintf(stderr, "  kxhost %s\n", c.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const Command& c : kCommands)
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  std::fprintf(stderr, "kxhost: unknown command '%s'\n", argv[1]);
  return Usage();
}
