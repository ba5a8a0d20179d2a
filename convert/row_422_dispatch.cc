// Kernel choice for packed 4:2:2 rows. Compiled at baseline flags.
#include "common/cpu.h"
#include "convert/row_422.h"

namespace vantrel {
namespace {

// The reference, then each ISA this build has and this CPU runs, strongest
// last.
template <int kSpace, bool kUYVY, bool kMirror>
PackedRowFunc Pick() {
// ISA is pasted into the kernel names, so an ISA needs all four kernels declared, though the
// constant template arguments choose just one.
#define VANTREL_422_KERNEL(ISA)                                                          \
  (kUYVY ? (kMirror ? UYVYToRGBAMirrorRowCS_##ISA<kSpace> : UYVYToRGBARowCS_##ISA<kSpace>) \
         : (kMirror ? YUYVToRGBAMirrorRowCS_##ISA<kSpace> : YUYVToRGBARowCS_##ISA<kSpace>))
  PackedRowFunc k = VANTREL_422_KERNEL(C);
#if defined(VANTREL_HAVE_SSE2)
  // Separate ifs, not an else chain: a later match overwrites k, so a CPU with SSE2 and AVX2 ends
  // on AVX2.
  if (TestCpuFlag(kCpuHasSSE2)) k = VANTREL_422_KERNEL(SSE2);
#endif
#if defined(VANTREL_HAVE_AVX2)
  if (TestCpuFlag(kCpuHasAVX2)) k = VANTREL_422_KERNEL(AVX2);
#endif
#if defined(VANTREL_HAVE_NEON)
  if (TestCpuFlag(kCpuHasNEON)) k = VANTREL_422_KERNEL(NEON);
#endif
#undef VANTREL_422_KERNEL
  return k;
}

template <int kSpace>
PackedRowFunc PickInSpace(int layout, bool mirrored) {
  // Any layout value other than kYUYV is handled as UYVY.
  if (layout == static_cast<int>(Packed422Layout::kYUYV)) {
    return mirrored ? Pick<kSpace, false, true>() : Pick<kSpace, false, false>();
  }
  return mirrored ? Pick<kSpace, true, true>() : Pick<kSpace, true, false>();
}

}  // namespace

// Turns run-time values into template arguments: kYUYV, 1, true reaches Pick<1, false, true>.
// Nothing is cached; each call tests the CPU flags again.
PackedRowFunc PickPacked422Row(int layout, int colorSpace, bool mirrored) {
  switch (colorSpace) {
    case 0: return PickInSpace<0>(layout, mirrored);
    case 1: return PickInSpace<1>(layout, mirrored);
    case 2: return PickInSpace<2>(layout, mirrored);
    // Takes 3 and also every out-of-range value, such as -1 or 7.
    default: return PickInSpace<3>(layout, mirrored);
  }
}

}  // namespace vantrel
