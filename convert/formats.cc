#include "Vantrel.h"

namespace {
const char* const kFormatNames[] = {
    "PIXEL_FORMAT_RAW",  "PIXEL_FORMAT_YUV",    "PIXEL_FORMAT_NV12", "PIXEL_FORMAT_NV21",
    "PIXEL_FORMAT_RGB",  "PIXEL_FORMAT_RGB565", "PIXEL_FORMAT_RGBX",
};
constexpr unsigned kFormatCount = sizeof(kFormatNames) / sizeof(kFormatNames[0]);
}  // namespace

const char* PixelFormatToString(PixelFormats format) {
  // Unsigned compare so negative codes are unknown too.
  const unsigned index = static_cast<unsigned>(format);
  return index < kFormatCount ? kFormatNames[index] : "Unknown PixelFormat";
}
