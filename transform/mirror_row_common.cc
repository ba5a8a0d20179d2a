// Portable reference mirror kernels.
#include <cstring>

#include "transform/mirror_row.h"

namespace vantrel {
namespace {
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
}  // namespace

void MirrorRowInPlace_C(uint8_t* row, int width) {
  // Stops where the ends meet: width 5 swaps 0 with 4 and 1 with 3, leaving 2 in place. Width 0
  // starts with r = -1 and does nothing.
  for (int l = 0, r = width - 1; l < r; ++l, --r) {
    const uint32_t a = Load32(row + 4 * l);
    Store32(row + 4 * l, Load32(row + 4 * r));
    Store32(row + 4 * r, a);
  }
}

void SwapRows_C(uint8_t* a, uint8_t* b, int width) {
  for (int x = 0; x < width; ++x) {
    const uint32_t t = Load32(a + 4 * x);
    Store32(a + 4 * x, Load32(b + 4 * x));
    Store32(b + 4 * x, t);
  }
}

void MirrorSwapRows_C(uint8_t* a, uint8_t* b, int width) {
  for (int x = 0; x < width; ++x) {
    const int r = width - 1 - x;
    // Each pass settles columns x and r in both rows, so going past the middle would undo earlier
    // swaps. At width 3, x = r = 1 still runs and trades the middle pixels.
    if (x > r) break;
    const uint32_t ax = Load32(a + 4 * x), ar = Load32(a + 4 * r);
    const uint32_t bx = Load32(b + 4 * x), br = Load32(b + 4 * r);
    Store32(a + 4 * x, br);
    Store32(a + 4 * r, bx);
    Store32(b + 4 * x, ar);
    Store32(b + 4 * r, ax);
  }
}

}  // namespace vantrel
