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

// The SIMD kernels' walk: kBlock x kBlock blocks, `block(src, dst)` moving
// one, and the strips that fill no whole block (right of the full blocks'
// rows, then every row below them) left to `edge`.
template <int kBlock, typename Block>
inline void TransposeByBlocks(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                              ptrdiff_t dstStride, int rows, int cols, Block block,
                              TransposeFunc edge) {
  const int fullRows = rows - rows % kBlock, fullCols = cols - cols % kBlock;
  for (int b = 0; b < fullRows; b += kBlock) {
    const uint8_t* s = src + b * srcStride;
    uint8_t* d = dst + 4 * b;
    for (int k = 0; k < fullCols; k += kBlock, s += 4 * kBlock, d += kBlock * dstStride) {
      block(s, d);
    }
  }
  if (fullCols < cols) {
    edge(src + 4 * fullCols, srcStride, dst + fullCols * dstStride, dstStride, fullRows,
         cols - fullCols);
  }
  if (fullRows < rows) {
    edge(src + fullRows * srcStride, srcStride, dst + 4 * fullRows, dstStride, rows - fullRows,
         cols);
  }
}

}  // namespace vantrel

#endif  // VANTREL_TRANSFORM_ROTATE_H_
