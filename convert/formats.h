// Everything the library knows about each input pixel format, in one table
// (convert/formats.cc): its name, its chroma layout, how many input bytes its
// converter reaches, and the converter.
#ifndef VANTREL_CONVERT_FORMATS_H_
#define VANTREL_CONVERT_FORMATS_H_

#include <cstdint>

#include "Vantrel.h"
#include "convert/convert.h"

namespace vantrel {

// Where a 4:2:0 format keeps its chroma: none (not YUV), quarter-size U and
// V planes (I420), or one plane of interleaved pairs, U first (NV12) or V
// first (NV21).
enum class FormatChroma { kNone, kPlanar, kUV, kVU };

struct PixelFormatInfo {
  PixelFormats format;
  const char* name;
  FormatChroma chroma;
  // Input bytes the converter reads for a frame of this size (both sizes
  // non-negative): the last byte it touches, plus one. Odd sizes make the
  // YUV chroma indexing reach past width*height*3/2.
  uint64_t (*bytesReached)(int width, int height);
  // Converts a frame, logging exactly as the exported converter does.
  void (*convert)(const uint8_t* src, int width, int height, const RowTarget& target);
};

// The table's size, checked against it in formats.cc (the tools that link
// only the shared library need it as a constant).
constexpr int kPixelFormatCount = 7;
// Row i is the format with code i.
extern const PixelFormatInfo kPixelFormatTable[kPixelFormatCount];

// The table row of `format`, or null for an unsupported code (negative ones
// included).
inline const PixelFormatInfo* FindPixelFormat(PixelFormats format) {
  const unsigned index = static_cast<unsigned>(format);
  return index < static_cast<unsigned>(kPixelFormatCount) ? &kPixelFormatTable[index] : nullptr;
}

// Bytes reached by the converter of `format`; 0 for an unsupported one.
inline uint64_t InputBytesReached(PixelFormats format, int width, int height) {
  const PixelFormatInfo* info = FindPixelFormat(format);
  return info != nullptr ? info->bytesReached(width, height) : 0;
}

}  // namespace vantrel

#endif  // VANTREL_CONVERT_FORMATS_H_
