#include "transform/transform.h"

#include <cstddef>

#include "Vantrel.h"
#include "transform/transform_kernels.h"

namespace vantrel {

void MirrorInPlace(uint8_t* rgba, int width, int height, Orientation orientation) {
  const size_t stride = static_cast<size_t>(width) * 4;
  auto row = [&](int y) { return rgba + static_cast<size_t>(y) * stride; };
  const TransformKernels& k = PickTransformKernels();
  if (orientation.reverseRows()) {
    // Row y and row height-1-y trade places, each reversed when rows are.
    if (orientation.reverseEachRow()) {
      const MirrorSwapRowsFunc swapMirror = k.mirrorSwapRows;
      for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        swapMirror(row(top), row(bottom), width);
      }
      if (height & 1) k.mirrorRowInPlace(row(height / 2), width);
    } else {
      const SwapRowsFunc swap = k.swapRows;
      for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        swap(row(top), row(bottom), width);
      }
    }
  } else if (orientation.reverseEachRow()) {
    const MirrorRowInPlaceFunc mirror = k.mirrorRowInPlace;
    for (int y = 0; y < height; ++y) mirror(row(y), width);
  }
}

}  // namespace vantrel
