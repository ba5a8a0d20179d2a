// One frame: refuse bad input before anything changes, then size, convert,
// mirror, publish and notify, all under frameMutex.
#include <cstdint>
#include <cstring>
#include <mutex>

#include "Vantrel.h"
#include "common/log.h"
#include "pipeline/callback.h"
#include "pipeline/frame_store.h"
#include "pipeline/frame_size.h"

namespace {

void ConvertInto(unsigned char* dst, const unsigned char* src, int width, int height,
                 uint32_t frameBytes, PixelFormats format) {
  switch (format) {
    case PIXEL_FORMAT_RAW: RAWToRGBA(src, dst, width, height); break;
    case PIXEL_FORMAT_YUV: YUV420ToRGBA(src, dst, width, height); break;
    case PIXEL_FORMAT_NV12: NV12ToRGBA(src, dst, width, height); break;
    case PIXEL_FORMAT_NV21: NV21ToRGBA(src, dst, width, height); break;
    case PIXEL_FORMAT_RGB: RGBToRGBA(src, dst, width, height); break;
    case PIXEL_FORMAT_RGB565: RGB565ToRGBA(src, dst, width, height); break;
    case PIXEL_FORMAT_RGBX:
      // Only the frame's own bytes, however long the caller's buffer is.
      if (frameBytes != 0) std::memcpy(dst, src, frameBytes);
      break;
  }
}

}  // namespace

void ProcessBuffer(void* data, int width, int height, unsigned int length, PixelFormats format,
                   Transformation transformation) {
  try {
    if (data == nullptr) {
      VLOGE("Null pointer passed as input");
      return;
    }
    if (static_cast<unsigned>(format) > PIXEL_FORMAT_RGBX) {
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

    std::lock_guard<std::mutex> lock(vantrel::frameMutex);
    const vantrel::ResizeResult resize = vantrel::ResizeFrameBuffers(frameBytes);
    if (resize == vantrel::ResizeResult::kFailed) return;
    const int sizeChanged = resize == vantrel::ResizeResult::kResized ? 1 : 0;

    unsigned char* back = vantrel::backBuffer.get();
    ConvertInto(back, static_cast<const unsigned char*>(data), width, height, frameBytes, format);
    ApplyTransformation(back, width, height, transformation);
    vantrel::SwapFrameBuffers();
    vantrel::InvokeTextureUpdateCallback(width, height, sizeChanged);
  } catch (...) {
    // Nothing may unwind into the caller (a JVM thread); the lock guard has
    // already released frameMutex.
  }
}
