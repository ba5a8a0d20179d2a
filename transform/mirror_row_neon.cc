// NEON mirror kernels (armv7-a and later; standard ACLE intrinsics).
//
// Over-read rule: every kernel reads and writes only the 4 * width bytes of
// the rows it is given. Rows change in place, so a block is stored only after
// everything that reads its old contents has been loaded.
//
// Reversing eight pixels: vld4 splits them into one register per channel and
// vrev64.8 reverses the eight lanes of each; vst4 interleaves them again.
#include <arm_neon.h>

#include <cstddef>

#include "transform/mirror_row.h"

namespace vantrel {
namespace {

#if defined(__clang__)
inline uint8x8x4_t Reverse8(uint8x8x4_t p) {
  p.val[0] = vrev64_u8(p.val[0]);
  p.val[1] = vrev64_u8(p.val[1]);
  p.val[2] = vrev64_u8(p.val[2]);
  p.val[3] = vrev64_u8(p.val[3]);
  return p;
}
#else
// GCC keeps the four registers of a vld4 result as two quad registers when
// they are viewed as uint8x16x2_t (the same machine mode), so two 128-bit
// reversals do the work of four 64-bit ones; through vcombine it would copy
// every half instead.
union Pixels8 {
  uint8x8x4_t d;
  uint8x16x2_t q;
};
inline uint8x8x4_t Reverse8(uint8x8x4_t p) {
  Pixels8 t;
  t.d = p;
  t.q.val[0] = vrev64q_u8(t.q.val[0]);
  t.q.val[1] = vrev64q_u8(t.q.val[1]);
  return t.d;
}
#endif

// Four pixels as 32-bit lanes: reverse each half, then swap the halves.
inline uint8x16_t Reverse4(uint8x16_t p) {
  const uint32x4_t r = vrev64q_u32(vreinterpretq_u32_u8(p));
  return vreinterpretq_u8_u32(vextq_u32(r, r, 2));
}

inline uint8x8_t Reverse2(uint8x8_t p) {
  return vreinterpret_u8_u32(vrev64_u32(vreinterpret_u32_u8(p)));
}

}  // namespace

// Blocks of eight pixels from both ends swap and reverse until fewer than 16
// pixels remain between them. The middle m < 16 pixels (the whole row when it
// is short) mirror onto themselves: one block of 8, 4 or 2 pixels at each end
// of the middle, both loaded before either is stored. Where the two overlap,
// both stores write the same, correct, pixels.
void MirrorRowInPlace_NEON(uint8_t* row, int width) {
  if (width < 2) return;  // as the _C kernel: nothing to move
  uint8_t* l = row;
  uint8_t* e = row + 4 * static_cast<std::size_t>(width);  // end of the unmirrored middle
  uint8_t* const stop = row + 32 * static_cast<std::size_t>(width >> 4);
  while (l != stop) {  // 8 pixels at each end
    e -= 32;
    const uint8x8x4_t left = vld4_u8(l), right = vld4_u8(e);
    vst4_u8(l, Reverse8(right));
    vst4_u8(e, Reverse8(left));
    l += 32;
  }
  const std::ptrdiff_t m = (e - l) / 4;
  if (m >= 8) {
    const uint8x8x4_t left = vld4_u8(l), right = vld4_u8(e - 32);
    vst4_u8(l, Reverse8(right));
    vst4_u8(e - 32, Reverse8(left));
  } else if (m >= 4) {
    const uint8x16_t left = vld1q_u8(l), right = vld1q_u8(e - 16);
    vst1q_u8(l, Reverse4(right));
    vst1q_u8(e - 16, Reverse4(left));
  } else if (m >= 2) {
    const uint8x8_t left = vld1_u8(l), right = vld1_u8(e - 8);
    vst1_u8(l, Reverse2(right));
    vst1_u8(e - 8, Reverse2(left));
  }
}

// Whole blocks of eight pixels, then the ragged end in steps of 4, 2 and 1.
void SwapRows_NEON(uint8_t* a, uint8_t* b, int width) {
  if (width <= 0) return;
  for (int n = width >> 3; n > 0; --n) {
    const uint8x8x4_t pa = vld4_u8(a), pb = vld4_u8(b);
    vst4_u8(a, pb);
    vst4_u8(b, pa);
    a += 32;
    b += 32;
  }
  if (width & 4) {
    const uint8x16_t pa = vld1q_u8(a), pb = vld1q_u8(b);
    vst1q_u8(a, pb);
    vst1q_u8(b, pa);
    a += 16;
    b += 16;
  }
  if (width & 2) {
    const uint8x8_t pa = vld1_u8(a), pb = vld1_u8(b);
    vst1_u8(a, pb);
    vst1_u8(b, pa);
    a += 8;
    b += 8;
  }
  if (width & 1) SwapPixel(a, b);
}

// a's blocks run left to right against b's blocks right to left: each block
// of a takes its mirror block of b reversed, and the other way round. The
// ragged end (a's right end against b's left end) goes in steps of 4, 2, 1.
void MirrorSwapRows_NEON(uint8_t* a, uint8_t* b, int width) {
  if (width <= 0) return;
  uint8_t* pb = b + 4 * static_cast<std::size_t>(width);  // one past b's next block
  uint8_t* const stop = a + 32 * static_cast<std::size_t>(width >> 3);
  while (a != stop) {
    pb -= 32;
    const uint8x8x4_t ra = vld4_u8(a), rb = vld4_u8(pb);
    vst4_u8(a, Reverse8(rb));
    vst4_u8(pb, Reverse8(ra));
    a += 32;
  }
  if (width & 4) {
    pb -= 16;
    const uint8x16_t ra = vld1q_u8(a), rb = vld1q_u8(pb);
    vst1q_u8(a, Reverse4(rb));
    vst1q_u8(pb, Reverse4(ra));
    a += 16;
  }
  if (width & 2) {
    pb -= 8;
    const uint8x8_t ra = vld1_u8(a), rb = vld1_u8(pb);
    vst1_u8(a, Reverse2(rb));
    vst1_u8(pb, Reverse2(ra));
    a += 8;
  }
  if (width & 1) SwapPixel(a, pb - 4);
}

}  // namespace vantrel
