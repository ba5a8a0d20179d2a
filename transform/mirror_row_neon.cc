// NEON mirror kernels (armv7-a and AArch64; standard ACLE intrinsics).
//
// Over-read rule: every kernel reads and writes only the 4 * width bytes of
// the rows it is given. Rows change in place, so a block is stored only after
// everything that reads its old contents has been loaded.
//
// A block is the unit the main loops reverse and move:
//   armv7-a: eight pixels; vld4 splits them into one register per channel,
//     vrev64.8 reverses the eight lanes of each and vst4 interleaves them.
//   AArch64: sixteen pixels in four quad registers (one ld1 and one st1 of
//     64 bytes); one table lookup reverses the four pixels of each register
//     and the registers are stored in reverse order.
#include <arm_neon.h>

#include <cstddef>

#include "transform/mirror_row.h"

namespace vantrel {
namespace {

#if defined(__aarch64__)
// Four pixels of a quad register reversed: one table lookup.
inline uint8x16_t Reverse4(uint8x16_t p) {
  const uint8x16_t k = {12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3};
  return vqtbl1q_u8(p, k);
}

constexpr int kBlockPixels = 16;
typedef uint8x16x4_t Block;
inline Block LoadBlock(const uint8_t* p) { return vld1q_u8_x4(p); }
inline void StoreBlock(uint8_t* p, Block b) { vst1q_u8_x4(p, b); }
inline Block ReverseBlock(Block b) {
  Block r;
  r.val[0] = Reverse4(b.val[3]);
  r.val[1] = Reverse4(b.val[2]);
  r.val[2] = Reverse4(b.val[1]);
  r.val[3] = Reverse4(b.val[0]);
  return r;
}
#else
// Four pixels as 32-bit lanes: reverse each half, then swap the halves.
inline uint8x16_t Reverse4(uint8x16_t p) {
  const uint32x4_t r = vrev64q_u32(vreinterpretq_u32_u8(p));
  return vreinterpretq_u8_u32(vextq_u32(r, r, 2));
}

constexpr int kBlockPixels = 8;
typedef uint8x8x4_t Block;
inline Block LoadBlock(const uint8_t* p) { return vld4_u8(p); }
inline void StoreBlock(uint8_t* p, Block b) { vst4_u8(p, b); }
#if defined(__clang__)
inline Block ReverseBlock(Block p) {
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
// every half instead. AArch64 registers do not pair up that way (GCC takes
// such a union through the stack there), so AArch64 uses quad-register
// blocks instead.
union Pixels8 {
  uint8x8x4_t d;
  uint8x16x2_t q;
};
inline Block ReverseBlock(Block p) {
  Pixels8 t;
  t.d = p;
  t.q.val[0] = vrev64q_u8(t.q.val[0]);
  t.q.val[1] = vrev64q_u8(t.q.val[1]);
  return t.d;
}
#endif
#endif

constexpr std::size_t kBlockBytes = 4 * kBlockPixels;

// One block at a and one at b swap places, each reversed. Both are loaded
// before either is stored, so the two may overlap.
inline void MirrorSwapBlock(uint8_t* a, uint8_t* b) {
  const Block pa = LoadBlock(a), pb = LoadBlock(b);
  StoreBlock(a, ReverseBlock(pb));
  StoreBlock(b, ReverseBlock(pa));
}

// The same for 8 pixels where the block is larger: two quad registers each.
inline void MirrorSwap8(uint8_t* a, uint8_t* b) {
  const uint8x16_t a0 = vld1q_u8(a), a1 = vld1q_u8(a + 16);
  const uint8x16_t b0 = vld1q_u8(b), b1 = vld1q_u8(b + 16);
  vst1q_u8(a, Reverse4(b1));
  vst1q_u8(a + 16, Reverse4(b0));
  vst1q_u8(b, Reverse4(a1));
  vst1q_u8(b + 16, Reverse4(a0));
}

inline void MirrorSwap4(uint8_t* a, uint8_t* b) {
  const uint8x16_t pa = vld1q_u8(a), pb = vld1q_u8(b);
  vst1q_u8(a, Reverse4(pb));
  vst1q_u8(b, Reverse4(pa));
}

inline uint8x8_t Reverse2(uint8x8_t p) {
  return vreinterpret_u8_u32(vrev64_u32(vreinterpret_u32_u8(p)));
}

inline void MirrorSwap2(uint8_t* a, uint8_t* b) {
  const uint8x8_t pa = vld1_u8(a), pb = vld1_u8(b);
  vst1_u8(a, Reverse2(pb));
  vst1_u8(b, Reverse2(pa));
}

}  // namespace

// Blocks from both ends swap and reverse until fewer than two blocks of
// pixels remain between them. The middle m pixels (the whole row when it is
// short) mirror onto themselves: one block, or 8, 4 or 2 pixels, at each end
// of the middle, both loaded before either is stored. Where the two overlap,
// both stores write the same, correct, pixels.
void MirrorRowInPlace_NEON(uint8_t* row, int width) {
  if (width < 2) return;  // as the _C kernel: nothing to move
  uint8_t* l = row;
  uint8_t* e = row + 4 * static_cast<std::size_t>(width);  // end of the unmirrored middle
  uint8_t* const stop =
      row + kBlockBytes * (static_cast<std::size_t>(width) / (2 * kBlockPixels));
  while (l != stop) {  // a block at each end
    e -= kBlockBytes;
    MirrorSwapBlock(l, e);
    l += kBlockBytes;
  }
  const std::ptrdiff_t m = (e - l) / 4;
  if (m >= kBlockPixels) {
    MirrorSwapBlock(l, e - kBlockBytes);
  } else if (kBlockPixels > 8 && m >= 8) {
    MirrorSwap8(l, e - 32);
  } else if (m >= 4) {
    MirrorSwap4(l, e - 16);
  } else if (m >= 2) {
    MirrorSwap2(l, e - 8);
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
// ragged end (a's right end against b's left end) goes in steps of 8 (where
// the block is larger), 4, 2 and 1.
void MirrorSwapRows_NEON(uint8_t* a, uint8_t* b, int width) {
  if (width <= 0) return;
  uint8_t* pb = b + 4 * static_cast<std::size_t>(width);  // one past b's next block
  uint8_t* const stop = a + kBlockBytes * (static_cast<std::size_t>(width) / kBlockPixels);
  while (a != stop) {
    pb -= kBlockBytes;
    MirrorSwapBlock(a, pb);
    a += kBlockBytes;
  }
  if (kBlockPixels > 8 && (width & 8)) {
    pb -= 32;
    MirrorSwap8(a, pb);
    a += 32;
  }
  if (width & 4) {
    pb -= 16;
    MirrorSwap4(a, pb);
    a += 16;
  }
  if (width & 2) {
    pb -= 8;
    MirrorSwap2(a, pb);
    a += 8;
  }
  if (width & 1) SwapPixel(a, pb - 4);
}

}  // namespace vantrel
