#include "pipeline/frame_store.h"

#include <cstring>
#include <new>
#include <utility>

#include "Vantrel.h"
#include "common/log.h"
#include "pipeline/stream.h"

namespace vantrel {
namespace {

constexpr int kNone = -1;
constexpr int kStoreEmpty = -2;  // a zero-size frame on a store never sized
constexpr int kAllocFailed = -3;  // logged; the store is as it was

// Set while this thread holds a producer lock, so that a callback that
// delivers again on the same thread is refused rather than deadlocking.
thread_local bool producingHere = false;

struct ProducerScope {
  explicit ProducerScope(std::mutex& m) : lock(m) { producingHere = true; }
  ~ProducerScope() { producingHere = false; }
  std::lock_guard<std::mutex> lock;
};

}  // namespace

constexpr std::align_val_t kFrameAlignment{64};

void FrameStore::LineAlignedDelete::operator()(uint8_t* p) const {
  ::operator delete[](p, kFrameAlignment);
}

FrameStore::FrameBuffer FrameStore::AllocateFrameBuffer(uint32_t size) {
  return FrameBuffer(static_cast<uint8_t*>(::operator new[](size, kFrameAlignment, std::nothrow)));
}

bool FrameStore::Deliver(const FrameStamp& stamp, int width, int height, uint32_t bytes,
                         FrameWriter write, const void* context) {
  if (producingHere) {
    VLOGE("Frame refused: delivered from inside the texture update callback");
    return false;
  }
  ProducerScope producer(producerMutex_);
  const ResizeResult resize = Resize(bytes, false);
  if (resize == ResizeResult::kFailed) return false;
  const int slot = ClaimIdle();
  if (slot == kNone) return false;
  if (slot == kStoreEmpty) {
    // As loading left it: no buffers, so nothing is published and a render
    // event still does nothing; the frame is converted (into nothing) and
    // reported all the same.
    write(context, nullptr, nullptr);
    callback_.Invoke(width, height, 0);
    return true;
  }
  // Aligned to a cache line within its spare 64 bytes.
  uint8_t* scratch = reinterpret_cast<uint8_t*>(
      (reinterpret_cast<uintptr_t>(scratch_.get()) + 63) & ~static_cast<uintptr_t>(63));
  Slot& s = slots_[slot];
  write(context, s.pixels(), scratch);
  if (s.vulkan()) FlushStagingBuffer(*s.device, s.staging);
  // A Vulkan host that attached during the conversion copies from staging
  // memory only: the frame moves there first.
  if (!Publish(slot, width, height, stamp, false)) {
    Publish(MoveToStaging(slot), width, height, stamp, true);
  }
  callback_.Invoke(width, height, resize == ResizeResult::kResized ? 1 : 0);
  return true;
}

bool FrameStore::Allocate(uint32_t size) {
  if (producingHere) {
    VLOGE("AllocateBuffersIfNeeded refused: called from inside the texture update callback");
    return false;
  }
  ProducerScope producer(producerMutex_);
  return Resize(size, true) == ResizeResult::kResized;
}

void FrameStore::SetTarget(void* handle, int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  textureHandle_ = handle;
  textureWidth_ = width;
  textureHeight_ = height;
  textureVersion_ = 0;
  textureHolds_ = false;
}

void FrameStore::UploadNewest(TextureUploader upload) {
  TextureUpload u{};
  VantrelFrameInfo info{};
  int slot = kNone;
  uint64_t version = 0;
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
      // While a slot is pinned, uploads read that frame: pinning the front
      // as well could leave a producer without an idle slot.
      slot = pinned_ != kNone ? pinned_ : front_;
      Slot& s = slots_[slot];
      if (s.size != front.size || s.version == textureVersion_) return;
      ++s.pins;
      pinned_ = slot;
      version = textureVersion_ = s.version;
      InfoOf(s, &info);
      // SetTexture refuses a handle whose value is no 32-bit name.
      u = TextureUpload{static_cast<unsigned>(reinterpret_cast<uintptr_t>(textureHandle_)),
                        textureWidth_, textureHeight_, s.pixels()};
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
    uint64_t version;
    const VantrelFrameInfo& info;
    bool uploaded;
    ~Done() {
      Freed freed(store);
      std::lock_guard<std::mutex> lock(store->mutex_);
      // Not uploaded: the frame stays due, unless a SetTexture or another
      // event has moved the texture's record on meanwhile.
      if (store->textureVersion_ == version) {
        if (uploaded) {
          store->textureInfo_ = info;
          store->textureHolds_ = true;
        } else {
          store->textureVersion_ = 0;
        }
      }
      store->UnpinLocked(slot, &freed);
    }
  } done{this, slot, version, info, false};
  done.uploaded = upload(u);
}

void FrameStore::InfoOf(const Slot& s, VantrelFrameInfo* info) {
  if (info == nullptr) return;
  info->sequence = s.sequence;
  info->timestampNs = s.stamp.timestampNs;
  info->tag = s.stamp.tag;
  info->width = s.width;
  info->height = s.height;
}

void FrameStore::CopyFrameFacts(const Slot& s, Slot* to) {
  to->size = s.size;
  to->width = s.width;
  to->height = s.height;
  to->sequence = s.sequence;
  to->stamp = s.stamp;
  to->version = s.version;
}

bool FrameStore::NewestInfo(VantrelFrameInfo* info) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (front_ == kNone || slots_[front_].sequence == 0) return false;
  InfoOf(slots_[front_], info);
  return true;
}

int FrameStore::CopyNewest(uint8_t* dst, uint64_t capacity, VantrelFrameInfo* info) {
  int slot = kNone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (front_ == kNone || slots_[front_].sequence == 0) return 0;
    // As for a loan: the pinned frame while there is one, so that a
    // producer still finds an idle buffer.
    slot = pinned_ != kNone ? pinned_ : front_;
    Slot& s = slots_[slot];
    if (s.sequence == 0) return 0;
    InfoOf(s, info);
    if (s.size > capacity) return -1;
    ++s.pins;
    pinned_ = slot;
  }
  std::memcpy(dst, slots_[slot].pixels(), slots_[slot].size);
  Freed freed(this);
  std::lock_guard<std::mutex> lock(mutex_);
  UnpinLocked(slot, &freed);
  return 1;
}

bool FrameStore::TextureInfo(VantrelFrameInfo* info) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!textureHolds_) return false;
  if (info != nullptr) *info = textureInfo_;
  return true;
}

bool FrameStore::Lend(const unsigned char** pixels, VantrelFrameInfo* info) {
  int source = kNone;
  Slot copy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // No front frame: resized (the front is then unwritten), emptied by a
    // failed allocation, or the first frame of a new size still converting.
    // The frame an upload still reads is then of an older size: not lent.
    if (hostLoan_ || front_ == kNone || slots_[front_].sequence == 0) return false;
    const int slot = pinned_ != kNone ? pinned_ : front_;
    if (slots_[slot].sequence == 0) return false;  // an upload reads an unwritten resize
    Slot& s = slots_[slot];
    hostLoan_ = true;
    if (!s.vulkan()) {
      ++s.pins;
      pinned_ = loan_ = slot;
      if (pixels != nullptr) *pixels = s.bytes.get();
      InfoOf(s, info);
      return true;
    }
    // Staging memory dies with the host's device, and a loan must outlive
    // a Detach: the host gets a copy. The pin keeps the frame unwritten
    // while it is copied; producers meanwhile use other buffers.
    ++s.pins;
    source = slot;
    CopyFrameFacts(s, &copy);
  }
  copy.bytes = AllocateFrameBuffer(copy.size);
  if (copy.bytes) std::memcpy(copy.bytes.get(), slots_[source].pixels(), copy.size);
  Freed freed(this);
  std::lock_guard<std::mutex> lock(mutex_);
  UnpinLocked(source, &freed);
  WakeDetach();
  const int slot = copy.bytes ? UnusedSlotLocked() : kNone;
  if (slot == kNone) {  // out of memory (no free slot cannot happen)
    hostLoan_ = false;
    return false;
  }
  Slot& s = slots_[slot];
  s.bytes = std::move(copy.bytes);
  CopyFrameFacts(copy, &s);
  s.copied = false;
  s.pins = 1;
  pinned_ = loan_ = slot;
  if (pixels != nullptr) *pixels = s.bytes.get();
  InfoOf(s, info);
  return true;
}

void FrameStore::EndLoan() {
  Freed freed(this);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!hostLoan_ || loan_ == kNone) return;  // none, or Lend still copying
  hostLoan_ = false;
  UnpinLocked(loan_, &freed);
  loan_ = kNone;
}

void FrameStore::Freed::FreeNow() {
  int destroyed = 0;
  for (int i = 0; i < kSlots; ++i) {
    bytes[i].reset();
    if (staging[i].buffer != VK_NULL_HANDLE) {
      DestroyStagingBuffer(*device[i], &staging[i]);
      device[i] = nullptr;
      ++destroyed;
    }
  }
  if (destroyed != 0) {
    std::lock_guard<std::mutex> lock(store->mutex_);
    store->destroying_ -= destroyed;
    store->WakeDetach();
  }
}

// Caller holds mutex_.
void FrameStore::TakeBuffer(int i, Freed* freed) {
  Slot& s = slots_[i];
  freed->bytes[i] = std::move(s.bytes);
  if (s.vulkan()) {
    freed->staging[i] = s.staging;
    freed->device[i] = s.device;
    s.staging = StagingBuffer{};
    ++destroying_;
  }
  s.device = nullptr;
  s.size = 0;
  s.sequence = 0;
  s.copied = false;
}

// Caller holds mutex_. While a Vulkan host is attached: heap buffers left
// from before, buffers of an old size whose copies have completed, and
// staging buffers beyond four go.
void FrameStore::TrimLocked(Freed* freed) {
  int staging = 0;
  for (int i = 0; i < kSlots; ++i) staging += !slots_[i].reserved && slots_[i].vulkan() ? 1 : 0;
  for (int i = 0; i < kSlots; ++i) {
    const Slot& s = slots_[i];
    if (!Idle(i) || !s.allocated()) continue;
    if (s.size != size_ || (Staged(s.size) && !s.vulkan())) {
      staging -= s.vulkan() ? 1 : 0;
      TakeBuffer(i, freed);
    } else if (s.vulkan() && staging > kStagingBuffers - 1) {
      --staging;
      TakeBuffer(i, freed);
    }
  }
}

// Caller holds mutex_.
void FrameStore::DetachIdle(Freed* freed) {
  for (int i = 0; i < kSlots; ++i) {
    if (Idle(i)) TakeBuffer(i, freed);
  }
}

// Producer lock held and slot i reserved: a heap buffer, or a staging
// buffer of the attached host's device.
bool FrameStore::AllocateSlot(int i, uint32_t size, const VulkanDevice* device) {
  Slot& s = slots_[i];
  if (device) {
    if (!CreateStagingBuffer(*device, size, &s.staging)) return false;
    s.device = device;
  } else {
    s.bytes = AllocateFrameBuffer(size);
    if (!s.bytes) return false;
  }
  s.size = size;
  return true;
}

// Producer lock held. A new size drops the previous frame (a pinned one
// stays with its readers) and allocates two buffers of the new size, so a
// size the store cannot hold twice is refused at its first frame. With
// exposeFront one of them, unwritten, becomes the front, as the exported
// AllocateBuffersIfNeeded has always left it.
FrameStore::ResizeResult FrameStore::Resize(uint32_t size, bool exposeFront) {
  if (size == size_) return ResizeResult::kUnchanged;  // only producers write size_
  int fresh[2] = {kNone, kNone};
  const VulkanDevice* device = nullptr;
  {
    Freed freed(this);
    std::lock_guard<std::mutex> lock(mutex_);
    front_ = kNone;
    size_ = size;
    DetachIdle(&freed);
    int n = 0;
    for (int i = 0; i < kSlots && n < 2; ++i) {
      if (Idle(i)) {
        slots_[i].reserved = true;
        fresh[n++] = i;
      }
    }
    device = Staged(size) ? vulkan_ : nullptr;
  }
  // Old buffers are gone before new ones are allocated; new buffers are
  // deliberately not cleared.
  bool ok = true;
  for (int i : fresh) ok = ok && AllocateSlot(i, size, device);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i : fresh) slots_[i].reserved = false;
    WakeDetach();
  }
  if (!ok) {
    Fail(size);
    return ResizeResult::kFailed;
  }
  if (!scratch_) {
    // new[] aligns for fundamental types only: 64 spare bytes for a line.
    scratch_.reset(new (std::nothrow) uint8_t[kFrameScratchBytes + 64]);
    if (!scratch_) {
      Fail(size);
      return ResizeResult::kFailed;
    }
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

// Caller holds mutex_. A slot that holds no buffer and no role; kNone when
// every one is in use.
int FrameStore::UnusedSlotLocked() const {
  for (int i = 0; i < kSlots; ++i) {
    if (Idle(i) && !slots_[i].allocated()) return i;
  }
  return kNone;
}

// Producer lock held. ClaimSlot, with an allocation failure leaving the
// store empty.
int FrameStore::ClaimIdle() {
  const int pick = ClaimSlot();
  if (pick != kAllocFailed) return pick;
  Fail(size_);
  return kNone;
}

// Producer lock held. An idle slot with a buffer of the store's size (a
// staging buffer while a Vulkan host is attached), reserved; allocating one
// when readers or pending copies hold the others; kStoreEmpty when the store
// holds no buffers (size 0, no front); kAllocFailed when that allocation
// failed.
int FrameStore::ClaimSlot() {
  int pick = kNone;
  const VulkanDevice* device = nullptr;
  Freed freed(this);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool staging = Staged(size_);
    for (int i = 0; i < kSlots && pick == kNone; ++i) {
      const Slot& s = slots_[i];
      if (Idle(i) && s.allocated() && s.size == size_ && s.vulkan() == staging) pick = i;
    }
    if (pick != kNone) {
      slots_[pick].reserved = true;
      if (staging) TrimLocked(&freed);
      return pick;
    }
    // Size 0 with no front: never sized, or emptied by a failed allocation.
    if (size_ == 0 && front_ == kNone) return kStoreEmpty;
    // A buffer of the wrong kind goes first, then an empty slot is used.
    for (int i = 0; i < kSlots && pick == kNone; ++i) {
      if (Idle(i) && slots_[i].allocated()) pick = i;
    }
    for (int i = 0; i < kSlots && pick == kNone; ++i) {
      if (Idle(i)) pick = i;
    }
    if (pick == kNone) return kNone;  // unreachable: more slots than roles
    TakeBuffer(pick, &freed);
    slots_[pick].reserved = true;
    if (staging) TrimLocked(&freed);
    device = staging ? vulkan_ : nullptr;
  }
  freed.FreeNow();
  if (!AllocateSlot(pick, size_, device)) {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[pick].reserved = false;
    WakeDetach();
    return kAllocFailed;
  }
  return pick;
}

// Producer lock held; `slot` is reserved and written in heap memory. The
// frame copied into a staging slot, which is returned reserved and the heap
// buffer freed; `slot` itself when no staging buffer can be had (logged):
// the host then gets the next frame.
int FrameStore::MoveToStaging(int slot) {
  const int staging = ClaimSlot();
  if (staging < 0) return slot;
  Slot& to = slots_[staging];
  std::memcpy(to.pixels(), slots_[slot].pixels(), to.size);
  if (to.vulkan()) FlushStagingBuffer(*to.device, to.staging);
  Freed freed(this);
  std::lock_guard<std::mutex> lock(mutex_);
  slots_[slot].reserved = false;
  TakeBuffer(slot, &freed);
  return staging;
}

// Producer lock held: the store is left empty (a pinned frame stays with
// its readers until unpinned).
void FrameStore::Fail(uint32_t size) {
  {
    Freed freed(this);
    std::lock_guard<std::mutex> lock(mutex_);
    front_ = kNone;
    size_ = 0;
    DetachIdle(&freed);
  }
  VLOGE("Failed to allocate two frame buffers of %zu bytes", static_cast<size_t>(size));
}

// False, publishing nothing, when the slot's memory is heap but frames of its
// size now belong in staging memory, unless anyMemory.
bool FrameStore::Publish(int slot, int width, int height, const FrameStamp& stamp,
                         bool anyMemory) {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& s = slots_[slot];
  if (!anyMemory && !s.vulkan() && Staged(s.size)) return false;
  s.reserved = false;
  s.copied = false;
  s.width = width;
  s.height = height;
  s.sequence = ++frames_;
  s.stamp = stamp;
  s.version = ++versions_;
  front_ = slot;
  WakeDetach();
  return true;
}

// Caller holds mutex_; a buffer to free lands in *freed.
void FrameStore::UnpinLocked(int slot, Freed* freed) {
  Slot& s = slots_[slot];
  if (--s.pins > 0) return;
  if (pinned_ == slot) pinned_ = kNone;
  // A pin that outlived a resize held a buffer of an old size; a loan's
  // heap copy is not kept while staging buffers take the frames.
  if (slot != front_ && !s.reserved && !Busy(slot) &&
      (s.size != size_ || (Staged(s.size) && !s.vulkan()))) {
    TakeBuffer(slot, freed);
  }
  WakeDetach();
}

bool DeliverFrame(FrameStore& store, const FrameStamp& stamp, int width, int height,
                  uint32_t bytes, FrameWriter write, const void* context) {
  return store.Deliver(stamp, width, height, bytes, write, context);
}

}  // namespace vantrel

// On allocation failure this reports false and leaves the store empty.
bool AllocateBuffersIfNeeded(unsigned int size) {
  try {
    return vantrel::TheFrameStore().Allocate(size);
  } catch (...) {
    return false;
  }
}

extern "C" int AcquireNewestFrame(const unsigned char** pixels, int* width, int* height,
                                  unsigned long long* sequence) {
  try {
    VantrelFrameInfo info{};
    if (!vantrel::TheFrameStore().Lend(pixels, &info)) return 0;
    if (width != nullptr) *width = info.width;
    if (height != nullptr) *height = info.height;
    if (sequence != nullptr) *sequence = info.sequence;
    return 1;
  } catch (...) {
    return 0;
  }
}

extern "C" void ReleaseNewestFrame(void) {
  try {
    vantrel::TheFrameStore().EndLoan();
  } catch (...) {
  }
}
