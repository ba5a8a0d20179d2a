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

namespace {

struct StreamOps {
  // Two back-to-back streaming stores complete the line.
  void Line(uint8_t* d, __m256i a, __m256i b) const {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(d), a);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(d + 32), b);
  }
  void Plain(uint8_t* d, __m256i v) const { Store(d, v); }
  void Keep(uint8_t* slot, __m256i v) const { Store(slot, v); }
  __m256i Take(const uint8_t* slot) const { return Load(slot); }
};

// Four source columns of rows q and q + 4 * kPair (the register's two lanes)
// transposed within each lane, for q = 0..3: out[c] holds column c of rows
// 0-3 and of rows 4*kPair .. 4*kPair + 3.
template <int kPair>
inline void Transpose4Pairs(const uint8_t* s, ptrdiff_t stride, __m256i out[4]) {
  __m256i a[4];
  for (int q = 0; q < 4; ++q) {
    a[q] = _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(s + q * stride)),
                                   Load128(s + (q + 4 * kPair) * stride), 1);
  }
  const __m256i t0 = _mm256_unpacklo_epi32(a[0], a[1]), t1 = _mm256_unpackhi_epi32(a[0], a[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(a[2], a[3]), t3 = _mm256_unpackhi_epi32(a[2], a[3]);
  out[0] = _mm256_unpacklo_epi64(t0, t2);
  out[1] = _mm256_unpackhi_epi64(t0, t2);
  out[2] = _mm256_unpacklo_epi64(t1, t3);
  out[3] = _mm256_unpackhi_epi64(t1, t3);
}

}  // namespace

// Four output rows per step. A 16-row band loads rows q | q + 8 into one
// register, so that after the in-lane transposes a lane swap gives each
// output row's two halves; an 8-row band loads rows q | q + 4, whose
// transposes are the rows' halves already.
void TransposeLinesRGBA_AVX2(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                             ptrdiff_t dstStride, int rows, int cols, uint8_t* carry, int mode) {
  const int full = cols & ~3;
  int k = 0;
  if (rows == 16) {
    for (; k < full; k += 4) {
      __m256i u[4], v[4];
      Transpose4Pairs<2>(src + 4 * k, srcStride, u);
      Transpose4Pairs<2>(src + 4 * srcStride + 4 * k, srcStride, v);
      for (int c = 0; c < 4; ++c) {
        StoreBandRow(dst + (k + c) * dstStride, _mm256_permute2x128_si256(u[c], v[c], 0x20),
                     _mm256_permute2x128_si256(u[c], v[c], 0x31), carry + 32 * ((k + c) / 2),
                     rows, mode, StreamOps());
      }
    }
  } else {
    for (; k < full; k += 4) {
      __m256i u[4];
      Transpose4Pairs<1>(src + 4 * k, srcStride, u);
      for (int c = 0; c < 4; ++c) {
        StoreBandRow(dst + (k + c) * dstStride, u[c], u[c], carry + 32 * ((k + c) / 2), rows,
                     mode, StreamOps());
      }
    }
  }
  if (k < cols) {
    TransposeLinesRGBA_C(src + 4 * k, srcStride, dst + k * dstStride, dstStride, rows, cols - k,
                         carry + 32 * (k / 2), mode);
  }
  if (mode & kLinesFence) _mm_sfence();
}

}  // namespace vantrel
