// What every SSE2 file shares: unaligned 16- and 8-byte loads and stores.
// The helpers have internal linkage, so each ISA file keeps its own copy
// built with its own flags (as in avx2_util.h).
#ifndef VANTREL_COMMON_SSE2_UTIL_H_
#define VANTREL_COMMON_SSE2_UTIL_H_

#include <emmintrin.h>

#include <cstdint>

namespace vantrel {
namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load64(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void Store64(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

}  // namespace
}  // namespace vantrel

#endif  // VANTREL_COMMON_SSE2_UTIL_H_
