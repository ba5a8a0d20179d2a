// Byte size of an RGBA frame, worked out in 64 bits so that no product wraps.
#ifndef VANTREL_PIPELINE_FRAME_SIZE_H_
#define VANTREL_PIPELINE_FRAME_SIZE_H_

#include <cstdint>

namespace vantrel {

// width * height * 4 when both are non-negative and it fits in 32 bits.
bool RgbaFrameBytes(int width, int height, uint32_t* bytes);

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_FRAME_SIZE_H_
