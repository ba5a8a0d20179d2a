// SSE2 block transpose: 4x4 pixels per step in four registers.
#include <emmintrin.h>

#include "transform/rotate.h"

namespace vantrel {
namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

void TransposeRGBA_SSE2(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                        ptrdiff_t dstStride, int rows, int cols) {
  const int rows4 = rows & ~3, cols4 = cols & ~3;
  for (int b = 0; b < rows4; b += 4) {
    const uint8_t* s = src + b * srcStride;
    uint8_t* d = dst + 4 * b;
    for (int k = 0; k < cols4; k += 4) {
      const __m128i r0 = Load(s + 4 * k), r1 = Load(s + srcStride + 4 * k);
      const __m128i r2 = Load(s + 2 * srcStride + 4 * k), r3 = Load(s + 3 * srcStride + 4 * k);
      const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
      const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
      uint8_t* o = d + k * dstStride;
      Store(o, _mm_unpacklo_epi64(t0, t1));
      Store(o + dstStride, _mm_unpackhi_epi64(t0, t1));
      Store(o + 2 * dstStride, _mm_unpacklo_epi64(t2, t3));
      Store(o + 3 * dstStride, _mm_unpackhi_epi64(t2, t3));
    }
  }
  // Right strip of the full blocks' rows, then the rows below them.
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
