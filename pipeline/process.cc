// One frame: refuse bad input before anything changes, then size, convert,
// mirror, publish and notify, all under frameMutex.
#include <cstdint>
#include <mutex>

#include "Vantrel.h"
#include "common/log.h"
#include "convert/convert.h"
#include "convert/formats.h"
#include "pipeline/callback.h"
#include "pipeline/frame_store.h"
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

    std::lock_guard<std::mutex> lock(vantrel::frameMutex);
    const vantrel::ResizeResult resize = vantrel::ResizeFrameBuffers(frameBytes);
    if (resize == vantrel::ResizeResult::kFailed) return;
    const int sizeChanged = resize == vantrel::ResizeResult::kResized ? 1 : 0;

    // The orientation is applied while converting: rows land in their
    // mirrored place and are reversed while still in cache. The result is
    // the same as converting and then transforming the whole frame.
    vantrel::ConvertToRGBA(format, static_cast<const unsigned char*>(data),
                           vantrel::backBuffer.get(), width, height,
                           vantrel::Orientation::FromFlags(transformation));
    vantrel::SwapFrameBuffers();
    vantrel::InvokeTextureUpdateCallback(width, height, sizeChanged);
  } catch (...) {
    // Nothing may unwind into the caller (a JVM thread); the lock guard has
    // already released frameMutex.
  }
}
