// NEON block transpose: 4x4 pixels per step, two vtrn and four recombined
// halves. Byte loads and stores, so no alignment is implied.
#include <arm_neon.h>

#include "transform/rotate.h"

namespace vantrel {

void TransposeRGBA_NEON(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                        ptrdiff_t dstStride, int rows, int cols) {
  const int rows4 = rows & ~3, cols4 = cols & ~3;
  for (int b = 0; b < rows4; b += 4) {
    const uint8_t* s = src + b * srcStride;
    uint8_t* d = dst + 4 * b;
    for (int k = 0; k < cols4; k += 4) {
      const uint32x4_t r0 = vreinterpretq_u32_u8(vld1q_u8(s + 4 * k));
      const uint32x4_t r1 = vreinterpretq_u32_u8(vld1q_u8(s + srcStride + 4 * k));
      const uint32x4_t r2 = vreinterpretq_u32_u8(vld1q_u8(s + 2 * srcStride + 4 * k));
      const uint32x4_t r3 = vreinterpretq_u32_u8(vld1q_u8(s + 3 * srcStride + 4 * k));
      // p: a0 b0 a2 b2 / a1 b1 a3 b3; q the same for rows 2 and 3.
      const uint32x4x2_t p = vtrnq_u32(r0, r1), q = vtrnq_u32(r2, r3);
      uint8_t* o = d + k * dstStride;
      vst1q_u8(o, vreinterpretq_u8_u32(vcombine_u32(vget_low_u32(p.val[0]), vget_low_u32(q.val[0]))));
      vst1q_u8(o + dstStride,
               vreinterpretq_u8_u32(vcombine_u32(vget_low_u32(p.val[1]), vget_low_u32(q.val[1]))));
      vst1q_u8(o + 2 * dstStride,
               vreinterpretq_u8_u32(vcombine_u32(vget_high_u32(p.val[0]), vget_high_u32(q.val[0]))));
      vst1q_u8(o + 3 * dstStride,
               vreinterpretq_u8_u32(vcombine_u32(vget_high_u32(p.val[1]), vget_high_u32(q.val[1]))));
    }
  }
  if (cols4 < cols) {
    TransposeRGBA_C(src + 4 * cols4, srcStride, dst + cols4 * dstStride, dstStride, rows4,
                    cols - cols4);
  }
  if (rows4 < rows) {
    TransposeRGBA_C(src + rows4 * srcStride, srcStride, dst + 4 * rows4, dstStride, rows - rows4,
                    cols);
  }
}

}  // namespace vantrel
