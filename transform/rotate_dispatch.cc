// Transpose-kernel choice. Compiled at baseline flags: only the ISA files
// themselves carry ISA flags.
#include "common/dispatch.h"
#include "transform/rotate.h"

namespace vantrel {

VANTREL_DEFINE_PICK(TransposeRGBA, TransposeFunc)

// Null where no SIMD kernel streams the lines: the block transposes then
// cost fewer instructions for the same bytes.
TransposeLinesFunc PickTransposeLinesRGBA() {
  TransposeLinesFunc f = nullptr;
#if defined(VANTREL_HAVE_AVX2)
  if (TestCpuFlag(kCpuHasAVX2)) f = TransposeLinesRGBA_AVX2;
#endif
#if defined(VANTREL_HAVE_NEON) && defined(__aarch64__)
  if (TestCpuFlag(kCpuHasNEON)) f = TransposeLinesRGBA_NEON;
#endif
  return f;
}

}  // namespace vantrel
