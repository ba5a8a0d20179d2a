// NEON row kernels for the converters (armv7-a and later; standard ACLE
// intrinsics only, so GCC and the NDK's clang both build them).
//
// Every kernel is bit-exact with its _C twin. Over-read rule, common to all:
// a kernel reads only bytes its _C twin reads and writes only dst[0, 4*width).
// Rows of at least one vector (16 pixels) are walked in whole vectors; a
// ragged end takes one more vector moved back to end at the row's end (YUV:
// at the last even pixel pair, the odd last pixel going to the _C kernel). It
// overlaps pixels already written and writes them again with the same values,
// which is safe because dst never aliases the source. Shorter rows take the
// _C kernel.
#include <arm_neon.h>

#include <cstddef>

#include "convert/row.h"

namespace vantrel {
namespace {

// ---------------------------------------------------------------------------
// YUV -> RGBA, 16 pixels per step.
//
// The reference computes, with y = max(Y,16) - 16, d = U - 128, e = V - 128,
//   R = clamp((298y + 409e + 128) >> 8)
//   G = clamp((298y - 100d - 208e + 128) >> 8)
//   B = clamp((298y + 516d + 128) >> 8).
// 298y is even, so halving the sum first loses nothing:
//   R = clamp((X + 64) >> 7) with X = 149y + floor(409e / 2)
//   G: X = 149y - 50d - 104e,   B: X = 149y + 258d
// and vqrshrun #7 computes clamp((X + 64) >> 7) exactly, rounding included.
// X spans more than 16 bits, but every X above 32767 clamps to 255 anyway
// ((32767 + 64) >> 7 = 256), so a saturating 16-bit add is exact as long as
// no partial sum saturates the wrong way.
//
// Per pixel, X is one saturating add of a luma term and a chroma term:
//   P   = 149y - 4908                 in [-4908, 30703]
//   C_R = floor(409e / 2) + 4908      in [-21268, 30879]
//   C_G = -50d - 104e + 4908          in [-14650, 24620]
// The bias 4908 keeps P below 32768 (needs >= 2844) and C_R below 32768
// (needs <= 6796). It is 204.5 * 24, so C_R comes for free from e' = e + 24
// = V - 104 (104 is already a constant for G):
//   204e' + (e' >> 1) = 204e + 4896 + (e >> 1) + 12 = floor(409e / 2) + 4908.
// C_G = 24620 - 50U - 104V (24620 = 50 * 128 + 104 * 128 + 4908).
// 258d spans 65790 and fits no 16-bit lane, so B adds half of its chroma term
// twice: F = 129d + 2454 = 129U - 14058 in [-14058, 18837], X = P + F + F.
// With F >= 0 both adds only grow, so saturating at the top is final; with
// F < 0 the first add cannot overflow and the second can only saturate at
// the bottom, where the channel is 0 either way.
//
// The chroma terms are computed once per pair of pixels: luma is loaded
// de-interleaved (even pixels, odd pixels), both halves add the same eight
// chroma lanes, and one 16-bit zip per channel restores pixel order before
// the narrowing.
//
// `out` carries alpha in val[3] from call to call; dst advances by 64.
inline void YuvBlock(const uint8_t* y, uint8x8_t u, uint8x8_t v, uint8x8x4_t& out,
                     uint8_t*& dst) {
  const uint8x8x2_t yy = vld2_u8(y);  // even pixels, odd pixels
  const uint8x16_t ys = vqsubq_u8(vcombine_u8(yy.val[0], yy.val[1]), vdupq_n_u8(16));
  const uint8x8_t k104 = vdup_n_u8(104);
  const uint8x8_t k149 = vdup_n_u8(149);
  const uint16x8_t bias = vdupq_n_u16(4908);
  const int16x8_t pe = vreinterpretq_s16_u16(vsubq_u16(vmull_u8(vget_low_u8(ys), k149), bias));
  const int16x8_t po = vreinterpretq_s16_u16(vsubq_u16(vmull_u8(vget_high_u8(ys), k149), bias));

  const int16x8_t e24 = vreinterpretq_s16_u16(vsubl_u8(v, k104));
  const int16x8_t cr = vsraq_n_s16(vmulq_n_s16(e24, 204), e24, 1);
  const int16x8_t cg = vreinterpretq_s16_u16(
      vmlsl_u8(vmlsl_u8(vdupq_n_u16(24620), u, vdup_n_u8(50)), v, k104));
  const int16x8_t cb =
      vreinterpretq_s16_u16(vsubq_u16(vmull_u8(u, vdup_n_u8(129)), vdupq_n_u16(14058)));

  const int16x8x2_t r = vzipq_s16(vqaddq_s16(pe, cr), vqaddq_s16(po, cr));
  const int16x8x2_t g = vzipq_s16(vqaddq_s16(pe, cg), vqaddq_s16(po, cg));
  const int16x8x2_t b =
      vzipq_s16(vqaddq_s16(vqaddq_s16(pe, cb), cb), vqaddq_s16(vqaddq_s16(po, cb), cb));
  // Eight pixels per store, so that each channel is one narrowing straight
  // into the store's registers.
  out.val[0] = vqrshrun_n_s16(r.val[0], 7);
  out.val[1] = vqrshrun_n_s16(g.val[0], 7);
  out.val[2] = vqrshrun_n_s16(b.val[0], 7);
  vst4_u8(dst, out);
  dst += 32;
  out.val[0] = vqrshrun_n_s16(r.val[1], 7);
  out.val[1] = vqrshrun_n_s16(g.val[1], 7);
  out.val[2] = vqrshrun_n_s16(b.val[1], 7);
  vst4_u8(dst, out);
  dst += 32;
}

// Chroma of the next 16 pixels (8 pairs) of an interleaved row, as U and V
// lanes: U first (NV12) or V first (kVU, NV21).
template <bool kVU>
struct SemiPlanarChroma {
  const uint8_t* p;
  void Load(uint8x8_t* u, uint8x8_t* v) {
    const uint8x8x2_t c = vld2_u8(p);
    p += 16;
    *u = c.val[kVU ? 1 : 0];
    *v = c.val[kVU ? 0 : 1];
  }
};
using NV12Chroma = SemiPlanarChroma<false>;
using NV21Chroma = SemiPlanarChroma<true>;

struct I420Chroma {
  const uint8_t* pu;
  const uint8_t* pv;
  void Load(uint8x8_t* u, uint8x8_t* v) {
    *u = vld1_u8(pu);
    *v = vld1_u8(pv);
    pu += 8;
    pv += 8;
  }
};

// Whole 16-pixel blocks from the left. A ragged width ends with one more
// block that starts at (width - 16) & ~1, an even pixel so that its chroma
// starts on a pair, and overlaps pixels already written (rewriting them with
// the same values). Every block reads luma and chroma of its own pixels only.
// An odd width leaves its last pixel to the _C kernel (when width % 16 == 1
// the whole blocks already cover the rest).
template <typename Chroma>
inline void YuvRow(const uint8_t* y, Chroma chroma, uint8_t* dst, int width, Chroma* tail) {
  uint8x8x4_t out;
  out.val[3] = vdup_n_u8(255);
  const uint8_t* const end = y + (width & ~15);
  const uint8_t* yp = y;
  uint8_t* dp = dst;
  uint8x8_t u, v;
  for (; yp < end; yp += 16) {
    chroma.Load(&u, &v);
    YuvBlock(yp, u, v, out, dp);
  }
  if ((width & 15) > 1) {
    const int last = (width - 16) & ~1;
    dp = dst + 4 * static_cast<std::size_t>(last);
    tail->Load(&u, &v);
    YuvBlock(y + last, u, v, out, dp);
  }
}

}  // namespace

void NV12ToRGBARow_NEON(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width) {
  if (width < 16) {
    NV12ToRGBARow_C(y, uv, dst, width);
    return;
  }
  NV12Chroma tail{uv + ((width - 16) & ~1)};
  YuvRow(y, NV12Chroma{uv}, dst, width, &tail);
  if (width & 1) {
    const int j = width - 1;
    NV12ToRGBARow_C(y + j, uv + j, dst + 4 * j, 1);
  }
}

void NV21ToRGBARow_NEON(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width) {
  if (width < 16) {
    NV21ToRGBARow_C(y, vu, dst, width);
    return;
  }
  NV21Chroma tail{vu + ((width - 16) & ~1)};
  YuvRow(y, NV21Chroma{vu}, dst, width, &tail);
  if (width & 1) {
    const int j = width - 1;
    NV21ToRGBARow_C(y + j, vu + j, dst + 4 * j, 1);
  }
}

void I420ToRGBARow_NEON(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                        int width) {
  if (width < 16) {
    I420ToRGBARow_C(y, u, v, dst, width);
    return;
  }
  const int half = ((width - 16) & ~1) / 2;
  I420Chroma tail{u + half, v + half};
  YuvRow(y, I420Chroma{u, v}, dst, width, &tail);
  if (width & 1) {
    const int j = width - 1;
    I420ToRGBARow_C(y + j, u + j / 2, v + j / 2, dst + 4 * j, 1);
  }
}

// ---------------------------------------------------------------------------
// Packed formats. The main loop moves 32 pixels a step (two 16-pixel halves,
// to halve the loop overhead), then up to two 16-pixel steps, and a final
// 16-pixel step that ends exactly at the end of the run.
//
// A mirrored step converts the same 16 pixels and reverses the 16 lanes of
// each channel register before the interleaving store, which then lands at
// the step's mirrored place: the destination walks down from the row's end
// while the source walks up.

namespace {

// The 16 lanes of v, last first.
inline uint8x16_t Reverse16(uint8x16_t v) {
  const uint8x16_t r = vrev64q_u8(v);
  return vextq_u8(r, r, 8);
}

// Alpha lives in the output tuple across iterations.
template <bool kMirror>
inline void GreyStep(const uint8_t* src, uint8_t* dst, uint8x16x4_t* out) {
  const uint8x16_t g = vld1q_u8(src);
  out->val[0] = kMirror ? Reverse16(g) : g;
  out->val[1] = out->val[0];
  out->val[2] = out->val[0];
  vst4q_u8(dst, *out);
}

template <bool kMirror>
inline void RgbStep(const uint8_t* src, uint8_t* dst, uint8x16x4_t* out) {
  const uint8x16x3_t in = vld3q_u8(src);
  for (int c = 0; c < 3; ++c) out->val[c] = kMirror ? Reverse16(in.val[c]) : in.val[c];
  vst4q_u8(dst, *out);
}

// Bytes of a word w = lo | hi << 8:
//   R = hi & 0xF8
//   G = (w >> 3) & 0xFC = (hi << 5) | ((lo & 0xE0) >> 3)   (one shift-insert)
//   B = lo << 3
// Mirrored, the two byte planes are reversed before the arithmetic.
template <bool kMirror>
inline void Rgb565Step(const uint8_t* src, uint8_t* dst, uint8x16x4_t* out) {
  const uint8x16x2_t w = vld2q_u8(src);  // low bytes, high bytes
  const uint8x16_t lo = kMirror ? Reverse16(w.val[0]) : w.val[0];
  const uint8x16_t hi = kMirror ? Reverse16(w.val[1]) : w.val[1];
  out->val[0] = vandq_u8(hi, vdupq_n_u8(0xF8));
  out->val[1] = vsriq_n_u8(vshlq_n_u8(hi, 5), vandq_u8(lo, vdupq_n_u8(0xE0)), 3);
  out->val[2] = vshlq_n_u8(lo, 3);
  vst4q_u8(dst, *out);
}

// Steps of 16 pixels over a run of `width` >= 16: source pixel x's step
// stores at dst + 4x, or at dst + 4 * (width - 16 - x) when mirrored.
template <void (*Step)(const uint8_t*, uint8_t*, uint8x16x4_t*), int kSrcBytes, bool kMirror,
          void (*Scalar)(const uint8_t*, uint8_t*, int)>
inline void PackedRun(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 16) {
    Scalar(src, dst, width);
    return;
  }
  uint8x16x4_t out;
  out.val[3] = vdupq_n_u8(255);
  const std::size_t last = static_cast<std::size_t>(width) - 16;
  auto at = [=](std::size_t x) { return dst + 4 * (kMirror ? last - x : x); };
  std::size_t x = 0;
  for (; x + 32 <= last; x += 32) {
    Step(src + kSrcBytes * x, at(x), &out);
    Step(src + kSrcBytes * (x + 16), at(x + 16), &out);
  }
  for (; x < last; x += 16) Step(src + kSrcBytes * x, at(x), &out);
  Step(src + kSrcBytes * last, at(last), &out);
}

// Four 32-bit pixels, last first.
inline uint32x4_t Reverse4x32(uint32x4_t v) {
  const uint32x4_t r = vrev64q_u32(v);
  return vextq_u32(r, r, 2);
}

}  // namespace

void GreyToRGBARow_NEON(const uint8_t* src, uint8_t* dst, int width) {
  PackedRun<GreyStep<false>, 1, false, GreyToRGBARow_C>(src, dst, width);
}

void RGBToRGBARow_NEON(const uint8_t* src, uint8_t* dst, int width) {
  PackedRun<RgbStep<false>, 3, false, RGBToRGBARow_C>(src, dst, width);
}

void RGB565ToRGBARow_NEON(const uint8_t* src, uint8_t* dst, int width) {
  PackedRun<Rgb565Step<false>, 2, false, RGB565ToRGBARow_C>(src, dst, width);
}

void GreyToRGBAMirrorRow_NEON(const uint8_t* src, uint8_t* dst, int width) {
  PackedRun<GreyStep<true>, 1, true, GreyToRGBAMirrorRow_C>(src, dst, width);
}

void RGBToRGBAMirrorRow_NEON(const uint8_t* src, uint8_t* dst, int width) {
  PackedRun<RgbStep<true>, 3, true, RGBToRGBAMirrorRow_C>(src, dst, width);
}

void RGB565ToRGBAMirrorRow_NEON(const uint8_t* src, uint8_t* dst, int width) {
  PackedRun<Rgb565Step<true>, 2, true, RGB565ToRGBAMirrorRow_C>(src, dst, width);
}

// Eight pixels a step as two reversed quads, stored swapped; a ragged end
// takes one more step moved back to end at the run's end (at dst on the
// mirrored side). Shorter runs use the _C kernel.
void RGBXToRGBAMirrorRow_NEON(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 8) {
    RGBXToRGBAMirrorRow_C(src, dst, width);
    return;
  }
  auto step = [](const uint8_t* s, uint8_t* d) {
    const uint32x4_t a = vreinterpretq_u32_u8(vld1q_u8(s));
    const uint32x4_t b = vreinterpretq_u32_u8(vld1q_u8(s + 16));
    vst1q_u8(d, vreinterpretq_u8_u32(Reverse4x32(b)));
    vst1q_u8(d + 16, vreinterpretq_u8_u32(Reverse4x32(a)));
  };
  const std::size_t last = static_cast<std::size_t>(width) - 8;
  for (std::size_t x = 0; x < last; x += 8) step(src + 4 * x, dst + 4 * (last - x));
  step(src + 4 * last, dst);
}

}  // namespace vantrel
