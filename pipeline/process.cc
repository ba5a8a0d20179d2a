// One frame: refuse bad input before anything changes, then size, convert,
// mirror, publish and notify.
#include <cstdint>

#include "Vantrel.h"
#include "common/log.h"
#include "convert/convert.h"
#include "convert/formats.h"
#include "pipeline/deliver.h"
#include "pipeline/frame_size.h"
#include "transform/orientation.h"

void ProcessBuffer(void* data, int width, int height, unsigned int length, PixelFormats format,
                   Transformation transformation) {
  try {
    if (data == nullptr) {
      VLOGE("Null pointer passed as input");
      return;
    }
    if (vantrel::FindPixelFormat(format) == nullptr) {
      VLOGE("Unsupported pixel format: %d", static_cast<int>(format));
      return;
    }
    uint32_t frameBytes = 0;
    if (!vantrel::RgbaFrameBytes(width, height, &frameBytes)) {
      VLOGE("Invalid frame size %dx%d: must be non-negative with width*height*4 below 4 GiB",
            width, height);
      return;
    }
    const uint64_t needed = vantrel::InputBytesReached(format, width, height);
    if (length < needed) {
      VLOGE("Input too short for %s %dx%d: %u bytes given, %llu needed",
            PixelFormatToString(format), width, height, length,
            static_cast<unsigned long long>(needed));
      return;
    }

    // The orientation is applied while converting: each row is written once,
    // straight into its oriented place. The result is the same as converting
    // and then transforming the whole frame.
    struct Frame {
      PixelFormats format;
      const unsigned char* src;
      int width, height;
      vantrel::Orientation orientation;
    } frame{format, static_cast<const unsigned char*>(data), width, height,
            vantrel::Orientation::FromFlags(transformation)};
    vantrel::DeliverFrame(
        width, height, frameBytes,
        [](void* context, uint8_t* dst, uint8_t* /*scratch*/) {
          const Frame& f = *static_cast<const Frame*>(context);
          vantrel::ConvertToRGBA(f.format, f.src, dst, f.width, f.height, f.orientation);
        },
        &frame);
  } catch (...) {
    // Nothing may unwind into the caller (a JVM thread).
  }
}
