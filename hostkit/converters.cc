/*
 * Maps a pixel format code to a converter with one shared signature, using a plain local copy
 * where pixels already take four bytes each.
 */
#include "hostkit/converters.h"

#include <cstddef>
#include <cstring>

namespace hostkit {
namespace {

void CopyRgbx(const unsigned char* src, unsigned char* rgba, int width, int height) {
  // A negative dimension would become a huge size_t in the memcpy length.
  if (width <= 0 || height <= 0) return;
  std::memcpy(rgba, src, static_cast<size_t>(width) * height * 4);
}

}  // namespace

ExportedConverter ExportedConverterFor(PixelFormats format) {
  switch (format) {
    case PIXEL_FORMAT_RAW: return RAWToRGBA;
    case PIXEL_FORMAT_YUV: return YUV420ToRGBA;
    case PIXEL_FORMAT_NV12: return NV12ToRGBA;
    case PIXEL_FORMAT_NV21: return NV21ToRGBA;
    case PIXEL_FORMAT_RGB: return RGBToRGBA;
    case PIXEL_FORMAT_RGB565: return RGB565ToRGBA;
    case PIXEL_FORMAT_RGBX: return CopyRgbx;
  }
  return nullptr;
}

}  // namespace hostkit
