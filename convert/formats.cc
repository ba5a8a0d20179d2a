// The format table. Adding a format: an enumerator in Vantrel.h, its
// converter in convert/convert.cc, and a row here.
#include "convert/formats.h"

#include <iterator>

namespace vantrel {
namespace {

constexpr uint64_t Pixels(int width, int height) {
  if (width <= 0 || height <= 0) return 0;  // the converters read nothing
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
}

// Semi-planar: chroma pair of pixel (i, j) at frame + (i/2)*w + (j & ~1),
// two bytes. `lastJ` is the last column whose chroma is read.
constexpr uint64_t SemiPlanarReach(int width, int height, int64_t lastJ) {
  if (width <= 0 || height <= 0 || lastJ < 0) return 0;
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  return w * h + ((h - 1) / 2) * w + static_cast<uint64_t>(lastJ & ~int64_t{1}) + 2;
}

constexpr uint64_t RawReach(int width, int height) { return Pixels(width, height); }
constexpr uint64_t RgbReach(int width, int height) { return Pixels(width, height) * 3; }
constexpr uint64_t Rgb565Reach(int width, int height) { return Pixels(width, height) * 2; }
constexpr uint64_t RgbxReach(int width, int height) { return Pixels(width, height) * 4; }

constexpr uint64_t I420Reach(int width, int height) {
  const uint64_t pixels = Pixels(width, height);
  if (pixels == 0) return 0;
  // V plane at pixels + pixels/4; the last pixel reads V at
  // ((h-1)/2)*(w/2) + (w-1)/2, beyond which nothing is read.
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  return pixels + pixels / 4 + ((h - 1) / 2) * (w / 2) + (w - 1) / 2 + 1;
}

constexpr uint64_t NV12Reach(int width, int height) {
  return SemiPlanarReach(width, height, width - 1);
}

constexpr uint64_t NV21Reach(int width, int height) {
  // One row of odd width: the last pixel is skipped unread.
  if (height == 1 && (width & 1)) return SemiPlanarReach(width, height, width - 2);
  return SemiPlanarReach(width, height, width - 1);
}

}  // namespace

// Declared with kPixelFormatCount rows: a row more or less fails the build.
constexpr PixelFormatInfo kPixelFormatTable[] = {
    {PIXEL_FORMAT_RAW, "PIXEL_FORMAT_RAW", FormatChroma::kNone, RawReach, ConvertRAW},
    {PIXEL_FORMAT_YUV, "PIXEL_FORMAT_YUV", FormatChroma::kPlanar, I420Reach, ConvertI420},
    {PIXEL_FORMAT_NV12, "PIXEL_FORMAT_NV12", FormatChroma::kUV, NV12Reach, ConvertNV12},
    {PIXEL_FORMAT_NV21, "PIXEL_FORMAT_NV21", FormatChroma::kVU, NV21Reach, ConvertNV21},
    {PIXEL_FORMAT_RGB, "PIXEL_FORMAT_RGB", FormatChroma::kNone, RgbReach, ConvertRGB},
    {PIXEL_FORMAT_RGB565, "PIXEL_FORMAT_RGB565", FormatChroma::kNone, Rgb565Reach, ConvertRGB565},
    {PIXEL_FORMAT_RGBX, "PIXEL_FORMAT_RGBX", FormatChroma::kNone, RgbxReach, CopyRGBX},
};

static_assert(std::size(kPixelFormatTable) == kPixelFormatCount,
              "kPixelFormatCount is the table's size");

constexpr bool RowsInCodeOrder() {
  for (int i = 0; i < kPixelFormatCount; ++i) {
    if (kPixelFormatTable[i].format != i) return false;
  }
  return true;
}
static_assert(RowsInCodeOrder(), "row i of the format table is the format with code i");

}  // namespace vantrel
