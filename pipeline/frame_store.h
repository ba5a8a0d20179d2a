// The frame store: the one place that owns the frame buffers, their sizes,
// the frame sequence, the texture target and the store's locks. The library
// keeps one instance (TheFrameStore); tests may make their own.
#ifndef VANTREL_PIPELINE_FRAME_STORE_H_
#define VANTREL_PIPELINE_FRAME_STORE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "pipeline/callback.h"
#include "pipeline/deliver.h"

namespace vantrel {

// One upload of a stored frame into the host's texture.
struct TextureUpload {
  unsigned texture;  // GL texture name
  int width, height;
  const uint8_t* pixels;  // width*height*4 bytes of RGBA, rows packed
};
// Makes the GL calls of one upload; runs on the host's render thread with no
// lock of the store held. False when nothing reached the texture (no current
// context, a name that is not a 2D texture): the frame stays due for the next
// render event.
typedef bool (*TextureUploader)(const TextureUpload& upload);

// Up to three RGBA buffers in three slots, each slot in one role:
//   front  - the newest published frame; none before the first frame and
//            while the store is resized for a frame of another size;
//   pinned - the one slot that readers pin: a render event's upload and/or
//            the host's loan (AcquireNewestFrame). It may still be the front,
//            or a frame a newer one has replaced. It is neither written nor
//            freed while pinned;
//   idle   - any other slot. Only a producer touches an idle slot, and it
//            writes its frame into one; front and pinned take two slots at
//            most, so an idle slot always exists and a producer never waits
//            for a reader, nor needs a fourth buffer.
// The host's loan is one pin of the pinned slot; there is one loan at a time.
//
// Locks, always taken in this order:
//   producerMutex_ - serialises producers (frames, AllocateBuffersIfNeeded)
//                    for a whole frame, the callback included. Readers never
//                    take it.
//   mutex_         - the hand-over: roles, pins, sequences, sizes and the
//                    texture target. Held only to exchange slot indices and
//                    counters, never while converting, uploading, allocating,
//                    freeing or logging.
//   the callback slot's lock, taken under producerMutex_ alone.
// The callback runs under producerMutex_ only, so from inside it SetTexture,
// the render event and the loan functions work (they take only mutex_); a
// frame or a resize on the callback's own thread is refused with one ERROR
// line.
//
// A producer fills an idle slot's buffer outside mutex_: readers look only
// at the front and pinned slots, and the slot changes role under mutex_.
class FrameStore {
 public:
  explicit FrameStore(CallbackSlot& callback) : callback_(callback) {}
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  // See DeliverFrame (pipeline/deliver.h).
  void Deliver(int width, int height, uint32_t bytes, FrameWriter write, void* context);
  // See AllocateBuffersIfNeeded (include/Vantrel.h).
  bool Allocate(uint32_t size);

  // Stores the host's texture (its handle's value is the GL name; null =
  // none) and makes the next render event upload again.
  void SetTarget(void* handle, int width, int height);
  // Hands a stored frame to `upload` when a texture is set, a frame is
  // stored, the sizes match and the texture does not hold that frame
  // already; logs the mismatch when the sizes differ.
  void UploadNewest(TextureUploader upload);

  // The host's loan (AcquireNewestFrame / ReleaseNewestFrame).
  bool Lend(const unsigned char** pixels, int* width, int* height, unsigned long long* sequence);
  void EndLoan();

 private:
  static constexpr int kSlots = 3;

  // Frame buffers start on a 64-byte line: quarter turns store whole output
  // lines when the rows allow (convert/planes.cc).
  struct LineAlignedDelete {
    void operator()(uint8_t* p) const;
  };
  using FrameBuffer = std::unique_ptr<uint8_t[], LineAlignedDelete>;
  static FrameBuffer AllocateFrameBuffer(uint32_t size);

  struct Slot {
    FrameBuffer bytes;  // null: nothing allocated
    uint32_t size = 0;
    int width = 0, height = 0;
    uint64_t sequence = 0;  // frame number; 0: sized by a resize, never written
    uint64_t version = 0;   // new each time the slot becomes the front
    int pins = 0;           // an upload and/or the host's loan
  };
  // Buffers taken out of their slots under the hand-over lock and freed after
  // it is released: returning a large buffer to the system takes a while.
  struct Freed {
    FrameBuffer bytes[kSlots];
  };
  enum class ResizeResult { kUnchanged, kResized, kFailed };

  bool Idle(int i) const { return i != front_ && i != pinned_; }
  void DetachIdle(Freed* freed);
  ResizeResult Resize(uint32_t size, bool exposeFront);
  int ClaimIdle();
  void Fail(uint32_t size);
  void Publish(int slot, int width, int height);
  void UnpinLocked(int slot, FrameBuffer* freed);

  CallbackSlot& callback_;
  std::mutex producerMutex_;
  std::mutex mutex_;
  Slot slots_[kSlots];
  // Working memory for producers (FrameWriter's scratch), kept off their
  // stacks: allocated with the first buffers, written only under
  // producerMutex_, never freed.
  std::unique_ptr<uint8_t[]> scratch_;
  int front_ = -1;
  int pinned_ = -1;
  bool hostLoan_ = false;
  uint32_t size_ = 0;      // the store's frame size in bytes
  uint64_t frames_ = 0;    // frames published so far
  uint64_t versions_ = 0;  // fronts made so far, frames and resizes alike
  void* textureHandle_ = nullptr;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  uint64_t textureVersion_ = 0;  // front version the texture holds; 0: none
};

// The library's store, fed by every entry and read by the render event.
FrameStore& TheFrameStore();

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_FRAME_STORE_H_
