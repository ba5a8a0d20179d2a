// Mirror-kernel choice. Compiled at baseline flags: only the ISA files
// themselves carry ISA flags.
#include "common/dispatch.h"
#include "transform/mirror_row.h"

namespace vantrel {

VANTREL_DEFINE_PICK(MirrorRowInPlace, MirrorRowInPlaceFunc)
VANTREL_DEFINE_PICK(SwapRows, SwapRowsFunc)
VANTREL_DEFINE_PICK(MirrorSwapRows, MirrorSwapRowsFunc)

}  // namespace vantrel
