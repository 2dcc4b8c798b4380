/*
 * Tests the host's image files. TIFF at 8, 16 and 32 bits and PNG at 8 and 16 bits, each at one to
 * four channels, must come back byte for byte through both Image and Document. 16-bit samples map
 * between the file's 0..65535 and the editor's 0..32768 by nearest value. TIFFs and PNGs written
 * directly with libtiff and libpng, in layouts such as tiles, separate planes, short strips and
 * interlacing, must read into the same samples. Further tests cover writing the layer mask as a
 * grey file, refusing unreadable, truncated or unsupported files, the file facts a reader reports,
 * and choosing a format from a file's extension. Every temporary name carries a token unique to
 * the process.
 */
#include "host/image_io.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kxhost {
namespace {

// The whole file as bytes; a path that cannot be opened gives an empty vector.
std::vector<char> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The temporary folder is shared with every other test program on the machine, several of
// them from other checkouts running at once: each process's names carry a token of its own.
std::string TempPath(const std::string& name) {
  // Made once, on first use, from two draws of random_device, so every file of this process shares
  // one token.
  static const std::string token = [] {
    std::random_device device;
    return std::to_string(device()) + "_" + std::to_string(device());
  }();
  // For example, with token "123_456" and name "mask.tif" the file is kx_image_io_123_456_mask.tif
  // in gtest's temporary folder.
  return (std::filesystem::path(testing::TempDir()) / ("kx_image_io_" + token + "_" + name))
      .string();
}

// Samples spread over the editor's range, with both ends present; floats go beyond 0..1.
Image PatternImage(int32_t width, int32_t height, int channels, int depth, uint32_t seed) {
  Image image(width, height, channels, depth);
  std::mt19937 random(seed);
  // Samples are interleaved: width × height × channels in all.
  const size_t count = size_t(width) * height * channels;
  for (size_t i = 0; i < count; ++i) {
    // The first two samples are the range's ends: 0 and 255 at 8 bits, 0 and kEditor16Max at 16
    // bits.
    const bool end = i < 2;
    if (depth == 8) {
      image.samples[i] = end ? uint8_t(i * 255) : uint8_t(random() % 256);
    } else if (depth == 16) {
      // Random 16-bit values stay within the editor's range 0..kEditor16Max, not the file's range.
      reinterpret_cast<uint16_t*>(image.samples.data())[i] =
          end ? uint16_t(i * kEditor16Max) : uint16_t(random() % (kEditor16Max + 1));
    } else {
      // Floats are thousandths from -1.000 to 2.000: random() % 3001 gives 0..3000, from which
      // 1000 is taken away.
      reinterpret_cast<float*>(image.samples.data())[i] =
          float(int(random() % 3001) - 1000) / 1000.0f;
    }
  }
  // For floats the first three samples become -0.0, infinity and NaN, so the round trip is also
  // checked on values that compare oddly; count > 3 makes sure there is room for them.
  if (depth == 32 && count > 3) {
    float* f = reinterpret_cast<float*>(image.samples.data());
    f[0] = -0.0f;
    f[1] = std::numeric_limits<float>::infinity();
    f[2] = std::numeric_limits<float>::quiet_NaN();
  }
  return image;
}

// A file format and a sample shape to round-trip.
struct RoundTripCase {
  ImageFileFormat format;
  int depth;
  int channels;
};

class ImageRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// The sample of an image at (x, y, channel), as a document plane holds it.
template <typename T>
T At(const Image& image, int32_t x, int32_t y, int c) {
  // Row y interleaves channels, so channel c of pixel x sits at x × channels + c.
  return image.Row<T>(y)[size_t(x) * image.channels + c];
}

// Planes of a document and channels of an image hold the same bytes.
::testing::AssertionResult SameSamples(const Document& document, int first, const Image& image) {
  // A plane holds width × height samples row by row, while the image interleaves its channels.
  // Each sample is compared as raw bytes, so float NaN and -0.0 match only when their bit patterns
  // match.
  if (document.width() != image.width || document.height() != image.height ||
      document.depth() != image.depth)
    return ::testing::AssertionFailure() << "shapes differ";
  const size_t bytes = image.SampleBytes();
  for (int c = 0; c < image.channels; ++c)
    for (int32_t y = 0; y < image.height; ++y)
      for (int32_t x = 0; x < image.width; ++x) {
        // Plane first + c, at pixel (x, y): the offset is (y × width + x) samples.
        const uint8_t* d = document.PlaneBytes(first + c) + (size_t(y) * image.width + x) * bytes;
        const uint8_t* i = image.Row<uint8_t>(y) + (size_t(x) * image.channels + c) * bytes;
        if (std::memcmp(d, i, bytes) != 0)
          return ::testing::AssertionFailure() << "differs at " << x << ", " << y << ", channel " << c;
      }
  return ::testing::AssertionSuccess();
}

TEST_P(ImageRoundTrip, GivesBackEverySampleAtTheSameShape) {
  const RoundTripCase c = GetParam();
  // An odd width keeps rows off any alignment the writers might assume; the height ends
  // inside the last band of rows a document is converted in.
  const Image written = PatternImage(37, 131, c.channels, c.depth, 7u * c.depth + c.channels);
  // Each format, depth and channel count gets its own file name, so the cases cannot overwrite one
  // another.
  const std::string path = TempPath(std::string("round_trip_") + ImageFormatName(c.format) +
                                    std::to_string(c.depth) + "_" + std::to_string(c.channels));
  std::string error;
  ASSERT_TRUE(WriteImage(path, written, c.format, &error)) << error;

  Image read;
  ImageFileFormat format{};
  // ReadImage reports the format it found in the file, which must be the one written.
  ASSERT_TRUE(ReadImage(path, &read, &format, &error)) << error;
  EXPECT_EQ(format, c.format);
  EXPECT_EQ(read.width, written.width);
  EXPECT_EQ(read.height, written.height);
  EXPECT_EQ(read.channels, written.channels);
  EXPECT_EQ(read.depth, written.depth);
  // Bytes, so NaN and -0.0 count as well.
  EXPECT_TRUE(read.samples == written.samples);

  // The same file as a document, and the document written back as the same file.
  std::optional<Document> document;
  // The document has one plane per channel, starting at plane 0.
  ASSERT_TRUE(ReadDocument(path, &document, &format, &error)) << error;
  EXPECT_EQ(document->planes(), c.channels);
  EXPECT_TRUE(SameSamples(*document, 0, written));
  const std::string again = path + "_again";
  // Writing planes 0..channels-1 back must give exactly the bytes of the first file, so writing
  // through Document and writing through Image must give the same file.
  ASSERT_TRUE(WriteDocument(again, *document, 0, c.channels, c.format, &error)) << error;
  EXPECT_EQ(ReadFileBytes(again), ReadFileBytes(path));
  std::remove(path.c_str());
  std::remove(again.c_str());
}

// TIFF at 8, 16 and 32 bits and PNG at 8 and 16 bits, each at one to four channels: twenty cases.
std::vector<RoundTripCase> RoundTripCases() {
  std::vector<RoundTripCase> cases;
  for (int channels = 1; channels <= 4; ++channels) {
    for (int depth : {8, 16, 32}) cases.push_back({ImageFileFormat::kTiff, depth, channels});
    for (int depth : {8, 16}) cases.push_back({ImageFileFormat::kPng, depth, channels});
  }
  return cases;
}

// Each instance is named from its format's name, its depth and its channel count.
INSTANTIATE_TEST_SUITE_P(, ImageRoundTrip, testing::ValuesIn(RoundTripCases()),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                           return std::string(ImageFormatName(info.param.format)) +
                                  std::to_string(info.param.depth) + "bit" +
                                  std::to_string(info.param.channels) + "ch";
                         });

// A file value v maps to the editor by rounding v × 32768 / 65535, and an editor value e maps to
// the file by rounding e × 65535 / 32768. Editor values above 32768 clamp to 65535, and each
// editor value survives the trip to the file and back.
TEST(Image16BitMapping, IsNearestBothWaysAndKeepsEveryEditorValue) {
  EXPECT_EQ(FileToEditor16(0), 0);
  EXPECT_EQ(FileToEditor16(65535), 32768);
  EXPECT_EQ(EditorToFile16(0), 0);
  EXPECT_EQ(EditorToFile16(32768), 65535);
  EXPECT_EQ(EditorToFile16(16384), 32768);  // 32767.5: the one halfway value goes up
  EXPECT_EQ(EditorToFile16(40000), 65535);
  // Checks every file value, not only the ends.
  for (uint32_t v = 0; v <= kFile16Max; ++v)
    ASSERT_EQ(FileToEditor16(uint16_t(v)), uint16_t(std::lround(v * 32768.0 / 65535.0))) << v;
  for (uint32_t e = 0; e <= kEditor16Max; ++e) {
    ASSERT_EQ(EditorToFile16(uint16_t(e)), uint16_t(std::lround(e * 65535.0 / 32768.0))) << e;
    // For example, e = 1 goes to round(1.99997) = 2 and comes back as round(1.00002) = 1.
    ASSERT_EQ(FileToEditor16(EditorToFile16(uint16_t(e))), e);
  }
}

// A 16-bit TIFF written by libtiff itself, one row of the given file values, in the given
// organisation (block: the tile's side, or rows per strip; 0 for the library's choice);
// returns its path.
std::string WriteRawTiff16(const std::string& name, const std::vector<uint16_t>& rgb,
                           int32_t width, int32_t height, bool tiled, bool separate,
                           uint32_t block = 0) {
  // Failures are reported through EXPECT, not ASSERT, so that the helper can still return its
  // path.
  const std::string path = TempPath(name);
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
               uint16_t(separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG));
  // With separate planes each channel is its own plane of one sample per pixel; interleaved files
  // have one plane of three samples per pixel.
  const int planes = separate ? 3 : 1;
  const int perPixel = separate ? 1 : 3;
  // rgb holds interleaved RGB file values, three per pixel, row by row.
  auto sample = [&](int32_t x, int32_t y, int c) { return rgb[(size_t(y) * width + x) * 3 + c]; };
  // Rows per strip are set only when given; otherwise libtiff chooses them.
  if (!tiled && block) TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, block);
  if (tiled) {
    // Tiles are 16 by 16 unless given, which leaves partial tiles at the right and bottom edges of
    // a 21 by 19 image.
    const int32_t tile = block ? int32_t(block) : 16;
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, uint32_t(tile));
    TIFFSetField(tif, TIFFTAG_TILELENGTH, uint32_t(tile));
    // One tile's buffer, refilled for each tile.
    std::vector<uint16_t> buffer(size_t(tile) * tile * perPixel);
    for (int p = 0; p < planes; ++p)
      for (int32_t ty = 0; ty < height; ty += tile)
        for (int32_t tx = 0; tx < width; tx += tile) {
          std::fill(buffer.begin(), buffer.end(), 0xEEEE);  // beyond the image edge
          for (int32_t y = ty; y < std::min(height, ty + tile); ++y)
            for (int32_t x = tx; x < std::min(width, tx + tile); ++x)
              for (int c = 0; c < perPixel; ++c)
                buffer[(size_t(y - ty) * tile + (x - tx)) * perPixel + c] =
                    sample(x, y, separate ? p : c);
          // Writes the tile whose origin is (tx, ty), at depth 0, into plane p.
          EXPECT_GE(TIFFWriteTile(tif, buffer.data(), uint32_t(tx), uint32_t(ty), 0, uint16_t(p)), 0);
        }
  } else {
    // Without tiles the rows are written top to bottom, one plane after another.
    std::vector<uint16_t> line(size_t(width) * perPixel);
    for (int p = 0; p < planes; ++p)
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
          for (int c = 0; c < perPixel; ++c) line[size_t(x) * perPixel + c] = sample(x, y, separate ? p : c);
        EXPECT_GE(TIFFWriteScanline(tif, line.data(), uint32_t(y), uint16_t(p)), 0);
      }
  }
  TIFFClose(tif);
  return path;
}

struct TiffLayoutCase {
  const char* name;
  bool tiled;
  bool separate;
  uint32_t block;  // the tile's side, or rows per strip; 0 for the library's choice
};

class ForeignTiff16 : public testing::TestWithParam<TiffLayoutCase> {};

// Files from other programs come tiled, in separate planes and compressed; their file values
// land on the editor's nearest.
TEST_P(ForeignTiff16, ReadsEveryLayoutIntoTheEditorRange) {
  const TiffLayoutCase c = GetParam();
  const int32_t width = 21, height = 19;  // partial tiles at both edges
  std::vector<uint16_t> rgb(size_t(width) * height * 3);
  // File values vary with the index; the first five are then set to both ends of the 16-bit range.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint16_t(i * 2654435761u >> 16);
  rgb[0] = 0, rgb[1] = 1, rgb[2] = 2, rgb[3] = 65534, rgb[4] = 65535;
  const std::string path = WriteRawTiff16(std::string("foreign_") + c.name + ".tif", rgb, width,
                                          height, c.tiled, c.separate, c.block);
  Image image;
  ImageFileFormat format{};
  std::string error;
  ASSERT_TRUE(ReadImage(path, &image, &format, &error)) << error;
  ASSERT_EQ(image.channels, 3);
  ASSERT_EQ(image.depth, 16);
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  const uint16_t* got = image.Row<uint16_t>(0);
  // The expected nearest editor values: file 1 gives 0.500008, which rounds up to 1; file 2 gives
  // 1.00002, so also 1; file 65534 gives 32767.49999, which rounds down to 32767.
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[1], 1);
  EXPECT_EQ(got[2], 1);
  EXPECT_EQ(got[3], 32767);
  EXPECT_EQ(got[4], 32768);
  // Every value landing on its own mapped value also shows that each pixel came back in its place,
  // whatever the layout.
  for (size_t i = 0; i < rgb.size(); ++i) ASSERT_EQ(got[i], FileToEditor16(rgb[i])) << i;
  std::optional<Document> document;
  ASSERT_TRUE(ReadDocument(path, &document, &format, &error)) << error;
  // Reading the same file as a document must give the same samples.
  EXPECT_TRUE(SameSamples(*document, 0, image));
  std::remove(path.c_str());
}

// Strips and tiles, each interleaved and in separate planes, plus strips of 5 rows against a
// height of 19 and a tile of 32 against a 21 by 19 image.
INSTANTIATE_TEST_SUITE_P(, ForeignTiff16,
                         testing::Values(TiffLayoutCase{"strips_interleaved", false, false, 0},
                                         TiffLayoutCase{"strips_separate", false, true, 0},
                                         // bands that do not divide the height
                                         TiffLayoutCase{"short_strips_separate", false, true, 5},
                                         TiffLayoutCase{"tiles_interleaved", true, false, 0},
                                         TiffLayoutCase{"tiles_separate", true, true, 0},
                                         // one tile larger than the whole image
                                         TiffLayoutCase{"large_tile_separate", true, true, 32}),
                         [](const testing::TestParamInfo<TiffLayoutCase>& info) {
                           return std::string(info.param.name);
                         });

// What our writer puts in a 16-bit file, read back with the libraries themselves.
TEST(Image16BitFiles, HoldTheFileRangeOnDisk) {
  // Editor values written out must be the mapped file values: 1 becomes 2, 16384 becomes 32768 and
  // 32767 becomes 65533.
  Image image(5, 1, 1, 16);
  const uint16_t editor[5] = {0, 1, 16384, 32767, 32768};
  const uint16_t file[5] = {0, 2, 32768, 65533, 65535};
  std::memcpy(image.samples.data(), editor, sizeof editor);
  std::string error;

  const std::string tiffPath = TempPath("on_disk.tif");
  ASSERT_TRUE(WriteImage(tiffPath, image, ImageFileFormat::kTiff, &error)) << error;
  TIFF* tif = TIFFOpen(tiffPath.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint16_t row[5] = {};
  // libtiff gives back the row's 16-bit samples in the machine's byte order.
  ASSERT_GE(TIFFReadScanline(tif, row, 0, 0), 0);
  TIFFClose(tif);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(row[i], file[i]) << i;

  const std::string pngPath = TempPath("on_disk.png");
  ASSERT_TRUE(WriteImage(pngPath, image, ImageFileFormat::kPng, &error)) << error;
  // PNG stores 16-bit samples big-endian.
  std::vector<uint8_t> bytes(10);
  FILE* f = std::fopen(pngPath.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_init_io(p, f);
  png_read_info(p, info);
  EXPECT_EQ(png_get_bit_depth(p, info), 16);
  // No transforms are set, so png_read_row gives the file's own bytes: two per sample, high byte
  // first.
  png_read_row(p, bytes.data(), nullptr);
  png_destroy_read_struct(&p, &info, nullptr);
  std::fclose(f);
  for (int i = 0; i < 5; ++i) EXPECT_EQ((bytes[2 * i] << 8) | bytes[2 * i + 1], file[i]) << i;

  std::remove(tiffPath.c_str());
  std::remove(pngPath.c_str());
}

// A PNG written by libpng itself from rows in the file's own layout (16-bit samples in the
// machine's order); returns its path.
std::string WriteRawPng(const std::string& name, png_uint_32 width, png_uint_32 height,
                        int bits, int colourType, int interlace, std::vector<png_bytep> rows) {
  // Failures on the way are reported through EXPECT, so that the path can still be returned.
  const std::string path = TempPath(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_init_io(p, f);
  png_set_IHDR(p, info, width, height, bits, colourType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  // png_set_swap swaps the two bytes of each 16-bit sample, so rows stored low byte first are
  // written big-endian into the file.
  if (bits == 16) png_set_swap(p);
  png_write_image(p, rows.data());
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  std::fclose(f);
  return path;
}

// An interlaced PNG has its rows only after the last of its seven passes.
TEST(ImageFiles, ReadInterlacedPng) {
  // The file's values are the pattern's editor values mapped to the file's range, so reading them
  // must give back the pattern exactly.
  const Image pattern = PatternImage(13, 9, 3, 16, 5);
  std::vector<std::vector<uint16_t>> fileRows(9);
  std::vector<png_bytep> rows(9);
  for (int32_t y = 0; y < 9; ++y) {
    // 13 × 3 interleaved samples per row.
    for (int i = 0; i < 13 * 3; ++i) fileRows[y].push_back(EditorToFile16(pattern.Row<uint16_t>(y)[i]));
    rows[y] = reinterpret_cast<png_bytep>(fileRows[y].data());
  }
  const std::string path =
      WriteRawPng("interlaced.png", 13, 9, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, rows);

  Image image;
  ImageFileFormat format{};
  std::string error;
  ASSERT_TRUE(ReadImage(path, &image, &format, &error)) << error;
  EXPECT_TRUE(image.samples == pattern.samples);
  std::optional<Document> document;
  ASSERT_TRUE(ReadDocument(path, &document, &format, &error)) << error;
  EXPECT_TRUE(SameSamples(*document, 0, pattern));
  std::remove(path.c_str());
}

// Ombrivane's result is the layer mask; the file of it is a grey image.
TEST(ImageFiles, WriteTheLayerMaskAsGrey) {
  // The new mask plane is filled with the 16-bit maximum, 32768; a single sample at (69, 2) is set
  // to 123.
  Document document(70, 3, 16, 3);
  document.EnsureLayerMask();
  document.SetSample(Document::kLayerMaskPlane, 69, 2, 123);
  const std::string path = TempPath("mask.tif");
  std::string error;
  // One plane, starting at the mask plane, gives a single-channel file.
  ASSERT_TRUE(WriteDocument(path, document, Document::kLayerMaskPlane, 1, ImageFileFormat::kTiff,
                            &error)) << error;
  Image mask;
  ImageFileFormat format{};
  ASSERT_TRUE(ReadImage(path, &mask, &format, &error)) << error;
  EXPECT_EQ(mask.channels, 1);
  EXPECT_EQ(mask.depth, 16);
  EXPECT_EQ(mask.Row<uint16_t>(0)[0], 32768);
  EXPECT_EQ(mask.Row<uint16_t>(2)[69], 123);
  std::remove(path.c_str());

  // Planes the document does not have.
  Document grey(4, 4, 8, 1);
  // A grey document has no mask plane and no planes 1 and 2, so both writes are refused and no
  // file is left.
  EXPECT_FALSE(WriteDocument(path, grey, Document::kLayerMaskPlane, 1, ImageFileFormat::kPng, &error));
  EXPECT_FALSE(WriteDocument(path, grey, 0, 3, ImageFileFormat::kPng, &error));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ImageFiles, RefuseWhatTheyCannotHoldOrRead) {
  std::string error;
  Image image;
  ImageFileFormat format{};

  EXPECT_FALSE(ReadImage(TempPath("does_not_exist.tif"), &image, &format, &error));
  // The error names the missing file.
  EXPECT_NE(error.find("does_not_exist"), std::string::npos);

  const std::string text = TempPath("text.tif");
  std::ofstream(text) << "not an image at all";
  error.clear();
  EXPECT_FALSE(ReadImage(text, &image, &format, &error));
  EXPECT_FALSE(error.empty());

  // A TIFF cut short after its header.
  const std::string cut = TempPath("cut.tif");
  ASSERT_TRUE(WriteImage(cut, PatternImage(64, 64, 3, 8, 1), ImageFileFormat::kTiff, &error));
  // Both the image reader and the document reader must refuse the cut file, and the document stays
  // empty.
  std::filesystem::resize_file(cut, 5000);
  error.clear();
  EXPECT_FALSE(ReadImage(cut, &image, &format, &error));
  EXPECT_FALSE(error.empty());
  std::optional<Document> document;
  EXPECT_FALSE(ReadDocument(cut, &document, &format, &error));
  EXPECT_FALSE(document.has_value());

  // A PNG cut short in its pixels.
  const std::string cutPng = TempPath("cut.png");
  ASSERT_TRUE(WriteImage(cutPng, PatternImage(64, 64, 3, 8, 2), ImageFileFormat::kPng, &error));
  // Cut to half its size.
  std::filesystem::resize_file(cutPng, std::filesystem::file_size(cutPng) / 2);
  error.clear();
  EXPECT_FALSE(ReadImage(cutPng, &image, &format, &error));
  EXPECT_FALSE(error.empty());

  // PNG holds no floats; the refused file is not left behind.
  const std::string floats = TempPath("floats.png");
  // Writing 32-bit floats as PNG is refused.
  EXPECT_FALSE(WriteImage(floats, PatternImage(4, 4, 3, 32, 3), ImageFileFormat::kPng, &error));
  EXPECT_FALSE(std::filesystem::exists(floats));

  // A folder that does not exist, and an empty Image, are both refused.
  EXPECT_FALSE(WriteImage(TempPath("no_dir/x.tif"), PatternImage(4, 4, 3, 8, 4),
                          ImageFileFormat::kTiff, &error));
  EXPECT_FALSE(WriteImage(TempPath("empty.tif"), Image(), ImageFileFormat::kTiff, &error));

  std::remove(text.c_str());
  std::remove(cut.c_str());
  std::remove(cutPng.c_str());
}

// A palette TIFF is refused, and the error must mention RGB.
TEST(ImageFiles, RefuseTiffColourModelsOtherThanGreyAndRgb) {
  const std::string path = TempPath("palette.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  uint16_t map[256] = {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_PALETTE));
  TIFFSetField(tif, TIFFTAG_COLORMAP, map, map, map);
  uint8_t row[4] = {};
  TIFFWriteScanline(tif, row, 0, 0);
  TIFFClose(tif);
  Image image;
  ImageFileFormat format{};
  std::string error;
  EXPECT_FALSE(ReadImage(path, &image, &format, &error));
  EXPECT_NE(error.find("RGB"), std::string::npos) << error;
  std::remove(path.c_str());
}

// Besides the samples a reader tells how deep the file's own samples were and how many pages
// it holds.
TEST(ImageFiles, TellTheFilesOwnDepthAndPages) {
  std::string error;
  const std::string pages = TempPath("pages.tif");
  TIFF* tif = TIFFOpen(pages.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  const uint16_t row[4] = {1, 2, 3, 4};
  // Three directories, each a 4 by 1 page of 16-bit grey.
  for (int page = 0; page < 3; ++page) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
    ASSERT_GE(TIFFWriteScanline(tif, const_cast<uint16_t*>(row), 0, 0), 0);
    ASSERT_TRUE(TIFFWriteDirectory(tif));
  }
  TIFFClose(tif);

  png_byte levels[2] = {0x1B, 0xE4};  // two pixels of each 2-bit level
  const std::string lowBits =
      WriteRawPng("grey2.png", 8, 1, 2, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {levels});

  const std::string single = TempPath("single.png");
  ASSERT_TRUE(WriteImage(single, PatternImage(3, 2, 3, 16, 9), ImageFileFormat::kPng, &error));

  const struct {
    std::string path;
    int fileBits, depth;
    uint32_t pages;
  } cases[] = {{pages, 16, 16, 3}, {lowBits, 2, 8, 1}, {single, 16, 16, 1}};
  for (const auto& c : cases) {
    Image image;
    ImageFileFormat format{};
    FileFacts facts;
    // The optional facts argument receives the file's own sample bits and its page count; the
    // document reader must report the same page count.
    ASSERT_TRUE(ReadImage(c.path, &image, &format, &error, &facts)) << error;
    EXPECT_EQ(image.depth, c.depth) << c.path;
    EXPECT_EQ(facts.fileBits, c.fileBits) << c.path;
    EXPECT_EQ(facts.pages, c.pages) << c.path;
    std::optional<Document> document;
    FileFacts documentFacts;
    ASSERT_TRUE(ReadDocument(c.path, &document, &format, &error, &documentFacts)) << error;
    EXPECT_EQ(documentFacts.pages, c.pages) << c.path;
    std::remove(c.path.c_str());
  }
}

// Case is ignored and both .tif and .tiff are accepted. Only the last path component counts, so a
// folder named with .png does not.
TEST(ImageFiles, FormatFromExtension) {
  ImageFileFormat f{};
  EXPECT_TRUE(FormatFromExtension("a/b.TIF", &f));
  EXPECT_EQ(f, ImageFileFormat::kTiff);
  EXPECT_TRUE(FormatFromExtension("b.tiff", &f));
  EXPECT_EQ(f, ImageFileFormat::kTiff);
  EXPECT_TRUE(FormatFromExtension("b.png", &f));
  EXPECT_EQ(f, ImageFileFormat::kPng);
  EXPECT_FALSE(FormatFromExtension("b.jpg", &f));
  EXPECT_FALSE(FormatFromExtension("dir.png/b", &f));
}

}  // namespace
}  // namespace kxhost
