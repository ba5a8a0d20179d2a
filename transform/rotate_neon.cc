// NEON block transpose: 4x4 pixels per step, halves traded and two vtrn.
// Byte loads and stores, so no alignment is implied.
#include <arm_neon.h>

#include <type_traits>

#include "transform/rotate.h"

namespace vantrel {

void TransposeRGBA_NEON(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                        ptrdiff_t dstStride, int rows, int cols) {
  TransposeByBlocks<4>(src, srcStride, dst, dstStride, rows, cols,
                       [=](const uint8_t* s, uint8_t* o) {
    // One pointer stepping by the stride: post-indexed loads and stores.
    auto load = [&](const uint8_t*& p) {
      const uint32x4_t v = vreinterpretq_u32_u8(vld1q_u8(p));
      p += srcStride;
      return v;
    };
    uint32x4_t r0 = load(s), r1 = load(s), r2 = load(s), r3 = load(s);
    // Trade halves first: r0 = a0 a1 c0 c1, r2 = a2 a3 c2 c3, and the same
    // of rows 1 and 3; then one vtrn per pair of output rows.
#if defined(__arm__)
    // Two vswp. Written out because GCC builds the halves recombined with vcombine
    // from six register moves.
    __asm__("vswp %f0, %e2\n\tvswp %f1, %e3" : "+w"(r0), "+w"(r1), "+w"(r2), "+w"(r3));
#else  // AArch64
    // zip1/zip2 on 64-bit lanes: one instruction per traded pair, where GCC
    // builds the vcombine form of the same trade from eight lane moves.
    {
      const uint64x2_t a0 = vreinterpretq_u64_u32(r0), a1 = vreinterpretq_u64_u32(r1);
      const uint64x2_t a2 = vreinterpretq_u64_u32(r2), a3 = vreinterpretq_u64_u32(r3);
      r0 = vreinterpretq_u32_u64(vzip1q_u64(a0, a2));
      r1 = vreinterpretq_u32_u64(vzip1q_u64(a1, a3));
      r2 = vreinterpretq_u32_u64(vzip2q_u64(a0, a2));
      r3 = vreinterpretq_u32_u64(vzip2q_u64(a1, a3));
    }
#endif
    const uint32x4x2_t lo = vtrnq_u32(r0, r1), hi = vtrnq_u32(r2, r3);
#if defined(__aarch64__) && defined(__clang__)
    // Post-indexed by the stride: clang otherwise adds the stride to the
    // pointer in a separate instruction after every store.
    __asm__("st1 {%1.16b}, [%0], %5\n\t"
            "st1 {%2.16b}, [%0], %5\n\t"
            "st1 {%3.16b}, [%0], %5\n\t"
            "st1 {%4.16b}, [%0], %5"
            : "+r"(o)
            : "w"(lo.val[0]), "w"(lo.val[1]), "w"(hi.val[0]), "w"(hi.val[1]), "r"(dstStride)
            : "memory");
#else
    auto store = [&](uint32x4_t v) {
      vst1q_u8(o, vreinterpretq_u8_u32(v));
      o += dstStride;
    };
    store(lo.val[0]);
    store(lo.val[1]);
    store(hi.val[0]);
    store(hi.val[1]);
#endif
  }, TransposeRGBA_C);
}

}  // namespace vantrel

#if defined(__aarch64__)
namespace vantrel {
namespace {

// The 4x4 transpose of rows r[0..3] of four 32-bit pixels: r[c] becomes
// column c.
inline void Transpose4x4(uint32x4_t r[4]) {
  const uint32x4x2_t t = vtrnq_u32(r[0], r[1]), u = vtrnq_u32(r[2], r[3]);
  const uint64x2_t t0 = vreinterpretq_u64_u32(t.val[0]), t1 = vreinterpretq_u64_u32(t.val[1]);
  const uint64x2_t u0 = vreinterpretq_u64_u32(u.val[0]), u1 = vreinterpretq_u64_u32(u.val[1]);
  r[0] = vreinterpretq_u32_u64(vzip1q_u64(t0, u0));
  r[1] = vreinterpretq_u32_u64(vzip1q_u64(t1, u1));
  r[2] = vreinterpretq_u32_u64(vzip2q_u64(t0, u0));
  r[3] = vreinterpretq_u32_u64(vzip2q_u64(t1, u1));
}

// Eight pixels: the output row's half line.
struct Half {
  uint32x4_t a, b;
};

struct LineOps {
  // Two non-temporal pair stores from one base register.
  void Line(uint8_t* d, Half lo, Half hi) const {
    __asm__ volatile("stnp %q0, %q1, [%4]\n\tstnp %q2, %q3, [%4, #32]"
                     :
                     : "w"(lo.a), "w"(lo.b), "w"(hi.a), "w"(hi.b), "r"(d)
                     : "memory");
  }
  void Plain(uint8_t* d, Half h) const {
    vst1q_u8(d, vreinterpretq_u8_u32(h.a));
    vst1q_u8(d + 16, vreinterpretq_u8_u32(h.b));
  }
  void Keep(uint8_t* slot, Half h) const { Plain(slot, h); }
  Half Take(const uint8_t* slot) const {
    return {vreinterpretq_u32_u8(vld1q_u8(slot)), vreinterpretq_u32_u8(vld1q_u8(slot + 16))};
  }
};

// Which of a step's four output rows start a line: the same in every step,
// as a step advances four rows and 4 * dstStride is a multiple of 64. Bit c
// for row c; kAnyPhase tests each row's address.
constexpr int kAnyPhase = -1;
int LinePhase(const uint8_t* dst, ptrdiff_t dstStride) {
  int phase = 0;
  for (int c = 0; c < 4; ++c) {
    phase |= ((reinterpret_cast<uintptr_t>(dst + c * dstStride) & 32) == 0 ? 1 : 0) << c;
  }
  return phase;
}

// One mode and phase per instance, so that the stores' choices fold away
// (the phase saved 12 of 78 instructions per step, arm64 clang). The
// loads differ by compiler, each form the one that counted fewest
// instructions: GCC keeps a pointer per row from strided addresses; clang
// folds those into one and rebuilds each row's address from the last, an
// add per load, so there each row's pointer is stepped by a post-indexed
// load written out.
template <int kRows, int kMode, int kPhase = kAnyPhase>
void LinesBand(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride,
               int full, uint8_t* carry) {
#if defined(__clang__)
  const uint8_t* row[kRows];
  for (int r = 0; r < kRows; ++r) row[r] = src + r * srcStride;
#endif
  for (int k = 0; k < full; k += 4, src += 16, dst += 4 * dstStride, carry += 64) {
    uint32x4_t g[kRows];
    for (int r = 0; r < kRows; ++r) {
#if defined(__clang__)
      __asm__("ldr %q0, [%1], #16" : "=w"(g[r]), "+r"(row[r]) : "m"(*row[r]));
#else
      g[r] = vreinterpretq_u32_u8(vld1q_u8(src + r * srcStride));
#endif
    }
    for (int q = 0; q < kRows; q += 4) Transpose4x4(g + q);
    // g[q + c] is column c of rows q..q+3.
    for (int c = 0; c < 4; ++c) {
      const Half lo{g[c], g[4 + c]};
      uint8_t* d = dst + c * dstStride;
      const bool startsLine = kPhase == kAnyPhase ? (reinterpret_cast<uintptr_t>(d) & 32) == 0
                                                  : ((kPhase >> c) & 1) != 0;
      StoreBandRow(d, startsLine, lo, kRows == 16 ? Half{g[8 + c], g[12 + c]} : lo,
                   carry + 32 * (c / 2), kRows, kMode, LineOps());
    }
  }
}

template <int kRows>
void LinesBandOfMode(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride,
                     int full, uint8_t* carry, int mode) {
  switch (mode & (kLinesDescending | kLinesLeftEdge)) {
    case 0: LinesBand<kRows, 0>(src, srcStride, dst, dstStride, full, carry); break;
    case kLinesDescending:
      LinesBand<kRows, kLinesDescending>(src, srcStride, dst, dstStride, full, carry);
      break;
    case kLinesLeftEdge:
      LinesBand<kRows, kLinesLeftEdge>(src, srcStride, dst, dstStride, full, carry);
      break;
    default:
      LinesBand<kRows, kLinesDescending | kLinesLeftEdge>(src, srcStride, dst, dstStride, full,
                                                          carry);
      break;
  }
}

}  // namespace

// Four output rows per step: the band's rows in groups of four, each group
// transposed in registers, give every output row its quarter lines.
void TransposeLinesRGBA_NEON(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                             ptrdiff_t dstStride, int rows, int cols, uint8_t* carry, int mode) {
  const int full = cols & ~3;
  // A frame's full bands but the left edge's take their phase's instance.
  const int phase = (4 * dstStride) % 64 == 0 ? LinePhase(dst, dstStride) : kAnyPhase;
  if (rows == 16 && (mode & kLinesLeftEdge) == 0 &&
      (phase == 0x0 || phase == 0x5 || phase == 0xA || phase == 0xF)) {
    const bool descending = (mode & kLinesDescending) != 0;
    auto band = [&](auto phase) {
      if (descending) {
        LinesBand<16, kLinesDescending, decltype(phase)::value>(src, srcStride, dst, dstStride,
                                                                 full, carry);
      } else {
        LinesBand<16, 0, decltype(phase)::value>(src, srcStride, dst, dstStride, full, carry);
      }
    };
    switch (phase) {
      case 0xF: band(std::integral_constant<int, 0xF>()); break;
      case 0x5: band(std::integral_constant<int, 0x5>()); break;
      case 0xA: band(std::integral_constant<int, 0xA>()); break;
      default: band(std::integral_constant<int, 0x0>()); break;
    }
  } else if (rows == 16) {
    LinesBandOfMode<16>(src, srcStride, dst, dstStride, full, carry, mode);
  } else {
    LinesBandOfMode<8>(src, srcStride, dst, dstStride, full, carry, mode);
  }
  if (full < cols) {
    TransposeLinesRGBA_C(src + 4 * full, srcStride, dst + full * dstStride, dstStride, rows,
                         cols - full, carry + 32 * (full / 2), mode);
  }
}

}  // namespace vantrel
#endif  // __aarch64__
