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
#ifndef VANTREL_CONVERT_YUV_MATH_H_
#define VANTREL_CONVERT_YUV_MATH_H_

#include <cstdint>

namespace vantrel {

inline uint8_t Clamp255(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Colour spaces of YUV input; the values are those of VantrelColorSpace.
enum class YuvColorSpace : int { kBt601Limited = 0, kBt601Full = 1, kBt709Limited = 2 };
constexpr int kYuvColorSpaceCount = 3;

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

// The packed converters' formula.
inline void YuvPixel(uint8_t y, uint8_t u, uint8_t v, uint8_t* rgba) {
  YuvPixel<YuvColorSpace::kBt601Limited>(y, u, v, rgba);
}


// ---------------------------------------------------------------------------
// The SIMD kernels' 16-bit arithmetic
//
// With y = max(Y, floor) - floor, d = U - 128 and e = V - 128, a channel is
// clamp((S + 128) >> 8) for a sum S = gain*y + (chroma part) of about 18 bits,
// e.g. S = 298y + 516d for B. Three steps bring it into 16-bit lanes:
//
// 1. Halve. gain*y is even, so nothing is lost by halving first:
//      (S + 128) >> 8 = W >> 7,   W = (gain/2)*y + H + 64,
//    where H = floor(chroma part / 2) is exact term by term: floor(c*x / 2) =
//    floor(c/2)*x, plus floor(x/2) when c is odd (no channel has two odd
//    chroma coefficients, so the halves of its terms add up exactly), and
//    floor(d/2) = (U >> 1) - 64.
//    BT.601 limited: W spans [-32960, 68441] (B's extremes).
//
// 2. Saturate. Only W in [0, 32767] matters: below it the channel is 0, from
//    32768 on it is 255. A kernel carries W - o in signed 16-bit lanes as a
//    luma term A plus chroma terms C; int16 saturation keeps every value on
//    its side of the window [-o, 32767 - o], so one saturating add of two
//    terms that each fit int16 is exact.
//      x86 (SSE2, AVX2): o = 16384, window [-16384, 16383];
//      NEON:             o = 64,    window [-64, 32703].
//    With A = (gain/2)*y + L for the ISA's luma bias L, the chroma terms are
//    C = H + K with K = 64 - o - L.
//
// 3. Split B. B's chroma term does not fit (258d alone spans 65790), so it is
//    added as two terms B1 + B2 = H + K, B1 = (floor(bu/2)/2)*d + floor(K/2),
//    one saturating add after the other. That equals one saturating add of
//    the sum as long as the first add saturates only where B2 has B1's sign:
//    saturating needs |B1| > 32767 - max|A|, far beyond |B2 - B1|. When B1 =
//    B2 the kernels compute the term once and add it twice.
//
// Then the channel byte: x86 doubles once more with saturation, whose high
// byte is clamp(floor((W - o) / 128), -128, 127), and flips its sign bit;
// NEON's vqrshrun #7 gives clamp((W - 64 + 64) >> 7) directly.
//
// The luma term is the ISA's own trick (the kernels use Y' = max(Y, floor)):
//   SSE2: pmullw of the word Y' | 27 << 8 by 149. 149 * 27 = 4023 = 183 (mod
//         256), so the high byte adds 183 * 256 = 46848 (mod 65536), and
//         149Y' + 46848 = 149y + 2384 + 46848 = 149y + 49232 = 149y - 16304
//         (mod 65536); 149y - 16304 lies in int16, so the wrap is the value.
//   AVX2: pmaddubsw of 149 by Y' ^ 0x80 (signed Y' - 128): 149y - 16688.
//   NEON: vmull_u8 of Y' - 16 by 149, minus 4908.
// NEON's bias is 4908 = 24 * 409 / 2 so that its R term needs no constant:
// with e' = e + 24 = V - 104, 204e' + (e' >> 1) = floor(409e / 2) + 4908. It
// must keep A <= 32767 (needs >= 2844) and R's term <= 32767 (<= 6796).
//
// Per ISA, BT.601 limited (all ranges inclusive, over every Y, U, V):
//   ISA   L        A                 K      R term            G term
//   SSE2  -16304   [-16304, 19307]   -16    [-26192, 25955]   [-19574, 19696]
//   AVX2  -16688   [-16688, 18923]   368    [-25808, 26339]   [-19190, 20080]
//   NEON  -4908    [-4908, 30703]    4908   [-21268, 30879]   [-14650, 24620]
//   ISA   B1 = B2
//   SSE2  129d - 8      [-16520, 16375]
//   AVX2  129d + 184    [-16328, 16567]
//   NEON  129d + 2454   [-14058, 18837]
// tests/kernel_test.cc (YuvArithmetic) checks each row over all (Y, U, V):
// that every term fits int16 and that the channels equal YuvPixel's.

}  // namespace vantrel

#endif  // VANTREL_CONVERT_YUV_MATH_H_
