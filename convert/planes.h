// Strided camera planes (Android's YUV_420_888 and padded RGBA_8888, and USB
// cameras' packed 4:2:2) into a packed RGBA frame, oriented while converting.
#ifndef VANTREL_CONVERT_PLANES_H_
#define VANTREL_CONVERT_PLANES_H_

#include <cstddef>
#include <cstdint>

#include "convert/scratch.h"
#include "transform/orientation.h"

namespace vantrel {

// Pixel (i, j) is Y = y[i*yRowStride + j] and
// U, V = u, v[(i/2)*uvRowStride + (j/2)*uvPixelStride].
struct YuvPlanes {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  ptrdiff_t yRowStride, uvRowStride, uvPixelStride;
  int width, height;
};

// Pixel (i, j) is the 4 bytes at rgba + i*rowStride + 4*j.
struct RgbaPlane {
  const uint8_t* rgba;
  ptrdiff_t rowStride;
  int width, height;
};

// Packed 4:2:2 rows: pixel (i, j) is the pair at
// data + i*rowStride + 4*(j/2), in `layout` (as VantrelPacked422Layout).
struct Packed422Plane {
  const uint8_t* data;
  ptrdiff_t rowStride;
  int width, height;  // width even
  int layout;
};

// The caller has checked the planes (sizes positive, every index in range)
// and the colour space (a VantrelColorSpace); these only convert. `dst` is
// the packed oriented frame: width x height, or height x width when the
// orientation transposes; quarter turns write it fastest 64-byte aligned.
// `scratch` holds kFrameScratchBytes (convert/scratch.h), 64-byte
// aligned. No heap memory is used, and little stack.
void ConvertYuvPlanes(const YuvPlanes& planes, int colorSpace, Orientation orientation,
                      uint8_t* dst, uint8_t* scratch);
void CopyRgbaPlane(const RgbaPlane& plane, Orientation orientation, uint8_t* dst,
                   uint8_t* scratch);
void ConvertPacked422(const Packed422Plane& plane, int colorSpace, Orientation orientation,
                      uint8_t* dst, uint8_t* scratch);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_PLANES_H_
