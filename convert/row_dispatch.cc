// Row-kernel choice for the converters. Compiled at baseline flags: only the
// ISA files themselves carry ISA flags.
#include "common/dispatch.h"
#include "convert/row.h"

namespace vantrel {

VANTREL_DEFINE_PICK(GreyToRGBARow, PackedRowFunc)
VANTREL_DEFINE_PICK(RGBToRGBARow, PackedRowFunc)
VANTREL_DEFINE_PICK(RGB565ToRGBARow, PackedRowFunc)
VANTREL_DEFINE_PICK(GreyToRGBAMirrorRow, PackedRowFunc)
VANTREL_DEFINE_PICK(RGBToRGBAMirrorRow, PackedRowFunc)
VANTREL_DEFINE_PICK(RGB565ToRGBAMirrorRow, PackedRowFunc)
VANTREL_DEFINE_PICK(RGBXToRGBAMirrorRow, PackedRowFunc)

// SSE2's streaming stores already run at memory speed; other ISAs copy.
PackedRowFunc PickRGBXToRGBAStreamRow() {
#if defined(VANTREL_HAVE_SSE2)
  if (TestCpuFlag(kCpuHasSSE2)) return RGBXToRGBAStreamRow_SSE2;
#endif
  return RGBXToRGBAStreamRow_C;
}
RgbaCopyRows PickRgbaCopyRows(size_t frameBytes) {
  constexpr size_t kStreamingBytes = size_t{4} << 20;
  if (frameBytes >= kStreamingBytes) {
    return {PickRGBXToRGBAStreamRow(), PickRGBXToRGBAMirrorStreamRow()};
  }
  return {RGBXToRGBAStreamRow_C, PickRGBXToRGBAMirrorRow()};
}

PackedRowFunc PickRGBXToRGBAMirrorStreamRow() {
#if defined(VANTREL_HAVE_SSE2)
  if (TestCpuFlag(kCpuHasSSE2)) return RGBXToRGBAMirrorStreamRow_SSE2;
#endif
  return PickRGBXToRGBAMirrorRow();
}
VANTREL_DEFINE_PICK(I420ToRGBARow, I420RowFunc)
VANTREL_DEFINE_PICK(NV12ToRGBARow, NVRowFunc)
VANTREL_DEFINE_PICK(NV21ToRGBARow, NVRowFunc)

namespace {

// The kernels of a colour space, forward or mirrored: the reference, then
// each ISA this build has and this CPU runs, strongest last.
template <int kSpace, bool kMirror>
YuvRowKernels PickYuvKernels() {
#define VANTREL_YUV_KERNELS(ISA)                                                          \
  (kMirror ? YuvRowKernels{I420ToRGBAMirrorRowCS_##ISA<kSpace>,                           \
                           NV12ToRGBAMirrorRowCS_##ISA<kSpace>,                           \
                           NV21ToRGBAMirrorRowCS_##ISA<kSpace>}                           \
           : YuvRowKernels{I420ToRGBARowCS_##ISA<kSpace>, NV12ToRGBARowCS_##ISA<kSpace>, \
                           NV21ToRGBARowCS_##ISA<kSpace>})
  YuvRowKernels k = VANTREL_YUV_KERNELS(C);
#if defined(VANTREL_HAVE_SSE2)
  if (TestCpuFlag(kCpuHasSSE2)) k = VANTREL_YUV_KERNELS(SSE2);
#endif
#if defined(VANTREL_HAVE_AVX2)
  if (TestCpuFlag(kCpuHasAVX2)) k = VANTREL_YUV_KERNELS(AVX2);
#endif
#if defined(VANTREL_HAVE_NEON)
  if (TestCpuFlag(kCpuHasNEON)) k = VANTREL_YUV_KERNELS(NEON);
#endif
#undef VANTREL_YUV_KERNELS
  return k;
}

}  // namespace

// Colour spaces outside 0..3 (callers refuse them first) get BT.709 full
// range, in the direction asked for.
YuvRowKernels PickYuvRowKernels(int colorSpace, bool mirrored) {
  switch (colorSpace) {
    case 0: return mirrored ? PickYuvKernels<0, true>() : PickYuvKernels<0, false>();
    case 1: return mirrored ? PickYuvKernels<1, true>() : PickYuvKernels<1, false>();
    case 2: return mirrored ? PickYuvKernels<2, true>() : PickYuvKernels<2, false>();
    default: return mirrored ? PickYuvKernels<3, true>() : PickYuvKernels<3, false>();
  }
}

}  // namespace vantrel
