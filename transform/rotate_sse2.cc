// SSE2 block transpose: 4x4 pixels per step in four registers.
#include <emmintrin.h>

#include "common/sse2_util.h"
#include "transform/rotate.h"

namespace vantrel {

void TransposeRGBA_SSE2(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                        ptrdiff_t dstStride, int rows, int cols) {
  TransposeByBlocks<4>(src, srcStride, dst, dstStride, rows, cols,
                       [=](const uint8_t* s, uint8_t* o) {
    const __m128i r0 = Load(s), r1 = Load(s + srcStride);
    const __m128i r2 = Load(s + 2 * srcStride), r3 = Load(s + 3 * srcStride);
    const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
    const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
    Store(o, _mm_unpacklo_epi64(t0, t1));
    Store(o + dstStride, _mm_unpackhi_epi64(t0, t1));
    Store(o + 2 * dstStride, _mm_unpacklo_epi64(t2, t3));
    Store(o + 3 * dstStride, _mm_unpackhi_epi64(t2, t3));
  }, TransposeRGBA_C);
}

}  // namespace vantrel
