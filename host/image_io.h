// Image files for the command-line host: TIFF (8-bit, 16-bit, 32-bit float) and PNG (8-bit,
// 16-bit), grey, grey with alpha, RGB and RGBA, read into and written from one plain
// interleaved image.
//
// Samples hold the editor's ranges, not the file's: 8-bit 0..255, 16-bit 0..32768, 32-bit
// floats as stored. A 16-bit file's 0..65535 maps to 0..32768 on load and back on save,
// rounding to nearest, so every editor value survives a save and a load unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/output_file.h"

namespace kxhost {

enum class ImageFileFormat { kTiff, kPng };

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  int channels = 0;  // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
  int depth = 0;     // bits per sample: 8, 16 or 32 (float)
  std::vector<uint8_t> samples;  // rows top to bottom, channels interleaved, no padding

  // An image of the given shape with every sample zero.
  Image(int32_t width, int32_t height, int channels, int depth);
  Image() = default;

  size_t SampleBytes() const { return size_t(depth / 8); }
  size_t RowBytes() const { return size_t(width) * size_t(channels) * SampleBytes(); }
  // T is uint8_t, uint16_t or float as depth says.
  template <typename T>
  T* Row(int32_t y) {
    return reinterpret_cast<T*>(samples.data() + size_t(y) * RowBytes());
  }
  template <typename T>
  const T* Row(int32_t y) const {
    return reinterpret_cast<const T*>(samples.data() + size_t(y) * RowBytes());
  }
};

// The editor's 16-bit range and the file's.
constexpr uint32_t kEditor16Max = 32768;
constexpr uint32_t kFile16Max = 65535;

// Nearest editor value of a 16-bit file sample: (v x 32768 + 32767) / 65535 rounded down,
// the division done as (x + (x >> 16) + 1) >> 16, which is exact for every such x and lets
// a row of them go through vector registers. No value lies halfway between two.
constexpr uint16_t FileToEditor16(uint16_t v) {
  const uint32_t x = uint32_t(v) * kEditor16Max + kFile16Max / 2;
  return uint16_t((x + (x >> 16) + 1) >> 16);
}
// Nearest file value of an editor sample, halves upward (16384 becomes 32768); values above
// the editor's white save as the file's white.
constexpr uint16_t EditorToFile16(uint16_t v) {
  if (v >= kEditor16Max) return uint16_t(kFile16Max);
  return uint16_t((uint32_t(v) * kFile16Max + kEditor16Max / 2) / kEditor16Max);
}

// What a reader learns of a file besides its samples.
struct FileFacts {
  int fileBits = 0;    // bits per sample as stored: 1, 2 or 4 for a PNG widened to 8 bits
  uint32_t pages = 1;  // images the file holds; only the first is read
};

// The format a file's first bytes announce; false when it is neither.
bool DetectImageFormat(const std::string& path, ImageFileFormat* format, std::string* error);
// The format a file name's extension names (.tif, .tiff, .png, any case); false otherwise.
bool FormatFromExtension(const std::string& path, ImageFileFormat* format);
const char* ImageFormatName(ImageFileFormat format);  // "TIFF", "PNG"

// Reads the file at path, telling its format from its first bytes. False with a message in
// *error for a file that cannot be read or that holds anything this reader does not take
// (palettes, CMYK, bit depths other than 8, 16 and 32-bit float, more than four channels,
// an image larger than the machine's memory). A PNG's palette, low bit depths and
// transparent colour are expanded to 8-bit samples; of a TIFF's pages the first is read.
// Memory is taken as the file's rows arrive, so that a short file declaring a large image
// costs what it holds.
bool ReadImage(const std::string& path, Image* image, ImageFileFormat* format,
               std::string* error, FileFacts* facts = nullptr);

// Writes image to path at its own depth (TIFF uncompressed; PNG at the library's default
// compression). PNG takes 8 and 16 bits only. The path is replaced only by a whole file
// (output_file.h); false with a message in *error, and then what was at path is untouched.
bool WriteImage(const std::string& path, const Image& image, ImageFileFormat format,
                std::string* error);

// Reads the file straight into a new document, the way the editor opens it: the file's
// channels become planes 0 to channels - 1 (grey, grey and transparency, RGB, RGB and
// transparency) at the file's depth and in the editor's ranges. Failures as ReadImage.
bool ReadDocument(const std::string& path, std::optional<Document>* document,
                  ImageFileFormat* format, std::string* error, FileFacts* facts = nullptr);

// Writes planes first .. first + count - 1 of a document as a file of count channels at the
// document's depth, as WriteImage writes an image; the layer mask (plane 4) as a grey image.
bool WriteDocument(const std::string& path, const Document& document, int first, int count,
                   ImageFileFormat format, std::string* error);
// The same into an opened output, which the caller commits (or drops) afterwards.
bool WriteDocument(OutputFile& out, const Document& document, int first, int count,
                   ImageFileFormat format, std::string* error);

}  // namespace kxhost
