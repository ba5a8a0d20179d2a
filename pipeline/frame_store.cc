#include "pipeline/frame_store.h"

#include <cstddef>
#include <new>

#include "Vantrel.h"
#include "common/log.h"
#include "pipeline/callback.h"
#include "pipeline/deliver.h"

namespace vantrel {

std::mutex frameMutex;
std::unique_ptr<unsigned char[]> frontBuffer;
std::unique_ptr<unsigned char[]> backBuffer;
unsigned int bufferSize = 0;

ResizeResult ResizeFrameBuffers(unsigned int size) {
  if (size == bufferSize) return ResizeResult::kUnchanged;
  // Release before allocating so two frames of the old size and two of the
  // new never coexist; new buffers are deliberately not cleared.
  frontBuffer.reset();
  frontBuffer.reset(new (std::nothrow) unsigned char[size]);
  backBuffer.reset();
  if (frontBuffer) backBuffer.reset(new (std::nothrow) unsigned char[size]);
  if (!frontBuffer || !backBuffer) {
    frontBuffer.reset();
    backBuffer.reset();
    bufferSize = 0;
    VLOGE("Failed to allocate two frame buffers of %zu bytes", static_cast<size_t>(size));
    return ResizeResult::kFailed;
  }
  bufferSize = size;
  VLOGD("Resized buffers to new size: %zu", static_cast<size_t>(size));
  return ResizeResult::kResized;
}

}  // namespace vantrel

// On allocation failure this reports false and leaves the store empty.
bool AllocateBuffersIfNeeded(unsigned int size) {
  return vantrel::ResizeFrameBuffers(size) == vantrel::ResizeResult::kResized;
}

namespace vantrel {

void DeliverFrame(int width, int height, uint32_t bytes, FrameWriter write, void* context) {
  std::lock_guard<std::mutex> lock(frameMutex);
  const ResizeResult resize = ResizeFrameBuffers(bytes);
  if (resize == ResizeResult::kFailed) return;
  const int sizeChanged = resize == ResizeResult::kResized ? 1 : 0;
  write(context, backBuffer.get());
  SwapFrameBuffers();
  InvokeTextureUpdateCallback(width, height, sizeChanged);
}

}  // namespace vantrel
