// The frame store: one stream's frames. Its slot table (pipeline/
// slot_table.h) holds the roles, pins, sequences and frame info; each
// slot's pixels are frame memory (pipeline/frame_memory.h), heap or the
// attached Vulkan device's staging; the upload back-ends in render/ see one
// pinned frame and its target (pipeline/upload.h). The store decides the
// roles and owns the texture target, the Vulkan frame numbers and the
// locks. Each stream has one (pipeline/stream.h); tests may make their own.
#ifndef VANTREL_PIPELINE_FRAME_STORE_H_
#define VANTREL_PIPELINE_FRAME_STORE_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Vantrel.h"
#include "pipeline/callback.h"
#include "pipeline/deliver.h"
#include "pipeline/frame_memory.h"
#include "pipeline/slot_table.h"
#include "pipeline/upload.h"

namespace vantrel {

// RGBA buffers in slots, each slot in one role (pipeline/slot_table.h):
// front, pinned, reserved, copying or idle. Uploads and loans read the
// latest pinned slot while there is one.
// Without a Vulkan host, front and pinned take two buffers at most, so an
// idle one always exists: three buffers, and a producer never waits for a
// reader.
//
// With a Vulkan host attached, producers write into host-visible staging
// buffers that RecordUpload's copies read; zero-size frames stay in heap
// memory (Vulkan has no buffer of 0 bytes). A frame written into heap memory
// because the host attached during its conversion is copied into staging
// memory before it is published, and Attach copies the newest frame stored
// before it, as a new front when readers hold its heap buffer. RecordUpload
// records a copy only while at most two buffers are front, copying or
// pinned, so a producer still finds an idle one: four staging buffers. A
// loan is a heap copy of the frame (a fifth buffer), so it outlives a Detach
// and the host's device.
// A frame replaced while an upload or a loan's copy still reads it, with two
// copies pending, makes a producer allocate one more; TrimLocked frees it
// once it is idle.
// The host's loan is one pin of the pinned slot; there is one loan at a time.
//
// Locks, always taken in this order:
//   vulkanMutex_   - serialises Attach and Detach.
//   producerMutex_ - serialises producers (frames, AllocateBuffersIfNeeded)
//                    for a whole frame, the callback included. Readers never
//                    take it.
//   mutex_         - the hand-over: roles, pins, sequences, sizes, the
//                    texture target and the Vulkan host's frame numbers. Held
//                    only to exchange slot indices and counters, never while
//                    converting, uploading, recording, allocating, freeing or
//                    logging.
//   the callback slot's lock, taken under producerMutex_ alone.
// The callback runs under producerMutex_ only, so from inside it SetTexture,
// the render event, the loan functions and the Vulkan functions work (they
// do not take it); a frame or a resize on the callback's own thread is
// refused with one ERROR line.
//
// A producer fills a reserved slot's buffer outside mutex_: readers look
// only at the front and pinned slots, and the slot changes role under mutex_.
class FrameStore {
 public:
  explicit FrameStore(CallbackSlot& callback) : callback_(callback) {}
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  // See DeliverFrame (pipeline/deliver.h).
  bool Deliver(const FrameStamp& stamp, int width, int height, uint32_t bytes, FrameWriter write,
               const void* context);
  // See AllocateBuffersIfNeeded (include/Vantrel.h).
  bool Allocate(uint32_t size);

  // Stores the host's texture (its handle's value is the GL name; null =
  // none) and makes the next render event upload again.
  void SetTarget(void* handle, int width, int height);
  // Hands a stored frame to `upload` when a texture is set, a frame is
  // stored, the sizes match and the texture does not hold that frame
  // already; logs the mismatch when the sizes differ.
  void UploadNewest(TextureUploader upload);

  // The host's loan (AcquireNewestFrame / ReleaseNewestFrame); null
  // outputs are skipped.
  bool Lend(const unsigned char** pixels, VantrelFrameInfo* info);
  void EndLoan();

  // The newest stored frame's info, and that of the frame the texture holds
  // after the last render event (the one uploaded, not a newer one); false
  // with *info untouched when there is none.
  bool NewestInfo(VantrelFrameInfo* info);
  // Copies the frame a loan would get into dst (capacity bytes), pinned
  // meanwhile, without taking the loan: 1 copied, 0 no frame, -1 dst too
  // small (nothing copied). *info is filled but for 0.
  int CopyNewest(uint8_t* dst, uint64_t capacity, VantrelFrameInfo* info);
  bool TextureInfo(VantrelFrameInfo* info);

  // The callback slot this store reports its frames to.
  CallbackSlot& callback() { return callback_; }

  // Vulkan hosts (include/Vantrel.h).
  int AttachVulkan(const VantrelVulkanDevice* device);
  int RecordVulkanUpload(VkCommandBuffer commandBuffer, VkImage image, VkFormat format, int width,
                         int height, VkImageLayout oldLayout, VkImageLayout newLayout,
                         uint64_t frameNumber, uint64_t completedFrameNumber,
                         VulkanCopyRecorder record, VantrelFrameInfo* recorded);
  void DetachVulkan();

 private:
  static constexpr int kSlots = SlotTable::kSlots;
  // Buffers that may be front, copying or pinned when RecordUpload records.
  static constexpr int kRecordBudget = 2;
  static constexpr int kStagingBuffers = 4;

  // Buffers taken out of their slots under the hand-over lock and freed after
  // it is released: returning a large buffer to the system takes a while.
  // Staging buffers being destroyed are counted so that Detach waits for
  // them.
  struct Freed {
    explicit Freed(FrameStore* s) : store(s) {}
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    ~Freed() { FreeNow(); }
    void FreeNow();
    FrameStore* store;
    FrameMemory memory[kSlots];
  };
  enum class ResizeResult { kUnchanged, kResized, kFailed };

  // Whether frames of `size` bytes belong in staging memory now.
  bool Staged(uint32_t size) const { return vulkan_ != nullptr && size != 0; }
  void TakeBuffer(int i, Freed* freed);
  void DetachIdle(Freed* freed);
  void TrimLocked(Freed* freed);
  bool AllocateSlot(int i, uint32_t size, const VulkanDevice* device);
  ResizeResult Resize(uint32_t size, bool exposeFront);
  int ClaimIdle();
  int ClaimSlot();
  int MoveToStaging(int slot);
  void Fail(uint32_t size);
  bool Publish(int slot, int width, int height, const FrameStamp& stamp, bool anyMemory);
  void UnpinLocked(int slot, Freed* freed);
  void WakeDetach() {
    if (detachWaiting_) changed_.notify_all();
  }

  CallbackSlot& callback_;
  std::mutex producerMutex_;
  std::mutex mutex_;
  SlotTable table_;
  // Working memory for producers (FrameWriter's scratch), kept off their
  // stacks: allocated with the first buffers, written only under
  // producerMutex_, never freed.
  std::unique_ptr<uint8_t[]> scratch_;
  bool hostLoan_ = false;
  uint32_t size_ = 0;      // the store's frame size in bytes
  uint64_t frames_ = 0;    // frames published so far
  uint64_t versions_ = 0;  // fronts made so far, frames and resizes alike
  void* textureHandle_ = nullptr;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  uint64_t textureVersion_ = 0;  // front version the texture holds; 0: none
  VantrelFrameInfo textureInfo_{};  // the frame the last upload wrote
  bool textureHolds_ = false;       // textureInfo_ is the texture's frame

  // The Vulkan host; null when none is attached. Producers, recordings and
  // destructions use the device by plain pointer: Detach waits them out
  // before it deletes the device.
  std::mutex vulkanMutex_;
  std::unique_ptr<VulkanDevice> vulkanDevice_;
  const VulkanDevice* vulkan_ = nullptr;
  uint64_t lastFrame_ = 0;       // frameNumber of the last accepted RecordUpload
  VkImage lastImage_ = VK_NULL_HANDLE;  // image of the last recorded copy
  uint64_t lastVersion_ = 0;     // and the front version it copied
  int recording_ = 0;            // RecordUploads between their two locks
  int destroying_ = 0;           // staging buffers taken out, not yet destroyed
  bool detachWaiting_ = false;
  std::condition_variable changed_;  // Detach waits on it for the above
};

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_FRAME_STORE_H_
