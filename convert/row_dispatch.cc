// Row-kernel choice for the converters. Compiled at baseline flags: only the
// ISA files themselves carry ISA flags.
#include "common/dispatch.h"
#include "convert/row.h"

namespace vantrel {

VANTREL_DEFINE_PICK(RAWToRGBARow, PackedRowFunc)
VANTREL_DEFINE_PICK(RGBToRGBARow, PackedRowFunc)
VANTREL_DEFINE_PICK(RGB565ToRGBARow, PackedRowFunc)
VANTREL_DEFINE_PICK(I420ToRGBARow, I420RowFunc)
VANTREL_DEFINE_PICK(NV12ToRGBARow, NVRowFunc)
VANTREL_DEFINE_PICK(NV21ToRGBARow, NVRowFunc)

}  // namespace vantrel
