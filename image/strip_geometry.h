// How every strip-parallel routine of both filters cuts an image: 1 or 4 horizontal strips,
// each walked in sub-strips of 10 rows. The rule is fixed to the row, in single precision, so
// that strip boundaries (and with them the edges a strip-local blur replicates) are the same
// in every routine and on every machine.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "image/KxImage.h"

struct StripGeometry {
  int32_t stripCount;    // 4 when the deciding height is at least 200 rows, else 1
  int32_t rowsPerStrip;  // integer part of ceilf(height / stripCount); the last strip takes the rest

  // The deciding height chooses the strip count; the height of the image being cut sets the
  // rows per strip. Routines over two images may take them from different images.
  static StripGeometry For(int32_t decidingHeight, int32_t height) {
    const int32_t count = decidingHeight >= 200 ? 4 : 1;
    return {count, int32_t(std::ceil(float(height) / float(count)))};
  }
  static StripGeometry For(int32_t height) { return For(height, height); }

  int32_t FirstRow(int32_t strip) const { return strip * rowsPerStrip; }
  // Rows of strip `strip` of an image `height` rows high.
  int32_t RowsOf(int32_t strip, int32_t height) const {
    return strip == stripCount - 1 ? height - (stripCount - 1) * rowsPerStrip : rowsPerStrip;
  }
};

constexpr int32_t kSubStripRows = 10;

// Sub-strips of a strip `rows` high: 10 rows each, the last one 1 to 10; none for 0 rows.
inline int32_t SubStripCount(int32_t rows) {
  return int32_t(std::ceil(float(rows) / float(kSubStripRows)));
}

// Address of row `row` of a host buffer, computed at pointer width so that buffers beyond
// 2 GiB are addressed correctly.
inline uint8_t* HostRowAt(void* data, int32_t rowBytes, int64_t row) {
  return static_cast<uint8_t*>(data) + std::ptrdiff_t(row) * rowBytes;
}
inline const uint8_t* HostRowAt(const void* data, int32_t rowBytes, int64_t row) {
  return static_cast<const uint8_t*>(data) + std::ptrdiff_t(row) * rowBytes;
}

// Strip `strip` of image, cut with the geometry g and `width` pixels wide; the last strip
// takes the image's remaining rows.
inline KxImage StripViewOf(KxImage& image, const StripGeometry& g, int32_t strip,
                           int32_t width) {
  KxImage s;
  MakeStripView(s, image, {width, g.rowsPerStrip}, strip, g.stripCount, 0);
  return s;
}

// Sub-strip j of the k sub-strips of the strip s.
inline KxImage SubStripViewOf(KxImage& s, int32_t j, int32_t k) {
  KxImage v;
  MakeStripView(v, s, {s.width, kSubStripRows}, j, k, 0);
  return v;
}
