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
// The output is written as one monotonic stream, which measures cheaper than
// any order that jumps back at each row: rows ascending, or descending when
// each row is mirrored (its stores descend too). The source then jumps at
// each row for a single flip only, and it is the smaller of the two streams.
struct RowTarget {
  uint8_t* rgba;
  size_t stride;
  int height;
  bool reverseRows;
  bool mirrored;

  RowTarget(uint8_t* rgba, int width, int height, Orientation orientation)
      : rgba(rgba),
        stride(static_cast<size_t>(width) * 4),
        height(height),
        reverseRows(orientation.reverseRows()),
        mirrored(orientation.reverseEachRow()) {}

  uint8_t* Row(int i) const { return rgba + static_cast<size_t>(i) * stride; }
  int SourceRow(int i) const { return reverseRows ? height - 1 - i : i; }
  // Calls row(dst, sourceRow) for every output row, in write order.
  template <typename RowFunc>
  void ForEachRow(RowFunc row) const {
    for (int k = 0; k < height; ++k) {
      const int i = mirrored ? height - 1 - k : k;
      row(Row(i), SourceRow(i));
    }
  }
  // True when rows land as converted: in order and unreversed.
  bool RowsInPlace() const { return !reverseRows && !mirrored; }
  // True when the walk reads the source rows from the bottom up (one flip).
  bool SourceRowsDescend() const { return reverseRows != mirrored; }
  // Every row and the row order reversed: the frame is one reversed run.
  bool Reversed() const { return reverseRows && mirrored; }
};

// Each format's converter, as the format table holds it: converts a frame,
// logging exactly as the exported converter does.
void ConvertRAW(const uint8_t* src, int width, int height, const RowTarget& target);
void ConvertI420(const uint8_t* src, int width, int height, const RowTarget& target);
void ConvertNV12(const uint8_t* src, int width, int height, const RowTarget& target);
void ConvertNV21(const uint8_t* src, int width, int height, const RowTarget& target);
void ConvertRGB(const uint8_t* src, int width, int height, const RowTarget& target);
void ConvertRGB565(const uint8_t* src, int width, int height, const RowTarget& target);
void CopyRGBX(const uint8_t* src, int width, int height, const RowTarget& target);

// Converts a frame of a supported `format` into `rgba` exactly as the
// exported converter would (same checks, same log lines), placed by
// `orientation` (no transpose). RGBX copies width*height*4 bytes. Width and
// height are non-negative here.
void ConvertToRGBA(PixelFormats format, const uint8_t* src, uint8_t* rgba, int width, int height,
                   Orientation orientation);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_CONVERT_H_
