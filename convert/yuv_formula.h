// YCbCr -> RGB in fixed point with 8 fractional bits.
//
// BT.601 limited range, the packed converters' formula:
//   298 = round(255/219 * 256)               luma gain (16..235 -> 0..255)
//   409 = round(1.596 * 256)                 Cr -> R, 1.596 = 2(1-0.299)*255/224
//   100 = round(0.391 * 256)                 Cb -> G
//   208 = round(0.813 * 256)                 Cr -> G
//   516 = round(2.0172 * 256)                Cb -> B, 2.0172 = 2(1-0.114)*255/224
//   +128 rounds the >> 8.
// Luma below 16 is raised to 16; there is no upper limit on luma.
//
// The other spaces (kYuvCoefficients): BT.601 full range (JFIF) and BT.709
// full range take C = 256Y with no floor; BT.709 limited range keeps the
// luma gain and floor of BT.601 limited.
#ifndef VANTREL_CONVERT_YUV_FORMULA_H_
#define VANTREL_CONVERT_YUV_FORMULA_H_

#include <cstdint>

#include "common/codes.h"

namespace vantrel {

inline uint8_t Clamp255(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Colour spaces of YUV input; the values are those of VantrelColorSpace.
enum class YuvColorSpace : int {
  kBt601Limited = kColorSpaceBt601Limited,
  kBt601Full = kColorSpaceBt601Full,
  kBt709Limited = kColorSpaceBt709Limited,
  kBt709Full = kColorSpaceBt709Full,
};
constexpr int kYuvColorSpaceCount = 4;
static_assert(kColorSpaceBt601Limited == 0 && kColorSpaceBt601Full == 1 &&
                  kColorSpaceBt709Limited == 2 && kColorSpaceBt709Full == 3,
              "colour space codes index the kernel tables: 0 .. kYuvColorSpaceCount - 1");

// C = gain * (max(Y, floor) - floor), D = U - 128, E = V - 128;
// R = (C + rv*E + 128) >> 8, G = (C - gu*D - gv*E + 128) >> 8,
// B = (C + bu*D + 128) >> 8, each clamped to [0, 255].
struct YuvCoefficients {
  int32_t gain, floor, rv, gu, gv, bu;
};

constexpr YuvCoefficients kYuvCoefficients[kYuvColorSpaceCount] = {
    {298, 16, 409, 100, 208, 516},  // BT.601 limited range
    {256, 0, 359, 88, 183, 454},    // BT.601 full range (JFIF)
    {298, 16, 459, 55, 136, 541},   // BT.709 limited range
    {256, 0, 403, 48, 120, 475},    // BT.709 full range
};

template <YuvColorSpace kSpace>
inline void YuvPixel(uint8_t y, uint8_t u, uint8_t v, uint8_t* rgba) {
  constexpr YuvCoefficients k = kYuvCoefficients[static_cast<int>(kSpace)];
  const int32_t yc = y < k.floor ? k.floor : y;
  const int32_t c = k.gain * (yc - k.floor);
  const int32_t d = static_cast<int32_t>(u) - 128;
  const int32_t e = static_cast<int32_t>(v) - 128;
  rgba[0] = Clamp255((c + k.rv * e + 128) >> 8);
  rgba[1] = Clamp255((c - k.gu * d - k.gv * e + 128) >> 8);
  rgba[2] = Clamp255((c + k.bu * d + 128) >> 8);
  rgba[3] = 255;
}

}  // namespace vantrel

#endif  // VANTREL_CONVERT_YUV_FORMULA_H_
