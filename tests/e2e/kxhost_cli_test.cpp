// The command-line host as a user runs it: kxhost run PLUGIN IN OUT [KEY=VALUE ...] on the
// sample photograph and on copies of it at other depths and layouts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/image_io.h"
#include "host/pe_file_fixture.h"
#include "host/plugin_scan.h"
#include "test_folders.h"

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

// ---- The files at a run's paths ------------------------------------------------------------
// What a run leaves at the user's paths when it fails, is stopped, or meets a path that is
// not a plain file; and what a file that declares more than it holds may cost.

// kxhost started without a shell between, its output gathered in a file, under a limit on
// the size of the files it writes and with environment added to the test's own.
struct Launch {
  Launch(std::vector<std::string> a, rlim_t limit = RLIM_INFINITY,
         std::vector<std::string> e = {}, mode_t mask = 022)
      : args(std::move(a)), fileSizeLimit(limit), env(std::move(e)), umask(mask) {}
  std::vector<std::string> args;
  rlim_t fileSizeLimit;
  std::vector<std::string> env;  // NAME=VALUE
  mode_t umask;
};

struct Ended {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;     // the signal that ended it, if one did
  std::string output;
  long peakKilobytes = 0;  // its largest resident size
};

pid_t Start(const Launch& launch, const std::string& log) {
  std::vector<std::string> words = {kKxhost};
  words.insert(words.end(), launch.args.begin(), launch.args.end());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), launch.env.begin(), launch.env.end());
  std::vector<char*> argv, envp;
  for (std::string& w : words) argv.push_back(w.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {  // only calls that are safe between fork and exec
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    const rlimit limit = {launch.fileSizeLimit, launch.fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    umask(launch.umask);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Ended Finish(pid_t pid, const std::string& log) {
  int status = 0;
  rusage usage{};
  Ended ended;
  if (wait4(pid, &status, 0, &usage) != pid) return ended;
  if (WIFEXITED(status)) ended.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  ended.output = FileText(log);
  ended.peakKilobytes = usage.ru_maxrss;
  return ended;
}

Ended Launched(const Launch& launch) {
  const std::string log = Dir() + "/launch.log";
  return Finish(Start(launch, log), log);
}

// A folder of the test's own, empty.
std::string FreshDir(const std::string& name) { return kxtest::FreshDir(Dir(), name); }

using kxtest::Entries;

size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// The sample as a 16-bit RGB TIFF compressed with deflate, so that the uncompressed result
// written over it needs more room than it takes.
std::string CompressedTiff16() {
  const std::string path = Dir() + "/chelsea16_deflate.tif";
  if (fs::exists(path)) return path;
  const Image rgb = Load(kSample);
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(rgb.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(rgb.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
  std::vector<uint16_t> line(size_t(rgb.width) * 3);
  for (int32_t y = 0; y < rgb.height; ++y) {
    for (size_t i = 0; i < line.size(); ++i) line[i] = uint16_t(rgb.Row<uint8_t>(y)[i] * 257);
    EXPECT_GE(TIFFWriteScanline(tif, line.data(), uint32_t(y), 0), 0);
  }
  TIFFClose(tif);
  return path;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Written over its own input, a result whose write fails part way (the file-size limit is
// far below the result's 812 kB) leaves the input as it was, and nothing beside it.
TEST(KxhostRunOutput, OverItsInputLeavesTheInputWhenTheWriteFailsPartWay) {
  const std::string dir = FreshDir("over_input");
  const std::string in = dir + "/photo.tif";
  fs::copy_file(CompressedTiff16(), in);
  const std::string before = FileText(in);
  const Ended ended = Launched({{"run", kBrelloc, in, in}, 64 * 1024});
  EXPECT_EQ(ended.exitCode, 1) << "signal " << ended.signal << ": " << ended.output;
  EXPECT_EQ(Lines(ended.output), 1u) << ended.output;
  EXPECT_NE(ended.output.find("File too large"), std::string::npos) << ended.output;
  EXPECT_TRUE(FileText(in) == before);
  EXPECT_EQ(Entries(dir), std::set<std::string>{"photo.tif"});
}

// The same on a file system that fills up: a small one mounted where only this test sees it,
// holding the input and 64 kB more.
TEST(KxhostRunOutput, OverItsInputLeavesTheInputWhenTheFileSystemIsFull) {
  if (std::system("unshare --mount true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace can be made here";
  const std::string dir = FreshDir("full_device");
  const std::string input = CompressedTiff16(), mount = dir + "/small";
  fs::create_directories(mount);
  const uintmax_t size = (fs::file_size(input) + 64 * 1024 + 4095) / 4096 * 4096;
  const std::string script =
      "mount -t tmpfs -o size=" + std::to_string(size) + " tmpfs '" + mount + "' || exit 9; " +
      "cp '" + input + "' '" + mount + "/photo.tif'; '" + kKxhost + "' run '" + kBrelloc + "' '" +
      mount + "/photo.tif' '" + mount + "/photo.tif'; echo \"exit $?\"; cmp -s '" + input +
      "' '" + mount + "/photo.tif' && echo 'input intact'; echo \"entries: $(ls -A '" + mount +
      "')\"";
  const std::string command = "unshare --mount sh -c \"$KX_SCRIPT\" 2>&1";
  setenv("KX_SCRIPT", script.c_str(), 1);
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  unsetenv("KX_SCRIPT");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 9) GTEST_SKIP() << "cannot mount: " << output;
  EXPECT_NE(output.find("No space left on device"), std::string::npos) << output;
  EXPECT_NE(output.find("exit 1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("input intact\n"), std::string::npos) << output;
  EXPECT_NE(output.find("entries: photo.tif\n"), std::string::npos) << output;
}

struct FailedRunCase {
  const char* name;
  std::vector<std::string> settings;
  bool missingInput;
  rlim_t fileSizeLimit;
};

void PrintTo(const FailedRunCase& c, std::ostream* os) { *os << c.name; }

class KxhostRunExistingOutput : public testing::TestWithParam<FailedRunCase> {};

// Whatever makes a run fail, a file already at the output path keeps every byte.
TEST_P(KxhostRunExistingOutput, SurvivesAFailedRun) {
  const FailedRunCase& c = GetParam();
  const std::string dir = FreshDir(std::string("existing_") + c.name);
  const std::string out = dir + "/result.png";
  WriteText(out, "an earlier result the user keeps");
  std::vector<std::string> args = {"run", kBrelloc, c.missingInput ? dir + "/none.png" : kSample,
                                   out};
  args.insert(args.end(), c.settings.begin(), c.settings.end());
  const Ended ended = Launched({args, c.fileSizeLimit});
  EXPECT_NE(ended.exitCode, 0) << ended.output;
  EXPECT_EQ(ended.signal, 0) << ended.output;
  EXPECT_EQ(FileText(out), "an earlier result the user keeps");
  EXPECT_EQ(Entries(dir), std::set<std::string>{"result.png"});
}

INSTANTIATE_TEST_SUITE_P(
    , KxhostRunExistingOutput,
    testing::Values(FailedRunCase{"missing_input", {}, true, RLIM_INFINITY},
                    FailedRunCase{"bad_setting", {"DRAM=much"}, false, RLIM_INFINITY},
                    FailedRunCase{"selector_fails", {"DRRA=1000000000000.0"}, false, RLIM_INFINITY},
                    FailedRunCase{"write_fails", {}, false, 16 * 1024}),
    [](const testing::TestParamInfo<FailedRunCase>& info) { return std::string(info.param.name); });

// A link given as the output is followed, never replaced: the file it leads to takes the
// result, or keeps its bytes when the write fails, and a link that leads nowhere is refused.
TEST(KxhostRunOutput, ALinkIsFollowedAndNeverRemoved) {
  const std::string dir = FreshDir("links");
  const std::string target = dir + "/photo.tif", link = dir + "/link.tif";
  fs::copy_file(CompressedTiff16(), target);
  const std::string before = FileText(target);
  fs::create_symlink("photo.tif", link);

  // Over the input through the link, with a write that fails part way.
  Ended ended = Launched({{"run", kBrelloc, link, link}, 64 * 1024});
  EXPECT_EQ(ended.exitCode, 1) << "signal " << ended.signal << ": " << ended.output;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "photo.tif");
  EXPECT_TRUE(FileText(target) == before);
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"link.tif", "photo.tif"}));

  // And with room to write: the result lands in the file the link leads to.
  ended = Launched({{"run", kBrelloc, link, link}});
  EXPECT_EQ(ended.exitCode, 0) << ended.output;
  EXPECT_EQ(fs::read_symlink(link), "photo.tif");
  EXPECT_EQ(Load(target).width, 451);
  EXPECT_FALSE(FileText(target) == before);
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"link.tif", "photo.tif"}));

  const std::string dangling = dir + "/dangling.png";
  fs::create_symlink("missing.png", dangling);
  ended = Launched({{"run", kBrelloc, kSample, dangling}});
  EXPECT_EQ(ended.exitCode, 1) << ended.output;
  EXPECT_EQ(Lines(ended.output), 1u) << ended.output;
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_FALSE(fs::exists(dir + "/missing.png"));
}

// A FIFO given as the output is written straight to, like a shell's redirection, and stays
// whether the write succeeds or not; a directory is refused.
TEST(KxhostRunOutput, AFifoIsWrittenThroughAndNeverRemoved) {
  const std::string dir = FreshDir("fifo");
  const std::string fifo = dir + "/pipe";  // no extension: either format goes
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const struct {
    const char* name;
    std::string input;
    long readerStopsAfter;  // bytes; -1: reads to the end
    int exitCode;
  } cases[] = {
      {"png read to the end", kSample, -1, 0},
      {"reader that goes away", kSample, 100, 1},
      {"tiff, which needs to seek", CompressedTiff16(), -1, 1},
  };
  for (const auto& c : cases) {
    std::string received;
    std::thread reader([&] {
      const int fd = open(fifo.c_str(), O_RDONLY);
      char buffer[4096];
      ssize_t n;
      while ((c.readerStopsAfter < 0 || long(received.size()) < c.readerStopsAfter) &&
             (n = read(fd, buffer, sizeof buffer)) > 0)
        received.append(buffer, size_t(n));
      close(fd);
    });
    const Ended ended = Launched({{"run", kBrelloc, c.input, fifo}});
    // A reader still waiting for the host to open the FIFO is let go.
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    reader.join();
    EXPECT_EQ(ended.exitCode, c.exitCode) << c.name << ": signal " << ended.signal << ": "
                                          << ended.output;
    EXPECT_TRUE(fs::is_fifo(fifo)) << c.name;
    EXPECT_EQ(Entries(dir), std::set<std::string>{"pipe"}) << c.name;
    if (c.exitCode == 0) {
      const std::string copy = dir + "/../fifo_received.png";
      WriteText(copy, received);
      EXPECT_EQ(Load(copy).width, 451) << c.name;
    } else {
      EXPECT_EQ(Lines(ended.output), 1u) << c.name << ": " << ended.output;
    }
  }
  const Ended ended = Launched({{"run", kBrelloc, kSample, dir}});
  EXPECT_EQ(ended.exitCode, 1) << ended.output;
  EXPECT_NE(ended.output.find("is a directory"), std::string::npos) << ended.output;
  EXPECT_TRUE(fs::is_directory(dir));
}

// A new result gets the permissions the user's umask allows; a replaced one keeps its own.
TEST(KxhostRunOutput, KeepsTheUsualPermissions) {
  const std::string dir = FreshDir("modes");
  const std::string fresh = dir + "/new.png", kept = dir + "/kept.png";
  WriteText(kept, "old");
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  for (const std::string& out : {fresh, kept}) {
    const Launch launch{{"run", kBrelloc, kSample, out}, RLIM_INFINITY, {}, 027};
    const Ended ended = Launched(launch);
    ASSERT_EQ(ended.exitCode, 0) << ended.output;
  }
  EXPECT_EQ(fs::status(fresh).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::status(kept).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Load(kept).width, 451);
}

// A run interrupted while its result is written removes its unfinished file and ends as the
// signal ends a process: nothing new at the output path, nothing left beside it. The host
// stops itself at the last moment before it would put the file in place, so that the signal
// arrives there every time.
TEST(KxhostRunOutput, AnInterruptedRunLeavesNothingBehind) {
  for (const int sig : {SIGINT, SIGTERM}) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (existing ? ", over a file" : ", new file"));
      const std::string dir = FreshDir("interrupted");
      const std::string out = dir + "/result.png";
      if (existing) WriteText(out, "an earlier result");
      const std::string log = Dir() + "/interrupted.log";
      const pid_t pid =
          Start({{"run", kBrelloc, kSample, out}, RLIM_INFINITY,
                 {"KXHOST_TEST_STOP_BEFORE_REPLACING=1"}},
                log);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
      ASSERT_TRUE(WIFSTOPPED(status)) << "the run ended without stopping: " << FileText(log);
      // Stopped with the whole result beside the output, which is still what it was.
      EXPECT_EQ(Entries(dir).size(), existing ? 2u : 1u);
      EXPECT_EQ(fs::exists(out), existing);
      kill(pid, sig);
      kill(pid, SIGCONT);
      const Ended ended = Finish(pid, log);
      EXPECT_EQ(ended.signal, sig) << ended.output;
      EXPECT_EQ(Entries(dir), existing ? std::set<std::string>{"result.png"}
                                       : std::set<std::string>{});
      if (existing) {
        EXPECT_EQ(FileText(out), "an earlier result");
      }
    }
  }
}

// Tiny files that declare 20000 x 20000 (or more than the machine holds) with hardly a row
// of data: each is refused in one line, at the cost of what the file holds rather than what
// it declares.
struct DeclaredCase {
  const char* name;
  bool png;
  uint32_t size;  // width and height
  int bits;
  bool tiled;       // TIFF: one tile of the whole image
  bool interlaced;  // PNG
};

void PrintTo(const DeclaredCase& c, std::ostream* os) { *os << c.name; }

void Put16(std::string* s, uint32_t v) { s->append({char(v & 0xFF), char(v >> 8)}); }
void Put32(std::string* s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
void Put32BigEndian(std::string* s, uint32_t v) {
  s->append({char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)});
}

// An RGB TIFF with 16 bytes of samples; its strip or tile declares the whole image.
std::string DeclaringTiff(const DeclaredCase& c) {
  const uint32_t dataAt = 8, bitsAt = 24, ifdAt = 32;
  std::string file = "II*";
  file += '\0';
  Put32(&file, ifdAt);
  file.append(16, '\x55');                 // the samples there are
  for (int i = 0; i < 3; ++i) Put16(&file, uint16_t(c.bits));
  file.append(2, '\0');
  const uint32_t declared = uint32_t(std::min<uint64_t>(
      uint64_t(c.size) * c.size * 3 * (c.bits / 8), UINT32_MAX));
  std::vector<std::array<uint32_t, 4>> entries = {  // tag, type (3 short, 4 long), count, value
      {256, 4, 1, c.size}, {257, 4, 1, c.size}, {258, 3, 3, bitsAt}, {259, 3, 1, 1},
      {262, 3, 1, 2},      {277, 3, 1, 3}};
  if (c.tiled) {
    entries.insert(entries.end(), {{322, 4, 1, c.size}, {323, 4, 1, c.size},
                                   {324, 4, 1, dataAt}, {325, 4, 1, declared}});
  } else {
    entries.insert(entries.begin() + 5, {273, 4, 1, dataAt});
    entries.insert(entries.end(), {{278, 4, 1, c.size}, {279, 4, 1, declared}});
  }
  Put16(&file, uint16_t(entries.size()));
  for (const auto& e : entries) {
    Put16(&file, e[0]);
    Put16(&file, e[1]);
    Put32(&file, e[2]);
    if (e[1] == 3 && e[2] == 1) {
      Put16(&file, e[3]);
      Put16(&file, 0);
    } else {
      Put32(&file, e[3]);
    }
  }
  Put32(&file, 0);
  return file;
}

void PutChunk(std::string* file, const char* type, const std::string& data) {
  Put32BigEndian(file, uint32_t(data.size()));
  const std::string body = std::string(type, 4) + data;
  *file += body;
  Put32BigEndian(file, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// An RGB PNG whose pixel data end after a few bytes of the first row.
std::string DeclaringPng(const DeclaredCase& c) {
  std::string file = "\x89PNG\r\n\x1a\n";
  std::string header;
  Put32BigEndian(&header, c.size);
  Put32BigEndian(&header, c.size);
  header += {char(c.bits), 2, 0, 0, char(c.interlaced ? 1 : 0)};
  PutChunk(&file, "IHDR", header);
  const std::string row(33, '\0');  // the filter byte and 32 bytes of samples
  std::string packed(compressBound(uLong(row.size())), '\0');
  uLongf packedSize = uLongf(packed.size());
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
           reinterpret_cast<const Bytef*>(row.data()), uLong(row.size()));
  packed.resize(packedSize);
  PutChunk(&file, "IDAT", packed);
  PutChunk(&file, "IEND", "");
  return file;
}

class KxhostRunDeclaredSize : public testing::TestWithParam<DeclaredCase> {};

TEST_P(KxhostRunDeclaredSize, ATinyFileIsRefusedInOneLineWithoutTakingWhatItDeclares) {
  const DeclaredCase& c = GetParam();
  const std::string dir = FreshDir(std::string("declared_") + c.name);
  const std::string in = dir + (c.png ? "/tiny.png" : "/tiny.tif");
  WriteText(in, c.png ? DeclaringPng(c) : DeclaringTiff(c));
  ASSERT_LT(fs::file_size(in), 200u);
  const Ended ended = Launched({{"run", kBrelloc, in, dir + (c.png ? "/out.png" : "/out.tif")}});
  EXPECT_EQ(ended.exitCode, 1) << "signal " << ended.signal << ": " << ended.output;
  EXPECT_EQ(Lines(ended.output), 1u) << ended.output;
  EXPECT_EQ(ended.output.rfind("kxhost: ", 0), 0u) << ended.output;
  EXPECT_LT(ended.peakKilobytes, 100 * 1024) << ended.output;
  EXPECT_EQ(Entries(dir).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    , KxhostRunDeclaredSize,
    testing::Values(DeclaredCase{"tiff8", false, 20000, 8, false, false},
                    DeclaredCase{"tiff16", false, 20000, 16, false, false},
                    DeclaredCase{"tiff16_tiled", false, 20000, 16, true, false},
                    DeclaredCase{"png8", true, 20000, 8, false, false},
                    DeclaredCase{"png16", true, 20000, 16, false, false},
                    DeclaredCase{"png16_interlaced", true, 20000, 16, false, true},
                    DeclaredCase{"tiff16_65535", false, 65535, 16, false, false},
                    DeclaredCase{"png16_65535", true, 65535, 16, false, false}),
    [](const testing::TestParamInfo<DeclaredCase>& info) { return std::string(info.param.name); });

// A TIFF of several pages runs on the first and says so in one line.
TEST(KxhostRunInput, AMultiPageTiffSaysOnlyItsFirstPageIsUsed) {
  const std::string dir = FreshDir("pages");
  const std::string in = dir + "/pages.tif";
  const Image rgb = Load(kSample);
  TIFF* tif = TIFFOpen(in.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  for (int page = 0; page < 3; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(rgb.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(rgb.height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    for (int32_t y = 0; y < rgb.height; ++y)
      ASSERT_GE(TIFFWriteScanline(tif, const_cast<uint8_t*>(rgb.Row<uint8_t>(y)), uint32_t(y), 0), 0);
    ASSERT_TRUE(TIFFWriteDirectory(tif));
  }
  TIFFClose(tif);
  const Ended ended = Launched({{"run", kBrelloc, in, dir + "/out.tif"}});
  ASSERT_EQ(ended.exitCode, 0) << ended.output;
  EXPECT_NE(ended.output.find("kxhost: " + in + " holds 3 pages; only page 1 is used\n"),
            std::string::npos)
      << ended.output;
  EXPECT_EQ(Lines(ended.output), 2u) << ended.output;
}

// A grey PNG of 1, 2 or 4 bits is read as 8-bit grey, which Brelloc does not take: the
// refusal names the file's own depth.
TEST(KxhostRunInput, ALowBitDepthPngIsNamedByItsOwnDepth) {
  const std::string dir = FreshDir("low_bits");
  for (const int bits : {1, 2, 4}) {
    const std::string in = dir + "/grey" + std::to_string(bits) + ".png";
    FILE* f = std::fopen(in.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, 16, 4, bits, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(8, 0x5A);
    for (int y = 0; y < 4; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    const Ended ended = Launched({{"run", kBrelloc, in, dir + "/out.png"}});
    EXPECT_EQ(ended.exitCode, 1) << ended.output;
    EXPECT_NE(ended.output.find("holds " + std::to_string(bits) + "-bit samples"),
              std::string::npos)
        << ended.output;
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
