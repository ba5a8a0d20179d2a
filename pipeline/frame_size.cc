/*
 * Turns a frame's sides into a byte count, leaving the output untouched when it refuses them.
 */
#include "pipeline/frame_size.h"

namespace vantrel {

bool RgbaFrameBytes(int width, int height, uint32_t* bytes) {
  if (width < 0 || height < 0) return false;
  // Even two INT_MAX sides stay below 2^64 here.
  const uint64_t b = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (b > UINT32_MAX) return false;
  *bytes = static_cast<uint32_t>(b);
  return true;
}

}  // namespace vantrel
