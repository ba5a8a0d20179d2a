// The exported converters, the transform and the format names: the plane
// code the producers use, rows in place.
#include <cstdint>

#include "Vantrel.h"
#include "common/codes.h"
#include "convert/convert.h"
#include "convert/formats.h"
#include "transform/orientation.h"
#include "transform/transform.h"

// The kernels take these codes from common/codes.h, without the interface.
static_assert(vantrel::kFlipHorizontal == FLIP_HORIZONTAL && vantrel::kFlipVertical == FLIP_VERTICAL,
              "the orientation flags");
// The codes are compared one by one, so renumbering a colour space on one side only stops the
// build instead of letting a kernel pick the wrong matrix.
static_assert(vantrel::kColorSpaceBt601Limited == VANTREL_BT601_LIMITED &&
                  vantrel::kColorSpaceBt601Full == VANTREL_BT601_FULL &&
                  vantrel::kColorSpaceBt709Limited == VANTREL_BT709_LIMITED &&
                  vantrel::kColorSpaceBt709Full == VANTREL_BT709_FULL,
              "the colour spaces");
static_assert(vantrel::kLayoutYuyv == VANTREL_YUYV && vantrel::kLayoutUyvy == VANTREL_UYVY,
              "the packed 4:2:2 layouts");

// A format the table lacks yields fixed text rather than null. The benchmarks strip a leading
// PIXEL_FORMAT_ from the result and use the fallback whole, since it lacks that prefix.
const char* PixelFormatToString(PixelFormats format) {
  const vantrel::PixelFormatInfo* info = vantrel::FindPixelFormat(format);
  return info != nullptr ? info->name : "Unknown PixelFormat";
}

void RAWToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height) {
  vantrel::ConvertInPlace<vantrel::ConvertRAW>(src, rgba, width, height);
}

void RGBToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height) {
  vantrel::ConvertInPlace<vantrel::ConvertRGB>(src, rgba, width, height);
}

void RGB565ToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height) {
  vantrel::ConvertInPlace<vantrel::ConvertRGB565>(src, rgba, width, height);
}

// Expects the Y plane, then U, then V, tightly packed: at 640x480, U starts at byte 307200 and V
// at 384000.
void YUV420ToRGBA(const unsigned char* yuv, unsigned char* rgba, int width, int height) {
  vantrel::ConvertInPlace<vantrel::ConvertI420>(yuv, rgba, width, height);
}

void NV12ToRGBA(const unsigned char* nv12, unsigned char* rgba, int width, int height) {
  vantrel::ConvertInPlace<vantrel::ConvertNV12>(nv12, rgba, width, height);
}

// Same layout as NV12 with the chroma pairs reversed: V comes before U, so feeding one format to
// the other's converter swaps the two colour differences.
void NV21ToRGBA(const unsigned char* nv21, unsigned char* rgba, int width, int height) {
  vantrel::ConvertInPlace<vantrel::ConvertNV21>(nv21, rgba, width, height);
}

void ApplyTransformation(unsigned char* rgba, int width, int height,
                         Transformation transformation) {
  // Empty, negative or 32-bit-overflowing frames are left untouched.
  if (rgba == nullptr || width <= 0 || height <= 0) return;
  // Widening before multiplying keeps the product exact: 32768 x 32768 x 4 is 4294967296, one past
  // UINT32_MAX, and returns here, where 32-bit arithmetic would wrap to 0.
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > UINT32_MAX) return;
  vantrel::MirrorInPlace(rgba, width, height, vantrel::Orientation::FromFlags(transformation));
}
