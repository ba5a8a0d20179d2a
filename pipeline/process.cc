// One frame: refuse bad input before anything changes, then size, convert,
// mirror, publish and notify.
#include <cstdint>

#include "Vantrel.h"
#include "common/log.h"
#include "convert/convert.h"
#include "convert/formats.h"
#include "pipeline/entries.h"
#include "pipeline/frame_size.h"
#include "transform/orientation.h"

namespace vantrel {

bool ProcessBufferInto(FrameStore& store, const FrameStamp& stamp, const void* data, int width,
                       int height, unsigned int length, int format, int transformation) {
  if (data == nullptr) {
    VLOGE("Null pointer passed as input");
    return false;
  }
  const PixelFormats pixelFormat = static_cast<PixelFormats>(format);
  if (FindPixelFormat(pixelFormat) == nullptr) {
    VLOGE("Unsupported pixel format: %d", format);
    return false;
  }
  uint32_t frameBytes = 0;
  if (!RgbaFrameBytes(width, height, &frameBytes)) {
    VLOGE("Invalid frame size %dx%d: must be non-negative with width*height*4 below 4 GiB", width,
          height);
    return false;
  }
  const uint64_t needed = InputBytesReached(pixelFormat, width, height);
  if (length < needed) {
    VLOGE("Input too short for %s %dx%d: %u bytes given, %llu needed",
          PixelFormatToString(pixelFormat), width, height, length,
          static_cast<unsigned long long>(needed));
    return false;
  }

  // The orientation is applied while converting: each row is written once,
  // straight into its oriented place. The result is the same as converting
  // and then transforming the whole frame.
  struct Frame {
    PixelFormats format;
    const unsigned char* src;
    int width, height;
    Orientation orientation;
  } frame{pixelFormat, static_cast<const unsigned char*>(data), width, height,
          Orientation::FromFlags(static_cast<Transformation>(transformation))};
  return DeliverFrame(
      store, stamp, width, height, frameBytes,
      [](const void* context, uint8_t* dst, uint8_t* /*scratch*/) {
        const Frame& f = *static_cast<const Frame*>(context);
        ConvertToRGBA(f.format, f.src, dst, f.width, f.height, f.orientation);
      },
      &frame);
}

}  // namespace vantrel
