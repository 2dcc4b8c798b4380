// One fuzz input as one filter run through the test host, shared by the plug-in targets.
//
// The input picks a small document (depth, plane count, size, samples) and a descriptor for the
// start selector in the host's format: entries under the plug-in's own keys, the other
// plug-in's keys and random codes, of every type, with values among them NaN, infinities,
// zeros, negative and huge numbers. The run goes through every selector as the editor plays
// them; whatever the result code, the plug-in must not write outside the host's buffers (the
// rows are allocated to their exact size, so AddressSanitizer sees it; padding is checked
// against its sentinel), must leave the input rows alone and must use the host's handles and
// descriptors only as they allow. Anything the host reports is a finding.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/filter_run.h"
#include "host/host.h"
#include "host/instance.h"
#include "host/plugin.h"

namespace kxfuzz {

// Larger images find nothing smaller ones do not, and cost time every input; 200 rows is the
// height at which both filters cut the image into four strips.
constexpr int32_t kMaxWidth = 48;
constexpr int32_t kMaxShortHeight = 24;
constexpr int32_t kMinTallHeight = 200;
constexpr int32_t kMaxTallHeight = 216;

constexpr char kBrellocKeys[][5] = {"CHNL", "DRAM", "DRRA", "DRTH", "LIAM", "LIRA",
                                    "LITH", "SHAD", "MIDS", "HIGH", "OPCA"};
constexpr char kOmbrivaneKeys[][5] = {"CENR", "LEVL", "GAIN", "RADI", "FERA", "MARA",
                                      "MASK", "AUTO"};

template <size_t n>
std::vector<uint32_t> Codes(const char (&keys)[n][5]) {
  std::vector<uint32_t> codes;
  for (const auto& k : keys) codes.push_back(HostFourCC(k));
  return codes;
}

inline double AnyDouble(FuzzedDataProvider& in) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  static const double kValues[] = {
      std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
      kInf, -kInf, 0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 5.0, 10.0, 50.0, 100.0, 128.0, 255.0,
      256.0, 4095.0, 4096.0, 1e6, 1e9, 1e12, 1e30, 3.5e38, 1e300,
      std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
      std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
      2147483648.0, -2147483649.0, -1e12, -100.0, 1e-6, 0.25, 99.999};
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
    case 1: return in.PickValueInArray(kValues);
    case 2: return in.ConsumeFloatingPoint<double>();
    default: {
      const uint64_t bits = in.ConsumeIntegral<uint64_t>();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
  }
}

inline int32_t AnyInteger(FuzzedDataProvider& in) {
  static const int32_t kValues[] = {0, 1, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 100,
                                    255, 256, -256, 4096, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max()};
  if (in.ConsumeBool()) return in.PickValueInArray(kValues);
  return in.ConsumeIntegral<int32_t>();
}

inline uint32_t AnyKey(FuzzedDataProvider& in, const std::vector<uint32_t>& own,
                       const std::vector<uint32_t>& other) {
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: return other[in.ConsumeIntegralInRange<size_t>(0, other.size() - 1)];
    case 1: return in.ConsumeIntegral<uint32_t>();
    default: return own[in.ConsumeIntegralInRange<size_t>(0, own.size() - 1)];
  }
}

inline kxhost::Descriptor AnyDescriptor(FuzzedDataProvider& in, const std::vector<uint32_t>& own,
                                        const std::vector<uint32_t>& other) {
  kxhost::Descriptor d;
  const int count = in.ConsumeIntegralInRange<int>(0, 16);
  for (int i = 0; i < count; ++i) {
    kxhost::DescriptorItem item;
    item.key = AnyKey(in, own, other);
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
      case 0: item.value = AnyInteger(in); break;
      case 1: item.value = in.ConsumeBool(); break;
      case 2: {
        kxhost::DescriptorObject o;
        o.type = in.ConsumeIntegral<uint32_t>();
        // The host's format tells the three value types by their codes alone.
        if (o.type == kDescTypeInteger || o.type == kDescTypeFloat || o.type == kDescTypeBoolean)
          o.type = HostFourCC("Objc");
        o.bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 16));
        item.value = o;
        break;
      }
      default: item.value = AnyDouble(in); break;
    }
    d.push_back(std::move(item));
  }
  return d;
}

// Samples within what the editor holds at 8 and 16 bits; any float at 32.
inline void FillDocument(FuzzedDataProvider& in, kxhost::Document& doc) {
  static const float kFloats[] = {0.0f, 1.0f, 0.5f, -0.0f, -1.0f, 2.0f, 1e-40f, 1e30f, -1e30f,
                                  std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity()};
  for (int p = 0; p < doc.planes(); ++p) {
    uint8_t* bytes = doc.PlaneBytes(p);
    const size_t n = size_t(doc.width()) * size_t(doc.height());
    for (size_t i = 0; i < n; ++i) {
      if (doc.depth() == 8) {
        bytes[i] = in.ConsumeIntegral<uint8_t>();
      } else if (doc.depth() == 16) {
        const uint16_t v = uint16_t(in.ConsumeIntegralInRange<uint32_t>(0, 32768));
        std::memcpy(bytes + 2 * i, &v, 2);
      } else {
        const float v = in.ConsumeBool() ? in.PickValueInArray(kFloats)
                                         : in.ConsumeProbability<float>();
        std::memcpy(bytes + 4 * i, &v, 4);
      }
    }
  }
}

[[noreturn]] inline void Finding(const std::string& what) {
  std::fprintf(stderr, "finding: %s\n", what.c_str());
  std::abort();
}

inline void ExpectNone(const std::vector<std::string>& violations, const char* where) {
  if (!violations.empty()) Finding(std::string(where) + ": " + violations.front());
}

// The plug-in is opened once per process, the way an editor keeps its plug-ins loaded; each
// input gets a fresh host, instance and document.
inline void RunOneInput(const kxhost::Plugin& plugin, const std::vector<uint32_t>& own,
                        const std::vector<uint32_t>& other, const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static const int32_t kDepths[] = {8, 16, 32};
  const int32_t depth = in.PickValueInArray(kDepths);
  const int32_t planes = in.ConsumeIntegralInRange<int32_t>(1, 4);
  const int32_t width = in.ConsumeIntegralInRange<int32_t>(1, kMaxWidth);
  const int32_t height = in.ConsumeBool()
                             ? in.ConsumeIntegralInRange<int32_t>(kMinTallHeight, kMaxTallHeight)
                             : in.ConsumeIntegralInRange<int32_t>(1, kMaxShortHeight);

  kxhost::RunOptions options;
  options.callParameters = in.ConsumeBool();
  options.playInfo = in.ConsumeIntegralInRange<int16_t>(0, 2);
  options.bigDocument = in.ConsumeBool();
  options.rowPadding = in.ConsumeIntegralInRange<int32_t>(0, 3) * (depth / 8);
  options.outFromDocument = in.ConsumeBool();
  const bool strictTypes = in.ConsumeBool();
  options.settings = AnyDescriptor(in, own, other);

  kxhost::Host host;
  host.descriptors.faults.strictTypes = strictTypes;
  kxhost::Instance instance(host, plugin);
  kxhost::Document doc(width, height, depth, planes);
  FillDocument(in, doc);
  kxhost::RunReport report;
  {
    kxhost::FilterRun run(instance, doc);
    report = run.Run(options);
  }
  ExpectNone(report.violations, "run");
  ExpectNone(host.handles.Violations(), "handles");
  ExpectNone(host.descriptors.Violations(), "descriptors");
  if (report.result == kResultOk && report.advances.size() != 1)
    Finding("a run that succeeded called advanceState " + std::to_string(report.advances.size()) +
            " times");
}

}  // namespace kxfuzz
