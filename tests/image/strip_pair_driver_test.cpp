#include "image/strip_pair_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/thread_count_scope.h"

namespace {

struct Call {
  int64_t sequence;
  int32_t aRow, aRows, aWidth, aChannels;
  int32_t bRow, bRows, bWidth, bChannels;
};

struct Recorder {
  Recorder(const KxImage* first, const KxImage* second) : a(first), b(second) {}
  const KxImage* a;
  const KxImage* b;
  std::mutex mutex;
  std::vector<Call> calls;
  int32_t throwAtRow = -1;  // the call whose A sub-strip starts here throws
};

int32_t FirstRowOf(const KxImage& view, const KxImage& parent) {
  return int32_t((view.planes[0] - parent.planes[0]) / parent.StepInFloats());
}

void Record(KxImage* a, KxImage* b, void* context) {
  auto* r = static_cast<Recorder*>(context);
  const int32_t aRow = FirstRowOf(*a, *r->a);
  {
    std::lock_guard<std::mutex> lock(r->mutex);
    r->calls.push_back({int64_t(r->calls.size()), aRow, a->height, a->width, a->channels,
                        FirstRowOf(*b, *r->b), b->height, b->width, b->channels});
  }
  if (aRow == r->throwAtRow) throw std::runtime_error("routine failed");
}

// The cut, worked out independently of the library: 4 strips from 200 rows, the rows per
// strip rounded up, every strip in 10-row pieces with the rest last. Each entry is
// (strip, first row, rows).
struct Piece {
  int32_t strip, row, rows;
};
std::vector<Piece> ExpectedPieces(int32_t height) {
  std::vector<Piece> pieces;
  if (height <= 0) return pieces;
  const int32_t count = height >= 200 ? 4 : 1;
  const int32_t perStrip = (height + count - 1) / count;
  for (int32_t s = 0; s < count; ++s) {
    const int32_t first = s * perStrip;
    const int32_t rows = s == count - 1 ? height - first : perStrip;
    for (int32_t r = 0; r < rows; r += 10) pieces.push_back({s, first + r, std::min(10, rows - r)});
  }
  return pieces;
}

TEST(DoMP, VisitsEverySubStripPairExactlyOnceInOrderAtAnyThreadCount) {
  const int32_t width = 13;
  for (int threads : {1, 2, 8}) {
    ThreadCountScope scope(threads);
    for (int32_t height : {1, 7, 10, 25, 199, 200, 201, 403}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << " height " << height);
      KxImage a(width, height, 3);
      KxImage b(width, height, 1);  // the plane counts may differ
      Recorder rec(&a, &b);
      DoMP(a, b, Record, &rec);

      const std::vector<Piece> want = ExpectedPieces(height);
      ASSERT_EQ(rec.calls.size(), want.size());
      std::map<int32_t, const Call*> byRow;
      for (const Call& c : rec.calls) {
        ASSERT_TRUE(byRow.emplace(c.aRow, &c).second) << "row " << c.aRow << " visited twice";
      }
      int64_t lastSequence = -1;
      int32_t lastStrip = -1;
      for (const Piece& p : want) {
        const auto found = byRow.find(p.row);
        ASSERT_NE(found, byRow.end()) << "no call for row " << p.row;
        const Call& c = *found->second;
        EXPECT_EQ(c.aRows, p.rows) << "row " << p.row;
        EXPECT_EQ(c.aWidth, width);
        EXPECT_EQ(c.aChannels, 3);
        // B's sub-strip covers the same rows at the same width, with B's own planes.
        EXPECT_EQ(c.bRow, p.row);
        EXPECT_EQ(c.bRows, p.rows);
        EXPECT_EQ(c.bWidth, width);
        EXPECT_EQ(c.bChannels, 1);
        // Within a strip, top to bottom on one thread.
        if (p.strip == lastStrip) {
          EXPECT_GT(c.sequence, lastSequence) << "row " << p.row;
        }
        lastStrip = p.strip;
        lastSequence = c.sequence;
      }
    }
  }
}

TEST(DoMP, StatedCallCounts) {
  struct Case {
    int32_t height;
    std::vector<int32_t> rows;  // of the calls, sorted by first row
  };
  const Case cases[] = {
      {25, {10, 10, 5}},
      {200, std::vector<int32_t>(20, 10)},
      {0, {}},
  };
  ThreadCountScope scope(4);
  for (const Case& c : cases) {
    KxImage a, b;
    if (c.height > 0) {
      a.Allocate(8, c.height, 1);
      b.Allocate(8, c.height, 1);
    }
    Recorder rec(&a, &b);
    DoMP(a, b, Record, &rec);
    std::sort(rec.calls.begin(), rec.calls.end(),
              [](const Call& x, const Call& y) { return x.aRow < y.aRow; });
    std::vector<int32_t> rows;
    for (const Call& call : rec.calls) rows.push_back(call.aRows);
    EXPECT_EQ(rows, c.rows) << "height " << c.height;
  }
}

// A failing routine ends its own strip; the other strips still run to their end, and the
// failure reaches the caller on the calling thread.
TEST(DoMP, ARoutineFailureIsRethrownOnTheCallingThreadAfterEveryStrip) {
  for (int threads : {1, 4}) {
    ThreadCountScope scope(threads);
    KxImage a(6, 200, 1), b(6, 200, 1);
    Recorder rec(&a, &b);
    rec.throwAtRow = 60;  // the second sub-strip of the second strip
    EXPECT_THROW(DoMP(a, b, Record, &rec), std::runtime_error) << "threads " << threads;
    std::vector<int32_t> rows;
    for (const Call& c : rec.calls) rows.push_back(c.aRow);
    std::sort(rows.begin(), rows.end());
    std::vector<int32_t> want;
    for (int32_t r = 0; r < 200; r += 10) {
      if (r < 70 || r >= 100) want.push_back(r);  // the strip of rows 50..99 stops after 60
    }
    EXPECT_EQ(rows, want) << "threads " << threads;
  }
}

}  // namespace
