// SSE2 mirror kernels, byte-identical to mirror_row_common.cc.
//
// The in-place kernels work from both ends towards the middle: a block of
// four pixels from each end is loaded, reversed (pshufd) and stored at the
// opposite end. When fewer than eight pixels remain in the middle but at
// least four, one last pair of blocks overlaps; both are loaded before either
// is stored, and each store then writes only final values (pixel l + i of
// the middle receives the old pixel at the mirrored position in both blocks),
// so the overlap is harmless. Two or three pixels take the same step with
// 8-byte blocks; a single middle pixel stays (or, when swapping rows, trades
// rows) as it is.
//
// Over-reads: none; every access lies within the 4 * width bytes of the rows.
#include <emmintrin.h>

#include "common/sse2_util.h"
#include "transform/mirror_row.h"

namespace vantrel {
namespace {

inline __m128i Reverse4(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)); }
inline __m128i Reverse2(__m128i v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 0, 1)); }

}  // namespace

void MirrorRowInPlace_SSE2(uint8_t* row, int width) {
  // The middle still to reverse is pixels [l, l + m).
  int l = 0, m = width;
  for (; m >= 8; l += 4, m -= 8) {
    uint8_t* left = row + 4 * l;
    uint8_t* right = row + 4 * (l + m - 4);
    const __m128i a = Load(left), b = Load(right);
    Store(left, Reverse4(b));
    Store(right, Reverse4(a));
  }
  uint8_t* left = row + 4 * l;
  if (m >= 4) {
    uint8_t* right = row + 4 * (l + m - 4);
    const __m128i a = Load(left), b = Load(right);
    Store(left, Reverse4(b));
    Store(right, Reverse4(a));
  } else if (m >= 2) {
    uint8_t* right = row + 4 * (l + m - 2);
    const __m128i a = Load64(left), b = Load64(right);
    Store64(left, Reverse2(b));
    Store64(right, Reverse2(a));
  }
}

// Straight blocks of four, then one of two and one of one pixel.
void SwapRows_SSE2(uint8_t* a, uint8_t* b, int width) {
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i va = Load(a + 4 * x), vb = Load(b + 4 * x);
    Store(a + 4 * x, vb);
    Store(b + 4 * x, va);
  }
  if (x + 2 <= width) {
    const __m128i va = Load64(a + 4 * x), vb = Load64(b + 4 * x);
    Store64(a + 4 * x, vb);
    Store64(b + 4 * x, va);
    x += 2;
  }
  if (x < width) SwapPixel(a + 4 * x, b + 4 * x);
}

// Both rows' middles [l, l + m) shrink together; a's left block takes b's
// right block reversed and so on, with the same final overlapping step as
// MirrorRowInPlace_SSE2 (all four blocks are loaded before any store).
void MirrorSwapRows_SSE2(uint8_t* a, uint8_t* b, int width) {
  int l = 0, m = width;
  // With 4 <= m < 8 the two blocks overlap; that last step is still right
  // because all four loads precede the stores, and it leaves m negative.
  for (; m >= 4; l += 4, m -= 8) {
    const int r = l + m - 4;
    const __m128i al = Load(a + 4 * l), ar = Load(a + 4 * r);
    const __m128i bl = Load(b + 4 * l), br = Load(b + 4 * r);
    Store(a + 4 * l, Reverse4(br));
    Store(a + 4 * r, Reverse4(bl));
    Store(b + 4 * l, Reverse4(ar));
    Store(b + 4 * r, Reverse4(al));
  }
  if (m >= 2) {
    const int r = l + m - 2;
    const __m128i al = Load64(a + 4 * l), ar = Load64(a + 4 * r);
    const __m128i bl = Load64(b + 4 * l), br = Load64(b + 4 * r);
    Store64(a + 4 * l, Reverse2(br));
    Store64(a + 4 * r, Reverse2(bl));
    Store64(b + 4 * l, Reverse2(ar));
    Store64(b + 4 * r, Reverse2(al));
  } else if (m == 1) {
    SwapPixel(a + 4 * l, b + 4 * l);
  }
}

}  // namespace vantrel
