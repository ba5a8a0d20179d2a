// Frame-level conversion with row placement, for the pipeline: converting
// straight into the oriented positions saves a second pass over the frame.
#ifndef VANTREL_CONVERT_CONVERT_H_
#define VANTREL_CONVERT_CONVERT_H_

#include <cstddef>
#include <cstdint>

#include "Vantrel.h"
#include "transform/mirror_row.h"
#include "transform/orientation.h"

namespace vantrel {

// Where converted row i goes in a width x height RGBA frame, for an
// orientation without a transpose: row height-1-i when rows are reversed,
// and the written row reversed in place when each row is.
struct RowTarget {
  uint8_t* rgba;
  size_t stride;
  int height;
  bool reverseRows;
  MirrorRowInPlaceFunc mirrorRow;  // null: rows stay as converted

  RowTarget(uint8_t* rgba, int width, int height, Orientation orientation);

  uint8_t* Row(int i) const {
    return rgba + static_cast<size_t>(reverseRows ? height - 1 - i : i) * stride;
  }
  // Reverses a row just written into Row(i) when each row is mirrored.
  void ReverseIfMirrored(uint8_t* row, int width) const {
    if (mirrorRow != nullptr) mirrorRow(row, width);
  }
  // True when rows land as converted: in order and unreversed.
  bool RowsInPlace() const { return !reverseRows && mirrorRow == nullptr; }
};

// Converts a frame of a supported `format` into `rgba` exactly as the
// exported converter would (same checks, same log lines), placed by
// `orientation` (no transpose). RGBX copies width*height*4 bytes. Width and
// height are non-negative here.
void ConvertToRGBA(PixelFormats format, const uint8_t* src, uint8_t* rgba, int width, int height,
                   Orientation orientation);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_CONVERT_H_
