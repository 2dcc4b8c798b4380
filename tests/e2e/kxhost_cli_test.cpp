// The command-line host as a user runs it: kxhost run PLUGIN IN OUT [KEY=VALUE ...] on the
// sample photograph and on copies of it at other depths and layouts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "host/image_io.h"
#include "host/pe_file_fixture.h"
#include "host/plugin_scan.h"

namespace kxhost {
namespace {

namespace fs = std::filesystem;

const std::string kKxhost = std::string(KX_BINARY_DIR) + "/host/kxhost";
const std::string kBrelloc = std::string(KX_PLUGIN_DIR) + "/Brelloc.8bf";
const std::string kOmbrivane = std::string(KX_PLUGIN_DIR) + "/Ombrivane.8bf";
const std::string kSample = std::string(KX_SOURCE_DIR) + "/samples/chelsea.png";

// One directory per test process: ctest runs the cases as separate processes side by side.
std::string Dir() {
  static const std::string dir = [] {
    const fs::path d =
        fs::path(testing::TempDir()) / ("kx_cli_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d.string();
  }();
  return dir;
}

class RemoveDir : public testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(Dir(), ignored);
  }
};
const testing::Environment* const kRemoveDir = testing::AddGlobalTestEnvironment(new RemoveDir);

struct Outcome {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// env: variable settings put before the command, e.g. "OMP_NUM_THREADS=8".
Outcome RunKxhost(const std::vector<std::string>& args, const std::string& env = "") {
  std::string command = (env.empty() ? "" : env + " ") + "'" + kKxhost + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>&1";
  Outcome outcome;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return outcome;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, n);
  const int status = pclose(pipe);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

Image Load(const std::string& path) {
  Image image;
  ImageFileFormat format{};
  std::string error;
  EXPECT_TRUE(ReadImage(path, &image, &format, &error)) << error;
  return image;
}

// The inputs: the sample itself and copies made from it at run time.
enum class Input { kPng8, kTiff16, kTiff32, kPngRgba8, kTiffGrey16, kPngGrey8 };

const char* InputName(Input input) {
  switch (input) {
    case Input::kPng8: return "chelsea.png";
    case Input::kTiff16: return "chelsea16.tif";
    case Input::kTiff32: return "chelsea32.tif";
    case Input::kPngRgba8: return "chelsea_rgba.png";
    case Input::kTiffGrey16: return "chelsea_grey16.tif";
    case Input::kPngGrey8: return "chelsea_grey.png";
  }
  return "";
}

std::string InputPath(Input input) {
  if (input == Input::kPng8) return kSample;
  const std::string path = Dir() + "/" + InputName(input);
  if (fs::exists(path)) return path;
  const Image rgb = Load(kSample);
  const bool grey = input == Input::kTiffGrey16 || input == Input::kPngGrey8;
  const int channels = grey ? 1 : input == Input::kPngRgba8 ? 4 : 3;
  const int depth = input == Input::kTiff16 || input == Input::kTiffGrey16 ? 16
                    : input == Input::kTiff32                              ? 32
                                                                           : 8;
  Image copy(rgb.width, rgb.height, channels, depth);
  for (int32_t y = 0; y < rgb.height; ++y) {
    const uint8_t* from = rgb.Row<uint8_t>(y);
    for (int32_t x = 0; x < rgb.width; ++x) {
      for (int c = 0; c < channels; ++c) {
        const size_t at = size_t(x) * channels + c;
        // Grey is the green channel; alpha a ramp across the picture.
        const uint32_t v = grey ? from[x * 3 + 1] : c == 3 ? uint32_t(x * 255 / rgb.width)
                                                           : from[x * 3 + c];
        if (depth == 8) copy.Row<uint8_t>(y)[at] = uint8_t(v);
        if (depth == 16) copy.Row<uint16_t>(y)[at] = FileToEditor16(uint16_t(v * 257));
        if (depth == 32) copy.Row<float>(y)[at] = float(v) / 255.0f;
      }
    }
  }
  std::string error;
  const ImageFileFormat format =
      depth == 8 ? ImageFileFormat::kPng : ImageFileFormat::kTiff;
  EXPECT_TRUE(WriteImage(path, copy, format, &error)) << error;
  return path;
}

struct RunCase {
  const char* name;
  const std::string* plugin;
  Input input;
  std::vector<std::string> settings;
  int outChannels;  // 0: the input's
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class KxhostRun : public testing::TestWithParam<RunCase> {};

TEST_P(KxhostRun, WritesTheResultAtTheInputsSizeAndDepth) {
  const RunCase& c = GetParam();
  const std::string in = InputPath(c.input);
  const std::string out =
      Dir() + "/out_" + c.name + (c.input == Input::kPng8 || c.input == Input::kPngRgba8 ||
                                          c.input == Input::kPngGrey8
                                      ? ".png"
                                      : ".tif");
  fs::remove(out);
  std::vector<std::string> args = {"run", *c.plugin, in, out};
  args.insert(args.end(), c.settings.begin(), c.settings.end());
  const Outcome outcome = RunKxhost(args);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  // The one line of what ran and how long each phase took.
  EXPECT_NE(outcome.output.find("read "), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("run "), std::string::npos) << outcome.output;
  EXPECT_NE(outcome.output.find("write "), std::string::npos) << outcome.output;
  EXPECT_EQ(outcome.output.find("warning"), std::string::npos) << outcome.output;

  const Image input = Load(in);
  const Image result = Load(out);
  EXPECT_EQ(result.width, input.width);
  EXPECT_EQ(result.height, input.height);
  EXPECT_EQ(result.depth, input.depth);
  ASSERT_EQ(result.channels, c.outChannels ? c.outChannels : input.channels);
  if (result.channels == input.channels) {
    EXPECT_FALSE(result.samples == input.samples);
  } else {
    // A mask is no copy of the picture: it must follow the picture's tones, not sit at one value.
    std::set<std::vector<uint8_t>> values;
    const size_t sampleBytes = size_t(result.depth / 8);
    for (size_t i = 0; i + sampleBytes <= result.samples.size() && values.size() < 32; i += sampleBytes)
      values.insert({result.samples.begin() + ptrdiff_t(i), result.samples.begin() + ptrdiff_t(i + sampleBytes)});
    EXPECT_GE(values.size(), 32u) << "the mask holds too few values to follow the picture";
  }
  if (result.channels == 4) {  // transparency is not the filter's
    for (int32_t y = 0; y < result.height; ++y)
      for (int32_t x = 0; x < result.width; ++x)
        ASSERT_EQ(result.Row<uint8_t>(y)[x * 4 + 3], input.Row<uint8_t>(y)[x * 4 + 3]);
  }
}

const std::vector<RunCase> kRunCases = {
    {"brelloc_png8", &kBrelloc, Input::kPng8, {}, 0},
    {"brelloc_tiff16_strong", &kBrelloc, Input::kTiff16,
     {"DRAM=250.0", "LIAM=250.0", "DRRA=2.5", "LIRA=2.5"}, 0},
    {"brelloc_tiff32_per_channel", &kBrelloc, Input::kTiff32, {"CHNL=0"}, 0},
    {"brelloc_rgba8", &kBrelloc, Input::kPngRgba8, {}, 0},
    {"brelloc_grey16", &kBrelloc, Input::kTiffGrey16, {}, 0},
    {"ombrivane_png8", &kOmbrivane, Input::kPng8, {}, 1},
    {"ombrivane_tiff16_lab", &kOmbrivane, Input::kTiff16, {"MASK=5", "CENR=96", "RADI=20"}, 1},
    {"ombrivane_tiff32", &kOmbrivane, Input::kTiff32, {"AUTO=true", "MARA=2.0"}, 1},
};

INSTANTIATE_TEST_SUITE_P(, KxhostRun, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) {
                           return std::string(info.param.name);
                         });

// Settings that take nothing away give every sample back through the whole file path,
// the 16-bit mapping included; the transparency plane is never the filter's.
TEST(KxhostRunIdentity, AmountsOrOpacityZeroGiveTheInputBack) {
  const struct {
    Input input;
    std::vector<std::string> settings;
  } cases[] = {
      {Input::kPng8, {"DRAM=0.0", "LIAM=0.0"}},
      {Input::kTiff16, {"OPCA=0", "CHNL=0"}},
      {Input::kTiff32, {"DRAM=0", "LIAM=0"}},
      {Input::kPngRgba8, {"OPCA=0.0"}},
  };
  for (const auto& c : cases) {
    const std::string in = InputPath(c.input);
    const std::string out = Dir() + "/identity_" + InputName(c.input);
    std::vector<std::string> args = {"run", kBrelloc, in, out};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    const Outcome outcome = RunKxhost(args);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_TRUE(Load(out).samples == Load(in).samples) << InputName(c.input);
  }
}

struct FailCase {
  const char* name;
  const std::string* plugin;
  Input input;
  const char* inPath;  // instead of the input, when set
  std::vector<std::string> settings;
  int exitCode;
  const char* message;  // part of what kxhost says
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class KxhostRunFailure : public testing::TestWithParam<FailCase> {};

TEST_P(KxhostRunFailure, ExitsNonZeroAndWritesNoFile) {
  const FailCase& c = GetParam();
  const std::string out = Dir() + "/failed_" + c.name + ".png";
  fs::remove(out);
  std::vector<std::string> args = {"run", *c.plugin, c.inPath ? c.inPath : InputPath(c.input),
                                   out};
  args.insert(args.end(), c.settings.begin(), c.settings.end());
  const Outcome outcome = RunKxhost(args);
  EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output;
  EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
  EXPECT_FALSE(fs::exists(out));
}

const std::vector<FailCase> kFailCases = {
    // The enable rule takes grey only at 16 and 32 bits.
    {"grey8_not_enabled", &kBrelloc, Input::kPngGrey8, nullptr, {}, 1, "does not take"},
    // A blur too large for the primitives ends the start selector with -1.
    {"selector_fails", &kOmbrivane, Input::kPng8, nullptr, {"MARA=1000000000000.0"}, 1,
     "result -1"},
    {"missing_input", &kBrelloc, Input::kPng8, "/nonexistent/in.png", {}, 1, "cannot open"},
    {"not_a_plugin", &kSample, Input::kPng8, nullptr, {}, 1, "kxhost:"},
    {"bad_setting", &kBrelloc, Input::kPng8, nullptr, {"DRAM=much"}, 2, "'much' is not a number"},
    // A mistyped key or a value of another type stops the run before the input is read.
    {"unknown_key", &kBrelloc, Input::kPng8, "/nonexistent/in.png", {"DRAN=300.0"}, 2,
     "DRAN is not a key"},
    {"wrong_type", &kBrelloc, Input::kPng8, "/nonexistent/in.png", {"CHNL=true"}, 2,
     "CHNL takes an integer, and 'true' is a boolean"},
    {"key_of_the_other_filter", &kOmbrivane, Input::kPng8, nullptr, {"DRAM=1.0"}, 2,
     "DRAM is not a key"},
    {"bad_key", &kBrelloc, Input::kPng8, nullptr, {"DARKAMOUNT=1.0"}, 2, "four-character key"},
    {"format_other_than_input", &kBrelloc, Input::kTiff16, nullptr, {}, 1, "like the input"},
};

INSTANTIATE_TEST_SUITE_P(, KxhostRunFailure, testing::ValuesIn(kFailCases),
                         [](const testing::TestParamInfo<FailCase>& info) {
                           return std::string(info.param.name);
                         });

// The refusal of an unknown key names every key the filter takes, with its type.
TEST(KxhostRunSettings, AnUnknownKeyIsRefusedWithTheKeysTheFilterTakes) {
  const std::string out = Dir() + "/unknown_key.png";
  const Outcome outcome = RunKxhost({"run", kBrelloc, kSample, out, "DRAM=150.0", "DRAN=300.0"});
  EXPECT_EQ(outcome.exitCode, 2) << outcome.output;
  EXPECT_NE(outcome.output.find("CHNL (integer), DRAM (float), DRRA (float), DRTH (float), "
                                "LIAM (float), LIRA (float), LITH (float), SHAD (float), "
                                "MIDS (float), HIGH (float), OPCA (float)"),
            std::string::npos)
      << outcome.output;
  EXPECT_FALSE(fs::exists(out));
}

// An integer given for a float key is that float: both spellings give the same file.
TEST(KxhostRunSettings, AnIntegerForAFloatKeyIsTakenAsThatFloat) {
  const struct {
    const std::string* plugin;
    const char* asInteger;
    const char* asFloat;
  } cases[] = {{&kBrelloc, "DRAM=250", "DRAM=250.0"}, {&kOmbrivane, "CENR=96", "CENR=96.0"}};
  for (const auto& c : cases) {
    const std::string a = Dir() + "/as_integer.png", b = Dir() + "/as_float.png";
    const Outcome first = RunKxhost({"run", *c.plugin, kSample, a, c.asInteger});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const Outcome second = RunKxhost({"run", *c.plugin, kSample, b, c.asFloat});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_TRUE(Load(a).samples == Load(b).samples) << c.asInteger;
  }
}

// The host's own loops (file conversion, row delivery and commit, fills) take as many threads
// as their work repays: the sample photograph's run on the calling thread alone even when
// eight are offered, while a photograph of a million pixels takes all eight.
TEST(KxhostRunThreads, SmallFilesAreConvertedOnOneThread) {
  const std::string big = Dir() + "/million.tif";
  Image image(1024, 1024, 3, 8);
  for (size_t i = 0; i < image.samples.size(); ++i) image.samples[i] = uint8_t(i * 7 % 251);
  std::string error;
  ASSERT_TRUE(WriteImage(big, image, ImageFileFormat::kTiff, &error)) << error;
  const struct {
    std::string in, out;
    const char* expected;
  } cases[] = {{kSample, Dir() + "/threads_small.png", "(host's own loops on up to 1 thread)"},
               {big, Dir() + "/threads_big.tif", "(host's own loops on up to 8 threads)"}};
  for (const auto& c : cases) {
    const Outcome outcome = RunKxhost({"run", kBrelloc, c.in, c.out}, "OMP_NUM_THREADS=8");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find(c.expected), std::string::npos) << outcome.output;
  }
}

// kxhost info lists the settings each filter records, in its order with their types, after
// the parameters its terminology declares.
TEST(KxhostInfo, ListsEverySettingOfTheFilterInOrder) {
  const struct {
    const std::string* plugin;
    std::vector<std::string> lines;  // in the order they must appear
  } cases[] = {
      {&kBrelloc,
       {"  parameter    Hrzn  integer  Horizontal (not among the settings it records)",
        "  parameter    Vrtc  integer  Vertical (not among the settings it records)",
        "  parameter    Intn  float    Intensity (not among the settings it records)",
        "settings:      11, as the plug-in records them; kxhost run takes them as KEY=VALUE",
        "  CHNL  integer  default 1", "  DRAM  float    default 100", "  DRRA  float    default 5",
        "  DRTH  float    default 0", "  LIAM  float    default 100", "  LIRA  float    default 5",
        "  LITH  float    default 0", "  SHAD  float    default 0", "  MIDS  float    default 0",
        "  HIGH  float    default 0", "  OPCA  float    default 100"}},
      {&kOmbrivane,
       {"settings:      8, as the plug-in records them; kxhost run takes them as KEY=VALUE",
        "  CENR  float    default 128", "  LEVL  float    default 0",
        "  GAIN  float    default 75", "  RADI  float    default 10", "  FERA  float    default 0",
        "  MARA  float    default 0", "  MASK  integer  default 1", "  AUTO  boolean  default false"}},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunKxhost({"info", *c.plugin});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    size_t at = 0;
    for (const std::string& line : c.lines) {
      const size_t found = outcome.output.find(line + "\n", at);
      ASSERT_NE(found, std::string::npos) << "'" << line << "' after byte " << at << " of\n"
                                          << outcome.output;
      at = found + line.size();
    }
  }
}

// kxhost info on a Windows library, here a PE file carrying the Linux plug-in's property list
// and terminology: everything the Linux plug-in's info says up to its settings, which cannot be
// learned without loading the library (nor, so, which declared parameters it records).
TEST(KxhostInfo, ReadsAWindowsLibraryWithoutLoadingIt) {
  auto lines = [](const std::string& text) {
    std::vector<std::string> result;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      result.push_back(text.substr(at, end - at));
    return result;
  };
  for (const std::string* plugin : {&kBrelloc, &kOmbrivane}) {
    SCOPED_TRACE(*plugin);
    PluginScan scan;
    std::string error;
    ASSERT_TRUE(ScanPlugin(*plugin, &scan, &error)) << error;
    const kxtest::PeFile pe = kxtest::BuildPeFile(
        {{"PIPL", 16000, 0x0409, scan.propertyList}, {"AETE", 16000, 0x0409, scan.terminology}});
    const std::string path = Dir() + "/windows_" + fs::path(*plugin).filename().string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(pe.bytes.data()), std::streamsize(pe.bytes.size()));

    const Outcome linux = RunKxhost({"info", *plugin});
    const Outcome windows = RunKxhost({"info", path});
    ASSERT_EQ(linux.exitCode, 0) << linux.output;
    ASSERT_EQ(windows.exitCode, 0) << windows.output;
    std::vector<std::string> expected;
    for (std::string line : lines(linux.output)) {
      if (line.rfind("settings:", 0) == 0) break;
      const std::string unknown = " (not among the settings it records)";
      if (line.size() > unknown.size() && line.ends_with(unknown))
        line.resize(line.size() - unknown.size());
      expected.push_back(line.rfind("file:", 0) == 0 ? "file:          " + path : line);
    }
    expected.push_back(
        "settings:      unknown: they cannot be learned without loading the plug-in, and this "
        "host cannot load a Windows library");
    EXPECT_EQ(lines(windows.output), expected) << windows.output;
  }
}

// ---- Running out of memory ------------------------------------------------------------
// A photograph run under ever larger limits on the process's address space: whichever
// allocation fails first (the document, the rows the host delivers inside advanceState, the
// filter's own planes), a run that fails says "not enough memory", and the filter never
// reports a failure of its own because the host ran out.
TEST(KxhostRunMemory, ARunShortOfMemorySaysNotEnoughMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limits allow";
#endif
  const std::string in = Dir() + "/large.png";
  Image image(4000, 4000, 3, 8);
  for (size_t i = 0; i < image.samples.size(); ++i) image.samples[i] = uint8_t(i % 241);
  std::string error;
  ASSERT_TRUE(WriteImage(in, image, ImageFileFormat::kPng, &error)) << error;
  for (const std::string* plugin : {&kBrelloc, &kOmbrivane}) {
    SCOPED_TRACE(*plugin);
    const std::string out = Dir() + "/short_of_memory.png";
    int shortAtStart = 0;
    bool ran = false;
    for (int megabytes = 40; megabytes <= 4000 && !ran; megabytes = megabytes * 6 / 5) {
      fs::remove(out);
      // The limit goes before the command in the same shell; one thread keeps the address
      // space of thread stacks out of the sums.
      const Outcome outcome =
          RunKxhost({"run", *plugin, in, out},
                    "ulimit -v " + std::to_string(megabytes * 1024) + "; OMP_NUM_THREADS=1");
      ran = outcome.exitCode == 0;
      EXPECT_EQ(outcome.output.find("the filter failed"), std::string::npos)
          << megabytes << " MB: " << outcome.output;
      if (outcome.output.find("start selector failed with result -108 (not enough memory)") !=
          std::string::npos) {
        ++shortAtStart;
      }
      if (!ran) {
        EXPECT_FALSE(fs::exists(out)) << megabytes << " MB";
      }
    }
    EXPECT_TRUE(ran) << "no limit let the run through";
    EXPECT_GT(shortAtStart, 0) << "no limit stopped the run inside the filter";
  }
}

}  // namespace
}  // namespace kxhost
