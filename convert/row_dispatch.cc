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
VANTREL_DEFINE_PICK(I420ToRGBARow, I420RowFunc)
VANTREL_DEFINE_PICK(NV12ToRGBARow, NVRowFunc)
VANTREL_DEFINE_PICK(NV21ToRGBARow, NVRowFunc)

// Forward BT.601 limited-range kernels have SIMD twins; the rest run the
// reference for now.
YuvRowKernels PickYuvRowKernels(int colorSpace, bool mirrored) {
  switch (colorSpace * 2 + (mirrored ? 1 : 0)) {
    case 0: return {PickI420ToRGBARow(), PickNV12ToRGBARow(), PickNV21ToRGBARow()};
    case 1: return {I420ToRGBAMirrorRowCS_C<0>, NV12ToRGBAMirrorRowCS_C<0>, NV21ToRGBAMirrorRowCS_C<0>};
    case 2: return {I420ToRGBARowCS_C<1>, NV12ToRGBARowCS_C<1>, NV21ToRGBARowCS_C<1>};
    case 3: return {I420ToRGBAMirrorRowCS_C<1>, NV12ToRGBAMirrorRowCS_C<1>, NV21ToRGBAMirrorRowCS_C<1>};
    case 4: return {I420ToRGBARowCS_C<2>, NV12ToRGBARowCS_C<2>, NV21ToRGBARowCS_C<2>};
    default:
      return {I420ToRGBAMirrorRowCS_C<2>, NV12ToRGBAMirrorRowCS_C<2>, NV21ToRGBAMirrorRowCS_C<2>};
  }
}

}  // namespace vantrel
