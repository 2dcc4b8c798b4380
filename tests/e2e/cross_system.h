// Both filters on the sample photograph at 8, 16 and 32 bits, reduced to one digest per
// result, so that the Linux and the Windows libraries can be compared byte for byte: the
// Linux build reads the photograph, writes it and its digests into its build folder
// (cross_system_reference_test.cpp), and the Windows build runs the same documents under
// wine and compares (cross_system_results_test.cpp). scripts/test.sh runs them in that order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/document.h"

namespace kxtest {

// The photograph as 8-bit interleaved RGB, width and height first (two little-endian int32).
struct Photograph {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

inline const char* const kCrossSystemPlugins[] = {"Brelloc.8bf", "Ombrivane.8bf"};
inline const int kCrossSystemDepths[] = {8, 16, 32};

// The photograph as an RGB document of `depth`: 8-bit samples as they are, 16-bit ones
// scaled to the editor's 0..32768, 32-bit ones to 0..1.
kxhost::Document PhotographDocument(const Photograph& photo, int depth);

// Runs the plug-in at path with its defaults on the document and returns the digest of every
// plane the document holds afterwards (layer mask included). Fails the calling test when
// the run reports an error.
uint64_t ResultDigest(const std::string& pluginPath, const kxhost::Document& input);

// One line of the digest file: "<plug-in> <depth> <digest in hexadecimal>".
std::string DigestLine(const std::string& plugin, int depth, uint64_t digest);

bool WritePhotograph(const std::string& path, const Photograph& photo);
bool ReadPhotograph(const std::string& path, Photograph* photo);

}  // namespace kxtest
