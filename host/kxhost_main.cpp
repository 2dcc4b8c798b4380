// kxhost: the test host's command line. Each subcommand is one row of kCommands.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/filter_run.h"
#include "host/host.h"
#include "host/host_threads.h"
#ifndef _WIN32
#include <signal.h>

#include "host/image_io.h"
#include "host/output_file.h"
#endif
#include "host/instance.h"
#include "host/plugin.h"
#include "host/plugin_scan.h"
#include "host/plugin_settings.h"

namespace {

std::string ValueText(const kxhost::DescriptorValue& value) {
  if (const auto* i = std::get_if<int32_t>(&value)) return std::to_string(*i);
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  if (const auto* d = std::get_if<double>(&value)) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, *d).ptr;
    return std::string(text, end);
  }
  return std::to_string(std::get<kxhost::DescriptorObject>(value).bytes.size()) + " bytes";
}

// kxhost info PLUGIN.8bf: what the host reads from the file, then the settings the plug-in
// records (for which it is loaded and sent the parameters and finish selectors). A library of
// the other system is only read: its settings stay unknown.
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
  const bool loadable = kxhost::HostCanLoad(scan);
  std::string keysError;
  std::optional<std::vector<kxhost::SettingKey>> keys;
  if (loadable) {
    kxhost::Host host;
    kxhost::Plugin plugin(scan.path, scan.entryPoint);
    keys = kxhost::LearnSettingKeys(host, plugin, scan, &keysError);
  }
  auto unrecorded = [&](uint32_t key) {
    return keys && std::none_of(keys->begin(), keys->end(),
                                [key](const kxhost::SettingKey& k) { return k.key == key; });
  };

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
    for (const kxhost::TerminologyParameter& p : kxhost::DeclaredParameters(scan)) {
      std::printf("  parameter    %s  %-8s %s%s\n", kxhost::CodeText(p.key).c_str(),
                  kxhost::SettingTypeName(p.type).c_str(), p.name.c_str(),
                  unrecorded(p.key) ? " (not among the settings it records)" : "");
    }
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

  if (!loadable) {
    std::printf("settings:      unknown: they cannot be learned without loading the plug-in, and "
                "this host cannot load a %s library\n",
                scan.windowsLibrary ? "Windows" : "Linux");
    return 0;
  }
  if (!keys) {
    std::printf("settings:      none learned: %s\n", keysError.c_str());
    return 0;
  }
  std::printf("settings:      %zu, as the plug-in records them; kxhost run takes them as KEY=VALUE\n",
              keys->size());
  for (const kxhost::SettingKey& k : *keys) {
    std::printf("  %s  %-8s default %s", kxhost::CodeText(k.key).c_str(),
                kxhost::SettingTypeName(k.type).c_str(), ValueText(k.recorded).c_str());
    if (!k.name.empty()) std::printf("  %s", k.name.c_str());
    std::printf("\n");
  }
  return 0;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kxhost: %s\n", message.c_str());
  return 1;
}

// ---- kxhost run ----------------------------------------------------------------------------
// Image files come from libtiff and libpng, which the Windows build does not have, so the
// Windows host has no run command.
#ifndef _WIN32

const char* ResultMeaning(int16_t result) {
  switch (result) {
    case kResultOk: return "no error";
    case kResultFailure: return "the filter failed";
    case kResultParamError: return "a required handle address was missing";
    case kResultNoMemory: return "not enough memory";
    case kResultKeyMissing: return "a required key or argument was missing";
    case kResultMissingSuite: return "a host suite or callback the filter needs is missing";
    case kResultShowErrorText: return "the filter has an error text for the host to show";
    case kxhost::Instance::kResultSentinel: return "the filter left the result word unset";
    default: return "unknown result code";
  }
}

const char* SelectorName(int16_t selector) {
  static const char* const kNames[] = {"about", "parameters", "prepare", "start", "continue",
                                       "finish"};
  return selector >= 0 && selector <= 5 ? kNames[selector] : "unknown";
}

std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* ChannelsName(int channels) {
  static const char* const kNames[] = {"", "grey", "grey+alpha", "RGB", "RGBA"};
  return kNames[channels];
}

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

// An interrupted run takes its unfinished output file with it, then ends as the signal
// would have ended it (the shell sees 128 + the signal).
extern "C" void EndOnSignal(int sig) {
  kxhost::RemoveUnfinishedOutput();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  raise(sig);  // delivered with the default action once the handler returns
}

void HandleSignals() {
  struct sigaction action {};
  action.sa_handler = EndOnSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
  // A file-size limit or a reader that went away make the write fail with an error the
  // run reports and cleans up after, instead of ending the process half-way.
  action.sa_handler = SIG_IGN;
  for (int sig : {SIGXFSZ, SIGPIPE}) sigaction(sig, &action, nullptr);
}

// kxhost run PLUGIN.8bf IN OUT [KEY=VALUE ...]: one filter run from file to file. The output
// is written only after every selector has succeeded.
int RunFilter(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kxhost run PLUGIN.8bf IN OUT [KEY=VALUE ...]\n");
    return 2;
  }
  const std::string pluginPath = argv[0], inPath = argv[1], outPath = argv[2];
  HandleSignals();
  kxhost::RunOptions options;
  options.verifyInput = false;  // a test's concern; it costs a pass over the image
  // The plug-in says the host need not copy the source into the output rows (its filter
  // cases have bit 0 set), so they start as the host's pattern.
  options.outFromDocument = false;
  std::string error;
  std::vector<kxhost::SettingText> settings;
  for (int i = 3; i < argc; ++i) {
    kxhost::SettingText setting;
    if (!kxhost::SplitSetting(argv[i], &setting, &error)) {
      std::fprintf(stderr, "kxhost: %s\n", error.c_str());
      return 2;
    }
    settings.push_back(setting);
  }

  kxhost::PluginScan scan;
  if (!kxhost::ScanPlugin(pluginPath, &scan, &error)) return Fail(error);
  kxhost::Host host;
  kxhost::Plugin plugin(pluginPath, scan.entryPoint);

  // Every setting is checked against the keys the plug-in records before the input is read.
  if (!settings.empty()) {
    const std::optional<std::vector<kxhost::SettingKey>> keys =
        kxhost::LearnSettingKeys(host, plugin, scan, &error);
    if (!keys) return Fail("cannot learn the settings " + scan.name + " takes: " + error);
    for (const kxhost::SettingText& setting : settings) {
      kxhost::DescriptorItem item;
      if (!kxhost::CheckSetting(setting, *keys, &item, &error)) {
        std::fprintf(stderr, "kxhost: %s\n", error.c_str());
        return 2;
      }
      options.settings.push_back(item);
    }
  }

  auto clock = std::chrono::steady_clock::now();
  std::optional<kxhost::Document> document;
  kxhost::ImageFileFormat format{};
  kxhost::FileFacts facts;
  if (!kxhost::ReadDocument(inPath, &document, &format, &error, &facts)) return Fail(error);
  const double readMs = Milliseconds(clock);
  if (facts.pages > 1)
    std::fprintf(stderr, "kxhost: %s holds %u pages; only page 1 is used\n", inPath.c_str(),
                 facts.pages);
  kxhost::ImageFileFormat outFormat{};
  if (kxhost::FormatFromExtension(outPath, &outFormat) && outFormat != format)
    return Fail(outPath + ": the result is written as " + kxhost::ImageFormatName(format) +
                " like the input; name it accordingly");

  const int mode = document->planes() >= 3 ? kxhost::kModeRgb : kxhost::kModeGreyscale;
  const kxhost::EnableDecision enabled = kxhost::DecideEnabled(scan, mode, document->depth());
  if (!enabled.enabled) {
    const std::string widened =
        facts.fileBits == document->depth()
            ? ""
            : " (" + FileName(inPath) + " holds " + std::to_string(facts.fileBits) +
                  "-bit samples, read as " + std::to_string(document->depth()) + "-bit)";
    return Fail(scan.name + " does not take a " + std::to_string(document->depth()) + "-bit " +
                kxhost::ImageModeName(mode) + " document" + widened + ": " + enabled.message);
  }

  clock = std::chrono::steady_clock::now();
  kxhost::Instance instance(host, plugin);
  kxhost::RunReport report;
  {
    kxhost::FilterRun run(instance, *document);
    report = run.Run(options);
  }
  const double runMs = Milliseconds(clock);
  if (report.result != kResultOk) {
    return Fail(scan.name + ": the " + SelectorName(report.failedSelector.value_or(-1)) +
                " selector failed with result " + std::to_string(report.result) + " (" +
                ResultMeaning(report.result) + "); no output written");
  }
  for (const std::string& v : report.violations)
    std::fprintf(stderr, "kxhost: warning: %s\n", v.c_str());

  // A filter that wrote the layer mask leaves its result there; the others in the image.
  bool toMask = false;
  for (const kxhost::AdvanceStateCall& a : report.advances)
    toMask = toMask || (a.outLoPlane == kxhost::Document::kLayerMaskPlane);
  clock = std::chrono::steady_clock::now();
  kxhost::OutputFile out;
  if (!out.Open(outPath, &error)) return Fail(error);
  const bool written =
      toMask ? kxhost::WriteDocument(out, *document, kxhost::Document::kLayerMaskPlane, 1,
                                     format, &error)
             : kxhost::WriteDocument(out, *document, 0, document->planes(), format, &error);
  if (!written) return Fail(error);
  // For the tests of an interrupted run: the process stops with the whole file written
  // beside the output and nothing replaced yet, for the test to signal it there.
  if (std::getenv("KXHOST_TEST_STOP_BEFORE_REPLACING")) raise(SIGSTOP);
  if (!out.Commit(&error)) return Fail(error);
  const double writeMs = Milliseconds(clock);

  std::string settingsText;
  for (int i = 3; i < argc; ++i) settingsText += std::string(" ") + argv[i];
  const int hostThreads = kxhost::WidestHostLoop();
  std::printf("%s (%s) on %s, %d x %d %s %d-bit %s%s: read %.1f ms, run %.1f ms, write %.1f ms"
              " (host's own loops on up to %d thread%s) -> %s%s\n",
              scan.name.c_str(), FileName(pluginPath).c_str(), FileName(inPath).c_str(),
              document->width(), document->height(), ChannelsName(document->planes()),
              document->depth(),
              kxhost::ImageFormatName(format), settingsText.c_str(), readMs, runMs, writeMs,
              hostThreads, hostThreads == 1 ? "" : "s", outPath.c_str(), toMask ? " (layer mask)" : "");
  return 0;
}

#endif  // !_WIN32

struct Command {
  const char* name;
  const char* usage;
  int (*run)(int argc, char** argv);  // the arguments after the subcommand's name
};

const Command kCommands[] = {
    {"info", "info PLUGIN.8bf                   what the host reads from a plug-in file", RunInfo},
#ifndef _WIN32
    {"run", "run PLUGIN.8bf IN OUT [KEY=VALUE ...]  runs the filter on a TIFF or PNG file",
     RunFilter},
#endif
};

int Usage() {
  std::fprintf(stderr, "usage: kxhost COMMAND ...\n");
  for (const Command& c : kCommands) std::fprintf(stderr, "  kxhost %s\n", c.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    try {
      return c.run(argc - 2, argv + 2);
    } catch (const std::bad_alloc&) {
      return Fail("not enough memory");
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
  }
  std::fprintf(stderr, "kxhost: unknown command '%s'\n", argv[1]);
  return Usage();
}
