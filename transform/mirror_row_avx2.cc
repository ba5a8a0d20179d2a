// AVX2 mirror kernels, byte-identical to mirror_row_common.cc. Same scheme as
// mirror_row_sse2.cc with blocks of eight pixels reversed by vpermd: from both
// ends towards the middle, and one overlapping pair of blocks (both loaded
// before either is stored) when 8..15 pixels remain. A middle of fewer than
// eight pixels is itself a row to mirror (or rows to mirror-swap, or swap),
// so it goes to the SSE2 kernel.
//
// Over-reads: none; every access lies within the 4 * width bytes of the rows.
#include <immintrin.h>

#include "common/avx2_util.h"
#include "transform/mirror_row.h"

namespace vantrel {
namespace {

// One step on the middle [l, l + m) of a row, m >= 8.
inline void MirrorStep(uint8_t* row, int l, int m) {
  uint8_t* left = row + 4 * l;
  uint8_t* right = row + 4 * (l + m - 8);
  const __m256i a = Load(left), b = Load(right);
  Store(left, Reverse8x32(b));
  Store(right, Reverse8x32(a));
}

inline void MirrorSwapStep(uint8_t* a, uint8_t* b, int l, int m) {
  const int r = l + m - 8;
  const __m256i al = Load(a + 4 * l), ar = Load(a + 4 * r);
  const __m256i bl = Load(b + 4 * l), br = Load(b + 4 * r);
  Store(a + 4 * l, Reverse8x32(br));
  Store(a + 4 * r, Reverse8x32(bl));
  Store(b + 4 * l, Reverse8x32(ar));
  Store(b + 4 * r, Reverse8x32(al));
}

}  // namespace

void MirrorRowInPlace_AVX2(uint8_t* row, int width) {
  int l = 0, m = width;
  for (; m >= 16; l += 8, m -= 16) MirrorStep(row, l, m);
  if (m >= 8) {
    MirrorStep(row, l, m);
  } else {
    MirrorRowInPlace_SSE2(row + 4 * l, m);
  }
}

void SwapRows_AVX2(uint8_t* a, uint8_t* b, int width) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i va = Load(a + 4 * x), vb = Load(b + 4 * x);
    Store(a + 4 * x, vb);
    Store(b + 4 * x, va);
  }
  if (x < width) SwapRows_SSE2(a + 4 * x, b + 4 * x, width - x);
}

void MirrorSwapRows_AVX2(uint8_t* a, uint8_t* b, int width) {
  int l = 0, m = width;
  for (; m >= 16; l += 8, m -= 16) MirrorSwapStep(a, b, l, m);
  if (m >= 8) {
    MirrorSwapStep(a, b, l, m);
  } else {
    MirrorSwapRows_SSE2(a + 4 * l, b + 4 * l, m);
  }
}

}  // namespace vantrel
