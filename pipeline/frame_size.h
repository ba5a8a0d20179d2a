// Byte sizes of frames, worked out in 64 bits so that no product wraps.
#ifndef VANTREL_PIPELINE_FRAME_SIZE_H_
#define VANTREL_PIPELINE_FRAME_SIZE_H_

#include <cstdint>

#include "Vantrel.h"

namespace vantrel {

// width * height * 4 when both are non-negative and it fits in 32 bits.
bool RgbaFrameBytes(int width, int height, uint32_t* bytes);

// How many input bytes the converter for `format` reads at this size (width
// and height non-negative, format supported): the last byte it touches, plus
// one. For odd sizes the chroma indexing reaches past width*height*3/2.
uint64_t InputBytesReached(PixelFormats format, int width, int height);

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_FRAME_SIZE_H_
