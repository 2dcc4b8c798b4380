/*
 * Builds the cross-system regression set: a fixed list of Brelloc and Ombrivane runs,
 * deterministic input documents made from a stored photograph or from seeded noise, and 64-bit
 * digests of every plane. CrossSystemDigests first digests the input, then runs each case on its
 * own copy of that input through a fresh instance, and collects the digests under keys of the form
 * "case plane". WriteDigests and ReadDigests keep those digests as text lines. WritePhotograph and
 * ReadPhotograph keep the photograph as a little-endian width and height followed by interleaved
 * RGB bytes.
 */
#include "e2e/cross_system.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "host/filter_run.h"
#include "host/host.h"
#include "host/instance.h"
#include "host/plugin.h"

namespace kxtest {

namespace {

using kxhost::Descriptor;

// Ombrivane: every tonal mode alone, with the blur, with the stretch and with both, then
// settings that move every key at once (band, contrast curve in both directions, blur).
void AddOmbrivaneCases(std::vector<CrossSystemCase>* cases) {
  // The blur (MARA) and stretch (AUTO) are each on or off, giving four variants. Over the 12 modes
  // that makes 48 cases.
  const struct {
    const char* suffix;
    bool blur, stretch;
  } variants[] = {{"", false, false}, {"-blur", true, false}, {"-stretch", false, true},
                  {"-blur-stretch", true, true}};
  for (int32_t mode = 0; mode < 12; ++mode) {
    for (const auto& v : variants) {
      Descriptor settings = {{HostFourCC("MASK"), mode}};
      if (v.blur) settings.push_back({HostFourCC("MARA"), 2.5});
      if (v.stretch) settings.push_back({HostFourCC("AUTO"), true});
      cases->push_back({"ombrivane-mode" + std::to_string(mode) + v.suffix, "Ombrivane.8bf",
                        std::move(settings)});
    }
  }
  // Each of these cases sets all eight Ombrivane keys at once.
  const struct {
    const char* name;
    double centre, level, gain, radius, fera, blur;
    int32_t mode;
    bool stretch;
  } moved[] = {
      {"ombrivane-moved-green", 68.97, 58.47, 27.96, 14.22, 9.7, 14.85, 9, true},
      {"ombrivane-moved-lightness", 201.3, -37.25, 140.0, 3.3, 50.0, 0.6, 5, false},
      {"ombrivane-moved-lab-b", 30.2, 12.5, 95.5, 40.7, 2.0, 1.1, 7, true},
      {"ombrivane-moved-chroma", 151.7, -8.4, 63.3, 0.8, 1.0, 0.25, 2, false},
  };
  for (const auto& m : moved) {
    cases->push_back({m.name,
                      "Ombrivane.8bf",
                      {{HostFourCC("CENR"), m.centre},
                       {HostFourCC("LEVL"), m.level},
                       {HostFourCC("GAIN"), m.gain},
                       {HostFourCC("RADI"), m.radius},
                       {HostFourCC("FERA"), m.fera},
                       {HostFourCC("MARA"), m.blur},
                       {HostFourCC("MASK"), m.mode},
                       {HostFourCC("AUTO"), m.stretch}}});
  }
}

std::vector<CrossSystemCase> MakeCases() {
  // The Brelloc cases come first and the Ombrivane cases are appended after them, so the order of
  // the list is fixed.
  std::vector<CrossSystemCase> cases = {
      {"brelloc-defaults", "Brelloc.8bf", {}},
      {"brelloc-per-channel", "Brelloc.8bf", {{HostFourCC("CHNL"), int32_t(0)}}},
      {"brelloc-thresholds",
       "Brelloc.8bf",
       {{HostFourCC("DRTH"), 4.0}, {HostFourCC("LITH"), 7.5}}},
      {"brelloc-tonal-weights",
       "Brelloc.8bf",
       {{HostFourCC("SHAD"), 40.0}, {HostFourCC("MIDS"), 25.0}, {HostFourCC("HIGH"), 60.0}}},
      {"brelloc-opacity", "Brelloc.8bf", {{HostFourCC("OPCA"), 55.0}}},
      // Radii above 4 pixels take the reduced blur on the large inputs.
      {"brelloc-wide-radii",
       "Brelloc.8bf",
       {{HostFourCC("DRRA"), 12.0}, {HostFourCC("LIRA"), 9.5}, {HostFourCC("LIAM"), 140.0}}},
      {"brelloc-every-key",
       "Brelloc.8bf",
       {{HostFourCC("CHNL"), int32_t(0)},
        {HostFourCC("DRAM"), 150.0},
        {HostFourCC("DRRA"), 2.5},
        {HostFourCC("DRTH"), 3.0},
        {HostFourCC("LIAM"), 60.0},
        {HostFourCC("LIRA"), 1.2},
        {HostFourCC("LITH"), 2.0},
        {HostFourCC("SHAD"), 10.0},
        {HostFourCC("MIDS"), 30.0},
        {HostFourCC("HIGH"), 20.0},
        {HostFourCC("OPCA"), 80.0}}},
  };
  AddOmbrivaneCases(&cases);
  return cases;
}

// The hash XORs each byte in and then multiplies. Passing an earlier result as h continues that
// hash over more bytes.
uint64_t Fnv1a(const uint8_t* bytes, size_t size, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < size; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
  return h;
}

// A 32-bit integer hash with good avalanche; unsigned arithmetic, so every compiler and
// standard library gives the same values.
uint32_t Mix32(uint32_t x) {
  // Alternating xor-shift and multiply steps spread every input bit across the result.
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

}  // namespace

const std::vector<CrossSystemInput>& CrossSystemInputs() {
  // Photograph inputs leave width and height at 0 because their size comes from the photograph.
  // Noise inputs carry their own size and seed.
  static const std::vector<CrossSystemInput> inputs = {
      {"photograph_8", 0, 0, 8, true},
      {"photograph_16", 0, 0, 16, true},
      {"photograph_32", 0, 0, 32, true},
      {"noise_333x77", 333, 77, 32, false, 0x5eed0001u},
      {"noise_2000x1500", 2000, 1500, 32, false, 0x5eed0002u},
  };
  return inputs;
}

std::string CrossSystemInputName(const ::testing::TestParamInfo<CrossSystemInput>& info) {
  return info.param.name;
}

void PrintTo(const CrossSystemInput& input, std::ostream* os) { *os << input.name; }

const std::vector<CrossSystemCase>& CrossSystemCases() {
  // The cases are built once, on first use, and then shared.
  static const std::vector<CrossSystemCase> cases = MakeCases();
  return cases;
}

kxhost::Document PhotographDocument(const Photograph& photo, int depth) {
  kxhost::Document d(photo.width, photo.height, depth, 3);
  // Photograph bytes 0 .. 255 map to 0 .. 1 at depth 32 and to 0 .. maxValue at depth 16. At depth
  // 8 the byte is stored as it is.
  const double scale = depth == 32 ? 1.0 / 255.0 : d.maxValue() / 255.0;
  for (int p = 0; p < 3; ++p) {
    for (int32_t y = 0; y < photo.height; ++y) {
      for (int32_t x = 0; x < photo.width; ++x) {
        // The photograph is row-major and interleaved: sample p of pixel x, y sits at (y * width +
        // x) * 3 + p.
        const uint8_t v = photo.rgb[(size_t(y) * size_t(photo.width) + size_t(x)) * 3 + size_t(p)];
        d.SetSample(p, x, y, depth == 8 ? double(v) : double(v) * scale);
      }
    }
  }
  return d;
}

kxhost::Document NoiseDocument(int32_t width, int32_t height, uint32_t seed) {
  kxhost::Document d(width, height, 32, 3);
  for (int p = 0; p < 3; ++p) {
    // Floats are written straight into the plane bytes as width floats per row, with no padding.
    float* samples = reinterpret_cast<float*>(d.PlaneBytes(p));
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // Each sample hashes the seed with the plane, then y, then x, so every sample depends on
        // all four.
        const uint32_t h = Mix32(Mix32(Mix32(seed ^ uint32_t(p)) ^ uint32_t(y)) ^ uint32_t(x));
        // 24 bits of the hash onto -0.25 .. 2; both steps are exact in double.
        samples[size_t(y) * size_t(width) + size_t(x)] =
            float(-0.25 + 2.25 * (double(h >> 8) * 0x1p-24));
      }
    }
  }
  return d;
}

kxhost::Document InputDocument(const CrossSystemInput& input, const Photograph& photo) {
  return input.photograph ? PhotographDocument(photo, input.depth)
                          : NoiseDocument(input.width, input.height, input.seed);
}

void AddPlaneDigests(const std::string& name, const kxhost::Document& document,
                     std::map<std::string, uint64_t>* digests) {
  // Every plane index up to the layer mask is tried, and planes the document lacks are skipped.
  for (int p = 0; p <= kxhost::Document::kLayerMaskPlane; ++p) {
    if (!document.HasPlane(p)) continue;
    (*digests)[name + " " + std::to_string(p)] = Fnv1a(document.PlaneBytes(p), document.PlaneSize());
  }
}

std::map<std::string, uint64_t> CrossSystemDigests(const std::string& pluginDir,
                                                   const kxhost::Document& input) {
  std::map<std::string, uint64_t> digests;
  AddPlaneDigests("input", input, &digests);
  kxhost::Host host;
  // The call scope is held across every case's run.
  kxhost::CallScope scope(host.Context());
  std::map<std::string, std::unique_ptr<kxhost::Plugin>> plugins;
  for (const CrossSystemCase& c : CrossSystemCases()) {
    auto& plugin = plugins[c.plugin];
    // Each plug-in file is loaded once and reused by every case that names it.
    if (!plugin) plugin = std::make_unique<kxhost::Plugin>(pluginDir + "/" + c.plugin);
    kxhost::Document document = input;
    {
      // A fresh instance for each case, so no settings carry over from the previous case's
      // parameter block.
      kxhost::Instance instance(host, *plugin);
      kxhost::RunOptions options;
      options.settings = c.settings;
      options.playDescriptor = !c.settings.empty();  // none: the filter's own defaults
      options.verifyInput = false;
      const kxhost::RunReport report = kxhost::FilterRun(instance, document).Run(options);
      // A failing case is reported but still digested, and the loop goes on.
      EXPECT_EQ(report.result, 0) << c.name;
    }
    AddPlaneDigests(c.name, document, &digests);
  }
  return digests;
}

bool WriteDigests(const std::string& path, const std::map<std::string, uint64_t>& digests) {
  std::ofstream out(path);
  for (const auto& [key, digest] : digests) {
    char hex[24];
    // Each digest is written as 16 zero-padded hex digits, which the 24-byte buffer holds.
    std::snprintf(hex, sizeof hex, "%016" PRIx64, digest);
    out << key << " " << hex << "\n";
  }
  // True only if every write left the stream in a good state.
  return bool(out);
}

bool ReadDigests(const std::string& path, std::map<std::string, uint64_t>* digests) {
  std::ifstream in(path);
  if (!in) return false;
  digests->clear();
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string name, plane, hex;
    // A malformed line ends the read with false, leaving whatever lines were already read in the
    // map.
    if (!(fields >> name >> plane >> hex)) return false;
    (*digests)[name + " " + plane] = std::stoull(hex, nullptr, 16);
  }
  // An empty file, or one with only blank lines, counts as a failure.
  return !digests->empty();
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
  // Anything shorter than the 8-byte header fails.
  if (bytes.size() < 8) return false;
  auto read32 = [&](size_t at) {
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                   uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24);
  };
  photo->width = read32(0);
  photo->height = read32(4);
  // Non-positive sizes are rejected first. The rest must then be exactly width * height * 3 bytes,
  // so 2 by 1 needs 6.
  if (photo->width <= 0 || photo->height <= 0 ||
      bytes.size() - 8 != size_t(photo->width) * size_t(photo->height) * 3)
    return false;
  // The RGB bytes are taken as the rest of the file after the header.
  photo->rgb.assign(bytes.begin() + 8, bytes.end());
  return true;
}

}  // namespace kxtest
