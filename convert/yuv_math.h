// BT.601 limited-range YCbCr -> RGB, fixed point with 8 fractional bits.
//
//   298 = round(255 / 219 * 256)   luma gain (16..235 -> 0..255)
//   409 = round(1.596 * 256)       Cr -> R
//   100 = round(0.391 * 256)       Cb -> G
//   208 = round(0.813 * 256)       Cr -> G
//   516 = round(2.018 * 256)       Cb -> B
//   +128 rounds the >> 8.
// Luma below 16 is raised to 16; there is no upper limit on luma.
#ifndef VANTREL_CONVERT_YUV_MATH_H_
#define VANTREL_CONVERT_YUV_MATH_H_

#include <cstdint>

namespace vantrel {

inline uint8_t Clamp255(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline void YuvPixel(uint8_t y, uint8_t u, uint8_t v, uint8_t* rgba) {
  const int32_t yc = y < 16 ? 16 : y;
  const int32_t c = 298 * (yc - 16);
  const int32_t d = static_cast<int32_t>(u) - 128;
  const int32_t e = static_cast<int32_t>(v) - 128;
  rgba[0] = Clamp255((c + 409 * e + 128) >> 8);
  rgba[1] = Clamp255((c - 100 * d - 208 * e + 128) >> 8);
  rgba[2] = Clamp255((c + 516 * d + 128) >> 8);
  rgba[3] = 255;
}

}  // namespace vantrel

#endif  // VANTREL_CONVERT_YUV_MATH_H_
