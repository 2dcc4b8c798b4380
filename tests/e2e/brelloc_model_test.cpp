// The real Brelloc.8bf on a small textured image against a scalar model of the sharpening,
// written from the filter's formulas in double precision: the settings scaled (percent x 0.01,
// thresholds / 255), a Gaussian of radius ceil(4 sigma) with replicated edges for each of the
// dark and light blurs, the dark unsharp mask that may only darken and the light one that may
// only lighten, the tonal weights over shadows, midtones and highlights, and the opacity, on the
// luminance plane or on each colour channel. The table sets every setting apart from the others
// (distinct dark and light radii, amounts and thresholds; tonal limits and opacities inside and
// outside 0..100) at 8, 16 and 32 bits, and on Lab and CMYK documents, which the enable rule
// admits at 16 and 32 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/filter_run.h"
#include "host/plugin_scan.h"

namespace {

using kxhost::Descriptor;
using kxhost::Document;
using kxhost::FilterRun;
using kxhost::RunOptions;
using kxhost::RunReport;

const std::string kBrelloc = std::string(KX_PLUGIN_DIR) + "/Brelloc.8bf";

// ---- The settings ---------------------------------------------------------------------------

struct Settings {
  int32_t channelMode = 1;
  double darkAmount = 100, darkRadius = 5, darkThreshold = 0;
  double lightAmount = 100, lightRadius = 5, lightThreshold = 0;
  double shadows = 0, midtones = 0, highlights = 0;
  double opacity = 100;
};

Descriptor DescriptorOf(const Settings& s) {
  return {{HostFourCC("CHNL"), s.channelMode},   {HostFourCC("DRAM"), s.darkAmount},
          {HostFourCC("DRRA"), s.darkRadius},    {HostFourCC("DRTH"), s.darkThreshold},
          {HostFourCC("LIAM"), s.lightAmount},   {HostFourCC("LIRA"), s.lightRadius},
          {HostFourCC("LITH"), s.lightThreshold}, {HostFourCC("SHAD"), s.shadows},
          {HostFourCC("MIDS"), s.midtones},      {HostFourCC("HIGH"), s.highlights},
          {HostFourCC("OPCA"), s.opacity}};
}

// ---- The model --------------------------------------------------------------------------------

// A plane of doubles, row after row.
struct Plane {
  int w = 0, h = 0;
  std::vector<double> v;
  Plane() = default;
  Plane(int width, int height) : w(width), h(height), v(size_t(width) * size_t(height)) {}
  double& at(int x, int y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
  double at(int x, int y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
};

double Clamp01(double v) { return std::max(std::min(v, 1.0), 0.0); }

// Normalised Gaussian of radius ceil(4 sigma), rows then columns, edge pixels replicated.
Plane Blur(const Plane& p, double sigma) {
  const int radius = int(std::ceil(4.0 * sigma));
  std::vector<double> k(size_t(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    k[size_t(i + radius)] = std::exp(-double(i) * i / (2.0 * sigma * sigma));
    sum += k[size_t(i + radius)];
  }
  for (double& t : k) t /= sum;
  Plane rows(p.w, p.h), out(p.w, p.h);
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      double acc = 0;
      for (int i = -radius; i <= radius; ++i) acc += k[size_t(i + radius)] * p.at(std::clamp(x + i, 0, p.w - 1), y);
      rows.at(x, y) = acc;
    }
  }
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      double acc = 0;
      for (int i = -radius; i <= radius; ++i) acc += k[size_t(i + radius)] * rows.at(x, std::clamp(y + i, 0, p.h - 1));
      out.at(x, y) = acc;
    }
  }
  return out;
}

// One pass of the unsharp mask: x + amount (x - b) clipped to 0..1 where the threshold lets it
// act. Where |x - b| lies too near the threshold for the filter's single precision to decide
// the same way, the pixel is marked undecided.
double UnsharpPass(double x, double b, double amount, double threshold, bool* undecided) {
  const double sharpened = Clamp01(x + amount * (x - b));
  if (!(threshold > 0)) return sharpened;
  const double e = x - b;
  if (std::fabs(std::fabs(e) - threshold) < 1e-5) *undecided = true;
  return std::fabs(e) > threshold ? sharpened : x;
}

// The double unsharp mask of one plane: the dark result counts only where it darkens, the
// light result only where it lightens.
Plane DoubleUnsharp(const Plane& p, const Settings& s, std::vector<bool>& undecided) {
  const Plane darkBlur = Blur(p, s.darkRadius), lightBlur = Blur(p, s.lightRadius);
  Plane out(p.w, p.h);
  for (size_t i = 0; i < p.v.size(); ++i) {
    bool u = false;
    const double x = p.v[i];
    const double dark = UnsharpPass(x, darkBlur.v[i], s.darkAmount / 100, s.darkThreshold / 255, &u);
    const double light = UnsharpPass(x, lightBlur.v[i], s.lightAmount / 100, s.lightThreshold / 255, &u);
    out.v[i] = Clamp01(Clamp01(std::min(dark, x)) + (std::max(x, light) - x));
    if (u) undecided[i] = true;
  }
  return out;
}

// Limits the sharpening by tone: the weights of shadows, midtones and highlights, mixed by the
// unsharpened value's memberships, blend the sharpened value over the unsharpened one.
double Tonal(double x, double sharpened, const Settings& s) {
  const double shadow = std::max(1 - 2 * x, 0.0), highlight = std::max(2 * x - 1, 0.0);
  const double midtone = 1 - (shadow + highlight);
  const double w = Clamp01(shadow * (1 - s.shadows / 100) + midtone * (1 - s.midtones / 100) +
                           highlight * (1 - s.highlights / 100));
  return sharpened * w + x * (1 - w);
}

struct Model {
  Plane planes[3];
  std::vector<bool> undecided;  // per pixel
};

Model Sharpen(Plane r, Plane g, Plane b, const Settings& s) {
  Model m;
  m.undecided.assign(r.v.size(), false);
  const bool tonal = s.shadows > 0 || s.midtones > 0 || s.highlights > 0;
  const double o = s.opacity / 100;
  if (s.channelMode == 1) {
    Plane y(r.w, r.h);
    for (size_t i = 0; i < y.v.size(); ++i) y.v[i] = 0.25 * r.v[i] + 0.5 * g.v[i] + 0.25 * b.v[i];
    const Plane y2 = DoubleUnsharp(y, s, m.undecided);
    for (size_t i = 0; i < y.v.size(); ++i) {
      const double sharpened = tonal ? Tonal(y.v[i], y2.v[i], s) : y2.v[i];
      const double d = (sharpened - y.v[i]) * o;
      r.v[i] += d;
      g.v[i] += d;
      b.v[i] += d;
    }
  } else {
    for (Plane* c : {&r, &g, &b}) {
      const Plane sharpened = DoubleUnsharp(*c, s, m.undecided);
      for (size_t i = 0; i < c->v.size(); ++i) {
        const double v = tonal ? Tonal(c->v[i], sharpened.v[i], s) : sharpened.v[i];
        c->v[i] = c->v[i] * (1 - o) + v * o;
      }
    }
  }
  m.planes[0] = std::move(r);
  m.planes[1] = std::move(g);
  m.planes[2] = std::move(b);
  return m;
}

// ---- Documents ---------------------------------------------------------------------------------

enum class Kind { Rgb, Lab, Cmyk };

struct Shape {
  const char* name;
  Kind kind;
  int32_t depth;
};

// Fine texture over slow ramps, different in every plane; 32-bit documents also hold a few
// values beyond 0..1, which the filter takes unscaled. Lab's a and b planes sit around the
// middle of the range, CMYK's black plane is a texture of its own.
Document Textured(const Shape& shape) {
  const int32_t planes = shape.kind == Kind::Cmyk ? 4 : 3;
  Document d(29, 23, shape.depth, planes);
  for (int p = 0; p < planes; ++p) {
    for (int32_t y = 0; y < d.height(); ++y) {
      for (int32_t x = 0; x < d.width(); ++x) {
        const uint32_t hash = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u) ^
                              (uint32_t(p + 1) * 97531u);
        double u = 0.15 + 0.5 * double(x + 2 * y) / 80.0 + 0.3 * double((hash >> 7) % 64u) / 63.0;
        if (shape.kind == Kind::Lab && p > 0) u = 0.5 + 0.4 * (u - 0.55);
        if (shape.depth == 32 && (x * 7 + y * 3 + p) % 53 == 0) u = (x + p) % 2 ? 1.25 : -0.15;
        d.SetSample(p, x, y, shape.depth == 32 ? u : u * d.maxValue());
      }
    }
  }
  return d;
}

// A document plane in 0..1 the way the filter reads it.
Plane Unit(const Document& d, int p) {
  Plane out(d.width(), d.height());
  const double scale = d.depth() == 8 ? 255.0 : d.depth() == 16 ? 32768.0 : 1.0;
  for (int32_t y = 0; y < d.height(); ++y)
    for (int32_t x = 0; x < d.width(); ++x) out.at(x, y) = d.Sample(p, x, y) / scale;
  return out;
}

// What the filter writes back for a model value: 8 and 16 bits truncated toward zero and
// saturated to the host's range (0..255, 0..32768), 32 bits as they are.
double Stored(double v, int32_t depth) {
  if (depth == 32) return v;
  const double top = depth == 8 ? 255.0 : 32768.0;
  return std::clamp(std::trunc(v * top), 0.0, top);
}

// ---- The table ------------------------------------------------------------------------------

struct Case {
  const char* name;
  Settings settings;
};

Settings With(void (*edit)(Settings&)) {
  Settings s;
  edit(s);
  return s;
}

const Case kCases[] = {
    {"Defaults", Settings{}},
    {"LuminanceDistinctHalves", With([](Settings& s) {
       s.darkAmount = 180, s.darkRadius = 1.3, s.lightAmount = 45, s.lightRadius = 3.6;
     })},
    {"PerChannelDistinctHalves", With([](Settings& s) {
       s.channelMode = 0, s.darkAmount = 60, s.darkRadius = 2.9, s.lightAmount = 210,
       s.lightRadius = 0.8;
     })},
    {"LuminanceThresholds", With([](Settings& s) {
       s.darkAmount = 250, s.darkRadius = 1.7, s.darkThreshold = 6, s.lightAmount = 90,
       s.lightRadius = 2.2, s.lightThreshold = 14;
     })},
    {"PerChannelOneThreshold", With([](Settings& s) {
       s.channelMode = 2, s.darkAmount = 120, s.darkRadius = 1.1, s.lightAmount = 140,
       s.lightRadius = 1.9, s.lightThreshold = 9;
     })},
    {"LuminanceTonalAndOpacity", With([](Settings& s) {
       s.darkRadius = 1.6, s.lightRadius = 2.4, s.shadows = 70, s.midtones = 20,
       s.highlights = 45, s.opacity = 65;
     })},
    {"PerChannelTonalOutsideRangeAndOpacityAbove", With([](Settings& s) {
       s.channelMode = 0, s.darkAmount = 150, s.darkRadius = 2.1, s.lightAmount = 75,
       s.lightRadius = 1.4, s.shadows = -40, s.midtones = 0, s.highlights = 160, s.opacity = 135;
     })},
    {"LuminanceOpacityBelowAndDarkOnly", With([](Settings& s) {
       s.darkAmount = 220, s.darkRadius = 1.2, s.lightAmount = 0, s.lightRadius = 4.5,
       s.midtones = 35, s.opacity = -30;
     })},
    {"PerChannelLightOnlyWithThresholdAndOpacity", With([](Settings& s) {
       s.channelMode = 0, s.darkAmount = 0, s.darkRadius = 3.3, s.lightAmount = 260,
       s.lightRadius = 1.05, s.lightThreshold = 3, s.darkThreshold = -5, s.opacity = 55;
     })},
};

const Shape kShapes[] = {
    {"Rgb8", Kind::Rgb, 8},    {"Rgb16", Kind::Rgb, 16},   {"Rgb32", Kind::Rgb, 32},
    {"Lab16", Kind::Lab, 16},  {"Lab32", Kind::Lab, 32},   {"Cmyk16", Kind::Cmyk, 16},
    {"Cmyk32", Kind::Cmyk, 32},
};

class BrellocModel : public ::testing::TestWithParam<Shape> {
 protected:
  static void SetUpTestSuite() { plugin_ = std::make_unique<kxhost::Plugin>(kBrelloc); }
  static void TearDownTestSuite() { plugin_.reset(); }
  static std::unique_ptr<kxhost::Plugin> plugin_;
};
std::unique_ptr<kxhost::Plugin> BrellocModel::plugin_;

TEST_P(BrellocModel, EveryPlaneMatchesTheModel) {
  const Shape shape = GetParam();
  if (shape.kind != Kind::Rgb) {
    const int mode = shape.kind == Kind::Lab ? kxhost::kModeLab : kxhost::kModeCmyk;
    ASSERT_TRUE(kxhost::DecideEnabled(plugin_->scan(), mode, shape.depth).enabled);
    EXPECT_FALSE(kxhost::DecideEnabled(plugin_->scan(), mode, 8).enabled);
  }
  const Document input = Textured(shape);
  // 8- and 16-bit samples may land one level apart where the model's double precision and the
  // filter's single precision fall on either side of a level.
  const double tolerance = shape.depth == 32 ? 2e-5 : 1.0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    kxhost::Host host;
    kxhost::Instance instance(host, *plugin_);
    Document doc = input;
    const RunReport report = FilterRun(instance, doc).Run({.settings = DescriptorOf(c.settings)});
    ASSERT_EQ(report.result, 0);
    EXPECT_TRUE(report.violations.empty());
    const Model m = Sharpen(Unit(input, 0), Unit(input, 1), Unit(input, 2), c.settings);
    int checked = 0, changed = 0;
    for (int p = 0; p < 3; ++p) {
      for (int32_t y = 0; y < doc.height(); ++y) {
        for (int32_t x = 0; x < doc.width(); ++x) {
          const size_t i = size_t(y) * size_t(doc.width()) + size_t(x);
          if (m.undecided[i]) continue;
          ++checked;
          const double want = Stored(m.planes[p].at(x, y), shape.depth);
          const double got = doc.Sample(p, x, y);
          changed += got != input.Sample(p, x, y) ? 1 : 0;
          ASSERT_NEAR(got, want, tolerance) << "plane " << p << " at " << x << "," << y;
        }
      }
    }
    EXPECT_GT(checked, 3 * 29 * 23 * 9 / 10) << "most pixels are decided";
    EXPECT_GT(changed, 29 * 23) << "the settings sharpen";
    if (shape.kind == Kind::Cmyk) {
      for (int32_t y = 0; y < doc.height(); ++y)
        for (int32_t x = 0; x < doc.width(); ++x)
          ASSERT_EQ(doc.Sample(3, x, y), input.Sample(3, x, y)) << "black is not sharpened";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, BrellocModel, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
