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

namespace {

struct Half {
  uint8_t bytes[32];
};
struct CopyOps {
  void Line(uint8_t* d, const Half& a, const Half& b) const {
    std::memcpy(d, a.bytes, 32);
    std::memcpy(d + 32, b.bytes, 32);
  }
  void Plain(uint8_t* d, const Half& h) const { std::memcpy(d, h.bytes, 32); }
  void Keep(uint8_t* slot, const Half& h) const { std::memcpy(slot, h.bytes, 32); }
  Half Take(const uint8_t* slot) const {
    Half h;
    std::memcpy(h.bytes, slot, 32);
    return h;
  }
};

}  // namespace

void TransposeLinesRGBA_C(const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                          ptrdiff_t dstStride, int rows, int cols, uint8_t* carry, int mode) {
  for (int k = 0; k < cols; ++k) {
    Half lo{}, hi{};
    for (int b = 0; b < rows; ++b) {
      std::memcpy((b < 8 ? lo.bytes : hi.bytes) + 4 * (b & 7), src + b * srcStride + 4 * k, 4);
    }
    StoreBandRow(dst + k * dstStride, lo, hi, carry + 32 * (k / 2), rows, mode, CopyOps());
  }
}

}  // namespace vantrel
