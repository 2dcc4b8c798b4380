/*
 * Checks that arithmetic operators on KxImage build an ImageExpr, a record of kind, operand
 * pointers and constant. Assigning that record, or constructing from it, fills a destination bit
 * for bit as the scalar formula would. The destination can be empty, newly constructed, an offset
 * region view, or either operand itself. Further tests cover operand order, -0, plane count, a
 * refused zero divisor and the fields of the records. A third test makes each plane's allocation
 * fail in turn and checks that nothing leaks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/KxImage.h"
#include "image/filled_image.h"
#include "platform/prims/memory.h"

namespace {

// X is negative for small indices and passes through exactly 0 (channel 0, row 0, column 8). Y is
// always at least 1.125, so x / y never divides by zero.
float X(int c, int x, int y) { return float(c * 7 + y * 3 + x) * 0.25f - 2.0f; }
float Y(int c, int x, int y) { return float((c + 1) * (x + 2) + y) * 0.5f + 0.125f; }

struct ExprCase {
  std::string name;
  std::function<ImageExpr(const KxImage& x, const KxImage& y)> make;
  std::function<float(float x, float y)> ref;
};

const std::vector<ExprCase>& Cases() {
  // Built once and shared by the assignment and allocation tests. The "-x" reference multiplies by
  // -1 so that 0 becomes -0, which Same tells apart.
  static const std::vector<ExprCase> cases = {
      {"x * c", [](const KxImage& x, const KxImage&) { return x * 1.5f; }, [](float x, float) { return x * 1.5f; }},
      {"x + c", [](const KxImage& x, const KxImage&) { return x + 0.5f; }, [](float x, float) { return x + 0.5f; }},
      {"x - c", [](const KxImage& x, const KxImage&) { return x - 0.5f; }, [](float x, float) { return x - 0.5f; }},
      {"x / c", [](const KxImage& x, const KxImage&) { return x / 3.0f; }, [](float x, float) { return x / 3.0f; }},
      {"-x", [](const KxImage& x, const KxImage&) { return -x; }, [](float x, float) { return x * -1.0f; }},
      {"x + y", [](const KxImage& x, const KxImage& y) { return x + y; }, [](float x, float y) { return x + y; }},
      {"x - y", [](const KxImage& x, const KxImage& y) { return x - y; }, [](float x, float y) { return x - y; }},
      {"x / y", [](const KxImage& x, const KxImage& y) { return x / y; }, [](float x, float y) { return x / y; }},
      {"x * y", [](const KxImage& x, const KxImage& y) { return x * y; }, [](float x, float y) { return x * y; }},
  };
  return cases;
}

// Compares the bit patterns of the two floats (4 bytes each), so -0 and 0 differ while identical
// NaNs match.
bool Same(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

// Empty destination, existing destination, destination over region views with offsets, the
// constructor form, and the destination being the left or right operand.
TEST(ImageExpressions, AssignmentMatchesTheScalarReference) {
  for (const ExprCase& e : Cases()) {
    for (int w : {1, 7, 8, 9, 16, 23}) {
      const std::string at = e.name + " w=" + std::to_string(w);
      KxImage x = Filled(w, 3, 2, X);
      KxImage y = Filled(w, 3, 2, Y);
      // xs and ys give each operand's value at a destination pixel, which lets the view form pass
      // in coordinates shifted by the views' offsets.
      auto check = [&](const KxImage& d, const std::function<float(int, int, int)>& xs,
                       const std::function<float(int, int, int)>& ys, const std::string& form) {
        for (int c = 0; c < d.ChannelCount(); ++c)
          for (int r = 0; r < d.Height(); ++r)
            for (int col = 0; col < d.Width(); ++col)
              ASSERT_TRUE(Same(d.PixelAt(c, col, r), e.ref(xs(c, col, r), ys(c, col, r))))
                  << at << " " << form << " at " << c << "," << col << "," << r;
      };

      KxImage empty;
      empty = e.make(x, y);
      ASSERT_EQ(empty.ChannelCount(), 2);
      ASSERT_EQ(empty.Width(), w);
      check(empty, X, Y, "into empty");

      KxImage constructed = e.make(x, y);
      check(constructed, X, Y, "constructor");

      // The three parents have different sizes and the views have different offsets, so each
      // operand and the destination start at unrelated columns and rows.
      KxImage bigX = Filled(w + 6, 5, 2, X);
      KxImage bigY = Filled(w + 4, 6, 2, Y);
      KxImage bigD = Filled(w + 3, 4, 2, [](int, int, int) { return -99.0f; });
      KxImage vx = bigX.RegionView(5, 2, w, 3);
      KxImage vy = bigY.RegionView(1, 3, w, 3);
      KxImage vd = bigD.RegionView(2, 1, w, 3);
      vd = e.make(vx, vy);
      // View pixel (col, r) of vx lies at parent (col + 5, r + 2), and of vy at (col + 1, r + 3).
      check(vd, [](int c, int col, int r) { return X(c, col + 5, r + 2); },
            [](int c, int col, int r) { return Y(c, col + 1, r + 3); }, "views");
      for (int c = 0; c < 2; ++c) {
        for (int r = 0; r < 4; ++r) {
          for (int col = 0; col < w + 3; ++col) {
            // vd covers columns 2..w+1 and rows 1..3 of its 4-row parent. Only the left and right
            // margins and row 0 lie outside, and they must keep -99.
            if (col < 2 || col >= 2 + w || r < 1) {
              ASSERT_EQ(bigD.PixelAt(c, col, r), -99.0f) << at << " wrote outside the view";
            }
          }
        }
      }

      x = e.make(x, y);  // the left operand is the destination
      check(x, X, Y, "into lhs");
      // x now holds the result, so a fresh copy of the X pattern stands in as the left operand. y
      // still holds Y until it is assigned.
      KxImage x2 = Filled(w, 3, 2, X);
      y = e.make(x2, y);  // the right operand is the destination
      check(y, X, Y, "into rhs");
    }
  }
}

TEST(ImageExpressions, EdgeCases) {
  KxImage x = Filled(3, 1, 3, [](int c, int i, int) { return float(c * 10 + i); });
  KxImage y = Filled(3, 1, 3, [](int, int, int) { return 2.0f; });

  KxImage diff = x - y;  // x - y, not y - x
  // Column 2 of channel 0 holds 2, and 2 - 2 = 0. Column 0 gives 0 - 2 = -2, which fixes the
  // operand order.
  EXPECT_EQ(diff.PixelAt(0, 2, 0), 0.0f);
  EXPECT_EQ(diff.PixelAt(0, 0, 0), -2.0f);
  KxImage ratio = x / y;
  // Channel 1, column 1 holds 11, and 11 / 2 = 5.5.
  EXPECT_EQ(ratio.PixelAt(1, 1, 0), 5.5f);

  KxImage negated = -x;
  EXPECT_TRUE(std::signbit(negated.PixelAt(0, 0, 0)));  // 0 becomes -0

  KxImage one(3, 1, 1);
  one = x + 0.5f;  // only x's channel 0 is used
  EXPECT_EQ(one.ChannelCount(), 1);
  EXPECT_EQ(one.PixelAt(0, 2, 0), 2.5f);

  x = x * 2.0f;
  // Channel 2, column 1 held 21 and is doubled in place to 42.
  EXPECT_EQ(x.PixelAt(2, 1, 0), 42.0f);

  KxImage d = Filled(3, 1, 3, [](int, int, int) { return 7.0f; });
  d = x / 0.0f;  // refused: nothing written
  EXPECT_EQ(d.PixelAt(2, 2, 0), 7.0f);

  // A constant expression stores the image as both lhs and rhs, with the constant beside them.
  const ImageExpr e = x * 3.0f;
  EXPECT_EQ(e.kind, ExprWithConstant);
  EXPECT_EQ(e.lhs, &x);
  EXPECT_EQ(e.rhs, &x);
  EXPECT_EQ(e.constant, 3.0f);
  const ImageExpr p = x - y;
  EXPECT_EQ(p.kind, ExprWithImage);
  EXPECT_EQ(p.rhs, &y);

  // These helpers only record pointers and the extra value; nothing is computed here.
  const BlendArgs b = x.MakeBlendArgs(&y, 0.3f);
  EXPECT_EQ(b.first, &x);
  EXPECT_EQ(b.second, &y);
  EXPECT_EQ(b.weight, 0.3f);
  EXPECT_EQ(x.MakeBlendPair(&y).second, &y);
  const ImagePairWithInt pi = x.MakeImagePairWithInt(&y, 4);
  EXPECT_EQ(pi.value, 4);
}

TEST(ImageExpressions, AllocationFailureAtAnyPlaneLeaksNothing) {
  KxImage x = Filled(11, 3, 3, X);
  KxImage y = Filled(11, 3, 3, Y);
  const int64_t live = PrimsLiveAllocations();
  for (const ExprCase& e : Cases()) {
    for (int k = 1; k <= 3; ++k) {
      PrimsFailAllocationAt(k);
      // Both the constructor form and assignment into an empty image must throw, with the failure
      // set for each of the three planes in turn.
      EXPECT_THROW(KxImage d(e.make(x, y)), NO_MEMORY_ERROR) << e.name;
      KxImage empty;
      PrimsFailAllocationAt(k);
      EXPECT_THROW(empty = e.make(x, y), NO_MEMORY_ERROR) << e.name;
      PrimsFailAllocationAt(0);
      // A failed assignment leaves the destination empty, and together with the count check this
      // shows that no plane survived the failure.
      EXPECT_TRUE(empty.IsEmpty());
      EXPECT_EQ(PrimsLiveAllocations(), live) << e.name << " k=" << k;
    }
  }
}

}  // namespace
