// The counting operator new below takes its memory from malloc and its operator delete gives
// it back with free; the compiler does not see that they pair.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "image/KxImage.h"
#include "image/filled_image.h"
#include "platform/prims/memory.h"

// Every heap allocation of this program (the array forms go through these) is counted on the
// thread that makes it, so that a test can say a step allocates nothing: a pass cuts views
// block by block after it has begun to write the host's rows, where running out of memory
// must no longer be possible.
namespace {
// Counts calls to operator new on the current thread. It is separate from PrimsLiveAllocations,
// which the image planes go through.
thread_local int64_t t_heapAllocations = 0;
}  // namespace

void* operator new(size_t size) {
  ++t_heapAllocations;
  // A zero-byte request is raised to one byte so that malloc returns a real pointer and not a null
  // that would look like a failure.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// Pixel (c, x, y) of a numbered image holds c * 10000 + y * 100 + x.
KxImage Numbered(int w, int h, int channels) {
  // So pixel (1, 2, 1) holds 10102, and any read shows which plane, row and column it came from.
  return Filled(w, h, channels, [](int c, int x, int y) { return float(c * 10000 + y * 100 + x); });
}

struct StripCase {
  // parentRows is the parent's height, rows the strip height, count the number of strips, and
  // overlap the rows two neighbours share. starts and heights give each strip's expected first
  // parent row and height.
  int parentRows, rows, count, overlap;
  std::vector<int> starts, heights;
};

class StripViewTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripViewTest, StripsStartRowsMinusOverlapApartAndTheLastTakesTheRest) {
  const StripCase& t = GetParam();
  KxImage parent = Numbered(5, t.parentRows, 2);
  for (int i = 0; i < t.count; ++i) {
    KxImage strip;
    MakeStripView(strip, parent, PlaneSize{5, t.rows}, i, t.count, t.overlap);
    EXPECT_EQ(strip.ownership, KindStrip);
    EXPECT_EQ(strip.ChannelCount(), 2);
    // A strip reuses the parent's row steps, because its rows are the parent's rows.
    EXPECT_EQ(strip.steps, parent.steps);
    EXPECT_EQ(strip.Height(), t.heights[i]) << "strip " << i;
    EXPECT_EQ(strip.PixelAt(1, 2, 0), parent.PixelAt(1, 2, t.starts[i])) << "strip " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, StripViewTest,
    ::testing::Values(StripCase{10, 3, 4, 0, {0, 3, 6, 9}, {3, 3, 3, 1}},
                      StripCase{200, 50, 4, 0, {0, 50, 100, 150}, {50, 50, 50, 50}},
                      StripCase{10, 4, 3, 1, {0, 3, 6}, {4, 4, 4}}));

TEST(ImageViews, ChannelViewReadsAndWritesTheParentsPlane) {
  const int64_t live = PrimsLiveAllocations();
  KxImage parent = Numbered(4, 3, 3);
  {
    KxImage view = parent.ChannelView(1);
    EXPECT_EQ(view.ownership, KindChannel);
    EXPECT_EQ(view.ChannelCount(), 1);
    // Plane 1, row 1, column 2 of the parent holds 10000 + 100 + 2.
    EXPECT_EQ(view.PixelAt(0, 2, 1), 10102.0f);
    view.Row(0, 2)[3] = -1.0f;
  }
  EXPECT_EQ(parent.PixelAt(1, 3, 2), -1.0f);
  EXPECT_EQ(parent.PixelAt(2, 3, 2), 20203.0f);
  // Only the parent's three planes are still counted, so the destroyed view left no counted
  // allocation behind.
  EXPECT_EQ(PrimsLiveAllocations() - live, 3);

  KxImage empty;
  // A channel view cut from an empty image is itself empty rather than failing.
  EXPECT_EQ(empty.ChannelView(0).ChannelCount(), 0);
}

TEST(ImageViews, InsetAndRegionGeometry) {
  KxImage parent = Numbered(10, 8, 2);
  // Inset 2 from every edge turns 10×8 into 6×4 with its origin at (2, 2).
  KxImage inset = parent.InsetView(2);
  EXPECT_EQ(inset.Width(), 6);
  EXPECT_EQ(inset.Height(), 4);
  EXPECT_EQ(inset.ownership, KindStrip);
  EXPECT_EQ(inset.PixelAt(1, 0, 0), parent.PixelAt(1, 2, 2));

  // The two-argument form insets 1 column at each side and 3 rows at top and bottom: 8×2 with its
  // origin at (1, 3).
  KxImage wide = parent.InsetView(1, 3);
  EXPECT_EQ(wide.Width(), 8);
  EXPECT_EQ(wide.Height(), 2);
  EXPECT_EQ(wide.PixelAt(0, 0, 0), parent.PixelAt(0, 1, 3));

  KxImage region = parent.RegionView(3, 1, 4, 2);
  EXPECT_EQ(region.Width(), 4);
  EXPECT_EQ(region.Height(), 2);
  EXPECT_EQ(region.ownership, KindRegion);
  EXPECT_EQ(region.PixelAt(1, 0, 0), parent.PixelAt(1, 3, 1));

  // A view of a view addresses the same pixels.
  KxImage inner = inset.RegionView(1, 1, 2, 2);
  // The inset's origin (2, 2) plus the inner offset (1, 1) plus the pixel (1, 1) gives parent (4,
  // 4).
  EXPECT_EQ(inner.PixelAt(0, 1, 1), parent.PixelAt(0, 4, 4));

  KxImage freeForm;
  RegionView(freeForm, parent, 3, 1, 4, 2);
  // The free function and the member produce views over the same plane addresses.
  EXPECT_EQ(freeForm.planes[1], region.planes[1]);
}

TEST(ImageViews, ValueWrittenThroughARegionIsReadOnTheParent) {
  KxImage parent = Numbered(10, 8, 2);
  KxImage region = parent.RegionView(3, 1, 4, 2);
  region.Row(1, 1)[2] = 42.5f;
  // Region (3, 1) plus row 1, column 2 is parent column 5, row 2.
  EXPECT_EQ(parent.PixelAt(1, 5, 2), 42.5f);
}

TEST(ImageViews, DestroyingViewsLeavesTheParentIntactAndFreesOnlyTheirArrays) {
  const int64_t live = PrimsLiveAllocations();
  KxImage parent = Numbered(6, 6, 2);
  for (int round = 0; round < 3; ++round) {
    KxImage strip;
    MakeStripView(strip, parent, PlaneSize{6, 2}, 1, 3, 0);
    KxImage inset = parent.InsetView(1);
    KxImage region = parent.RegionView(0, 0, 2, 2);
    KxImage channel = parent.ChannelView(0);
    KxImage moved = std::move(region);
    // Moving a view out leaves its source empty.
    EXPECT_TRUE(region.IsEmpty());
  }
  EXPECT_EQ(parent.PixelAt(1, 5, 5), 10505.0f);
  // After three rounds of cutting and destroying views, only the parent's two planes remain
  // counted.
  EXPECT_EQ(PrimsLiveAllocations() - live, 2);
}

struct ViewCut {
  const char* name;
  std::function<KxImage(KxImage&)> cut;
  // A view cut from a channel view must start at the same (left, top) in that channel's plane.
  int left, top;  // where the view's pixel (0, 0) lies in the parent
};

std::vector<ViewCut> ViewCuts() {
  // Strip 1 of three 3-row strips starts at row 3. The nested region's origin is (1, 1) + (2, 3) =
  // (3, 4).
  return {{"strip", [](KxImage& p) { KxImage v; MakeStripView(v, p, PlaneSize{9, 3}, 1, 3, 0); return v; }, 0, 3},
          {"inset", [](KxImage& p) { return p.InsetView(2, 1); }, 2, 1},
          {"region", [](KxImage& p) { return p.RegionView(3, 2, 4, 5); }, 3, 2},
          {"region of a region",
           [](KxImage& p) {
             KxImage outer = p.RegionView(1, 1, 7, 7);
             KxImage v;
             RegionView(v, outer, 2, 3, 3, 3);
             return v;
           },
           3, 4}};
}

TEST(ImageViews, CuttingAViewOfUpToFourPlanesAllocatesNothing) {
  KxImage parent = Numbered(9, 9, kMaxImagePlanes);
  KxImage channel = parent.ChannelView(2);
  for (const ViewCut& c : ViewCuts()) {
    // Uses the thread-local new count, so any heap allocation while cutting or destroying the
    // views shows up, not only plane allocations.
    const int64_t before = t_heapAllocations;
    {
      KxImage v = c.cut(parent);
      // A view cut from a one-plane channel view must still address plane 2 of the parent at the
      // view's origin.
      KxImage w = c.cut(channel);
      EXPECT_EQ(v.ChannelCount(), kMaxImagePlanes);
      EXPECT_EQ(w.PixelAt(0, 0, 0), parent.PixelAt(2, c.left, c.top));
    }
    EXPECT_EQ(t_heapAllocations - before, 0) << c.name;
  }
}

TEST(ImageViews, AMovedViewAddressesItsParentsPixelsWhateverBecomesOfItsSource) {
  KxImage parent = Numbered(9, 9, 3);
  for (const ViewCut& c : ViewCuts()) {
    // Each image a view leaves is cut into another view at once, in place.
    KxImage source = c.cut(parent);
    KxImage constructed(std::move(source));
    EXPECT_TRUE(source.IsEmpty()) << c.name;
    RegionView(source, parent, 5, 5, 1, 1);
    KxImage assigned = parent.RegionView(0, 0, 1, 1);
    assigned = std::move(constructed);
    InsetView(constructed, parent, 4, 4);
    // adopted is copied from assigned, and assigned is then recut, so adopted must stand apart
    // from it.
    KxImage adopted(assigned);
    RegionView(assigned, parent, 6, 6, 1, 1);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(adopted.PixelAt(ch, 1, 1), parent.PixelAt(ch, c.left + 1, c.top + 1)) << c.name << " plane " << ch;
    }
    // A write through the twice-moved, copied view must land in the parent.
    adopted.Row(2, 0)[0] = -7.0f;
    EXPECT_EQ(parent.PixelAt(2, c.left, c.top), -7.0f) << c.name;
  }
}

TEST(ImageViews, MoreThanFourPlanesAreRefusedBeforeAnythingIsAllocated) {
  const int64_t live = PrimsLiveAllocations();
  // A plane count above kMaxImagePlanes throws an IppStatus.
  EXPECT_THROW(KxImage(4, 4, kMaxImagePlanes + 1), IppStatus);
  KxImage kept = Numbered(3, 2, 2);
  EXPECT_THROW(kept.Allocate(PlaneSize{4, 4}, kMaxImagePlanes + 1), IppStatus);
  // A refused Allocate leaves the image's existing planes and pixels as they were.
  EXPECT_EQ(kept.ChannelCount(), 2);
  EXPECT_EQ(kept.PixelAt(1, 2, 1), 10102.0f);
  std::vector<float> buffer(size_t(4 * 4 * (kMaxImagePlanes + 1)));
  try {
    KxImage wrapped(buffer.data(), PlaneSize{4, 4}, kMaxImagePlanes + 1);
    ADD_FAILURE() << "a buffer of five planes was wrapped";
  } catch (IppStatus status) {
    EXPECT_EQ(status, kStsNumChannelsErr);
  }
  // Only kept's two planes remain, so none of the refused calls allocated anything that outlived
  // it.
  EXPECT_EQ(PrimsLiveAllocations() - live, 2);
}

}  // namespace
