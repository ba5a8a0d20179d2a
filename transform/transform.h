// The in-place mirror of an RGBA frame.
#ifndef VANTREL_TRANSFORM_TRANSFORM_H_
#define VANTREL_TRANSFORM_TRANSFORM_H_

#include <cstdint>

#include "transform/orientation.h"

namespace vantrel {

// Applies an orientation without a transpose to a width x height RGBA frame
// in place, with no working image: rows trade places and/or are reversed.
// The identity touches nothing. The caller checks the sizes (both positive).
void MirrorInPlace(uint8_t* rgba, int width, int height, Orientation orientation);

}  // namespace vantrel

#endif  // VANTREL_TRANSFORM_TRANSFORM_H_
