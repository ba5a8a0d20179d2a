// AVX2 block transpose: 8x8 pixels per step in eight registers; the strips
// that do not fill a whole block go to the SSE2 kernel.
#include <immintrin.h>

#include "transform/rotate.h"

namespace vantrel {
namespace {

inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

}  // namespace

void TransposeRGBA_AVX2(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                        ptrdiff_t dstStride, int rows, int cols) {
  const int rows8 = rows & ~7, cols8 = cols & ~7;
  for (int b = 0; b < rows8; b += 8) {
    const uint8_t* s = src + b * srcStride;
    uint8_t* d = dst + 4 * b;
    for (int k = 0; k < cols8; k += 8) {
      __m256i r[8];
      for (int q = 0; q < 8; ++q) r[q] = Load(s + q * srcStride + 4 * k);
      // Pairs of rows interleaved, then quads, within each 128-bit lane.
      __m256i t[8], u[8];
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
      uint8_t* o = d + k * dstStride;
      for (int c = 0; c < 4; ++c) {
        Store(o + c * dstStride, _mm256_permute2x128_si256(u[c], u[c + 4], 0x20));
        Store(o + (c + 4) * dstStride, _mm256_permute2x128_si256(u[c], u[c + 4], 0x31));
      }
    }
  }
  if (cols8 < cols) {
    TransposeRGBA_SSE2(src + 4 * cols8, srcStride, dst + cols8 * dstStride, dstStride, rows8,
                       cols - cols8);
  }
  if (rows8 < rows) {
    TransposeRGBA_SSE2(src + rows8 * srcStride, srcStride, dst + 4 * rows8, dstStride,
                       rows - rows8, cols);
  }
}

}  // namespace vantrel
