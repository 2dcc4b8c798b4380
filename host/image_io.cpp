#include "host/image_io.h"

#include "host/document.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace kxhost {

Image::Image(int32_t w, int32_t h, int c, int d) : width(w), height(h), channels(c), depth(d) {
  samples.assign(size_t(h) * RowBytes(), 0);
}

namespace {

// Files larger than this are refused rather than half allocated; the editor's own documents
// stop well before it.
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 40;

bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

bool ShapeIsUsable(uint64_t width, uint64_t height, uint64_t channels, uint64_t depth,
                   const std::string& path, std::string* error) {
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
    return Fail(error, path + ": image size " + std::to_string(width) + " x " +
                           std::to_string(height) + " is not usable");
  if (width * height * channels * (depth / 8) > kMaxImageBytes)
    return Fail(error, path + ": image too large");
  return true;
}

// Image rows are independent and these loops cannot throw, so they are shared among the
// threads directly.
void MapFileToEditor16(Image* image) {
  const size_t count = size_t(image->width) * size_t(image->channels);
#pragma omp parallel for schedule(static)
  for (int32_t y = 0; y < image->height; ++y) {
    uint16_t* row = image->Row<uint16_t>(y);
    for (size_t i = 0; i < count; ++i) row[i] = FileToEditor16(row[i]);
  }
}

void EditorRowToFile16(const uint16_t* row, uint16_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = EditorToFile16(row[i]);
}

// ---- TIFF ----------------------------------------------------------------------------------

// Collects libtiff's first error for the message; warnings (unknown tags and the like) are
// not the user's concern.
int OnTiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* message = static_cast<std::string*>(user);
  if (message->empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    *message = module ? std::string(module) + ": " + text : std::string(text);
  }
  return 1;
}
int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* OpenTiff(const std::string& path, const char* mode, std::string* message) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, message);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, nullptr);
  TIFF* tif = TIFFOpenExt(path.c_str(), mode, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

class TiffFile {
 public:
  TiffFile(const std::string& path, const char* mode) : tif_(OpenTiff(path, mode, &message_)) {}
  ~TiffFile() { Close(); }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;
  TIFF* get() const { return tif_; }
  void Close() {
    if (tif_) TIFFClose(tif_);
    tif_ = nullptr;
  }
  // libtiff's own words when it had any, else what the caller says.
  std::string Message(const std::string& fallback) const {
    return message_.empty() ? fallback : message_;
  }

 private:
  std::string message_;  // before tif_: the handler writes into it during the open
  TIFF* tif_;
};

// Copies `count` pixels of one stored sample plane (or of all channels when interleaved)
// from a decoded run of samples into the image.
void PlaceSamples(Image* image, int32_t x, int32_t y, int32_t count, int plane,
                  bool separate, const uint8_t* from) {
  const size_t bytes = image->SampleBytes();
  uint8_t* row = image->samples.data() + size_t(y) * image->RowBytes();
  if (!separate) {
    std::memcpy(row + size_t(x) * image->channels * bytes, from,
                size_t(count) * image->channels * bytes);
    return;
  }
  const size_t step = size_t(image->channels) * bytes;
  uint8_t* to = row + (size_t(x) * image->channels + plane) * bytes;
  for (int32_t i = 0; i < count; ++i, to += step, from += bytes) std::memcpy(to, from, bytes);
}

bool ReadTiff(const std::string& path, Image* image, std::string* error) {
  TiffFile file(path, "r");
  TIFF* tif = file.get();
  if (!tif) return Fail(error, file.Message(path + ": cannot open"));

  uint32_t width = 0, height = 0;
  uint16_t channels = 1, bits = 1, format = SAMPLEFORMAT_UINT, photometric = 0,
           planar = PLANARCONFIG_CONTIG;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &channels);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
    return Fail(error, path + ": no photometric interpretation");

  const bool grey = photometric == PHOTOMETRIC_MINISBLACK && (channels == 1 || channels == 2);
  const bool rgb = photometric == PHOTOMETRIC_RGB && (channels == 3 || channels == 4);
  if (!grey && !rgb)
    return Fail(error, path + ": only grey, grey with alpha, RGB and RGBA TIFF files are read");
  const bool depthOk = (format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16)) ||
                       (format == SAMPLEFORMAT_IEEEFP && bits == 32);
  if (!depthOk)
    return Fail(error, path + ": only 8-bit, 16-bit and 32-bit float TIFF samples are read");
  if (!ShapeIsUsable(width, height, channels, bits, path, error)) return false;

  *image = Image(int32_t(width), int32_t(height), channels, bits);
  const bool separate = planar == PLANARCONFIG_SEPARATE;
  const int planes = separate ? channels : 1;
  const std::string failed = path + ": cannot decode";

  if (TIFFIsTiled(tif)) {
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    const tmsize_t tileBytes = TIFFTileSize(tif);
    if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0) return Fail(error, file.Message(failed));
    std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
    const size_t tileRowBytes = size_t(TIFFTileRowSize(tif));
    for (int plane = 0; plane < planes; ++plane)
      for (uint32_t ty = 0; ty < height; ty += tileHeight)
        for (uint32_t tx = 0; tx < width; tx += tileWidth) {
          if (TIFFReadTile(tif, tile.data(), tx, ty, 0, uint16_t(plane)) < 0)
            return Fail(error, file.Message(failed));
          const uint32_t rows = std::min(tileHeight, height - ty);
          const uint32_t cols = std::min(tileWidth, width - tx);
          for (uint32_t r = 0; r < rows; ++r)
            PlaceSamples(image, int32_t(tx), int32_t(ty + r), int32_t(cols), plane, separate,
                         tile.data() + r * tileRowBytes);
        }
  } else {
    const tmsize_t lineBytes = TIFFScanlineSize(tif);
    if (lineBytes <= 0) return Fail(error, file.Message(failed));
    std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
    for (int plane = 0; plane < planes; ++plane)
      for (uint32_t y = 0; y < height; ++y) {
        uint8_t* to = separate ? line.data() : image->Row<uint8_t>(int32_t(y));
        if (TIFFReadScanline(tif, to, y, uint16_t(plane)) < 0)
          return Fail(error, file.Message(failed));
        if (separate) PlaceSamples(image, 0, int32_t(y), int32_t(width), plane, true, to);
      }
  }
  if (bits == 16) MapFileToEditor16(image);
  return true;
}

bool WriteTiff(const std::string& path, const Image& image, std::string* error) {
  // Classic TIFF addresses 4 GB; larger images go to BigTIFF.
  const uint64_t bytes = uint64_t(image.RowBytes()) * uint64_t(image.height);
  TiffFile file(path, bytes > (uint64_t(1) << 31) ? "w8" : "w");
  TIFF* tif = file.get();
  if (!tif) return Fail(error, file.Message(path + ": cannot create"));

  const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(image.channels));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(image.depth));
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
               uint16_t(image.depth == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               uint16_t(image.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
  if (image.channels == 2 || image.channels == 4) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
  // Strips of about a megabyte keep the strip table short on large images.
  const uint32_t rowsPerStrip =
      uint32_t(std::max<size_t>(1, (size_t(1) << 20) / std::max<size_t>(1, image.RowBytes())));
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::min<uint32_t>(rowsPerStrip, uint32_t(image.height)));

  std::vector<uint16_t> fileRow(image.depth == 16 ? size_t(image.width) * image.channels : 0);
  bool ok = true;
  for (int32_t y = 0; ok && y < image.height; ++y) {
    void* row = const_cast<uint8_t*>(image.Row<uint8_t>(y));
    if (image.depth == 16) {
      EditorRowToFile16(image.Row<uint16_t>(y), fileRow.data(), fileRow.size());
      row = fileRow.data();
    }
    ok = TIFFWriteScanline(tif, row, uint32_t(y), 0) >= 0;
  }
  ok = ok && TIFFWriteDirectory(tif);
  const std::string message = file.Message(path + ": cannot write");
  file.Close();
  if (!ok) {
    std::remove(path.c_str());
    return Fail(error, message);
  }
  return true;
}

// ---- PNG -----------------------------------------------------------------------------------
// libpng reports errors by longjmp. The functions that call setjmp hold no object with a
// destructor, so the jump skips none; what they fill lives in their callers.

[[noreturn]] void OnPngError(png_structp png, png_const_charp text) {
  auto* message = static_cast<std::array<char, 256>*>(png_get_error_ptr(png));
  std::snprintf(message->data(), message->size(), "%s", text);
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// libpng's reader or writer with its info, and the message of its last error.
class PngSession {
 public:
  enum Direction { kRead, kWrite };
  explicit PngSession(Direction direction) : direction_(direction) {
    png_ = direction == kRead ? png_create_read_struct(PNG_LIBPNG_VER_STRING, &message_,
                                                       OnPngError, OnPngWarning)
                              : png_create_write_struct(PNG_LIBPNG_VER_STRING, &message_,
                                                        OnPngError, OnPngWarning);
    info_ = png_ ? png_create_info_struct(png_) : nullptr;
    if (!info_) {
      Destroy();
      throw std::bad_alloc();
    }
  }
  ~PngSession() { Destroy(); }
  PngSession(const PngSession&) = delete;
  PngSession& operator=(const PngSession&) = delete;
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }
  const char* message() const { return message_.data(); }

 private:
  void Destroy() {
    if (direction_ == kRead) png_destroy_read_struct(&png_, &info_, nullptr);
    else png_destroy_write_struct(&png_, &info_);
  }
  Direction direction_;
  std::array<char, 256> message_{};
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

struct PngShape {
  png_uint_32 width = 0, height = 0;
  int channels = 0, depth = 0;
};

// Reads the header and asks for 8 or 16-bit samples in the machine's byte order.
bool ReadPngHeader(png_structp png, png_infop info, FILE* f, PngShape* shape) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  const int bits = png_get_bit_depth(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && bits < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bits == 16) png_set_swap(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  shape->width = png_get_image_width(png, info);
  shape->height = png_get_image_height(png, info);
  shape->channels = png_get_channels(png, info);
  shape->depth = png_get_bit_depth(png, info);
  return true;
}

bool ReadPngRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

class CFile {
 public:
  CFile(const std::string& path, const char* mode) : f_(std::fopen(path.c_str(), mode)) {}
  ~CFile() { Close(); }
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  FILE* get() const { return f_; }
  bool Close() {  // false when the last writes did not reach the file
    const bool ok = !f_ || std::fclose(f_) == 0;
    f_ = nullptr;
    return ok;
  }

 private:
  FILE* f_;
};

bool ReadPng(const std::string& path, Image* image, std::string* error) {
  CFile file(path, "rb");
  if (!file.get()) return Fail(error, path + ": cannot open: " + std::strerror(errno));
  PngSession session(PngSession::kRead);
  png_structp png = session.png();
  png_infop info = session.info();

  PngShape shape;
  if (!ReadPngHeader(png, info, file.get(), &shape))
    return Fail(error, path + ": " + session.message());
  if ((shape.depth != 8 && shape.depth != 16) || shape.channels < 1 || shape.channels > 4)
    return Fail(error, path + ": unexpected PNG layout");
  if (!ShapeIsUsable(shape.width, shape.height, shape.channels, shape.depth, path, error))
    return false;
  *image = Image(int32_t(shape.width), int32_t(shape.height), shape.channels, shape.depth);
  std::vector<png_bytep> rows(shape.height);
  for (int32_t y = 0; y < image->height; ++y) rows[y] = image->Row<uint8_t>(y);
  if (!ReadPngRows(png, info, rows.data())) return Fail(error, path + ": " + session.message());
  if (shape.depth == 16) MapFileToEditor16(image);
  return true;
}

bool WritePngHeader(png_structp png, png_infop info, FILE* f, const Image& image) {
  static const int kColourType[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                    PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), image.depth,
               kColourType[image.channels], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (image.depth == 16) png_set_swap(png);
  return true;
}

bool WritePngRow(png_structp png, png_const_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

bool WritePngEnd(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

bool WritePngFile(const std::string& path, const Image& image, CFile& file, std::string* error) {
  PngSession session(PngSession::kWrite);
  png_structp png = session.png();
  png_infop info = session.info();

  if (!WritePngHeader(png, info, file.get(), image)) return Fail(error, path + ": " + session.message());
  std::vector<uint16_t> fileRow(image.depth == 16 ? size_t(image.width) * image.channels : 0);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.Row<uint8_t>(y);
    if (image.depth == 16) {
      EditorRowToFile16(image.Row<uint16_t>(y), fileRow.data(), fileRow.size());
      row = reinterpret_cast<const uint8_t*>(fileRow.data());
    }
    if (!WritePngRow(png, row)) return Fail(error, path + ": " + session.message());
  }
  if (!WritePngEnd(png, info)) return Fail(error, path + ": " + session.message());
  return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
  if (image.depth != 8 && image.depth != 16)
    return Fail(error, path + ": PNG holds 8 or 16-bit samples, not " +
                           std::to_string(image.depth));
  CFile file(path, "wb");
  if (!file.get()) return Fail(error, path + ": cannot create: " + std::strerror(errno));
  bool ok = WritePngFile(path, image, file, error);
  if (!file.Close() && ok) ok = Fail(error, path + ": cannot write: " + std::strerror(errno));
  if (!ok) std::remove(path.c_str());
  return ok;
}

bool ImageShapeIsValid(const Image& image, std::string* error) {
  const bool ok = image.width > 0 && image.height > 0 && image.channels >= 1 &&
                  image.channels <= 4 &&
                  (image.depth == 8 || image.depth == 16 || image.depth == 32) &&
                  image.samples.size() == image.RowBytes() * size_t(image.height);
  if (!ok) *error = "image to write has no valid shape";
  return ok;
}

}  // namespace

namespace {

// Between interleaved rows and planes, N channels of type T; toPlanes picks the direction.
template <typename T, int N>
void Transpose(Image& image, T* const* planes, bool toPlanes) {
  const size_t width = size_t(image.width);
#pragma omp parallel for schedule(static)
  for (int32_t y = 0; y < image.height; ++y) {
    T* row = image.Row<T>(y);
    const size_t at = size_t(y) * width;
    for (int c = 0; c < N; ++c) {
      T* plane = planes[c] + at;
      if (toPlanes)
        for (size_t x = 0; x < width; ++x) plane[x] = row[x * N + c];
      else
        for (size_t x = 0; x < width; ++x) row[x * N + c] = plane[x];
    }
  }
}

template <typename T>
void TransposeChannels(Image& image, uint8_t* const* planes, bool toPlanes) {
  T* const* typed = reinterpret_cast<T* const*>(planes);
  switch (image.channels) {
    case 1: Transpose<T, 1>(image, typed, toPlanes); break;
    case 2: Transpose<T, 2>(image, typed, toPlanes); break;
    case 3: Transpose<T, 3>(image, typed, toPlanes); break;
    default: Transpose<T, 4>(image, typed, toPlanes); break;
  }
}

void TransposeByDepth(Image& image, uint8_t* const* planes, bool toPlanes) {
  switch (image.depth) {
    case 8: TransposeChannels<uint8_t>(image, planes, toPlanes); break;
    case 16: TransposeChannels<uint16_t>(image, planes, toPlanes); break;
    default: TransposeChannels<float>(image, planes, toPlanes); break;
  }
}

}  // namespace

Document DocumentFromImage(const Image& image) {
  Document document(image.width, image.height, image.depth, image.channels);
  uint8_t* planes[4] = {};
  for (int c = 0; c < image.channels; ++c) planes[c] = document.PlaneBytes(c);
  // Only read in this direction.
  TransposeByDepth(const_cast<Image&>(image), planes, true);
  return document;
}

Image ImageFromDocument(const Document& document, int first, int count) {
  Image image(document.width(), document.height(), count, document.depth());
  uint8_t* planes[4] = {};
  for (int c = 0; c < count; ++c)  // only read in this direction
    planes[c] = const_cast<uint8_t*>(document.PlaneBytes(first + c));
  TransposeByDepth(image, planes, false);
  return image;
}

const char* ImageFormatName(ImageFileFormat format) {
  return format == ImageFileFormat::kTiff ? "TIFF" : "PNG";
}

bool DetectImageFormat(const std::string& path, ImageFileFormat* format, std::string* error) {
  CFile file(path, "rb");
  if (!file.get()) return Fail(error, path + ": cannot open: " + std::strerror(errno));
  uint8_t head[8] = {};
  const size_t n = std::fread(head, 1, sizeof head, file.get());
  if (n == 8 && png_sig_cmp(head, 0, 8) == 0) {
    *format = ImageFileFormat::kPng;
    return true;
  }
  const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
  const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
  if (n >= 4 && (little || big)) {
    *format = ImageFileFormat::kTiff;
    return true;
  }
  return Fail(error, path + ": neither a TIFF nor a PNG file");
}

bool FormatFromExtension(const std::string& path, ImageFileFormat* format) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "tif" || ext == "tiff") *format = ImageFileFormat::kTiff;
  else if (ext == "png") *format = ImageFileFormat::kPng;
  else return false;
  return true;
}

bool ReadImage(const std::string& path, Image* image, ImageFileFormat* format,
               std::string* error) {
  try {
    if (!DetectImageFormat(path, format, error)) return false;
    return *format == ImageFileFormat::kTiff ? ReadTiff(path, image, error)
                                             : ReadPng(path, image, error);
  } catch (const std::bad_alloc&) {
    *image = Image();
    return Fail(error, path + ": not enough memory");
  }
}

bool WriteImage(const std::string& path, const Image& image, ImageFileFormat format,
                std::string* error) {
  if (!ImageShapeIsValid(image, error)) return false;
  try {
    return format == ImageFileFormat::kTiff ? WriteTiff(path, image, error)
                                            : WritePng(path, image, error);
  } catch (const std::bad_alloc&) {
    std::remove(path.c_str());
    return Fail(error, path + ": not enough memory");
  }
}

}  // namespace kxhost
