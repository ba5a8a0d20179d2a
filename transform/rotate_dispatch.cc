// Transpose-kernel choice. Compiled at baseline flags: only the ISA files
// themselves carry ISA flags.
#include "common/dispatch.h"
#include "transform/rotate.h"

namespace vantrel {

VANTREL_DEFINE_PICK(TransposeRGBA, TransposeFunc)

}  // namespace vantrel
