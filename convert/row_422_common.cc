// Portable reference kernels for packed 4:2:2 rows.
#include <cstddef>

#include "convert/row_422.h"
#include "convert/yuv_math.h"

namespace vantrel {
namespace {

// Byte offsets of a pair's Y0, Y1, U and V.
template <bool kUYVY>
struct PairBytes {
  static constexpr int y0 = kUYVY ? 1 : 0, y1 = kUYVY ? 3 : 2, u = kUYVY ? 0 : 1, v = kUYVY ? 2 : 3;
};

template <int kSpace, bool kUYVY, bool kMirror>
void Packed422Row(const uint8_t* src, uint8_t* dst, int width) {
  using B = PairBytes<kUYVY>;
  constexpr YuvColorSpace space = static_cast<YuvColorSpace>(kSpace);
  const ptrdiff_t step = kMirror ? -4 : 4;
  uint8_t* out = kMirror ? dst + 4 * static_cast<ptrdiff_t>(width - 1) : dst;
  for (int j = 0; j < width; ++j, out += step) {
    const uint8_t* p = src + 4 * static_cast<size_t>(j / 2);
    YuvPixel<space>(p[(j & 1) ? B::y1 : B::y0], p[B::u], p[B::v], out);
  }
}

}  // namespace

VANTREL_DEFINE_422_ROWS(C)

}  // namespace vantrel
