/*
 * Cuts a pass into row blocks and chooses its thread count. Small images become one block. Larger
 * ones become the 10-row sub-strips of each strip, in order. The thread count never exceeds the
 * block count.
 */
#include "image/row_blocks.h"

#include <algorithm>

namespace {

// Below this many pixels a pass runs as one block on the calling thread.
constexpr int64_t kMinSharedPixels = int64_t(1) << 18;

}  // namespace

std::vector<RowBlock> PassBlocks(int32_t width, int32_t height) {
  std::vector<RowBlock> blocks;
  if (width <= 0 || height <= 0) return blocks;
  // 1 << 18 is 512 x 512 pixels. The product is taken in 64 bits so wide images cannot overflow.
  if (int64_t(width) * height < kMinSharedPixels) {
    blocks.push_back({0, height});
    return blocks;
  }
  const StripGeometry g = StripGeometry::For(height);
  for (int32_t s = 0; s < g.stripCount; ++s) {
    const int32_t first = g.FirstRow(s), rows = g.RowsOf(s, height);
    const int32_t k = SubStripCount(rows);
    for (int32_t j = 0; j < k; ++j) {
      const int32_t at = j * kSubStripRows;
      blocks.push_back({first + at, std::min(kSubStripRows, rows - at)});
    }
  }
  return blocks;
}

int32_t PassThreads(const std::vector<RowBlock>& blocks) {
  if (blocks.size() <= 1) return 1;
  const int64_t offered = kx::OfferedThreads();
  // With 4 blocks and 8 offered threads this returns 4. An offer of 0 or less counts as 1.
  return int32_t(std::clamp<int64_t>(int64_t(blocks.size()), 1, std::max<int64_t>(offered, 1)));
}

int32_t MaxBlockRows(const std::vector<RowBlock>& blocks) {
  int32_t rows = 0;
  for (const RowBlock& b : blocks) rows = std::max(rows, b.rows);
  return rows;
}
