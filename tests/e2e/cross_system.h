// Both filters over one table of settings on the sample photograph at 8, 16 and 32 bits and
// on generated 32-bit noise, reduced to one digest per output plane, so that the Linux and
// the Windows libraries can be compared byte for byte: the Linux build reads the photograph,
// writes it and the digests into its build folder (cross_system_reference_test.cpp), and the
// Windows build plays the same documents and settings under wine and compares
// (cross_system_results_test.cpp). scripts/test.sh runs them in that order.
//
// The photograph's 8-bit values at the default settings reach few of the band table's
// entries; noise from -0.25 to 2, every tonal mode, the stretch, the blur and the contrast
// curve reach the rest, so a difference of one ulp in either system's arithmetic shows.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/descriptor_host.h"
#include "host/document.h"

namespace kxtest {

// The photograph as 8-bit interleaved RGB, width and height first (two little-endian int32).
struct Photograph {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// One input document both systems play every case on.
struct CrossSystemInput {
  const char* name;  // also names the digest file and the test
  int32_t width = 0, height = 0;  // noise only: the photograph brings its own size
  int depth;
  bool photograph;  // else noise generated from the name's seed
  uint32_t seed = 0;
};

// One run: the plug-in and the settings played through the descriptor (none: the filter's
// own defaults, as a first run without a descriptor finds them).
struct CrossSystemCase {
  std::string name;  // unique, without spaces
  const char* plugin;
  kxhost::Descriptor settings;
};

const std::vector<CrossSystemInput>& CrossSystemInputs();
// The input's name, as a test name and in the test's messages.
std::string CrossSystemInputName(const ::testing::TestParamInfo<CrossSystemInput>& info);
void PrintTo(const CrossSystemInput& input, std::ostream* os);
// The one table of runs both sides play on every input.
const std::vector<CrossSystemCase>& CrossSystemCases();

// The photograph as an RGB document of `depth`: 8-bit samples as they are, 16-bit ones
// scaled to the editor's 0..32768, 32-bit ones to 0..1.
kxhost::Document PhotographDocument(const Photograph& photo, int depth);
// A 32-bit RGB document of values from -0.25 to 2 drawn from an integer hash of the seed,
// the plane and the position: the same floats wherever it is built.
kxhost::Document NoiseDocument(int32_t width, int32_t height, uint32_t seed);
// The input's document; the photograph is needed for the photograph's inputs only.
kxhost::Document InputDocument(const CrossSystemInput& input, const Photograph& photo);

// Digest of every plane the document holds (layer mask included), keyed "<name> <plane>".
void AddPlaneDigests(const std::string& name, const kxhost::Document& document,
                     std::map<std::string, uint64_t>* digests);

// Every case of the table played on a fresh copy of input through the plug-ins in
// pluginDir: the digests of the input's planes under "input", then each case's output planes
// under its name. A run that reports an error fails the calling test.
std::map<std::string, uint64_t> CrossSystemDigests(const std::string& pluginDir,
                                                   const kxhost::Document& input);

// The digest file: one "<case> <plane> <digest in hexadecimal>" line per entry.
bool WriteDigests(const std::string& path, const std::map<std::string, uint64_t>& digests);
bool ReadDigests(const std::string& path, std::map<std::string, uint64_t>* digests);

bool WritePhotograph(const std::string& path, const Photograph& photo);
bool ReadPhotograph(const std::string& path, Photograph* photo);

}  // namespace kxtest
