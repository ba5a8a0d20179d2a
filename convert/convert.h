// Frame-level conversion with row placement, for the pipeline: converting
// straight into mirrored positions saves a second pass over the frame.
#ifndef VANTREL_CONVERT_CONVERT_H_
#define VANTREL_CONVERT_CONVERT_H_

#include <cstdint>

#include "Vantrel.h"
#include "transform/mirror_row.h"

namespace vantrel {

// Converts a frame of a supported `format` into `rgba` exactly as the
// exported converter would (same checks, same log lines), except that source
// row i lands in row height-1-i when `flipRows` is set, and each written row
// is then reversed by `mirrorRow` when it is not null. RGBX copies
// width*height*4 bytes. Width and height are non-negative here.
void ConvertToRGBA(PixelFormats format, const uint8_t* src, uint8_t* rgba, int width, int height,
                   bool flipRows, MirrorInPlaceRowFunc mirrorRow);

}  // namespace vantrel

#endif  // VANTREL_CONVERT_CONVERT_H_
