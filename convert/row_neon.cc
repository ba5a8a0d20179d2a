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
#include "convert/yuv_form16.h"

namespace vantrel {
namespace {

// ---------------------------------------------------------------------------
// YUV -> RGBA, 16 pixels per step.
//
// The arithmetic, its biases and ranges are derived once in yuv_form16.h ("The
// SIMD kernels' 16-bit arithmetic", rows NEON), one template for every colour
// space: per pixel a saturating add of a luma term and a chroma term (B: two
// adds when it is split), then vqrshrun #7, which rounds, shifts and clamps
// to a byte in one instruction. Every term is one multiply-accumulate per
// coefficient onto its constant (modulo 2^16), plus a halving shift and a
// widening add for an odd coefficient.
//
// The chroma terms are computed once per pair of pixels: luma is loaded
// de-interleaved (even pixels, odd pixels), both halves add the same eight
// chroma lanes, and one 16-bit zip per channel restores pixel order before
// the narrowing.
//
// Mirrored, the block reverses its lanes before the arithmetic: both luma
// halves and the chroma lanes (three vrev64), and the zip takes the odd
// pixels first, which emits the 16 pixels right to left.
//
// AArch64 narrows before it interleaves instead, and its one table lookup per
// channel does the interleaving and, mirrored, the reversal.

template <int kSpace>
constexpr const YuvForm16& kForm = kYuvForm16<YuvIsa::kNEON, kSpace>;

// acc + c * x for a signed coefficient byte, modulo 2^16.
template <int32_t c>
inline uint16x8_t MulAcc(uint16x8_t acc, uint8x8_t x) {
  static_assert(c >= -255 && c <= 255, "coefficient byte");
  if (c > 0) return vmlal_u8(acc, x, vdup_n_u8(static_cast<uint8_t>(c)));
  if (c < 0) return vmlsl_u8(acc, x, vdup_n_u8(static_cast<uint8_t>(-c)));
  return acc;
}

// One chroma term of eight chroma samples: in U and V, cd*d = cd*U - 128cd
// and floor(d/2) = (U >> 1) - 64.
template <int kSpace, int kTerm>
inline int16x8_t Term(uint8x8_t u, uint8x8_t v) {
  constexpr YuvHalfTerm t = kForm<kSpace>.Term(kTerm);
  constexpr int32_t k = t.k - 128 * (t.cd + t.ce) - 64 * (int{t.halfD} + int{t.halfE});
  // Halves first: their widening add makes a fresh register for the
  // multiply-accumulates, where accumulating onto the constant would first
  // copy it.
  uint16x8_t s = vdupq_n_u16(static_cast<uint16_t>(Wrap16(k)));
  if (t.halfD) s = vaddw_u8(s, vshr_n_u8(u, 1));
  if (t.halfE) s = vaddw_u8(s, vshr_n_u8(v, 1));
  return vreinterpretq_s16_u16(MulAcc<t.ce>(MulAcc<t.cd>(s, u), v));
}

// `out` carries alpha in val[3] from call to call. The block is stored at
// dst, which then advances to the next block: by 64, or back by 64 when
// mirrored.
// yy: the block's even pixels' luma, then its odd pixels'. kApart (armv7):
// the two halves were loaded into registers that are not a pair, so they are
// worked on apart instead of combined.
template <int kSpace, bool kMirror, bool kApart = false>
inline void YuvBlock(uint8x8x2_t yy, uint8x8_t u, uint8x8_t v, uint8x8x4_t& out,
                     uint8_t*& dst) {
  constexpr YuvForm16 f = kForm<kSpace>;
  static_assert(f.gainHalf <= 255, "luma coefficient byte");
#if defined(__aarch64__)
  // The halves stay apart (combining them costs GCC three moves here), and
  // mirroring is left to the table lookup at the end.
  uint8x8_t yEven = yy.val[0], yOdd = yy.val[1];
  if (f.floor > 0) {
    yEven = vqsub_u8(yEven, vdup_n_u8(static_cast<uint8_t>(f.floor)));
    yOdd = vqsub_u8(yOdd, vdup_n_u8(static_cast<uint8_t>(f.floor)));
  }
#else
  uint8x8_t yEven, yOdd;
  if (kApart) {
    yEven = yy.val[0];
    yOdd = yy.val[1];
    if (f.floor > 0) {
      yEven = vqsub_u8(yEven, vdup_n_u8(static_cast<uint8_t>(f.floor)));
      yOdd = vqsub_u8(yOdd, vdup_n_u8(static_cast<uint8_t>(f.floor)));
    }
    if (kMirror) {
      yEven = vrev64_u8(yEven);
      yOdd = vrev64_u8(yOdd);
    }
  } else {
    uint8x16_t ys = vcombine_u8(yy.val[0], yy.val[1]);
    if (f.floor > 0) ys = vqsubq_u8(ys, vdupq_n_u8(static_cast<uint8_t>(f.floor)));
    if (kMirror) ys = vrev64q_u8(ys);
    yEven = vget_low_u8(ys);
    yOdd = vget_high_u8(ys);
  }
  if (kMirror) {
    u = vrev64_u8(u);
    v = vrev64_u8(v);
  }
#endif
  const uint8x8_t gain = vdup_n_u8(static_cast<uint8_t>(f.gainHalf));
  const uint16x8_t bias = vdupq_n_u16(static_cast<uint16_t>(Wrap16(f.lumaBias)));
  int16x8_t pe = vreinterpretq_s16_u16(vmlal_u8(bias, yEven, gain));
  int16x8_t po = vreinterpretq_s16_u16(vmlal_u8(bias, yOdd, gain));
#if !defined(__aarch64__)
  if (kMirror) {
    const int16x8_t t = pe;
    pe = po;
    po = t;
  }
#endif

  const int16x8_t cr = Term<kSpace, kTermR>(u, v);
  const int16x8_t cg = Term<kSpace, kTermG>(u, v);
  const int16x8_t cb1 = Term<kSpace, kTermB1>(u, v);
  const int16x8_t cb2 = f.SameB() ? cb1 : Term<kSpace, kTermB2>(u, v);

#if defined(__aarch64__)
  // Each channel narrows its even half, then its odd half into the high half
  // of the same register; one table lookup puts the 16 pixels in order (in
  // reverse order when mirrored) and one st4 stores them.
  static_cast<void>(out);
  const uint8x16_t order =
      kMirror ? uint8x16_t{15, 7, 14, 6, 13, 5, 12, 4, 11, 3, 10, 2, 9, 1, 8, 0}
              : uint8x16_t{0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
  auto channel = [&](int16x8_t even, int16x8_t odd) {
    return vqtbl1q_u8(vqrshrun_high_n_s16(vqrshrun_n_s16(even, 7), odd, 7), order);
  };
  uint8x16x4_t px;
  px.val[0] = channel(vqaddq_s16(pe, cr), vqaddq_s16(po, cr));
  px.val[1] = channel(vqaddq_s16(pe, cg), vqaddq_s16(po, cg));
  px.val[2] = f.splitB ? channel(vqaddq_s16(vqaddq_s16(pe, cb1), cb2),
                                 vqaddq_s16(vqaddq_s16(po, cb1), cb2))
                       : channel(vqaddq_s16(pe, cb1), vqaddq_s16(po, cb1));
  px.val[3] = vdupq_n_u8(255);
  vst4q_u8(dst, px);
  dst += kMirror ? -64 : 64;
#else
  const int16x8x2_t r = vzipq_s16(vqaddq_s16(pe, cr), vqaddq_s16(po, cr));
  const int16x8x2_t g = vzipq_s16(vqaddq_s16(pe, cg), vqaddq_s16(po, cg));
  const int16x8x2_t b =
      f.splitB ? vzipq_s16(vqaddq_s16(vqaddq_s16(pe, cb1), cb2), vqaddq_s16(vqaddq_s16(po, cb1), cb2))
               : vzipq_s16(vqaddq_s16(pe, cb1), vqaddq_s16(po, cb1));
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
  dst += kMirror ? -96 : 32;
#endif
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
// Block x is stored at dst + 4x, or at dst + 4(width - 16 - x) when mirrored.
// An odd width leaves its last pixel to the caller (when width % 16 == 1 the
// whole blocks already cover the rest).
template <int kSpace, bool kMirror, typename Chroma>
inline void YuvRow(const uint8_t* y, Chroma chroma, uint8_t* dst, int width, Chroma* tail) {
  uint8x8x4_t out;
  out.val[3] = vdup_n_u8(255);
  auto at = [&](int x) {
    return dst + 4 * static_cast<std::size_t>(kMirror ? width - 16 - x : x);
  };
  const uint8_t* const end = y + (width & ~15);
  const uint8_t* yp = y;
  uint8_t* dp = at(0);
  uint8x8_t u, v;
  for (; yp < end; yp += 16) {
    chroma.Load(&u, &v);
    YuvBlock<kSpace, kMirror>(vld2_u8(yp), u, v, out, dp);
  }
  if ((width & 15) > 1) {
    const int last = (width - 16) & ~1;
    dp = at(last);
    tail->Load(&u, &v);
    YuvBlock<kSpace, kMirror>(vld2_u8(y + last), u, v, out, dp);
  }
}

// NV12 (kVU false) and NV21 (kVU true).
template <int kSpace, bool kVU, bool kMirror>
void NVToRGBARow_NEON(const uint8_t* y, const uint8_t* c, uint8_t* dst, int width) {
  const NVRowFunc scalar = NVRowRef<kSpace, kVU, kMirror>;
  if (width < 16) {
    scalar(y, c, dst, width);
    return;
  }
  SemiPlanarChroma<kVU> tail{c + ((width - 16) & ~1)};
  YuvRow<kSpace, kMirror>(y, SemiPlanarChroma<kVU>{c}, dst, width, &tail);
  if (width & 1) {
    const int j = width - 1;
    scalar(y + j, c + j, kMirror ? dst : dst + 4 * static_cast<ptrdiff_t>(j), 1);
  }
}

template <int kSpace, bool kMirror>
void I420ToRGBARow_NEON(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                        int width) {
  const I420RowFunc scalar = I420RowRef<kSpace, kMirror>;
  if (width < 16) {
    scalar(y, u, v, dst, width);
    return;
  }
  const int half = ((width - 16) & ~1) / 2;
  I420Chroma tail{u + half, v + half};
  YuvRow<kSpace, kMirror>(y, I420Chroma{u, v}, dst, width, &tail);
  if (width & 1) {
    const int j = width - 1;
    scalar(y + j, u + j / 2, v + j / 2, kMirror ? dst : dst + 4 * static_cast<ptrdiff_t>(j), 1);
  }
}

// Packed 4:2:2: one vld4 of a block's 32 bytes de-interleaves it into even
// luma, U, odd luma, V (YUYV) or U, even luma, V, odd luma (UYVY), exactly
// the YUV block's inputs. Blocks of 16 pixels from the left; a ragged end
// takes one more block starting at an even pixel and ending at or before
// the row's last even pixel, an odd last pixel the _C kernel, so every load
// lies inside the row's pairs. Rows under 16 pixels take the _C kernel.
template <int kSpace, bool kUYVY, bool kMirror>
void Packed422ToRGBARow_NEON(const uint8_t* src, uint8_t* dst, int width) {
  const PackedRowFunc scalar = Packed422RowRef<kSpace, kUYVY, kMirror>;
  if (width < 16) {
    scalar(src, dst, width);
    return;
  }
  uint8x8x4_t out;
  out.val[3] = vdup_n_u8(255);
  auto block = [&](int x, uint8_t*& dp) {
    const uint8_t* p = src + 2 * static_cast<std::size_t>(x);
    const uint8x8x4_t in = vld4_u8(p);
    uint8x8x2_t yy;
    yy.val[0] = in.val[kUYVY ? 1 : 0];
    yy.val[1] = in.val[kUYVY ? 3 : 2];
    // On armv7 the luma halves land in d0 and d2 (d1 and d3), not a pair.
    YuvBlock<kSpace, kMirror, true>(yy, in.val[kUYVY ? 0 : 1], in.val[kUYVY ? 2 : 3], out, dp);
  };
  auto at = [&](int x) {
    return dst + 4 * static_cast<std::size_t>(kMirror ? width - 16 - x : x);
  };
  uint8_t* dp = at(0);
  const int whole = width & ~15;
  for (int x = 0; x < whole; x += 16) block(x, dp);
  if ((width & 15) > 1) {
    const int last = (width - 16) & ~1;
    dp = at(last);
    block(last, dp);
  }
  if (width & 1) {
    const int j = width - 1;
    scalar(src + 2 * static_cast<std::size_t>(j), kMirror ? dst : dst + 4 * static_cast<std::size_t>(j), 1);
  }
}

}  // namespace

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

// Steps of 16 pixels over a run of `width`: source pixel x's step stores at
// dst + 4x, or at dst + 4 * (width - 16 - x) when mirrored. Runs shorter than
// a step take the _C table's row `kScalar`.
template <void (*Step)(const uint8_t*, uint8_t*, uint8x16x4_t*), int kSrcBytes, bool kMirror,
          PackedRowFunc (RowKernels::*kScalar)[2]>
void PackedToRGBARow_NEON(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 16) {
    (kRowKernels_C.*kScalar)[kMirror](src, dst, width);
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

// Eight pixels a step as two reversed quads, stored swapped; a ragged end
// takes one more step moved back to end at the run's end (at dst on the
// mirrored side). Shorter runs use the _C kernel.
void RGBXToRGBAMirrorRow_NEON(const uint8_t* src, uint8_t* dst, int width) {
  if (width < 8) {
    kRowKernels_C.rgbx[1](src, dst, width);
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

struct YuvRows_NEON {
  template <int kSpace, bool kMirror>
  static constexpr YuvRowKernels Get() {
    return {I420ToRGBARow_NEON<kSpace, kMirror>, NVToRGBARow_NEON<kSpace, false, kMirror>,
            NVToRGBARow_NEON<kSpace, true, kMirror>, Packed422ToRGBARow_NEON<kSpace, false, kMirror>,
            Packed422ToRGBARow_NEON<kSpace, true, kMirror>};
  }
};

}  // namespace

// No streaming stores: large RGBX frames take the cached rows, the forward
// one the _C kernel's memcpy.
const RowKernels kRowKernels_NEON = {
    {PackedToRGBARow_NEON<GreyStep<false>, 1, false, &RowKernels::grey>,
     PackedToRGBARow_NEON<GreyStep<true>, 1, true, &RowKernels::grey>},
    {PackedToRGBARow_NEON<RgbStep<false>, 3, false, &RowKernels::rgb>,
     PackedToRGBARow_NEON<RgbStep<true>, 3, true, &RowKernels::rgb>},
    {PackedToRGBARow_NEON<Rgb565Step<false>, 2, false, &RowKernels::rgb565>,
     PackedToRGBARow_NEON<Rgb565Step<true>, 2, true, &RowKernels::rgb565>},
    {nullptr, RGBXToRGBAMirrorRow_NEON},
    {nullptr, RGBXToRGBAMirrorRow_NEON},
    {},  // no streaming twins
    {},
    {},
    YuvRowTable<YuvRows_NEON>(),
    {},
};

}  // namespace vantrel
