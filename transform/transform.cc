#include "transform/transform.h"

#include <cstring>
#include <vector>

#include "Vantrel.h"
#include "transform/mirror_row.h"

namespace vantrel {

TransformMatrix IdentityMatrix() { return {{{1, 0, 0}, {0, 1, 0}}}; }

TransformMatrix FlipHorizontalMatrix(int width) { return {{{-1, 0, width - 1}, {0, 1, 0}}}; }

TransformMatrix FlipVerticalMatrix(int height) { return {{{1, 0, 0}, {0, -1, height - 1}}}; }

// Applying `first` then `second` gives out(p) = in(first(second(p))), so the
// combined map is first * second in homogeneous coordinates.
TransformMatrix ComposeMatrices(const TransformMatrix& first, const TransformMatrix& second) {
  TransformMatrix r{};
  for (int i = 0; i < 2; ++i) {
    const auto& f = first[i];
    r[i][0] = f[0] * second[0][0] + f[1] * second[1][0];
    r[i][1] = f[0] * second[0][1] + f[1] * second[1][1];
    r[i][2] = f[0] * second[0][2] + f[1] * second[1][2] + f[2];
  }
  return r;
}

TransformMatrix MatrixForFlags(int flags, int width, int height) {
  TransformMatrix m = IdentityMatrix();
  if (flags & FLIP_HORIZONTAL) m = ComposeMatrices(m, FlipHorizontalMatrix(width));
  if (flags & FLIP_VERTICAL) m = ComposeMatrices(m, FlipVerticalMatrix(height));
  return m;
}

// A matrix that only mirrors along the axes is a permutation of whole rows,
// each kept or reversed, and can run in place.
bool IsAxisMirror(const TransformMatrix& m, int width, int height, bool* mirrorX, bool* mirrorY) {
  if (m[0][1] != 0 || m[1][0] != 0) return false;
  const int32_t a = m[0][0], c = m[0][2], e = m[1][1], f = m[1][2];
  const bool keepX = a == 1 && c == 0, flipX = a == -1 && c == width - 1;
  const bool keepY = e == 1 && f == 0, flipY = e == -1 && f == height - 1;
  if (!(keepX || flipX) || !(keepY || flipY)) return false;
  *mirrorX = flipX;
  *mirrorY = flipY;
  return true;
}

namespace {

void ApplyMatrixGeneral(uint8_t* rgba, int width, int height, const TransformMatrix& m) {
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  std::vector<uint8_t> source(rgba, rgba + bytes);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int64_t sx = int64_t{m[0][0]} * x + int64_t{m[0][1]} * y + m[0][2];
      if (sx < 0 || sx >= width) continue;
      const int64_t sy = int64_t{m[1][0]} * x + int64_t{m[1][1]} * y + m[1][2];
      if (sy < 0 || sy >= height) continue;
      std::memcpy(rgba + (static_cast<size_t>(y) * width + x) * 4,
                  source.data() + (static_cast<size_t>(sy) * width + sx) * 4, 4);
    }
  }
}

}  // namespace

void ApplyMatrix(uint8_t* rgba, int width, int height, const TransformMatrix& m) {
  if (width <= 0 || height <= 0) return;
  bool mirrorX = false, mirrorY = false;
  if (!IsAxisMirror(m, width, height, &mirrorX, &mirrorY)) {
    ApplyMatrixGeneral(rgba, width, height, m);
    return;
  }
  const size_t stride = static_cast<size_t>(width) * 4;
  auto row = [&](int y) { return rgba + static_cast<size_t>(y) * stride; };
  if (mirrorY) {
    // Row y and row height-1-y trade places, each reversed when mirrorX.
    if (mirrorX) {
      const MirrorSwapRowsFunc swapMirror = PickMirrorSwapRows();
      for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        swapMirror(row(top), row(bottom), width);
      }
      if (height & 1) PickMirrorRowInPlace()(row(height / 2), width);
    } else {
      const SwapRowsFunc swap = PickSwapRows();
      for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        swap(row(top), row(bottom), width);
      }
    }
  } else if (mirrorX) {
    const MirrorInPlaceRowFunc mirror = PickMirrorRowInPlace();
    for (int y = 0; y < height; ++y) mirror(row(y), width);
  }
  // Identity: nothing to touch.
}

}  // namespace vantrel

void ApplyTransformation(unsigned char* rgba, int width, int height,
                         Transformation transformation) {
  // Empty, negative or 32-bit-overflowing frames are left untouched.
  if (rgba == nullptr || width <= 0 || height <= 0) return;
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > UINT32_MAX) return;
  vantrel::ApplyMatrix(rgba, width, height,
                       vantrel::MatrixForFlags(transformation, width, height));
}
