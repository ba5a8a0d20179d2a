// The transforms' kernel tables and their choice. Compiled at baseline
// flags: only the ISA files themselves carry ISA flags; a table here only
// names their kernels.
#include "common/cpu.h"
#include "common/inherit.h"
#include "transform/transform_kernels.h"

namespace vantrel {

const TransformKernels kTransformKernels_C = {MirrorRowInPlace_C, SwapRows_C, MirrorSwapRows_C,
                                              TransposeRGBA_C, nullptr};
#if defined(VANTREL_HAVE_SSE2)
const TransformKernels kTransformKernels_SSE2 = {MirrorRowInPlace_SSE2, SwapRows_SSE2,
                                                 MirrorSwapRows_SSE2, TransposeRGBA_SSE2, nullptr};
#endif
#if defined(VANTREL_HAVE_AVX2)
const TransformKernels kTransformKernels_AVX2 = {MirrorRowInPlace_AVX2, SwapRows_AVX2,
                                                 MirrorSwapRows_AVX2, TransposeRGBA_AVX2,
                                                 TransposeLinesRGBA_AVX2};
#endif
#if defined(VANTREL_HAVE_NEON)
const TransformKernels kTransformKernels_NEON = {MirrorRowInPlace_NEON, SwapRows_NEON,
                                                 MirrorSwapRows_NEON, TransposeRGBA_NEON,
#if defined(__aarch64__)
                                                 TransposeLinesRGBA_NEON
#else
                                                 nullptr  // armv7-a has no streaming store
#endif
};
#endif

namespace {

TransformKernels Over(const TransformKernels& k, const TransformKernels& weaker) {
  TransformKernels out = k;
  Inherit(&out.mirrorRowInPlace, weaker.mirrorRowInPlace);
  Inherit(&out.swapRows, weaker.swapRows);
  Inherit(&out.mirrorSwapRows, weaker.mirrorSwapRows);
  Inherit(&out.transposeRGBA, weaker.transposeRGBA);
  Inherit(&out.transposeLinesRGBA, weaker.transposeLinesRGBA);
  return out;
}

TransformKernels Strongest() {
  TransformKernels k = kTransformKernels_C;
#if defined(VANTREL_HAVE_SSE2)
  if (TestCpuFlag(kCpuHasSSE2)) k = Over(kTransformKernels_SSE2, k);
#endif
#if defined(VANTREL_HAVE_AVX2)
  if (TestCpuFlag(kCpuHasAVX2)) k = Over(kTransformKernels_AVX2, k);
#endif
#if defined(VANTREL_HAVE_NEON)
  if (TestCpuFlag(kCpuHasNEON)) k = Over(kTransformKernels_NEON, k);
#endif
  return k;
}

}  // namespace

const TransformKernels& PickTransformKernels() {
  static const TransformKernels kernels = Strongest();
  return kernels;
}

}  // namespace vantrel
