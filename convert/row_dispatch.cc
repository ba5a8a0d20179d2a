// Row-kernel choice for the converters. Compiled at baseline flags: only the
// ISA files themselves carry ISA flags.
#include "common/dispatch.h"
#include "convert/row.h"

namespace vantrel {

VANTREL_DEFINE_PICK(GreyToRGBARow, PackedRowFunc)
VANTREL_DEFINE_PICK(RGBToRGBARow, PackedRowFunc)
VANTREL_DEFINE_PICK(RGB565ToRGBARow, PackedRowFunc)
VANTREL_DEFINE_PICK(I420ToRGBARow, I420RowFunc)
VANTREL_DEFINE_PICK(NV12ToRGBARow, NVRowFunc)
VANTREL_DEFINE_PICK(NV21ToRGBARow, NVRowFunc)

namespace {

// Mirrored kernels of a colour space: the reference, then each ISA this
// build has and this CPU runs, strongest last.
template <int kSpace>
YuvRowKernels PickYuvMirrorRowKernels() {
  YuvRowKernels k = {I420ToRGBAMirrorRowCS_C<kSpace>, NV12ToRGBAMirrorRowCS_C<kSpace>,
                     NV21ToRGBAMirrorRowCS_C<kSpace>};
#define VANTREL_PICK_YUV_MIRROR(ISA, flag)                                              \
  if (TestCpuFlag(flag)) {                                                              \
    k = {I420ToRGBAMirrorRowCS_##ISA<kSpace>, NV12ToRGBAMirrorRowCS_##ISA<kSpace>,      \
         NV21ToRGBAMirrorRowCS_##ISA<kSpace>};                                          \
  }
#if defined(VANTREL_HAVE_SSE2)
  VANTREL_PICK_YUV_MIRROR(SSE2, kCpuHasSSE2)
#endif
#if defined(VANTREL_HAVE_AVX2)
  VANTREL_PICK_YUV_MIRROR(AVX2, kCpuHasAVX2)
#endif
#if defined(VANTREL_HAVE_NEON)
  VANTREL_PICK_YUV_MIRROR(NEON, kCpuHasNEON)
#endif
#undef VANTREL_PICK_YUV_MIRROR
  return k;
}

}  // namespace

// BT.601 limited range has SIMD kernels both ways; the other colour spaces
// run the reference for now.
YuvRowKernels PickYuvRowKernels(int colorSpace, bool mirrored) {
  switch (colorSpace * 2 + (mirrored ? 1 : 0)) {
    case 0: return {PickI420ToRGBARow(), PickNV12ToRGBARow(), PickNV21ToRGBARow()};
    case 1: return PickYuvMirrorRowKernels<0>();
    case 2: return {I420ToRGBARowCS_C<1>, NV12ToRGBARowCS_C<1>, NV21ToRGBARowCS_C<1>};
    case 3: return {I420ToRGBAMirrorRowCS_C<1>, NV12ToRGBAMirrorRowCS_C<1>, NV21ToRGBAMirrorRowCS_C<1>};
    case 4: return {I420ToRGBARowCS_C<2>, NV12ToRGBARowCS_C<2>, NV21ToRGBARowCS_C<2>};
    default:
      return {I420ToRGBAMirrorRowCS_C<2>, NV12ToRGBAMirrorRowCS_C<2>, NV21ToRGBAMirrorRowCS_C<2>};
  }
}

}  // namespace vantrel
