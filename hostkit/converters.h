// The library's exported converter for each pixel format, for callers that
// pick one by format code as ProcessBuffer does.
#ifndef VANTREL_HOSTKIT_CONVERTERS_H_
#define VANTREL_HOSTKIT_CONVERTERS_H_

#include "Vantrel.h"

namespace hostkit {

typedef void (*ExportedConverter)(const unsigned char* src, unsigned char* rgba, int width,
                                  int height);

// RGBX, which has no exported converter, copies width*height*4 bytes as
// ProcessBuffer stores it. Null for an unsupported format.
ExportedConverter ExportedConverterFor(PixelFormats format);

}  // namespace hostkit

#endif  // VANTREL_HOSTKIT_CONVERTERS_H_
