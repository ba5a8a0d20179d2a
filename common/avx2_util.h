// What every AVX2 file shares. Include only from files built with -mavx2;
// the helpers have internal linkage, so no other file can pick up their
// VEX-encoded copies.
#ifndef VANTREL_COMMON_AVX2_UTIL_H_
#define VANTREL_COMMON_AVX2_UTIL_H_

#include <immintrin.h>

#include <cstdint>

#if !defined(VANTREL_HAVE_SSE2)  // short rows and edges go to the SSE2 kernels
#error "AVX2 kernels are built only together with the SSE2 kernels"
#endif

namespace vantrel {
namespace {

inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// A constant clang may not look into, for the vpermd controls and the YUV
// rows' alpha. clang's shuffle combiner rewrites vpermd into vpermilps +
// vpermpd (through the float domain) or vpshufd + vpermq, and the alpha
// interleave into vpermilpd + punpcklbw: with clang 14 -mavx2 the YUV rows
// ran 4-12% behind GCC's and the in-place mirror of 640-pixel rows 27%.
// GCC keeps them as written and skips this: behind it GCC allocates
// registers differently, for no gain.
inline __m256i Opaque(__m256i v) {
#if defined(__clang__)
  asm("" : "+x"(v));
#endif
  return v;
}

// The eight dwords of v (eight RGBA pixels) in reverse order.
inline __m256i Reverse8x32(__m256i v) {
  return _mm256_permutevar8x32_epi32(v, Opaque(_mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)));
}

}  // namespace
}  // namespace vantrel

#endif  // VANTREL_COMMON_AVX2_UTIL_H_
