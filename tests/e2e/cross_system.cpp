#include "e2e/cross_system.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "host/filter_run.h"
#include "host/host.h"
#include "host/instance.h"
#include "host/plugin.h"

namespace kxtest {

kxhost::Document PhotographDocument(const Photograph& photo, int depth) {
  kxhost::Document d(photo.width, photo.height, depth, 3);
  const double scale = depth == 32 ? 1.0 / 255.0 : d.maxValue() / 255.0;
  for (int p = 0; p < 3; ++p) {
    for (int32_t y = 0; y < photo.height; ++y) {
      for (int32_t x = 0; x < photo.width; ++x) {
        const uint8_t v = photo.rgb[(size_t(y) * size_t(photo.width) + size_t(x)) * 3 + size_t(p)];
        d.SetSample(p, x, y, depth == 8 ? double(v) : double(v) * scale);
      }
    }
  }
  return d;
}

uint64_t ResultDigest(const std::string& pluginPath, const kxhost::Document& input) {
  kxhost::Document document = input;
  {
    kxhost::Host host;
    kxhost::CallScope scope(host.Context());
    kxhost::Plugin plugin(pluginPath);
    kxhost::Instance instance(host, plugin);
    kxhost::RunOptions options;
    options.playDescriptor = false;  // the filter's own defaults
    options.verifyInput = false;
    const kxhost::RunReport report = kxhost::FilterRun(instance, document).Run(options);
    EXPECT_EQ(report.result, 0) << pluginPath << " at " << input.depth() << " bits";
  }
  // FNV-1a over the planes in order, each introduced by its number.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint8_t b) {
    h ^= b;
    h *= 1099511628211ull;
  };
  for (int p = 0; p <= kxhost::Document::kLayerMaskPlane; ++p) {
    if (!document.HasPlane(p)) continue;
    mix(uint8_t(p));
    const uint8_t* bytes = document.PlaneBytes(p);
    for (size_t i = 0; i < document.PlaneSize(); ++i) mix(bytes[i]);
  }
  return h;
}

std::string DigestLine(const std::string& plugin, int depth, uint64_t digest) {
  char line[96];
  std::snprintf(line, sizeof line, "%s %d %016" PRIx64, plugin.c_str(), depth, digest);
  return line;
}

bool WritePhotograph(const std::string& path, const Photograph& photo) {
  std::ofstream out(path, std::ios::binary);
  for (int32_t v : {photo.width, photo.height})
    for (int i = 0; i < 4; ++i) out.put(char(uint32_t(v) >> (8 * i)));
  out.write(reinterpret_cast<const char*>(photo.rgb.data()), std::streamsize(photo.rgb.size()));
  return bool(out);
}

bool ReadPhotograph(const std::string& path, Photograph* photo) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  if (bytes.size() < 8) return false;
  auto read32 = [&](size_t at) {
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                   uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24);
  };
  photo->width = read32(0);
  photo->height = read32(4);
  if (photo->width <= 0 || photo->height <= 0 ||
      bytes.size() - 8 != size_t(photo->width) * size_t(photo->height) * 3)
    return false;
  photo->rgb.assign(bytes.begin() + 8, bytes.end());
  return true;
}

}  // namespace kxtest
