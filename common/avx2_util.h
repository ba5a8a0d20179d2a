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

}  // namespace
}  // namespace vantrel

#endif  // VANTREL_COMMON_AVX2_UTIL_H_
