// Row kernels for the mirror transform. Pixels are 4-byte units moved
// whole; rows need no particular alignment. Each kernel touches exactly the
// 4 * width bytes of the rows it is given.
#ifndef VANTREL_TRANSFORM_MIRROR_ROW_H_
#define VANTREL_TRANSFORM_MIRROR_ROW_H_

#include <cstdint>
#include <cstring>

namespace vantrel {

// Exchanges two pixels; the tail step of the SIMD kernels.
inline void SwapPixel(uint8_t* a, uint8_t* b) {
  uint32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  std::memcpy(a, &y, 4);
  std::memcpy(b, &x, 4);
}

// row := reverse(row)
typedef void (*MirrorRowInPlaceFunc)(uint8_t* row, int width);
// a := b, b := a
typedef void (*SwapRowsFunc)(uint8_t* a, uint8_t* b, int width);
// a := reverse(b), b := reverse(a); a and b are distinct rows.
typedef void (*MirrorSwapRowsFunc)(uint8_t* a, uint8_t* b, int width);

void MirrorRowInPlace_C(uint8_t* row, int width);
void SwapRows_C(uint8_t* a, uint8_t* b, int width);
void MirrorSwapRows_C(uint8_t* a, uint8_t* b, int width);

#if defined(VANTREL_HAVE_SSE2)
void MirrorRowInPlace_SSE2(uint8_t* row, int width);
void SwapRows_SSE2(uint8_t* a, uint8_t* b, int width);
void MirrorSwapRows_SSE2(uint8_t* a, uint8_t* b, int width);
#endif
#if defined(VANTREL_HAVE_AVX2)
void MirrorRowInPlace_AVX2(uint8_t* row, int width);
void SwapRows_AVX2(uint8_t* a, uint8_t* b, int width);
void MirrorSwapRows_AVX2(uint8_t* a, uint8_t* b, int width);
#endif
#if defined(VANTREL_HAVE_NEON)
void MirrorRowInPlace_NEON(uint8_t* row, int width);
void SwapRows_NEON(uint8_t* a, uint8_t* b, int width);
void MirrorSwapRows_NEON(uint8_t* a, uint8_t* b, int width);
#endif

}  // namespace vantrel

#endif  // VANTREL_TRANSFORM_MIRROR_ROW_H_
