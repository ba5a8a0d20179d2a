// The frame store: the one place that owns the frame buffers, their sizes,
// the frame sequence, the texture target and the store's locks. Each stream
// has one (pipeline/stream.h); tests may make their own.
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
#include "render/vulkan_device.h"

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

// RGBA buffers in slots, each slot in one role:
//   front    - the newest published frame; none before the first frame and
//              while the store is resized for a frame of another size;
//   pinned   - a slot readers pin: a render event's upload and/or the host's
//              loan (AcquireNewestFrame). It may still be the front, or a
//              frame a newer one has replaced. It is neither written nor
//              freed while pinned. Uploads and loans read the latest pinned
//              slot while there is one (pinned_);
//   reserved - taken by a producer to be (re)allocated and written; only
//              that producer touches it until it publishes;
//   copying  - (Vulkan hosts) read by a copy recorded in a host frame that
//              the GPU may not have finished;
//   idle     - any other slot. Only a producer touches an idle slot.
// Without a Vulkan host, front and pinned take two buffers at most, so an
// idle one always exists: three buffers, and a producer never waits for a
// reader.
//
// With a Vulkan host attached, producers write into host-visible staging
// buffers that RecordUpload's copies read; zero-size frames stay in heap
// memory (Vulkan has no buffer of 0 bytes). A frame written into heap memory
// because the host attached during its conversion is copied into staging
// memory before it is published, and Attach copies the newest frame stored
// before it, as a new front when readers hold its heap buffer. RecordUpload records a copy only
// while at most two buffers are front, copying or pinned, so a producer
// still finds an idle one: four staging buffers. A loan is a heap copy of
// the frame (a fifth buffer), so it outlives a Detach and the host's device.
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
                         VantrelFrameInfo* recorded);
  void DetachVulkan();

 private:
  // Four staging buffers, a heap loan, a pinned frame being replaced, and
  // heap buffers from before an Attach on their way out.
  static constexpr int kSlots = 8;
  // Buffers that may be front, copying or pinned when RecordUpload records.
  static constexpr int kRecordBudget = 2;
  static constexpr int kStagingBuffers = 4;

  // Heap frame buffers start on a 64-byte line: quarter turns store whole
  // output lines when the rows allow (convert/planes.cc).
  struct LineAlignedDelete {
    void operator()(uint8_t* p) const;
  };
  using FrameBuffer = std::unique_ptr<uint8_t[], LineAlignedDelete>;
  static FrameBuffer AllocateFrameBuffer(uint32_t size);

  struct Slot {
    FrameBuffer bytes;  // heap buffer; null: none
    StagingBuffer staging;             // Vulkan buffer; empty: none
    const VulkanDevice* device = nullptr;  // staging's device
    uint32_t size = 0;
    int width = 0, height = 0;
    uint64_t sequence = 0;  // frame number; 0: sized by a resize, never written
    FrameStamp stamp;       // as its producer gave it
    uint64_t version = 0;   // new each time the slot becomes the front
    int pins = 0;           // an upload and/or the host's loan
    bool reserved = false;  // a producer's until it publishes
    bool copied = false;    // a copy was recorded from it, in host frame copiedIn
    uint64_t copiedIn = 0;
    uint8_t* pixels() const { return staging.pixels != nullptr ? staging.pixels : bytes.get(); }
    bool vulkan() const { return staging.buffer != VK_NULL_HANDLE; }
    bool allocated() const { return bytes != nullptr || vulkan(); }
  };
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
    FrameBuffer bytes[kSlots];
    StagingBuffer staging[kSlots];
    const VulkanDevice* device[kSlots] = {};
  };
  enum class ResizeResult { kUnchanged, kResized, kFailed };

  bool Busy(int i) const {
    return slots_[i].copied && (completed_ == 0 || completed_ < slots_[i].copiedIn);
  }
  bool Idle(int i) const {
    return i != front_ && slots_[i].pins == 0 && !slots_[i].reserved && !Busy(i);
  }
  // Whether frames of `size` bytes belong in staging memory now.
  bool Staged(uint32_t size) const { return vulkan_ != nullptr && size != 0; }
  int UnusedSlotLocked() const;
  void TakeBuffer(int i, Freed* freed);
  static void InfoOf(const Slot& s, VantrelFrameInfo* info);
  // The frame of slot s, of another slot, into slot `to`: size and info.
  static void CopyFrameFacts(const Slot& s, Slot* to);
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
  Slot slots_[kSlots];
  // Working memory for producers (FrameWriter's scratch), kept off their
  // stacks: allocated with the first buffers, written only under
  // producerMutex_, never freed.
  std::unique_ptr<uint8_t[]> scratch_;
  int front_ = -1;
  int pinned_ = -1;
  int loan_ = -1;  // the slot the host's loan pins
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
  uint64_t completed_ = 0;       // highest completedFrameNumber told
  VkImage lastImage_ = VK_NULL_HANDLE;  // image of the last recorded copy
  uint64_t lastVersion_ = 0;     // and the front version it copied
  int recording_ = 0;            // RecordUploads between their two locks
  int destroying_ = 0;           // staging buffers taken out, not yet destroyed
  bool detachWaiting_ = false;
  std::condition_variable changed_;  // Detach waits on it for the above
};

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_FRAME_STORE_H_
