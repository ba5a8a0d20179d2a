#include "pipeline/frame_store.h"

#include <cstring>
#include <new>
#include <utility>

#include "Vantrel.h"
#include "common/log.h"

namespace vantrel {
namespace {

constexpr int kNone = SlotTable::kNone;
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
  Slot& s = table_.slots[slot];
  write(context, s.pixels(), scratch);
  s.memory.Flush();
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
    if (textureHandle_ == nullptr || table_.front == kNone) return;
    // In 64 bits and sign-checked: a 32-bit product wraps (65536x16384
    // "needs" 0 bytes, -1x-1 needs 4), and the upload would then read far
    // past the stored frame.
    const uint64_t required = static_cast<uint64_t>(static_cast<uint32_t>(textureWidth_)) *
                              static_cast<uint32_t>(textureHeight_) * 4u;
    const Slot& front = table_.slots[table_.front];
    if (textureWidth_ < 0 || textureHeight_ < 0 || front.size != required) {
      frontBytes = front.size;
      requiredBytes = static_cast<uint32_t>(required);
    } else {
      // While a slot is pinned, uploads read that frame: pinning the front
      // as well could leave a producer without an idle slot.
      slot = table_.pinned != kNone ? table_.pinned : table_.front;
      Slot& s = table_.slots[slot];
      if (s.size != front.size || s.version == textureVersion_) return;
      ++s.pins;
      table_.pinned = slot;
      version = textureVersion_ = s.version;
      s.InfoTo(&info);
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

bool FrameStore::NewestInfo(VantrelFrameInfo* info) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Slot* newest = table_.NewestFrame();
  if (newest == nullptr) return false;
  newest->InfoTo(info);
  return true;
}

int FrameStore::CopyNewest(uint8_t* dst, uint64_t capacity, VantrelFrameInfo* info) {
  int slot = kNone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (table_.NewestFrame() == nullptr) return 0;
    // As for a loan: the pinned frame while there is one, so that a
    // producer still finds an idle buffer.
    slot = table_.pinned != kNone ? table_.pinned : table_.front;
    Slot& s = table_.slots[slot];
    if (s.sequence == 0) return 0;
    s.InfoTo(info);
    if (s.size > capacity) return -1;
    ++s.pins;
    table_.pinned = slot;
  }
  std::memcpy(dst, table_.slots[slot].pixels(), table_.slots[slot].size);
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
    if (hostLoan_ || table_.NewestFrame() == nullptr) return false;
    const int slot = table_.pinned != kNone ? table_.pinned : table_.front;
    if (table_.slots[slot].sequence == 0) return false;  // an upload reads an unwritten resize
    Slot& s = table_.slots[slot];
    hostLoan_ = true;
    if (!s.vulkan()) {
      ++s.pins;
      table_.pinned = table_.loan = slot;
      if (pixels != nullptr) *pixels = s.memory.bytes.get();
      s.InfoTo(info);
      return true;
    }
    // Staging memory dies with the host's device, and a loan must outlive
    // a Detach: the host gets a copy. The pin keeps the frame unwritten
    // while it is copied; producers meanwhile use other buffers.
    ++s.pins;
    source = slot;
    s.FactsTo(&copy);
  }
  copy.memory.bytes = AllocateFrameBuffer(copy.size);
  if (copy.memory.bytes)
    std::memcpy(copy.memory.bytes.get(), table_.slots[source].pixels(), copy.size);
  Freed freed(this);
  std::lock_guard<std::mutex> lock(mutex_);
  UnpinLocked(source, &freed);
  WakeDetach();
  const int slot = copy.memory.bytes ? table_.Unused() : kNone;
  if (slot == kNone) {  // out of memory (no free slot cannot happen)
    hostLoan_ = false;
    return false;
  }
  Slot& s = table_.slots[slot];
  s.memory.bytes = std::move(copy.memory.bytes);
  copy.FactsTo(&s);
  s.copied = false;
  s.pins = 1;
  table_.pinned = table_.loan = slot;
  if (pixels != nullptr) *pixels = s.memory.bytes.get();
  s.InfoTo(info);
  return true;
}

void FrameStore::EndLoan() {
  Freed freed(this);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!hostLoan_ || table_.loan == kNone) return;  // none, or Lend still copying
  hostLoan_ = false;
  UnpinLocked(table_.loan, &freed);
  table_.loan = kNone;
}

void FrameStore::Freed::FreeNow() {
  int destroyed = 0;
  for (FrameMemory& m : memory) destroyed += m.Release() ? 1 : 0;
  if (destroyed != 0) {
    std::lock_guard<std::mutex> lock(store->mutex_);
    store->destroying_ -= destroyed;
    store->WakeDetach();
  }
}

// Caller holds mutex_.
void FrameStore::TakeBuffer(int i, Freed* freed) {
  Slot& s = table_.slots[i];
  if (s.vulkan()) ++destroying_;
  freed->memory[i] = std::move(s.memory);
  s.memory = FrameMemory{};
  s.size = 0;
  s.sequence = 0;
  s.copied = false;
}

// Caller holds mutex_. While a Vulkan host is attached: heap buffers left
// from before, buffers of an old size whose copies have completed, and
// staging buffers beyond four go.
void FrameStore::TrimLocked(Freed* freed) {
  int staging = 0;
  for (int i = 0; i < kSlots; ++i)
    staging += !table_.slots[i].reserved && table_.slots[i].vulkan() ? 1 : 0;
  for (int i = 0; i < kSlots; ++i) {
    const Slot& s = table_.slots[i];
    if (!table_.Idle(i) || !s.allocated()) continue;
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
    if (table_.Idle(i)) TakeBuffer(i, freed);
  }
}

// Producer lock held and slot i reserved: a heap buffer, or a staging
// buffer of the attached host's device.
bool FrameStore::AllocateSlot(int i, uint32_t size, const VulkanDevice* device) {
  Slot& s = table_.slots[i];
  if (!s.memory.Allocate(size, device)) return false;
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
    table_.front = kNone;
    size_ = size;
    DetachIdle(&freed);
    int n = 0;
    for (int i = 0; i < kSlots && n < 2; ++i) {
      if (table_.Idle(i)) {
        table_.slots[i].reserved = true;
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
    for (int i : fresh) table_.slots[i].reserved = false;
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
    Slot& s = table_.slots[fresh[0]];
    s.width = s.height = 0;
    s.sequence = 0;
    s.version = ++versions_;
    table_.front = fresh[0];
  }
  VLOGD("Resized buffers to new size: %zu", static_cast<size_t>(size));
  return ResizeResult::kResized;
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
      const Slot& s = table_.slots[i];
      if (table_.Idle(i) && s.allocated() && s.size == size_ && s.vulkan() == staging) pick = i;
    }
    if (pick != kNone) {
      table_.slots[pick].reserved = true;
      if (staging) TrimLocked(&freed);
      return pick;
    }
    // Size 0 with no front: never sized, or emptied by a failed allocation.
    if (size_ == 0 && table_.front == kNone) return kStoreEmpty;
    // A buffer of the wrong kind goes first, then an empty slot is used.
    for (int i = 0; i < kSlots && pick == kNone; ++i) {
      if (table_.Idle(i) && table_.slots[i].allocated()) pick = i;
    }
    for (int i = 0; i < kSlots && pick == kNone; ++i) {
      if (table_.Idle(i)) pick = i;
    }
    if (pick == kNone) return kNone;  // unreachable: more slots than roles
    TakeBuffer(pick, &freed);
    table_.slots[pick].reserved = true;
    if (staging) TrimLocked(&freed);
    device = staging ? vulkan_ : nullptr;
  }
  freed.FreeNow();
  if (!AllocateSlot(pick, size_, device)) {
    std::lock_guard<std::mutex> lock(mutex_);
    table_.slots[pick].reserved = false;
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
  Slot& to = table_.slots[staging];
  std::memcpy(to.pixels(), table_.slots[slot].pixels(), to.size);
  to.memory.Flush();
  Freed freed(this);
  std::lock_guard<std::mutex> lock(mutex_);
  table_.slots[slot].reserved = false;
  TakeBuffer(slot, &freed);
  return staging;
}

// Producer lock held: the store is left empty (a pinned frame stays with
// its readers until unpinned).
void FrameStore::Fail(uint32_t size) {
  {
    Freed freed(this);
    std::lock_guard<std::mutex> lock(mutex_);
    table_.front = kNone;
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
  Slot& s = table_.slots[slot];
  if (!anyMemory && !s.vulkan() && Staged(s.size)) return false;
  s.reserved = false;
  s.copied = false;
  s.width = width;
  s.height = height;
  s.sequence = ++frames_;
  s.stamp = stamp;
  s.version = ++versions_;
  table_.front = slot;
  WakeDetach();
  return true;
}

// Caller holds mutex_; a buffer to free lands in *freed.
void FrameStore::UnpinLocked(int slot, Freed* freed) {
  Slot& s = table_.slots[slot];
  if (--s.pins > 0) return;
  if (table_.pinned == slot) table_.pinned = kNone;
  // A pin that outlived a resize held a buffer of an old size; a loan's
  // heap copy is not kept while staging buffers take the frames.
  if (slot != table_.front && !s.reserved && !table_.Busy(slot) &&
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
