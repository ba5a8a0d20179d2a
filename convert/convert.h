// Frame-level conversion with row placement, for the pipeline: converting
// straight into the oriented positions saves a second pass over the frame.
#ifndef VANTREL_CONVERT_CONVERT_H_
#define VANTREL_CONVERT_CONVERT_H_

#include <cstddef>
#include <cstdint>

#include "Vantrel.h"
#include "transform/orientation.h"

namespace vantrel {

// Which source row feeds each output row of a width x height RGBA frame, for
// an orientation without a transpose: output row i takes source row
// height-1-i when rows are reversed. With each row reversed the plane code
// converts through the mirrored row kernels, which store the pixels in
// reverse, so no row is touched twice.
//
// Walk order, as measured on x86-64 (1920x1080 and 640x480, fresh frames
// from a ring larger than the caches and hot ones):
// - Frames that fit the caches (below kCachedFrameBytes), and frames written
//   with streaming stores, read the source from the top down, as it lies in
//   memory, and place each row wherever it goes: a fresh source read from
//   the bottom up loses the hardware prefetchers at every row (single flips
//   at 1.5-2.6x flags 0 that way, 1.0-1.3x in order).
// - Larger frames written with ordinary stores go out as one monotonic
//   stream: rows ascending, or descending when each row is mirrored (its
//   stores descend too). An output that jumps back at every row costs
//   1.5-2x; the source read from the bottom up costs little when the walk
//   fetches the next source row ahead (PrefetchRow).
constexpr size_t kCachedFrameBytes = size_t{4} << 20;

struct RowTarget {
  uint8_t* rgba;
  size_t stride;
  int height;
  bool reverseRows;
  bool mirrored;
  bool streamed;
  bool sourceInOrder;

  // `streamed`: the rows are stored with streaming stores (the converter
  // has streaming rows for this frame, and fences them after its walk).
  RowTarget(uint8_t* rgba, int width, int height, Orientation orientation, bool streamed = false)
      : rgba(rgba),
        stride(static_cast<size_t>(width) * 4),
        height(height),
        reverseRows(orientation.reverseRows()),
        mirrored(orientation.reverseEachRow()),
        streamed(streamed),
        sourceInOrder(streamed || stride * static_cast<size_t>(height < 0 ? 0 : height) <
                                      kCachedFrameBytes) {}

  uint8_t* Row(int i) const { return rgba + static_cast<size_t>(i) * stride; }
  // Calls row(dst, sourceRow) for every output row, in walk order.
  // The output and source rows each step by one, up or down, so the walk
  // keeps one pointer and one index.
  template <typename RowFunc>
  void ForEachRow(RowFunc row) const {
    if (height <= 0) return;
    const bool outputDown = sourceInOrder ? reverseRows : mirrored;
    const bool sourceDown = !sourceInOrder && reverseRows != mirrored;
    const ptrdiff_t step = outputDown ? -static_cast<ptrdiff_t>(stride) : static_cast<ptrdiff_t>(stride);
    uint8_t* out = Row(outputDown ? height - 1 : 0);
    int s = sourceDown ? height - 1 : 0;
    const int sourceStep = sourceDown ? -1 : 1;
    for (int k = 0; k < height; ++k, out += step, s += sourceStep) row(out, s);
  }
  // True when rows land as converted: in order and unreversed.
  bool RowsInPlace() const { return !reverseRows && !mirrored; }
  // True when the walk reads the source rows from the bottom up (one flip).
  bool SourceRowsDescend() const { return !sourceInOrder && reverseRows != mirrored; }
  // Every row and the row order reversed: the frame is one reversed run.
  bool Reversed() const { return reverseRows && mirrored; }
};

// With a single flip the source is read a row at a time from the bottom up,
// each row left to right; the hardware prefetchers lose the stream at every
// row. Fetching the next row while this one converts keeps it in cache. Into
// L2 (locality 2, prefetcht1 on x86): a fresh 1920x1080 NV21 frame's single
// flips measured 1.0-1.05x flags 0 that way, 1.8x fetched into L1.
// Always inlined, and so must be any function made of these alone: GCC
// finds such a function free of side effects and drops its calls.
__attribute__((always_inline)) inline void PrefetchRow(const uint8_t* row, size_t bytes) {
  for (size_t o = 0; o < bytes; o += 64) __builtin_prefetch(row + o, 0, 2);
}

// Each format's converter, as the format table holds it: converts a frame,
// logging exactly as the exported converter does.
void ConvertRAW(const uint8_t* src, int width, int height, const RowTarget& target);
void ConvertI420(const uint8_t* src, int width, int height, const RowTarget& target);
void ConvertNV12(const uint8_t* src, int width, int height, const RowTarget& target);
void ConvertNV21(const uint8_t* src, int width, int height, const RowTarget& target);
void ConvertRGB(const uint8_t* src, int width, int height, const RowTarget& target);
void ConvertRGB565(const uint8_t* src, int width, int height, const RowTarget& target);
void CopyRGBX(const uint8_t* src, int width, int height, const RowTarget& target);

// The exported converters' body: one format's converter, rows in place and
// unoriented. Instantiated in convert.cc for the six converters, each calling
// its converter directly, not through the format table, so that the
// unoriented row walk is inlined there (through the table it is not:
// measured on ARM, 9 more instructions a row).
template <void (*Convert)(const uint8_t*, int, int, const RowTarget&)>
void ConvertInPlace(const uint8_t* src, uint8_t* rgba, int width, int height);

// Converts a frame of a supported `format` into `rgba` exactly as the
// exported converter would (same checks, same log lines), placed by
// `orientation` (no transpose). RGBX copies width*height*4 bytes. Width and
// height are non-negative here.
void ConvertToRGBA(PixelFormats format, const uint8_t* src, uint8_t* rgba, int width, int height,
                   Orientation orientation);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_CONVERT_H_
