// AVX2 block transpose: 8x8 pixels per step in eight registers; the strips
// that do not fill a whole block go to the SSE2 kernel.
#include <immintrin.h>

#include "common/avx2_util.h"
#include "transform/rotate.h"

namespace vantrel {

void TransposeRGBA_AVX2(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                        ptrdiff_t dstStride, int rows, int cols) {
  TransposeByBlocks<8>(src, srcStride, dst, dstStride, rows, cols,
                       [=](const uint8_t* s, uint8_t* o) {
    __m256i r[8], t[8], u[8];
    for (int q = 0; q < 8; ++q) r[q] = Load(s + q * srcStride);
    // Pairs of rows interleaved, then quads, within each 128-bit lane.
    for (int q = 0; q < 8; q += 2) {
      t[q] = _mm256_unpacklo_epi32(r[q], r[q + 1]);
      t[q + 1] = _mm256_unpackhi_epi32(r[q], r[q + 1]);
    }
    for (int q = 0; q < 8; q += 4) {
      u[q] = _mm256_unpacklo_epi64(t[q], t[q + 2]);
      u[q + 1] = _mm256_unpackhi_epi64(t[q], t[q + 2]);
      u[q + 2] = _mm256_unpacklo_epi64(t[q + 1], t[q + 3]);
      u[q + 3] = _mm256_unpackhi_epi64(t[q + 1], t[q + 3]);
    }
    // u[c] holds columns c (low lane) and c + 4 (high lane) of rows 0-3,
    // u[c + 4] the same of rows 4-7.
    for (int c = 0; c < 4; ++c) {
      Store(o + c * dstStride, _mm256_permute2x128_si256(u[c], u[c + 4], 0x20));
      Store(o + (c + 4) * dstStride, _mm256_permute2x128_si256(u[c], u[c + 4], 0x31));
    }
  }, TransposeRGBA_SSE2);
}

}  // namespace vantrel
