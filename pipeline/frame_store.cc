// The process-wide frame store: the one place that owns the frame buffers,
// their sizes, the frame sequence, the texture target and the store's locks.
#include "pipeline/frame_store.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "Vantrel.h"
#include "common/log.h"
#include "pipeline/callback.h"
#include "pipeline/deliver.h"

namespace vantrel {
namespace {

enum class ResizeResult { kUnchanged, kResized, kFailed };

constexpr int kSlots = 3;
constexpr int kNone = -1;
constexpr int kStoreEmpty = -2;  // a zero-size frame on a store never sized

struct Slot {
  std::unique_ptr<uint8_t[]> bytes;  // null: nothing allocated
  uint32_t size = 0;
  int width = 0, height = 0;
  uint64_t sequence = 0;  // frame number; 0: sized by a resize, never written
  uint64_t version = 0;   // new each time the slot becomes the front
  int readers = 0;        // an upload and/or the host's loan
};

// Buffers taken out of their slots under the hand-over lock and freed after
// it is released: returning a large buffer to the system takes a while.
struct Freed {
  std::unique_ptr<uint8_t[]> bytes[kSlots];
};

// Set while this thread holds the producer lock, so that a callback that
// delivers again on the same thread is refused rather than deadlocking.
thread_local bool producingHere = false;

// Up to three RGBA buffers in three slots, each slot in one role:
//   front - the newest published frame; none before the first frame and
//           while the store is resized for a frame of another size;
//   lent  - the frame being read by a render event's upload and/or lent to
//           the host (AcquireNewestFrame). One frame is lent at a time; it
//           may still be the front, or a frame a newer one has replaced. It
//           is neither written nor freed while read;
//   idle  - any other slot. Only a producer touches an idle slot, and it
//           writes its frame into one; front and lent take two slots at
//           most, so an idle slot always exists and a producer never waits
//           for a reader, nor needs a fourth buffer.
//
// Locks, always taken in this order:
//   producerMutex_ - serialises producers (frames, AllocateBuffersIfNeeded)
//                    for a whole frame, the callback included. Readers never
//                    take it.
//   mutex_         - the hand-over: roles, sequences, sizes and the texture
//                    target. Held only to exchange slot indices and counters,
//                    never while converting, uploading, allocating, freeing
//                    or logging.
//   the callback slot's lock (pipeline/callback.cc), taken under
//                    producerMutex_ alone.
// The callback runs under producerMutex_ only, so from inside it SetTexture,
// the render event and the loan functions work (they take only mutex_); a
// frame or a resize on the callback's own thread is refused with one ERROR
// line.
//
// A producer fills an idle slot's buffer outside mutex_: readers look only
// at the front and lent slots, and the slot changes role under mutex_.
class FrameStore {
 public:
  void Deliver(int width, int height, uint32_t bytes, FrameWriter write, void* context) {
    if (producingHere) {
      VLOGE("Frame refused: delivered from inside the texture update callback");
      return;
    }
    ProducerScope producer(producerMutex_);
    const ResizeResult resize = Resize(bytes, false);
    if (resize == ResizeResult::kFailed) return;
    const int slot = ClaimIdle();
    if (slot == kNone) return;
    if (slot == kStoreEmpty) {
      // As loading left it: no buffers, so nothing is published and a render
      // event still does nothing; the frame is converted (into nothing) and
      // reported all the same.
      write(context, nullptr);
      InvokeTextureUpdateCallback(width, height, 0);
      return;
    }
    write(context, slots_[slot].bytes.get());
    Publish(slot, width, height);
    InvokeTextureUpdateCallback(width, height, resize == ResizeResult::kResized ? 1 : 0);
  }

  bool Allocate(uint32_t size) {
    if (producingHere) {
      VLOGE("AllocateBuffersIfNeeded refused: called from inside the texture update callback");
      return false;
    }
    ProducerScope producer(producerMutex_);
    return Resize(size, true) == ResizeResult::kResized;
  }

  void SetTarget(void* handle, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    textureHandle_ = handle;
    textureWidth_ = width;
    textureHeight_ = height;
    textureVersion_ = 0;
  }

  void UploadNewest(TextureUploader upload) {
    TextureUpload u{};
    int slot = kNone;
    size_t frontBytes = 0;
    uint32_t requiredBytes = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (textureHandle_ == nullptr || front_ == kNone) return;
      // In 64 bits and sign-checked: a 32-bit product wraps (65536x16384
      // "needs" 0 bytes, -1x-1 needs 4), and the upload would then read far
      // past the stored frame.
      const uint64_t required = static_cast<uint64_t>(static_cast<uint32_t>(textureWidth_)) *
                                static_cast<uint32_t>(textureHeight_) * 4u;
      const Slot& front = slots_[front_];
      if (textureWidth_ < 0 || textureHeight_ < 0 || front.size != required) {
        frontBytes = front.size;
        requiredBytes = static_cast<uint32_t>(required);
      } else {
        // While a frame is lent, uploads read that frame: reading the front
        // as well could leave a producer without an idle slot.
        slot = lent_ != kNone ? lent_ : front_;
        Slot& s = slots_[slot];
        if (s.size != front.size || s.version == textureVersion_) return;
        ++s.readers;
        lent_ = slot;
        textureVersion_ = s.version;
        // The handle's value is the GL texture name.
        u = TextureUpload{static_cast<unsigned>(reinterpret_cast<uintptr_t>(textureHandle_)),
                          textureWidth_, textureHeight_, s.bytes.get()};
      }
    }
    if (slot == kNone) {
      VLOGE("Buffer size is smaller than required texture size %zu = %d", frontBytes,
            static_cast<int>(requiredBytes));
      return;
    }
    struct Done {
      FrameStore* store;
      int slot;
      ~Done() { store->Unpin(slot); }
    } done{this, slot};
    upload(u);
  }

  bool Acquire(const unsigned char** pixels, int* width, int* height,
               unsigned long long* sequence) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (hostHolds_) return false;
    const int slot = lent_ != kNone ? lent_ : front_;
    if (slot == kNone || slots_[slot].sequence == 0) return false;
    Slot& s = slots_[slot];
    ++s.readers;
    lent_ = slot;
    hostHolds_ = true;
    if (pixels != nullptr) *pixels = s.bytes.get();
    if (width != nullptr) *width = s.width;
    if (height != nullptr) *height = s.height;
    if (sequence != nullptr) *sequence = s.sequence;
    return true;
  }

  void Release() {
    std::unique_ptr<uint8_t[]> freed;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hostHolds_) return;
    hostHolds_ = false;
    UnpinLocked(lent_, &freed);
  }

 private:
  struct ProducerScope {
    explicit ProducerScope(std::mutex& m) : lock(m) { producingHere = true; }
    ~ProducerScope() { producingHere = false; }
    std::lock_guard<std::mutex> lock;
  };

  bool Idle(int i) const { return i != front_ && i != lent_; }

  // Caller holds mutex_.
  void DetachIdle(Freed* freed) {
    for (int i = 0; i < kSlots; ++i) {
      if (!Idle(i)) continue;
      freed->bytes[i] = std::move(slots_[i].bytes);
      slots_[i].size = 0;
      slots_[i].sequence = 0;
    }
  }

  // Producer lock held. A new size drops the previous frame (a lent one
  // stays with its readers) and allocates two buffers of the new size, so a
  // size the store cannot hold twice is refused at its first frame. With
  // exposeFront one of them, unwritten, becomes the front, as the exported
  // AllocateBuffersIfNeeded has always left it.
  ResizeResult Resize(uint32_t size, bool exposeFront) {
    if (size == size_) return ResizeResult::kUnchanged;  // only producers write size_
    int fresh[2] = {kNone, kNone};
    {
      Freed freed;
      std::lock_guard<std::mutex> lock(mutex_);
      front_ = kNone;
      size_ = size;
      DetachIdle(&freed);
      int n = 0;
      for (int i = 0; i < kSlots && n < 2; ++i) {
        if (i != lent_) fresh[n++] = i;
      }
    }
    // Old buffers are gone before new ones are allocated; new buffers are
    // deliberately not cleared.
    for (int i : fresh) {
      Slot& s = slots_[i];
      s.bytes.reset(new (std::nothrow) uint8_t[size]);
      if (!s.bytes) {
        Fail(size);
        return ResizeResult::kFailed;
      }
      s.size = size;
    }
    if (exposeFront) {
      std::lock_guard<std::mutex> lock(mutex_);
      Slot& s = slots_[fresh[0]];
      s.width = s.height = 0;
      s.sequence = 0;
      s.version = ++versions_;
      front_ = fresh[0];
    }
    VLOGD("Resized buffers to new size: %zu", static_cast<size_t>(size));
    return ResizeResult::kResized;
  }

  // Producer lock held. An idle slot with a buffer of the store's size,
  // allocating one when a loan holds the second buffer (once per size);
  // kStoreEmpty when the store holds no buffers (size 0, no front).
  int ClaimIdle() {
    int pick = kNone;
    Freed freed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (int i = 0; i < kSlots; ++i) {
        if (Idle(i) && slots_[i].bytes && slots_[i].size == size_) return i;
      }
      // Size 0 with no front: never sized, or emptied by a failed allocation.
      if (size_ == 0 && front_ == kNone) return kStoreEmpty;
      for (int i = 0; i < kSlots && pick == kNone; ++i) {
        if (Idle(i)) pick = i;
      }
      freed.bytes[pick] = std::move(slots_[pick].bytes);
    }
    freed.bytes[pick].reset();
    Slot& s = slots_[pick];
    s.bytes.reset(new (std::nothrow) uint8_t[size_]);
    if (!s.bytes) {
      Fail(size_);
      return kNone;
    }
    s.size = size_;
    return pick;
  }

  // Producer lock held: the store is left empty (a lent frame stays with
  // its readers until released).
  void Fail(uint32_t size) {
    {
      Freed freed;
      std::lock_guard<std::mutex> lock(mutex_);
      front_ = kNone;
      size_ = 0;
      DetachIdle(&freed);
    }
    VLOGE("Failed to allocate two frame buffers of %zu bytes", static_cast<size_t>(size));
  }

  void Publish(int slot, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& s = slots_[slot];
    s.width = width;
    s.height = height;
    s.sequence = ++frames_;
    s.version = ++versions_;
    front_ = slot;
  }

  void Unpin(int slot) {
    std::unique_ptr<uint8_t[]> freed;
    std::lock_guard<std::mutex> lock(mutex_);
    UnpinLocked(slot, &freed);
  }

  // Caller holds mutex_; a buffer to free lands in *freed.
  void UnpinLocked(int slot, std::unique_ptr<uint8_t[]>* freed) {
    Slot& s = slots_[slot];
    if (--s.readers > 0) return;
    lent_ = kNone;
    // A loan that outlived a resize held a buffer of an old size.
    if (slot != front_ && s.size != size_) {
      *freed = std::move(s.bytes);
      s.size = 0;
      s.sequence = 0;
    }
  }

  std::mutex producerMutex_;
  std::mutex mutex_;
  Slot slots_[kSlots];
  int front_ = kNone;
  int lent_ = kNone;
  bool hostHolds_ = false;
  uint32_t size_ = 0;      // the store's frame size in bytes
  uint64_t frames_ = 0;    // frames published so far
  uint64_t versions_ = 0;  // fronts made so far, frames and resizes alike
  void* textureHandle_ = nullptr;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  uint64_t textureVersion_ = 0;  // front version the texture holds; 0: none
};

FrameStore store;

}  // namespace

void SetTextureTarget(void* handle, int width, int height) {
  store.SetTarget(handle, width, height);
}

void UploadNewestFrame(TextureUploader upload) { store.UploadNewest(upload); }

void DeliverFrame(int width, int height, uint32_t bytes, FrameWriter write, void* context) {
  store.Deliver(width, height, bytes, write, context);
}

}  // namespace vantrel

// On allocation failure this reports false and leaves the store empty.
bool AllocateBuffersIfNeeded(unsigned int size) {
  try {
    return vantrel::store.Allocate(size);
  } catch (...) {
    return false;
  }
}

extern "C" int AcquireNewestFrame(const unsigned char** pixels, int* width, int* height,
                                  unsigned long long* sequence) {
  try {
    return vantrel::store.Acquire(pixels, width, height, sequence) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

extern "C" void ReleaseNewestFrame(void) {
  try {
    vantrel::store.Release();
  } catch (...) {
  }
}
