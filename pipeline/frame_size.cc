#include "pipeline/frame_size.h"

namespace vantrel {

bool RgbaFrameBytes(int width, int height, uint32_t* bytes) {
  if (width < 0 || height < 0) return false;
  const uint64_t b = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (b > UINT32_MAX) return false;
  *bytes = static_cast<uint32_t>(b);
  return true;
}

namespace {

// Semi-planar: chroma pair of pixel (i, j) at frame + (i/2)*w + (j & ~1),
// two bytes. `lastJ` is the last column whose chroma is read.
uint64_t SemiPlanarReach(uint64_t w, uint64_t h, int64_t lastJ) {
  if (lastJ < 0) return 0;
  return w * h + ((h - 1) / 2) * w + static_cast<uint64_t>(lastJ & ~int64_t{1}) + 2;
}

}  // namespace

uint64_t InputBytesReached(PixelFormats format, int width, int height) {
  if (width <= 0 || height <= 0) return 0;  // the converters read nothing
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  const uint64_t pixels = w * h;
  switch (format) {
    case PIXEL_FORMAT_RAW: return pixels;
    case PIXEL_FORMAT_RGB: return pixels * 3;
    case PIXEL_FORMAT_RGB565: return pixels * 2;
    case PIXEL_FORMAT_RGBX: return pixels * 4;
    case PIXEL_FORMAT_YUV: {
      // V plane at pixels + pixels/4; the last pixel reads V at
      // ((h-1)/2)*(w/2) + (w-1)/2, beyond which nothing is read.
      const uint64_t lastChroma = ((h - 1) / 2) * (w / 2) + (w - 1) / 2;
      return pixels + pixels / 4 + lastChroma + 1;
    }
    case PIXEL_FORMAT_NV12: return SemiPlanarReach(w, h, width - 1);
    case PIXEL_FORMAT_NV21:
      // One row of odd width: the last pixel is skipped unread.
      if (height == 1 && (width & 1)) return SemiPlanarReach(w, h, width - 2);
      return SemiPlanarReach(w, h, width - 1);
  }
  return 0;
}

}  // namespace vantrel
