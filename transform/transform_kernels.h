// The transforms' kernels, one table per ISA laid over the weaker one as the
// converters' row tables are (convert/row.h): a null entry takes the weaker
// table's kernel. Picked once.
#ifndef VANTREL_TRANSFORM_TRANSFORM_KERNELS_H_
#define VANTREL_TRANSFORM_TRANSFORM_KERNELS_H_

#include "transform/mirror_row.h"
#include "transform/rotate.h"

namespace vantrel {

struct TransformKernels {
  MirrorRowInPlaceFunc mirrorRowInPlace;
  SwapRowsFunc swapRows;
  MirrorSwapRowsFunc mirrorSwapRows;
  TransposeFunc transposeRGBA;
  // Null in every table of a CPU that has no kernel streaming whole lines:
  // the block transposes then cost fewer instructions for the same bytes
  // (the C table's null means none, not the reference).
  TransposeLinesFunc transposeLinesRGBA;
};

extern const TransformKernels kTransformKernels_C;
#if defined(VANTREL_HAVE_SSE2)
extern const TransformKernels kTransformKernels_SSE2;
#endif
#if defined(VANTREL_HAVE_AVX2)
extern const TransformKernels kTransformKernels_AVX2;
#endif
#if defined(VANTREL_HAVE_NEON)
extern const TransformKernels kTransformKernels_NEON;
#endif

// The strongest tables this build has and this CPU runs, laid over each
// other (honours VANTREL_DISABLE_SIMD and VANTREL_MAX_ISA); chosen once.
const TransformKernels& PickTransformKernels();

}  // namespace vantrel

#endif  // VANTREL_TRANSFORM_TRANSFORM_KERNELS_H_
