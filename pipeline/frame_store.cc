// The process-wide frame store: the one place that owns the frame buffers,
// their size, the texture target and the lock that guards them.
#include "pipeline/frame_store.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>

#include "Vantrel.h"
#include "common/log.h"
#include "pipeline/callback.h"
#include "pipeline/deliver.h"

namespace vantrel {
namespace {

enum class ResizeResult { kUnchanged, kResized, kFailed };

// Two RGBA buffers (front: the newest frame, back: the one being written)
// of one common size, and the host's texture target.
//
// Locking: mutex_ guards every member. A producer holds it for its whole
// frame (resize, write, publish, callback); the render event holds it for
// the whole upload, SetTexture while it stores the target. While holding it
// the store takes no other lock except, through the callback, the callback
// slot's short internal lock (pipeline/callback.cc), which never waits for
// mutex_. The lock is not recursive: code run under it must not re-enter
// the store.
class FrameStore {
 public:
  std::unique_lock<std::mutex> LockForFrame() { return std::unique_lock<std::mutex>(mutex_); }

  // Caller holds the frame lock. Both buffers exist with `size` bytes
  // afterwards, or, when they cannot be allocated, neither does (size 0)
  // and one ERROR line is written.
  ResizeResult Resize(uint32_t size) {
    if (size == size_) return ResizeResult::kUnchanged;
    // Release before allocating so two frames of the old size and two of the
    // new never coexist; new buffers are deliberately not cleared.
    front_.reset();
    front_.reset(new (std::nothrow) uint8_t[size]);
    back_.reset();
    if (front_) back_.reset(new (std::nothrow) uint8_t[size]);
    if (!front_ || !back_) {
      front_.reset();
      back_.reset();
      size_ = 0;
      VLOGE("Failed to allocate two frame buffers of %zu bytes", static_cast<size_t>(size));
      return ResizeResult::kFailed;
    }
    size_ = size;
    VLOGD("Resized buffers to new size: %zu", static_cast<size_t>(size));
    return ResizeResult::kResized;
  }

  // Caller holds the frame lock.
  uint8_t* BackBuffer() { return back_.get(); }
  // Caller holds the frame lock. Makes the back buffer the newest frame;
  // only the two pointers are exchanged.
  void Publish() { front_.swap(back_); }

  void SetTarget(void* handle, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    textureHandle_ = handle;
    textureWidth_ = width;
    textureHeight_ = height;
  }

  void UploadNewest(TextureUploader upload) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (textureHandle_ == nullptr || !front_) return;
    // In 64 bits and sign-checked: a 32-bit product wraps (65536x16384
    // "needs" 0 bytes, -1x-1 needs 4), and the upload would then read far
    // past the stored frame.
    const uint64_t required = static_cast<uint64_t>(static_cast<uint32_t>(textureWidth_)) *
                              static_cast<uint32_t>(textureHeight_) * 4u;
    if (textureWidth_ < 0 || textureHeight_ < 0 || size_ != required) {
      VLOGE("Buffer size is smaller than required texture size %zu = %d",
            static_cast<size_t>(size_), static_cast<int>(static_cast<uint32_t>(required)));
      return;
    }
    // The handle's value is the GL texture name.
    const unsigned name = static_cast<unsigned>(reinterpret_cast<uintptr_t>(textureHandle_));
    upload(TextureUpload{name, textureWidth_, textureHeight_, front_.get()});
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<uint8_t[]> front_;
  std::unique_ptr<uint8_t[]> back_;
  uint32_t size_ = 0;  // bytes of each buffer
  void* textureHandle_ = nullptr;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
};

FrameStore store;

}  // namespace

void SetTextureTarget(void* handle, int width, int height) {
  store.SetTarget(handle, width, height);
}

void UploadNewestFrame(TextureUploader upload) { store.UploadNewest(upload); }

void DeliverFrame(int width, int height, uint32_t bytes, FrameWriter write, void* context) {
  const std::unique_lock<std::mutex> lock = store.LockForFrame();
  const ResizeResult resize = store.Resize(bytes);
  if (resize == ResizeResult::kFailed) return;
  const int sizeChanged = resize == ResizeResult::kResized ? 1 : 0;
  write(context, store.BackBuffer());
  store.Publish();
  InvokeTextureUpdateCallback(width, height, sizeChanged);
}

}  // namespace vantrel

// On allocation failure this reports false and leaves the store empty. The
// caller holds no lock of the store's, so it must not run while frames or
// uploads do.
bool AllocateBuffersIfNeeded(unsigned int size) {
  return vantrel::store.Resize(size) == vantrel::ResizeResult::kResized;
}
