#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "filled_image.h"
#include "host_rows.h"
#include "image/KxImage.h"

namespace {

using Zeros = std::set<std::pair<int32_t, int32_t>>;  // (column, row)

// Every plane holds 1 wherever the grid left a pixel alone and 0 exactly at `zeros`; the row
// padding still holds its sentinel.
void ExpectGrid(const KxImage& image, const Zeros& zeros) {
  EXPECT_TRUE(hostrows::PlanePaddingUntouched(image));
  for (int32_t c = 0; c < image.channels; ++c)
    for (int32_t y = 0; y < image.height; ++y)
      for (int32_t x = 0; x < image.width; ++x)
        EXPECT_EQ(image.Row(c, y)[x], zeros.count({x, y}) ? 0.0f : 1.0f)
            << "plane " << c << " pixel " << x << ", " << y;
}

struct GridCase {
  int32_t width, height, a;
  Zeros zeros;
};

TEST(DrawGrid, StatedGrids) {
  const GridCase cases[] = {
      // e = 1: the falling run stops advancing at column 2, the rising one mirrors it from
      // the bottom; a thickness of 1 draws no vertical line.
      {4, 4, 1, {{0, 0}, {1, 1}, {2, 2}, {2, 3}, {0, 3}, {1, 2}, {2, 1}, {2, 0}}},
      {4, 4, 0, {}},
      {4, 4, -2, {}},
      // e = 2, runs of two; the vertical line is column 5 (one right of the centre 4).
      {8, 4, 2,
       {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {4, 3}, {5, 3},    // falling
        {0, 3}, {1, 3}, {2, 2}, {3, 2}, {4, 1}, {5, 1}, {4, 0}, {5, 0},    // rising
        {5, 0}, {5, 1}, {5, 2}, {5, 3}}},                                  // vertical
      // A thickness beyond half the width is cut at the row's end.
      {4, 2, 9, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}},
  };
  for (const GridCase& g : cases) {
    SCOPED_TRACE(testing::Message() << g.width << " x " << g.height << " a " << g.a);
    KxImage image = hostrows::SentinelImage(g.width, g.height, 2);
    hostrows::FillPlanes(image, 1.0f);
    image.DrawGrid(g.a);
    ExpectGrid(image, g.zeros);
  }
}

TEST(CopyToBuffer, PacksPlaneAfterPlaneRowByRow) {
  KxImage image = Filled(3, 2, 2, [](int c, int x, int y) { return float(100 * c + 10 * y + x); });
  std::vector<float> buffer(13, -1.0f);
  image.CopyToBuffer(buffer.data());
  const std::vector<float> want = {0, 1, 2, 10, 11, 12, 100, 101, 102, 110, 111, 112, -1};
  EXPECT_EQ(buffer, want);
}

TEST(DumpToText, ListsHeightWidthOneAndPlaneZeroWithThirtyDecimals) {
  KxImage image = Filled(2, 1, 2, [](int c, int x, int) { return c == 0 ? (x == 0 ? 0.1f : -2.5f) : 7.0f; });
  std::ostringstream out;
  image.DumpToText(out);
  EXPECT_EQ(out.str(),
            "1\n2\n1\n"
            "0.100000001490116119384765625000\n"
            "-2.500000000000000000000000000000\n");
}

TEST(DebugImage, IsAnOwnedOnePixelPlane) {
  KxImage image{DebugImageTag{}};
  EXPECT_EQ(image.channels, 1);
  EXPECT_EQ(image.ownership, KindOwned);
  EXPECT_EQ(image.width, 1);
  EXPECT_EQ(image.height, 1);
  image.Row(0, 0)[0] = 0.25f;
  std::ostringstream out;
  image.DumpToText(out);
  EXPECT_EQ(out.str(), "1\n1\n1\n0.250000000000000000000000000000\n");
}

}  // namespace
