// Mirror transforms as integer matrices. For target pixel (x, y) the source
// pixel is (a*x + b*y + c, d*x + e*y + f) with the matrix ((a, b, c), (d, e, f)).
#ifndef VANTREL_TRANSFORM_TRANSFORM_H_
#define VANTREL_TRANSFORM_TRANSFORM_H_

#include <array>
#include <cstdint>

namespace vantrel {

// Fixed two rows of three: a frame's matrix never allocates.
typedef std::array<std::array<int32_t, 3>, 2> TransformMatrix;

TransformMatrix IdentityMatrix();
TransformMatrix FlipHorizontalMatrix(int width);
TransformMatrix FlipVerticalMatrix(int height);
// The single pass equal to applying `first` and then `second`.
TransformMatrix ComposeMatrices(const TransformMatrix& first, const TransformMatrix& second);
// The matrix of a flag set: horizontal before vertical; other bits ignored.
TransformMatrix MatrixForFlags(int flags, int width, int height);

// True when m only mirrors along the axes (a permutation of whole rows, each
// kept or reversed); reports which axes are mirrored.
bool IsAxisMirror(const TransformMatrix& m, int width, int height, bool* mirrorX, bool* mirrorY);

// Applies m to a width x height RGBA frame in place. Mirrors (the only
// matrices the flags produce) run in place without a working image; any
// other matrix goes through a scratch copy, and a target pixel whose source
// falls outside the frame keeps its value. The caller checks the sizes.
void ApplyMatrix(uint8_t* rgba, int width, int height, const TransformMatrix& m);

}  // namespace vantrel

#endif  // VANTREL_TRANSFORM_TRANSFORM_H_
