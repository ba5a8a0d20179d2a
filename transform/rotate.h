// Block transpose of 32-bit pixels, the step that turns a band of converted
// rows into columns of a quarter-turned frame.
//
//   dst[k * dstStride + 4 * b ..+3] = src[b * srcStride + 4 * k ..+3]
//   for 0 <= b < rows, 0 <= k < cols
//
// Strides are in bytes and may be negative, so a reversed row order on
// either side costs nothing: start at the last row and step backwards.
// Pixels are moved whole; no alignment is assumed. The SIMD kernels work on
// square blocks held in registers (4x4 for SSE2 and NEON, 8x8 for AVX2) and
// finish the edges with the reference; all of them touch exactly the bytes
// named above.
#ifndef VANTREL_TRANSFORM_ROTATE_H_
#define VANTREL_TRANSFORM_ROTATE_H_

#include <cstddef>
#include <cstdint>

namespace vantrel {

typedef void (*TransposeFunc)(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                              ptrdiff_t dstStride, int rows, int cols);

void TransposeRGBA_C(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride,
                     int rows, int cols);
#if defined(VANTREL_HAVE_SSE2)
void TransposeRGBA_SSE2(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                        ptrdiff_t dstStride, int rows, int cols);
#endif
#if defined(VANTREL_HAVE_AVX2)
void TransposeRGBA_AVX2(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                        ptrdiff_t dstStride, int rows, int cols);
#endif
#if defined(VANTREL_HAVE_NEON)
void TransposeRGBA_NEON(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                        ptrdiff_t dstStride, int rows, int cols);
#endif

TransposeFunc PickTransposeRGBA();

}  // namespace vantrel

#endif  // VANTREL_TRANSFORM_ROTATE_H_
