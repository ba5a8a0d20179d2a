// NEON block transpose: 4x4 pixels per step, halves traded and two vtrn.
// Byte loads and stores, so no alignment is implied.
#include <arm_neon.h>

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
