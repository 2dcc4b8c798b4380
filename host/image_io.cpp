#include "host/image_io.h"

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
#include <memory>
#include <new>

#include <unistd.h>

#include "host/document.h"
#include "host/host_threads.h"
#include "host/large_buffer.h"
#include "host/output_file.h"

namespace kxhost {

Image::Image(int32_t w, int32_t h, int c, int d) : width(w), height(h), channels(c), depth(d) {
  samples.assign(size_t(h) * RowBytes(), 0);
}

namespace {

bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// An image without samples: the shape a reader finds in a header and a writer writes.
Image Shape(int32_t width, int32_t height, int channels, int depth) {
  Image shape;
  shape.width = width;
  shape.height = height;
  shape.channels = channels;
  shape.depth = depth;
  return shape;
}

// The machine's memory: what no image, nor any buffer sized by what a file declares, may
// exceed, since the run could never hold it.
uint64_t MachineMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : UINT64_MAX;
}

std::string Gigabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
  return text;
}

bool ShapeIsUsable(uint64_t width, uint64_t height, uint64_t channels, uint64_t depth,
                   const std::string& path, std::string* error) {
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
    return Fail(error, path + ": image size " + std::to_string(width) + " x " +
                           std::to_string(height) + " is not usable");
  const uint64_t bytes = width * height * channels * (depth / 8);
  if (bytes > MachineMemory())
    return Fail(error, path + ": a " + std::to_string(width) + " x " + std::to_string(height) +
                           " image of " + std::to_string(channels) + " " +
                           std::to_string(depth) + "-bit channels needs " + Gigabytes(bytes) +
                           ", more than this machine's " + Gigabytes(MachineMemory()) +
                           " of memory");
  return true;
}

// Bytes sized by what a file declares, left for the decoder to write: pages it never reaches
// are never taken from the system, so a short file that declares a large image costs what it
// holds.
class UnwrittenBytes {
 public:
  explicit UnwrittenBytes(size_t bytes)
      : bytes_(static_cast<uint8_t*>(AllocateLargeBuffer(bytes)), LargeBufferDeleter{bytes}) {}
  uint8_t* data() const { return bytes_.get(); }

 private:
  std::unique_ptr<uint8_t, LargeBufferDeleter> bytes_;
};

bool ShapeIsValid(const Image& shape, std::string* error) {
  const bool ok = shape.width > 0 && shape.height > 0 && shape.channels >= 1 &&
                  shape.channels <= 4 &&
                  (shape.depth == 8 || shape.depth == 16 || shape.depth == 32);
  if (!ok) *error = "image to write has no valid shape";
  return ok;
}

// ---- Rows between the codecs and the host's images ------------------------------------------

// Where a reader puts what it decodes: row y's samples, interleaved and in the file's values,
// go to Row(y), and RowDone(y) follows once they are there. Rows come in order, each once.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // The file's shape, before any row; may throw std::bad_alloc.
  virtual void Begin(const Image& shape) = 0;
  virtual uint8_t* Row(int32_t y) = 0;
  virtual void RowDone(int32_t y) = 0;
};

// Where a writer takes its rows from: row y, interleaved and in the file's values, valid
// until the next call. Rows are asked for in order.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual const uint8_t* Row(int32_t y) = 0;
};

// Into an image: the file's rows are the image's rows, 16-bit ones mapped in place. The
// samples grow a row at a time into room reserved, not written, for the whole image.
class ImageSink : public RowSink {
 public:
  explicit ImageSink(Image* image) : image_(image) {}
  void Begin(const Image& shape) override {
    *image_ = shape;
    image_->samples.reserve(shape.RowBytes() * size_t(shape.height));
  }
  uint8_t* Row(int32_t y) override {
    image_->samples.resize(image_->RowBytes() * size_t(y + 1));
    return image_->Row<uint8_t>(y);
  }
  void RowDone(int32_t y) override {
    if (image_->depth != 16) return;
    uint16_t* row = image_->Row<uint16_t>(y);
    const size_t count = size_t(image_->width) * size_t(image_->channels);
    for (size_t i = 0; i < count; ++i) row[i] = FileToEditor16(row[i]);
  }

 private:
  Image* image_;
};

class ImageSource : public RowSource {
 public:
  explicit ImageSource(const Image& image)
      : image_(image), fileRow_(image.depth == 16 ? size_t(image.width) * image.channels : 0) {}
  const uint8_t* Row(int32_t y) override {
    if (image_.depth != 16) return image_.Row<uint8_t>(y);
    const uint16_t* row = image_.Row<uint16_t>(y);
    for (size_t i = 0; i < fileRow_.size(); ++i) fileRow_[i] = EditorToFile16(row[i]);
    return reinterpret_cast<const uint8_t*>(fileRow_.data());
  }

 private:
  const Image& image_;
  std::vector<uint16_t> fileRow_;
};

// Between a document's planes and the file's interleaved rows, a band of rows at a time, so
// that the codec's rows are converted while they are still in the cache. The codec is serial;
// the conversion of a band takes as many threads as its samples repay.
constexpr int32_t kBandRows = 64;

// One sample from the file's values to the document's, or back.
template <typename T>
T ToDocument(T v) {
  if constexpr (sizeof(T) == 2) return FileToEditor16(v);
  return v;
}
template <typename T>
T ToFile(T v) {
  if constexpr (sizeof(T) == 2) return EditorToFile16(v);
  return v;
}

// Rows y0 .. y0 + rows - 1 of N channels of type T, from the band into the planes or back,
// each row in one pass over its pixels.
template <typename T, int N>
void ConvertBand(uint8_t* band, size_t rowBytes, const std::array<uint8_t*, 4>& planeBytes,
                 size_t width, int32_t y0, int32_t rows, bool toPlanes) {
#pragma omp parallel for schedule(static) num_threads(HostLoopThreads(int64_t(rows) * int64_t(width) * N))
  for (int32_t r = 0; r < rows; ++r) {
    T* row = reinterpret_cast<T*>(band + size_t(r) * rowBytes);
    const size_t at = size_t(y0 + r) * width;
    T* planes[N];
    for (int c = 0; c < N; ++c) planes[c] = reinterpret_cast<T*>(planeBytes[size_t(c)]) + at;
    if (toPlanes) {
      for (size_t x = 0; x < width; ++x)
        for (int c = 0; c < N; ++c) planes[c][x] = ToDocument(row[x * N + c]);
    } else {
      for (size_t x = 0; x < width; ++x)
        for (int c = 0; c < N; ++c) row[x * N + c] = ToFile(planes[c][x]);
    }
  }
}

template <typename T>
void ConvertBandChannels(int channels, uint8_t* band, size_t rowBytes,
                         const std::array<uint8_t*, 4>& planes, size_t width, int32_t y0,
                         int32_t rows, bool toPlanes) {
  switch (channels) {
    case 1: ConvertBand<T, 1>(band, rowBytes, planes, width, y0, rows, toPlanes); break;
    case 2: ConvertBand<T, 2>(band, rowBytes, planes, width, y0, rows, toPlanes); break;
    case 3: ConvertBand<T, 3>(band, rowBytes, planes, width, y0, rows, toPlanes); break;
    default: ConvertBand<T, 4>(band, rowBytes, planes, width, y0, rows, toPlanes); break;
  }
}

class Band {
 public:
  Band(const Image& shape, const std::array<uint8_t*, 4>& planes)
      : shape_(shape), planes_(planes), rowBytes_(shape.RowBytes()),
        bytes_(rowBytes_ * size_t(std::min(kBandRows, shape.height))) {}
  uint8_t* Row(int32_t y) { return bytes_.data() + size_t(y % kBandRows) * rowBytes_; }
  bool BeginsAt(int32_t y) const { return y % kBandRows == 0; }
  bool EndsAt(int32_t y) const { return y % kBandRows == kBandRows - 1 || y == shape_.height - 1; }
  // The band that holds row y, into the planes or out of them.
  void Convert(int32_t y, bool toPlanes) {
    const int32_t y0 = y - y % kBandRows;
    const int32_t rows = std::min(kBandRows, shape_.height - y0);
    const size_t width = size_t(shape_.width);
    const int n = shape_.channels;
    switch (shape_.depth) {
      case 8: ConvertBandChannels<uint8_t>(n, bytes_.data(), rowBytes_, planes_, width, y0, rows, toPlanes); break;
      case 16: ConvertBandChannels<uint16_t>(n, bytes_.data(), rowBytes_, planes_, width, y0, rows, toPlanes); break;
      default: ConvertBandChannels<float>(n, bytes_.data(), rowBytes_, planes_, width, y0, rows, toPlanes); break;
    }
  }

 private:
  Image shape_;
  std::array<uint8_t*, 4> planes_;
  size_t rowBytes_;
  std::vector<uint8_t> bytes_;
};

// Into a document made when the file's shape is known: its planes are the file's channels.
class DocumentSink : public RowSink {
 public:
  explicit DocumentSink(std::optional<Document>* document) : document_(document) {}
  void Begin(const Image& shape) override {
    // Every sample is written by a row before the document is used, or the document is
    // dropped with the failed read.
    Document& d = document_->emplace(shape.width, shape.height, shape.depth, shape.channels,
                                     Document::kUnwritten);
    std::array<uint8_t*, 4> planes{};
    for (int c = 0; c < shape.channels; ++c) planes[size_t(c)] = d.PlaneBytes(c);
    band_.emplace(shape, planes);
  }
  uint8_t* Row(int32_t y) override { return band_->Row(y); }
  void RowDone(int32_t y) override {
    if (band_->EndsAt(y)) band_->Convert(y, true);
  }

 private:
  std::optional<Document>* document_;
  std::optional<Band> band_;
};

class DocumentSource : public RowSource {
 public:
  DocumentSource(const Image& shape, const Document& document, int first)
      : band_(shape, PlanesOf(document, first, shape.channels)) {}
  const uint8_t* Row(int32_t y) override {
    if (band_.BeginsAt(y)) band_.Convert(y, false);
    return band_.Row(y);
  }

 private:
  // The band only reads planes in this direction.
  static std::array<uint8_t*, 4> PlanesOf(const Document& document, int first, int count) {
    std::array<uint8_t*, 4> planes{};
    for (int c = 0; c < count; ++c)
      planes[size_t(c)] = const_cast<uint8_t*>(document.PlaneBytes(first + c));
    return planes;
  }
  Band band_;
};

// Hands rows y0 .. y0 + rows - 1, decoded together (file values, rowBytes apart), to a sink
// one by one, for the layouts that are not decoded a row at a time.
void FeedRows(const uint8_t* decoded, size_t rowBytes, int32_t y0, int32_t rows, RowSink& sink) {
  for (int32_t r = 0; r < rows; ++r) {
    std::memcpy(sink.Row(y0 + r), decoded + size_t(r) * rowBytes, rowBytes);
    sink.RowDone(y0 + r);
  }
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

// The file at path, or the descriptor fd (which the TIFF then owns) under path's name.
TIFF* OpenTiff(const std::string& path, int fd, const char* mode, std::string* message) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, message);
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, nullptr);
  TIFF* tif = fd < 0 ? TIFFOpenExt(path.c_str(), mode, options)
                     : TIFFFdOpenExt(fd, path.c_str(), mode, options);
  TIFFOpenOptionsFree(options);
  if (!tif && fd >= 0) ::close(fd);
  return tif;
}

class TiffFile {
 public:
  TiffFile(const std::string& path, const char* mode, int fd = -1)
      : path_(path), tif_(OpenTiff(path, fd, mode, &message_)) {}
  ~TiffFile() { Close(); }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;
  TIFF* get() const { return tif_; }
  void Close() {
    if (tif_) TIFFClose(tif_);
    tif_ = nullptr;
  }
  // libtiff's own words, with the file's name, when it had any; else what the caller says.
  std::string Message(const std::string& fallback) const {
    if (message_.empty()) return fallback;
    return message_.find(path_) == std::string::npos ? path_ + ": " + message_ : message_;
  }

 private:
  std::string path_;
  std::string message_;  // before tif_: the handler writes into it during the open
  TIFF* tif_;
};

// Copies `count` pixels of one stored sample plane (or of all channels when interleaved)
// from a decoded run of samples into an interleaved row of the shape's, from pixel x on.
void PlaceSamples(const Image& shape, uint8_t* row, int32_t x, int32_t count, int plane,
                  bool separate, const uint8_t* from) {
  const size_t bytes = shape.SampleBytes();
  if (!separate) {
    std::memcpy(row + size_t(x) * shape.channels * bytes, from,
                size_t(count) * shape.channels * bytes);
    return;
  }
  const size_t step = size_t(shape.channels) * bytes;
  uint8_t* to = row + (size_t(x) * shape.channels + plane) * bytes;
  for (int32_t i = 0; i < count; ++i, to += step, from += bytes) std::memcpy(to, from, bytes);
}

// Tiles, or samples stored plane after plane, a band at a time: a band is one row of tiles,
// or one strip of each plane, put together into the file's interleaved rows and handed to
// the sink in order. Only a band and a tile are held besides the sink's own rows.
bool ReadTiffInBands(TIFF* tif, const Image& shape, bool separate, RowSink& sink) {
  const int planes = separate ? shape.channels : 1;
  const uint32_t width = uint32_t(shape.width), height = uint32_t(shape.height);
  const bool tiled = TIFFIsTiled(tif);
  uint32_t tileWidth = width, bandHeight = 0;
  if (tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandHeight);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandHeight);
  }
  bandHeight = std::min(bandHeight, height);
  // A tile, or one row of a strip: what the decoder writes at once.
  const tmsize_t blockBytes = tiled ? TIFFTileSize(tif) : TIFFScanlineSize(tif);
  if (tileWidth == 0 || bandHeight == 0 || blockBytes <= 0 ||
      uint64_t(blockBytes) > MachineMemory())
    return false;
  const size_t blockRowBytes = tiled ? size_t(TIFFTileRowSize(tif)) : size_t(blockBytes);
  const size_t rowBytes = shape.RowBytes();
  UnwrittenBytes block{size_t(blockBytes)}, band{size_t(bandHeight) * rowBytes};
  for (uint32_t y0 = 0; y0 < height; y0 += bandHeight) {
    const uint32_t rows = std::min(bandHeight, height - y0);
    for (int plane = 0; plane < planes; ++plane) {
      if (!tiled) {
        for (uint32_t r = 0; r < rows; ++r) {
          if (TIFFReadScanline(tif, block.data(), y0 + r, uint16_t(plane)) < 0) return false;
          PlaceSamples(shape, band.data() + r * rowBytes, 0, int32_t(width), plane, separate,
                       block.data());
        }
        continue;
      }
      for (uint32_t tx = 0; tx < width; tx += tileWidth) {
        if (TIFFReadTile(tif, block.data(), tx, y0, 0, uint16_t(plane)) < 0) return false;
        const uint32_t cols = std::min(tileWidth, width - tx);
        for (uint32_t r = 0; r < rows; ++r)
          PlaceSamples(shape, band.data() + r * rowBytes, int32_t(tx), int32_t(cols), plane,
                       separate, block.data() + r * blockRowBytes);
      }
    }
    FeedRows(band.data(), rowBytes, int32_t(y0), int32_t(rows), sink);
  }
  return true;
}

// The pages of a file whose first page was read: counted only when there are more.
uint32_t TiffPages(TIFF* tif) {
  if (TIFFLastDirectory(tif)) return 1;
  // A chain that breaks after the first page still has more than one.
  return std::max<uint32_t>(2, uint32_t(TIFFNumberOfDirectories(tif)));
}

bool ReadTiff(const std::string& path, RowSink& sink, FileFacts* facts, std::string* error) {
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

  const Image shape = Shape(int32_t(width), int32_t(height), channels, bits);
  const std::string failed = path + ": cannot decode";
  const bool separate = planar == PLANARCONFIG_SEPARATE;
  facts->fileBits = bits;
  if (separate || TIFFIsTiled(tif)) {
    sink.Begin(shape);
    if (!ReadTiffInBands(tif, shape, separate, sink)) return Fail(error, file.Message(failed));
    facts->pages = TiffPages(tif);
    return true;
  }
  if (TIFFScanlineSize(tif) != tmsize_t(shape.RowBytes())) return Fail(error, failed);
  sink.Begin(shape);
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, sink.Row(int32_t(y)), y, 0) < 0)
      return Fail(error, file.Message(failed));
    sink.RowDone(int32_t(y));
  }
  facts->pages = TiffPages(tif);
  return true;
}

bool WriteTiff(const OutputFile& out, const Image& shape, RowSource& source,
               std::string* error) {
  const std::string& path = out.path();
  const int fd = ::dup(out.fd());
  if (fd < 0) return Fail(error, path + ": cannot write: " + std::strerror(errno));
  // Classic TIFF addresses 4 GB; larger images go to BigTIFF.
  const uint64_t bytes = uint64_t(shape.RowBytes()) * uint64_t(shape.height);
  TiffFile file(path, bytes > (uint64_t(1) << 31) ? "w8" : "w", fd);
  TIFF* tif = file.get();
  if (!tif) return Fail(error, file.Message(path + ": cannot create"));

  const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(shape.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(shape.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(shape.channels));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(shape.depth));
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
               uint16_t(shape.depth == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
               uint16_t(shape.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
  if (shape.channels == 2 || shape.channels == 4) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
  // Strips of about a megabyte keep the strip table short on large images.
  const uint32_t rowsPerStrip =
      uint32_t(std::max<size_t>(1, (size_t(1) << 20) / std::max<size_t>(1, shape.RowBytes())));
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::min<uint32_t>(rowsPerStrip, uint32_t(shape.height)));

  bool ok = true;
  errno = 0;  // libtiff's messages leave out the system's reason; errno keeps it
  for (int32_t y = 0; ok && y < shape.height; ++y)
    ok = TIFFWriteScanline(tif, const_cast<uint8_t*>(source.Row(y)), uint32_t(y), 0) >= 0;
  ok = ok && TIFFWriteDirectory(tif);
  const std::string cause = !ok && errno ? std::string(": ") + std::strerror(errno) : "";
  file.Close();
  if (!ok) return Fail(error, file.Message(path + ": cannot write") + cause);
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

struct PngHeader {
  png_uint_32 width = 0, height = 0;
  int channels = 0, depth = 0;
  int fileBits = 0;  // as stored, before palettes and low bit depths are widened
  int passes = 1;    // 7 for an interlaced file
};

// Reads the header and asks for 8 or 16-bit samples in the machine's byte order.
bool ReadPngHeader(png_structp png, png_infop info, FILE* f, PngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  const int bits = png_get_bit_depth(png, info);
  header->fileBits = bits;
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && bits < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bits == 16) png_set_swap(png);
  header->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  header->channels = png_get_channels(png, info);
  header->depth = png_get_bit_depth(png, info);
  return true;
}

bool ReadPngInOrder(png_structp png, png_infop info, int32_t height, RowSink* sink) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int32_t y = 0; y < height; ++y) {
    png_read_row(png, sink->Row(y), nullptr);
    sink->RowDone(y);
  }
  png_read_end(png, info);
  return true;
}

bool ReadPngWhole(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

class CFile {
 public:
  CFile(const std::string& path, const char* mode) : f_(std::fopen(path.c_str(), mode)) {}
  // Takes fd over, closing it when it cannot be a stream.
  CFile(int fd, const char* mode) : f_(fd < 0 ? nullptr : ::fdopen(fd, mode)) {
    if (!f_ && fd >= 0) ::close(fd);
  }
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

bool ReadPng(const std::string& path, RowSink& sink, FileFacts* facts, std::string* error) {
  CFile file(path, "rb");
  if (!file.get()) return Fail(error, path + ": cannot open: " + std::strerror(errno));
  PngSession session(PngSession::kRead);
  png_structp png = session.png();
  png_infop info = session.info();

  PngHeader header;
  if (!ReadPngHeader(png, info, file.get(), &header))
    return Fail(error, path + ": " + session.message());
  if ((header.depth != 8 && header.depth != 16) || header.channels < 1 || header.channels > 4)
    return Fail(error, path + ": unexpected PNG layout");
  if (!ShapeIsUsable(header.width, header.height, header.channels, header.depth, path, error))
    return false;
  const Image shape =
      Shape(int32_t(header.width), int32_t(header.height), header.channels, header.depth);
  facts->fileBits = header.fileBits;
  if (header.passes == 1) {
    sink.Begin(shape);
    if (!ReadPngInOrder(png, info, shape.height, &sink))
      return Fail(error, path + ": " + session.message());
    return true;
  }
  // An interlaced file has every row only after its last pass.
  const size_t rowBytes = shape.RowBytes();
  UnwrittenBytes whole(rowBytes * size_t(shape.height));
  std::vector<png_bytep> rows(size_t(shape.height));
  for (int32_t y = 0; y < shape.height; ++y) rows[size_t(y)] = whole.data() + size_t(y) * rowBytes;
  if (!ReadPngWhole(png, info, rows.data())) return Fail(error, path + ": " + session.message());
  sink.Begin(shape);
  FeedRows(whole.data(), rowBytes, 0, shape.height, sink);
  return true;
}

bool WritePngHeader(png_structp png, png_infop info, FILE* f, const Image& shape) {
  static const int kColourType[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                    PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(shape.width), png_uint_32(shape.height), shape.depth,
               kColourType[shape.channels], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (shape.depth == 16) png_set_swap(png);
  return true;
}

bool WritePngRows(png_structp png, png_infop info, int32_t height, RowSource* source) {
  if (setjmp(png_jmpbuf(png))) return false;
  for (int32_t y = 0; y < height; ++y) png_write_row(png, source->Row(y));
  png_write_end(png, info);
  return true;
}

bool WritePngFile(const std::string& path, const Image& shape, RowSource& source, CFile& file,
                  std::string* error) {
  PngSession session(PngSession::kWrite);
  if (!WritePngHeader(session.png(), session.info(), file.get(), shape) ||
      !WritePngRows(session.png(), session.info(), shape.height, &source))
    return Fail(error, path + ": " + session.message());
  return true;
}

bool WritePng(const OutputFile& out, const Image& shape, RowSource& source,
              std::string* error) {
  const std::string& path = out.path();
  CFile file(::dup(out.fd()), "wb");
  if (!file.get()) return Fail(error, path + ": cannot write: " + std::strerror(errno));
  errno = 0;  // libpng's messages leave out the system's reason; errno keeps it
  bool ok = WritePngFile(path, shape, source, file, error);
  if (!ok && errno) *error += std::string(": ") + std::strerror(errno);
  if (!file.Close() && ok) ok = Fail(error, path + ": cannot write: " + std::strerror(errno));
  return ok;
}

// ---- Both formats --------------------------------------------------------------------------

bool Read(const std::string& path, RowSink& sink, ImageFileFormat* format, FileFacts* facts,
          std::string* error) {
  FileFacts ignored;
  if (!facts) facts = &ignored;
  *facts = FileFacts();
  try {
    if (!DetectImageFormat(path, format, error)) return false;
    return *format == ImageFileFormat::kTiff ? ReadTiff(path, sink, facts, error)
                                             : ReadPng(path, sink, facts, error);
  } catch (const std::bad_alloc&) {
    return Fail(error, path + ": not enough memory");
  }
}

// Said before anything is created at the path.
bool CanWrite(const std::string& path, const Image& shape, ImageFileFormat format,
              std::string* error) {
  if (!ShapeIsValid(shape, error)) return false;
  if (format == ImageFileFormat::kPng && shape.depth != 8 && shape.depth != 16)
    return Fail(error, path + ": PNG holds 8 or 16-bit samples, not " +
                           std::to_string(shape.depth));
  return true;
}

bool Write(OutputFile& out, const Image& shape, RowSource& source, ImageFileFormat format,
           std::string* error) {
  try {
    return format == ImageFileFormat::kTiff ? WriteTiff(out, shape, source, error)
                                            : WritePng(out, shape, source, error);
  } catch (const std::bad_alloc&) {
    return Fail(error, out.path() + ": not enough memory");
  }
}

// A whole file at path, or nothing new there.
bool WriteAndReplace(const std::string& path, const Image& shape, RowSource& source,
                     ImageFileFormat format, std::string* error) {
  OutputFile out;
  return out.Open(path, error) && Write(out, shape, source, format, error) &&
         out.Commit(error);
}

}  // namespace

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
               std::string* error, FileFacts* facts) {
  ImageSink sink(image);
  if (Read(path, sink, format, facts, error)) return true;
  *image = Image();
  return false;
}

bool WriteImage(const std::string& path, const Image& image, ImageFileFormat format,
                std::string* error) {
  if (!CanWrite(path, image, format, error)) return false;
  if (image.samples.size() != image.RowBytes() * size_t(image.height))
    return Fail(error, "image to write has not the samples its shape needs");
  ImageSource source(image);
  return WriteAndReplace(path, image, source, format, error);
}

bool ReadDocument(const std::string& path, std::optional<Document>* document,
                  ImageFileFormat* format, std::string* error, FileFacts* facts) {
  DocumentSink sink(document);
  if (Read(path, sink, format, facts, error)) return true;
  document->reset();
  return false;
}

namespace {

// The planes' shape as a file's, once they are known to be there.
bool DocumentShape(const Document& document, int first, int count, ImageFileFormat format,
                   const std::string& path, Image* shape, std::string* error) {
  *shape = Shape(document.width(), document.height(), count, document.depth());
  if (!CanWrite(path, *shape, format, error)) return false;
  for (int c = 0; c < count; ++c)
    if (!document.HasPlane(first + c))
      return Fail(error, "the document has no plane " + std::to_string(first + c));
  return true;
}

}  // namespace

bool WriteDocument(const std::string& path, const Document& document, int first, int count,
                   ImageFileFormat format, std::string* error) {
  Image shape;
  if (!DocumentShape(document, first, count, format, path, &shape, error)) return false;
  DocumentSource source(shape, document, first);
  return WriteAndReplace(path, shape, source, format, error);
}

bool WriteDocument(OutputFile& out, const Document& document, int first, int count,
                   ImageFileFormat format, std::string* error) {
  Image shape;
  if (!DocumentShape(document, first, count, format, out.path(), &shape, error)) return false;
  DocumentSource source(shape, document, first);
  return Write(out, shape, source, format, error);
}

}  // namespace kxhost
