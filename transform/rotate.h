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
#include <cstring>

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

// The same transpose for one band of a quarter-turned frame, written as
// whole 64-byte output lines with streaming stores, so that no output line is
// read before it is written and few write streams are open at once: each
// line is completed by two back-to-back 32-byte stores before the next.
//
// The band is `rows` source rows (16, or 8 for the frame's one narrow band)
// that become output columns [c0, c0 + rows) of `cols` output rows. Every
// output row starts 32-byte aligned, on a line or halfway into one (the
// frame is 64-byte aligned and its stride a multiple of 32), so a band gives
// each row one whole line, or two halves. A half that the band's line shares
// with the next band waits in the row's 32-byte `carry` slot (slot k / 2 of
// row k: the halfway rows alternate with the aligned ones) and is written
// together with its other half. Halves at a row's end that share their line
// with the next or previous row are plain stores.
//
// mode: kLinesDescending when the frame's bands come in descending output
// column order (else ascending); kLinesLeftEdge on the band with c0 == 0;
// kLinesFence on a frame's last call, which fences the streamed stores
// before it returns (a fence per call would wait for every drain).
// A frame's bands must all come in the one order, each once.
enum : int { kLinesDescending = 1, kLinesLeftEdge = 2, kLinesFence = 4 };
typedef void (*TransposeLinesFunc)(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                                   ptrdiff_t dstStride, int rows, int cols, uint8_t* carry,
                                   int mode);
void TransposeLinesRGBA_C(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                          ptrdiff_t dstStride, int rows, int cols, uint8_t* carry, int mode);
#if defined(VANTREL_HAVE_AVX2)
void TransposeLinesRGBA_AVX2(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                             ptrdiff_t dstStride, int rows, int cols, uint8_t* carry, int mode);
#endif
#if defined(VANTREL_HAVE_NEON) && defined(__aarch64__)
// Streams with stnp, ordered like any store by the store's release when the
// frame is published. armv7-a has no streaming store, and there the block
// transposes cost fewer instructions.
void TransposeLinesRGBA_NEON(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                             ptrdiff_t dstStride, int rows, int cols, uint8_t* carry, int mode);
#endif

// How one output row's pixels of a band are stored: `lo` and `hi` are its
// first and second 8 pixels (hi unused for an 8-row band), given to the
// policy's Line (a 64-byte line from two halves, streamed), Plain (a half,
// any store) and Keep / Take (the carry slot). The reference and the SIMD
// kernels share it.
// `startsLine`: the row's band starts a line (d is 64-byte aligned).
template <typename Half, typename Ops>
inline void StoreBandRow(uint8_t* d, bool startsLine, Half lo, Half hi, uint8_t* slot, int rows,
                         int mode, Ops ops) {
  const bool leftEdge = (mode & kLinesLeftEdge) != 0;
  if (startsLine) {
    if (rows == 16) {
      ops.Line(d, lo, hi);
    } else {
      ops.Plain(d, lo);  // the row's last half line, shared with the next row
    }
    return;
  }
  if ((mode & kLinesDescending) == 0) {
    // Line [d - 32, d + 32) is the carried half and lo; hi starts the next.
    if (leftEdge) {
      ops.Plain(d, lo);  // shared with the previous row's end
    } else {
      ops.Line(d - 32, ops.Take(slot), lo);
    }
    if (rows == 16) ops.Keep(slot, hi);
    return;
  }
  // Descending: line [d + 32, d + 96) is hi and the carried half; lo ends
  // the line before, which the next band completes.
  if (rows == 16) ops.Line(d + 32, hi, ops.Take(slot));
  if (leftEdge) {
    ops.Plain(d, lo);
  } else {
    ops.Keep(slot, lo);
  }
}
template <typename Half, typename Ops>
inline void StoreBandRow(uint8_t* d, Half lo, Half hi, uint8_t* slot, int rows, int mode,
                         Ops ops) {
  StoreBandRow(d, (reinterpret_cast<uintptr_t>(d) & 32) == 0, lo, hi, slot, rows, mode, ops);
}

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
