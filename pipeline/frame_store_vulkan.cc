// The frame store's side of a Vulkan host: attaching the host's device,
// recording the newest frame's copy on the host's render thread, and giving
// the device back. The roles, budget and locks are described in
// pipeline/frame_store.h.
#include <cstring>
#include <new>
#include <utility>

#include "common/log.h"
#include "pipeline/frame_store.h"

namespace vantrel {
namespace {

constexpr int kNone = -1;

// The layouts of Vulkan 1.0 core that a colour image may be left in.
bool ColourLayout(VkImageLayout layout) {
  switch (layout) {
    case VK_IMAGE_LAYOUT_GENERAL:
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
      return true;
    default:
      return false;
  }
}

}  // namespace

int FrameStore::AttachVulkan(const VantrelVulkanDevice* host) {
  if (host == nullptr || host->instance == VK_NULL_HANDLE ||
      host->physicalDevice == VK_NULL_HANDLE || host->device == VK_NULL_HANDLE ||
      host->getInstanceProcAddr == nullptr) {
    VLOGE("VantrelVulkanAttach refused: %s", host == nullptr ? "null device description"
                                                               : "a null member");
    return 0;
  }
  std::lock_guard<std::mutex> attach(vulkanMutex_);
  bool attached = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    attached = vulkan_ != nullptr;
  }
  if (attached) {
    VLOGE("VantrelVulkanAttach refused: already attached");
    return 0;
  }
  std::unique_ptr<VulkanDevice> device(new VulkanDevice);
  if (!LoadVulkanDevice(*host, device.get())) return 0;  // logged
  const VulkanDevice* vk = device.get();
  int front = kNone;
  uint32_t size = 0;
  uint64_t version = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    vulkanDevice_ = std::move(device);
    vulkan_ = vk;
    // Frame numbers start afresh.
    lastFrame_ = 0;
    completed_ = 0;
    lastImage_ = VK_NULL_HANDLE;
    lastVersion_ = 0;
    if (front_ == kNone || slots_[front_].sequence == 0 || !Staged(slots_[front_].size) ||
        slots_[front_].vulkan()) {
      return 1;
    }
    // The newest frame so far is in heap memory: copied into staging memory
    // here, once, so the first RecordUpload has it. Pinned meanwhile.
    front = front_;
    ++slots_[front].pins;
    size = slots_[front].size;
    version = slots_[front].version;
  }
  StagingBuffer staging;
  if (CreateStagingBuffer(*vk, size, &staging)) {  // logs on failure
    std::memcpy(staging.pixels, slots_[front].bytes.get(), size);
    FlushStagingBuffer(*vk, staging);
  }
  Freed freed(this);
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& s = slots_[front];
  if (staging.buffer != VK_NULL_HANDLE && front_ == front && s.version == version) {
    // Nobody else reads the heap buffer: the slot moves to staging memory.
    // An upload or the host's loan keeps it: the copy becomes the front, the
    // same frame, and the heap buffer goes with the last unpin.
    const int to = s.pins == 1 ? front : UnusedSlotLocked();
    if (to == front) {
      freed.bytes[front] = std::move(s.bytes);
    } else if (to != kNone) {
      CopyFrameFacts(s, &slots_[to]);
      front_ = to;
    }
    if (to != kNone) {
      slots_[to].staging = staging;
      slots_[to].device = vk;
      slots_[to].copied = false;
      staging = StagingBuffer{};
    }
  }
  if (staging.buffer != VK_NULL_HANDLE) {
    freed.staging[front] = staging;  // not needed after all
    freed.device[front] = vk;
    ++destroying_;
  }
  UnpinLocked(front, &freed);
  return 1;
}

int FrameStore::RecordVulkanUpload(VkCommandBuffer commandBuffer, VkImage image, VkFormat format,
                                   int width, int height, VkImageLayout oldLayout,
                                   VkImageLayout newLayout, uint64_t frameNumber,
                                   uint64_t completedFrameNumber, VantrelFrameInfo* recorded) {
  const char* refusal = nullptr;
  if (commandBuffer == VK_NULL_HANDLE || image == VK_NULL_HANDLE) {
    refusal = "a null command buffer or image";
  } else if (format != VK_FORMAT_R8G8B8A8_UNORM && format != VK_FORMAT_R8G8B8A8_SRGB) {
    refusal = "the image format is neither R8G8B8A8_UNORM nor R8G8B8A8_SRGB";
  } else if (!ColourLayout(newLayout)) {
    VLOGE("VantrelVulkanRecordUpload refused: newLayout %d is no Vulkan 1.0 colour-image layout",
          static_cast<int>(newLayout));
    return -1;
  } else if (!ColourLayout(oldLayout) && oldLayout != VK_IMAGE_LAYOUT_UNDEFINED &&
             oldLayout != VK_IMAGE_LAYOUT_PREINITIALIZED) {
    VLOGE("VantrelVulkanRecordUpload refused: oldLayout %d is no Vulkan 1.0 colour-image layout",
          static_cast<int>(oldLayout));
    return -1;
  } else if (frameNumber == 0) {
    refusal = "frameNumber 0 (host frames count from 1)";
  } else if (completedFrameNumber >= frameNumber) {
    // The frame being recorded cannot have completed: taking it as done
    // would let a producer overwrite the buffer this copy reads.
    VLOGE("VantrelVulkanRecordUpload refused: completedFrameNumber %llu is not below frameNumber "
          "%llu",
          static_cast<unsigned long long>(completedFrameNumber),
          static_cast<unsigned long long>(frameNumber));
    return -1;
  }
  int frontWidth = 0, frontHeight = 0;
  uint64_t previousFrame = 0;
  StagingBuffer staging;
  const VulkanDevice* device = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!vulkan_) {
      refusal = "not attached";
    } else if (refusal == nullptr && frameNumber < lastFrame_) {
      refusal = "frameNumber below the previous call's";
      previousFrame = lastFrame_;
    } else if (refusal == nullptr && front_ != kNone && slots_[front_].sequence != 0 &&
               (slots_[front_].width != width || slots_[front_].height != height)) {
      refusal = "the size is not the newest frame's";
      frontWidth = slots_[front_].width;
      frontHeight = slots_[front_].height;
    }
    if (refusal == nullptr) {
      lastFrame_ = frameNumber;
      if (completedFrameNumber > completed_) completed_ = completedFrameNumber;
      // Nothing to copy from: no frame yet, the first of a new size still
      // converting, or only frames stored before Attach, in heap memory.
      if (front_ == kNone || slots_[front_].sequence == 0 || !slots_[front_].vulkan()) return 0;
      Slot& front = slots_[front_];
      if (image == lastImage_ && front.version == lastVersion_ &&
          oldLayout != VK_IMAGE_LAYOUT_UNDEFINED) {
        return 0;  // the image holds this frame already
      }
      // Recording leaves the front copying; so must at most kRecordBudget
      // buffers be front, copying or pinned, or the next producer could
      // find no idle staging buffer.
      int held = 0;
      for (int i = 0; i < kSlots; ++i) {
        const Slot& s = slots_[i];
        if (s.reserved || !s.vulkan()) continue;
        if (i == front_ || Busy(i) || s.pins > 0) ++held;
      }
      if (held > kRecordBudget) return 0;
      // Frame numbers never go down, so this frame is the buffer's latest.
      front.copied = true;
      front.copiedIn = frameNumber;
      lastImage_ = image;
      lastVersion_ = front.version;
      staging = front.staging;
      device = front.device;
      InfoOf(front, recorded);
      ++recording_;
    }
  }
  if (refusal != nullptr) {
    if (frontWidth != 0 || frontHeight != 0) {
      VLOGE("VantrelVulkanRecordUpload refused: %dx%d is not the newest frame's size %dx%d",
            width, height, frontWidth, frontHeight);
    } else if (previousFrame != 0) {
      VLOGE("VantrelVulkanRecordUpload refused: frameNumber %llu below the previous call's %llu",
            static_cast<unsigned long long>(frameNumber),
            static_cast<unsigned long long>(previousFrame));
    } else {
      VLOGE("VantrelVulkanRecordUpload refused: %s", refusal);
    }
    return -1;
  }
  // The copying mark keeps the buffer unwritten and alive while the commands
  // are recorded and until the host reports the frame complete.
  RecordStagingCopy(*device, commandBuffer, staging, image, width, height, oldLayout, newLayout);
  std::lock_guard<std::mutex> lock(mutex_);
  --recording_;
  WakeDetach();
  return 1;
}

void FrameStore::DetachVulkan() {
  std::lock_guard<std::mutex> attach(vulkanMutex_);
  Freed freed(this);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!vulkan_) return;
  // From here producers allocate heap buffers and RecordUpload is refused.
  vulkan_ = nullptr;
  lastImage_ = VK_NULL_HANDLE;
  detachWaiting_ = true;
  for (;;) {
    // Wait out what still touches staging memory: recordings between their
    // locks, a producer's reserved slot (its write, or a buffer it took out),
    // uploads and loan copies reading it, destructions in progress.
    changed_.wait(lock, [this] {
      if (recording_ != 0 || destroying_ != 0) return false;
      for (const Slot& s : slots_) {
        if (s.reserved || (s.vulkan() && s.pins > 0)) return false;
      }
      return true;
    });
    if (front_ == kNone || !slots_[front_].vulkan()) break;
    // The newest frame lives on in heap memory, for the render event and
    // the next loan. Pinned while copied; swapped in unless something
    // pinned it meanwhile (then the wait above starts over).
    const int front = front_;
    Slot& s = slots_[front];
    ++s.pins;
    const uint32_t size = s.size;
    lock.unlock();
    FrameBuffer copy = AllocateFrameBuffer(size);
    if (copy) std::memcpy(copy.get(), s.pixels(), size);
    lock.lock();
    --s.pins;
    if (!copy) {
      front_ = kNone;  // out of memory: the frame is dropped, not lost memory
      break;
    }
    if (front_ == front && s.pins == 0) {
      freed.staging[front] = s.staging;
      freed.device[front] = s.device;
      s.device = nullptr;
      ++destroying_;
      s.staging = StagingBuffer{};
      s.bytes = std::move(copy);
      s.copied = false;
      break;
    }
  }
  for (int i = 0; i < kSlots; ++i) {
    // The host has finished every recorded copy: copying marks are void.
    slots_[i].copied = false;
    if (slots_[i].vulkan()) TakeBuffer(i, &freed);
  }
  lock.unlock();
  freed.FreeNow();
  lock.lock();
  // A producer may have taken a staging buffer out while the front was
  // copied above: its destruction must end before the host's device does.
  changed_.wait(lock, [this] { return destroying_ == 0; });
  detachWaiting_ = false;
  std::unique_ptr<VulkanDevice> device = std::move(vulkanDevice_);
}

}  // namespace vantrel
