// Reference block transpose.
#include <cstring>

#include "transform/rotate.h"

namespace vantrel {

void TransposeRGBA_C(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride,
                     int rows, int cols) {
  for (int k = 0; k < cols; ++k) {
    uint8_t* out = dst + k * dstStride;
    const uint8_t* in = src + 4 * k;
    for (int b = 0; b < rows; ++b) std::memcpy(out + 4 * b, in + b * srcStride, 4);
  }
}

}  // namespace vantrel
