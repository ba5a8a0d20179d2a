// The process-wide frame store shared by the pipeline and the uploader.
#ifndef VANTREL_PIPELINE_FRAME_STORE_H_
#define VANTREL_PIPELINE_FRAME_STORE_H_

#include <memory>
#include <mutex>

namespace vantrel {

// Guards everything below and the texture target. Never held while taking
// another lock except the callback slot's short internal lock.
extern std::mutex frameMutex;
// Both exist with bufferSize bytes, or neither does.
extern std::unique_ptr<unsigned char[]> frontBuffer;
extern std::unique_ptr<unsigned char[]> backBuffer;
extern unsigned int bufferSize;

enum class ResizeResult { kUnchanged, kResized, kFailed };

// Sizes both buffers to `size` bytes; caller holds frameMutex. On allocation
// failure the store is left empty (no buffers, size 0) and one ERROR line is
// written.
ResizeResult ResizeFrameBuffers(unsigned int size);

// Publishes the back buffer as the newest frame; exchanges the two pointers.
inline void SwapFrameBuffers() { frontBuffer.swap(backBuffer); }

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_FRAME_STORE_H_
