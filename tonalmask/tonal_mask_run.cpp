#include "tonalmask/tonal_mask_run.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "image/gaussian_blur.h"
#include "image/strip_geometry.h"
#include "image/work_memory.h"
#include "platform/prims/gaussian.h"
#include "platform/prims/maths.h"
#include "platform/prims/init.h"
#include "platform/prims/memory.h"
#include "platform/prims/parallel.h"
#include "tonalmask/tonal_mask_strip.h"

namespace {

constexpr int32_t kMaxStrips = 4;

// The least lo and the greatest hi of the strips; a NaN never wins.
TonalRange CombinedRange(const std::array<TonalRange, kMaxStrips>& ranges, int32_t count) {
  TonalRange r = ranges[0];
  for (int32_t k = 1; k < count; ++k) {
    if (ranges[k].lo < r.lo) r.lo = ranges[k].lo;
    if (ranges[k].hi > r.hi) r.hi = ranges[k].hi;
  }
  return r;
}

// ---- What one mask computation works on.

struct BandBlur;

struct MaskJob {
  // Colour values from the host's input rows and the mask into its output rows; without a
  // host, from `input` into `mask`.
  const HostBufferDesc* host;
  KxImage* input;
  // The whole mask, which the stretch and the blur over the whole mask need; null when a host
  // run needs neither, and then no block's mask outlives the block.
  KxImage* mask;
  const KxImage* lut;
  int32_t mode;
  uint8_t autoLevels;
  float blurSigma;
  int32_t width, height, channels;
  // The blur done band by band on the way to the host; null: over the whole mask.
  const BandBlur* bands = nullptr;

  bool Blurs() const { return blurSigma > 0.0f; }  // NaN counts as no blur
};

// One block of rows of one strip, its rows counted from the image's top.
struct RowBlock {
  int32_t strip;
  int32_t top;
  int32_t rows;
};

// The strips as every strip routine cuts them, each cut into blocks of rows from its top;
// strip 0's blocks first.
std::vector<RowBlock> BlocksOf(int32_t width, int32_t height) {
  const StripGeometry g = StripGeometry::For(height);
  const int32_t blockRows = TonalBlockRows(width);
  std::vector<RowBlock> blocks;
  for (int32_t k = 0; k < g.stripCount; ++k) {
    const int32_t top = g.FirstRow(k), rows = g.RowsOf(k, height);
    for (int32_t y = 0; y < rows; y += blockRows) blocks.push_back({k, top + y, std::min(blockRows, rows - y)});
  }
  return blocks;
}

// Threads for `items` blocks of an image `height` rows high: one per strip, as the strip
// routines have always asked, and more where the caller's setting allows them.
int32_t TeamSize(int64_t items, int32_t height) {
  const int32_t strips = StripGeometry::For(height).stripCount;
  const int64_t threads = std::max(strips, kx::OfferedThreads());
  return int32_t(std::max<int64_t>(1, std::min<int64_t>(threads, items)));
}

// The final blur of a host run without the stretch, band by band: the mask rows of a band and
// of the blur's reach above and below it are computed into a band plane, with the edge rows and
// columns of the image replicated around them, blurred there reading that margin from memory,
// and exported. Every output pixel sums the very values the blur of the whole mask with its
// edges replicated sums, with the same weights (the kernel reaches no further than the image
// and the band are wide and high, so no tap is folded), in the same order, so the bits are the
// same; no plane of the whole mask is made and no pass goes back over one.
struct BandBlur {
  int32_t radius = 0;
  int32_t bandRows = 0;  // the highest band
  WorkBytes spec;
  int32_t bufferBytes = 0;

  // Bands this high keep the rows computed twice (the margins) to a quarter of a band.
  static int32_t RowsFor(int32_t radius) { return std::max(32, 8 * radius); }
  // Bands of the strips: as equal as the rows allow, none higher than RowsFor.
  static std::vector<RowBlock> Cut(int32_t radius, int32_t height) {
    const StripGeometry g = StripGeometry::For(height);
    std::vector<RowBlock> bands;
    for (int32_t k = 0; k < g.stripCount; ++k) {
      const int32_t top = g.FirstRow(k), rows = g.RowsOf(k, height);
      const int32_t n = (rows + RowsFor(radius) - 1) / RowsFor(radius);
      for (int32_t i = 0; i < n; ++i) {
        const int32_t a = int32_t(int64_t(rows) * i / n), b = int32_t(int64_t(rows) * (i + 1) / n);
        bands.push_back({k, top + a, b - a});
      }
    }
    return bands;
  }
};

// The band plan for a host run, or null when the blur has to run over the whole mask: with the
// stretch, when the kernel reaches beyond the image or a band, or when the band planes of all
// threads would take more memory than the mask they stand in for.
std::unique_ptr<BandBlur> PlanBandBlur(const MaskJob& job) {
  if (!job.host || !job.Blurs() || job.autoLevels) return nullptr;
  const int32_t kernelSize = GaussianKernelSize(job.blurSigma, 4);
  const int32_t radius = (kernelSize - 1) / 2;
  if (radius < 1 || job.width <= radius) return nullptr;
  const std::vector<RowBlock> bands = BandBlur::Cut(radius, job.height);
  int32_t highest = 0, lowest = job.height;
  for (const RowBlock& b : bands) highest = std::max(highest, b.rows), lowest = std::min(lowest, b.rows);
  if (lowest <= radius) return nullptr;
  const int32_t threads = TeamSize(int64_t(bands.size()), job.height);
  const int64_t bandPlane = int64_t(highest + 2 * radius) * (int64_t(job.width) + 2 * radius) * 4;
  const int64_t maskPlane = int64_t(job.height) * job.width * 4;
  if (bandPlane * threads > maskPlane) return nullptr;
  auto plan = std::make_unique<BandBlur>();
  plan->radius = radius;
  plan->bandRows = highest;
  const PlaneSize roi{job.width, highest};
  int32_t specBytes = 0;
  if (IppStatus st = FilterGaussianGetSize(roi, kernelSize, kDataType32f, 1, &specBytes, &plan->bufferBytes)) throw st;
  plan->spec = TakeWorkBytes(specBytes);
  if (IppStatus st = FilterGaussianInit(roi, kernelSize, job.blurSigma, kBorderInMem, kDataType32f, 1,
                                        plan->spec.get())) {
    throw st;
  }
  return plan;
}

// What a thread lends to every block it computes, made for blocks of up to `rows` rows.
struct BlockWork {
  BlockWork(const MaskJob& job, int32_t rows)
      : derive(job.mode, job.channels, job.width, rows) {
    if (job.host) {
      input.Allocate(job.width, rows, job.channels);
      hostRows = std::make_unique<HostTempPlanes>(job.host->depthCode, job.channels, job.width, rows);
    }
    if (!job.mask && !job.bands) mask.Allocate(job.width, rows, 1);
    if (job.bands) {
      const int32_t r = job.bands->radius;
      band.Allocate(job.width + 2 * r, job.bands->bandRows + 2 * r, 1);
      blurBuffer = TakeWorkBytes(job.bands->bufferBytes);
    }
  }
  TonalScratch derive;
  KxImage input;  // the block's colour values, when they come from the host
  KxImage mask;   // the block's mask rows, when the mask is not kept whole
  std::unique_ptr<HostTempPlanes> hostRows;
  KxImage band;   // a band of the mask with its margins, for the blur band by band
  WorkBytes blurBuffer;
};

// The threads of one computation, each with its own BlockWork. All of it is taken before any
// block runs, so that a lack of memory ends the run before it has written a host row.
class BlockTeam {
 public:
  // Work for blocks of up to `rows` rows on each of `threads` threads.
  BlockTeam(const MaskJob& job, const std::vector<RowBlock>& blocks, int32_t rows, int32_t threads)
      : blocks_(blocks) {
    for (int32_t t = 0; t < threads; ++t) works_.push_back(std::make_unique<BlockWork>(job, rows));
  }

  // work(index, block, blockWork) for every block. Each thread takes the next block not yet
  // taken, so that a thread the machine holds back leaves its blocks to the others; what a
  // block computes does not depend on the thread that computes it.
  template <class Work>
  void Run(Work&& work) {
    kx::ParallelForClaimed(int64_t(blocks_.size()), int(works_.size()), [&](int64_t i, int thread) {
      work(i, blocks_[size_t(i)], *works_[size_t(thread)]);
    });
  }

 private:
  const std::vector<RowBlock>& blocks_;
  std::vector<std::unique_ptr<BlockWork>> works_;
};

// ---- The steps at the ends of a block.

// The block's colour values in 0..1 (32-bit data as delivered): rows of the input image, or
// the host's rows imported into the thread's planes and divided by the full scale.
KxImage BlockInput(const MaskJob& job, const RowBlock& b, BlockWork& w) {
  if (!job.host) return job.input->RegionView(0, b.top, job.width, b.rows);
  KxImage v = w.input.RegionView(0, 0, job.width, b.rows);
  const HostBufferDesc& d = *job.host;
  ImportScaled(v, *w.hostRows, HostRowAt(d.inData, d.inRowBytes, b.top), d.inRowBytes, d.depthCode);
  return v;
}

KxImage BlockMask(const MaskJob& job, const RowBlock& b, BlockWork& w) {
  KxImage& plane = job.mask ? *job.mask : w.mask;
  return plane.RegionView(0, job.mask ? b.top : 0, job.width, b.rows);
}

// The block's mask rows multiplied by the full scale and written into the host's output rows;
// an in-memory mask is already where it belongs.
void DeliverBlock(const MaskJob& job, const RowBlock& b, KxImage& maskRows, BlockWork& w) {
  if (!job.host) return;
  const HostBufferDesc& d = *job.host;
  ExportScaled(maskRows, *w.hostRows, HostRowAt(d.outData, d.outRowBytes, b.top), d.outRowBytes, d.depthCode);
}

// The range of the whole image: each strip's from its blocks in order, then the strips'.
TonalRange ImageRange(const std::vector<RowBlock>& blocks, const std::vector<TonalRange>& ranges) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::array<TonalRange, kMaxStrips> strips;
  strips.fill(TonalRange{nan, nan});
  int32_t count = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const int32_t k = blocks[i].strip;
    strips[size_t(k)] = WidenTonalRange(strips[size_t(k)], ranges[i]);
    count = std::max(count, k + 1);
  }
  return CombinedRange(strips, count);
}

// The algorithm: tonal channel -> (stretch to the image's range) -> band table -> (blur).
// The schedule: every step but the stretch's range and the blur is a function of each pixel
// alone, so the steps run one after the other on a block of rows while it is in a core's
// cache, the blocks of the strips shared out over all threads, with no float plane of the
// whole image at all unless the stretch or this form of the blur needs the mask whole (a host
// run may blur band by band instead, BlurBandsToHost). The stretch takes the range of the
// whole image and the blur works as over the whole mask, so that the mask does not depend on
// where the strips, the blocks or the bands fall.
void ComputeMask(const MaskJob& job) {
  const std::vector<RowBlock> blocks = BlocksOf(job.width, job.height);
  int32_t rows = 0;
  for (const RowBlock& b : blocks) rows = std::max(rows, b.rows);
  BlockTeam team(job, blocks, rows, TeamSize(int64_t(blocks.size()), job.height));
  const bool deliverNow = !job.Blurs();
  std::vector<TonalRange> ranges(blocks.size());
  team.Run([&](int64_t i, const RowBlock& b, BlockWork& w) {
    KxImage in = BlockInput(job, b, w);
    KxImage m = BlockMask(job, b, w);
    ranges[size_t(i)] = TonalMaskBlock(in, m, *job.lut, job.mode, job.autoLevels, w.derive);
    if (deliverNow && !job.autoLevels) DeliverBlock(job, b, m, w);
  });
  if (job.autoLevels) {
    const TonalRange range = ImageRange(blocks, ranges);
    team.Run([&](int64_t, const RowBlock& b, BlockWork& w) {
      KxImage m = BlockMask(job, b, w);
      StretchAndLookUp(m, *job.lut, range);
      if (deliverNow) DeliverBlock(job, b, m, w);
    });
  }
  if (deliverNow) return;
  job.mask->GaussianBlurKx(*job.mask, job.blurSigma, 4);
  if (!job.host) return;
  team.Run([&](int64_t, const RowBlock& b, BlockWork& w) {
    KxImage m = BlockMask(job, b, w);
    DeliverBlock(job, b, m, w);
  });
}

// Rows [validTop, validEnd) of the band plane hold mask rows between its margins of r
// columns; the rows above and below take the nearest of them, as the image's edge rows stand
// for the rows beyond it, and every row's margins take its first and last pixel.
void ReplicateBandMargins(KxImage& plane, int32_t r, int32_t width, int32_t validTop, int32_t validEnd,
                          int32_t rows) {
  for (int32_t y = 0; y < rows; ++y) {
    float* row = plane.Row(0, y);
    if (y < validTop || y >= validEnd) {
      const float* edge = plane.Row(0, y < validTop ? validTop : validEnd - 1);
      std::copy_n(edge + r, width, row + r);
    }
    std::fill_n(row, r, row[r]);
    std::fill_n(row + r + width, r, row[r + width - 1]);
  }
}

// The band's rows of the plane (below its top margin) blurred in place, the margins read.
void BlurBand(KxImage& plane, const BandBlur& plan, int32_t width, int32_t rows, uint8_t* buffer) {
  const int32_t r = plan.radius;
  float* first = plane.Row(0, r) + r;
  if (IppStatus st = FilterGaussianBorder(first, plane.steps[0], first, plane.steps[0], PlaneSize{width, rows}, 0.0f,
                                          plan.spec.get(), buffer)) {
    throw st;
  }
}

// The host run with the blur band by band: per band, the mask rows of the band and its margins
// from the host's rows, block by block as ever, then the margins, the blur and the export.
void BlurBandsToHost(const MaskJob& job) {
  const BandBlur& plan = *job.bands;
  const int32_t r = plan.radius;
  const std::vector<RowBlock> bands = BandBlur::Cut(r, job.height);
  const int32_t blockRows = std::min(TonalBlockRows(job.width), job.height);
  BlockTeam team(job, bands, blockRows, TeamSize(int64_t(bands.size()), job.height));
  team.Run([&](int64_t, const RowBlock& band, BlockWork& w) {
    const int32_t planeTop = band.top - r;  // the image row of the plane's row 0
    const int32_t first = std::max(0, planeTop), end = std::min(job.height, band.top + band.rows + r);
    for (int32_t y = first; y < end; y += blockRows) {
      const RowBlock b{band.strip, y, std::min(blockRows, end - y)};
      KxImage in = BlockInput(job, b, w);
      KxImage m = w.band.RegionView(r, y - planeTop, job.width, b.rows);
      TonalMaskBlock(in, m, *job.lut, job.mode, 0, w.derive);
    }
    ReplicateBandMargins(w.band, r, job.width, first - planeTop, end - planeTop, band.rows + 2 * r);
    BlurBand(w.band, plan, job.width, band.rows, w.blurBuffer.get());
    KxImage rows = w.band.RegionView(r, r, job.width, band.rows);
    DeliverBlock(job, band, rows, w);
  });
}

// A float plane of the image's size must be addressable: the run keeps one when it stretches
// or blurs, and an image too large for one is refused whatever the settings.
void RequireOnePlaneFits(PlaneSize size) {
  if (size.width <= 0 || size.height <= 0) throw NO_MEMORY_ERROR{};
  const int64_t rowBytes = (int64_t(size.width) * 4 + 63) / 64 * 64;
  if (rowBytes * size.height > std::numeric_limits<int32_t>::max()) throw NO_MEMORY_ERROR{};
}

}  // namespace

KxImage TonalBandLut(float centre, float level, float gain, float radius) {
  KxImage lut;
  lut.Allocate(kTonalBandLutSize, 1, 1);
  const float c16 = 16.0f * centre;
  const float r16 = 16.0f * radius;
  const float d = r16 * r16 + r16 * r16;
  const float g = 0.01f * gain;
  const float s = 0.1f * level;
  float* entry = lut.planes[0];
  for (int32_t i = 0; i < kTonalBandLutSize; ++i) {
    const float x = float(i) - c16;
    float v = kx::prims::Expf(-(x * x) / d) * g;
    v = v < 1.0f ? v : 1.0f;  // NaN (0/0 at the centre of a zero radius) becomes 1
    v = v > 0.0f ? v : 0.0f;
    entry[i] = v;
  }
  lut.SigmoidalContrast(s);
  return lut;
}

// The host's rows stream through the mask a block at a time: imported and divided by the full
// scale, derived, looked up, multiplied by the full scale and exported while in cache.
void RunTonalMask(const HostBufferDesc* desc, const TonalMaskSettings* settings) {
  // The start selector asks the host for one grey or three colour planes only.
  assert(desc->planeCount == 1 || desc->planeCount == 3);
  PrimsInit();
  // Planes freed during the run serve its later planes; all of it goes back when it ends.
  const PrimsRunMemory runMemory;
  const PlaneSize size{desc->width, desc->height};
  RequireOnePlaneFits(size);
  const KxImage lut = TonalBandLut(settings->centre, settings->level, settings->gain, settings->radius);
  MaskJob job{desc, nullptr, nullptr, &lut, settings->mode, settings->autoLevels, settings->blurSigma,
              size.width, size.height, desc->planeCount};
  const std::unique_ptr<BandBlur> bands = PlanBandBlur(job);
  job.bands = bands.get();
  if (bands) {
    BlurBandsToHost(job);
    return;
  }
  // The stretch waits for the range of the whole image, the blur for the rows around each row.
  KxImage mask;
  if (job.autoLevels || job.Blurs()) {
    mask.Allocate(size, 1);
    job.mask = &mask;
  }
  ComputeMask(job);
}

void OmbrivaneWrapperMP(TonalMaskArgs* args) {
  const KxImage lut = TonalBandLut(args->centre, args->level, args->gain, args->radius);
  KxImage& input = *args->input;
  const MaskJob job{nullptr, &input, args->mask, &lut, args->mode, args->autoLevels,
                    args->blurSigma, input.width, input.height, input.channels};
  ComputeMask(job);
}
