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

constexpr int kNone = SlotTable::kNone;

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
    table_.completed = 0;
    lastImage_ = VK_NULL_HANDLE;
    lastVersion_ = 0;
    if (table_.NewestFrame() == nullptr || !Staged(table_.slots[table_.front].size) ||
        table_.slots[table_.front].vulkan()) {
      return 1;
    }
    // The newest frame so far is in heap memory: copied into staging memory
    // here, once, so the first RecordUpload has it. Pinned meanwhile.
    front = table_.front;
    ++table_.slots[front].pins;
    size = table_.slots[front].size;
    version = table_.slots[front].version;
  }
  StagingBuffer staging;
  if (CreateStagingBuffer(*vk, size, &staging)) {  // logs on failure
    std::memcpy(staging.pixels, table_.slots[front].memory.bytes.get(), size);
    FlushStagingBuffer(*vk, staging);
  }
  Freed freed(this);
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& s = table_.slots[front];
  if (staging.buffer != VK_NULL_HANDLE && table_.front == front && s.version == version) {
    // Nobody else reads the heap buffer: the slot moves to staging memory.
    // An upload or the host's loan keeps it: the copy becomes the front, the
    // same frame, and the heap buffer goes with the last unpin.
    const int to = s.pins == 1 ? front : table_.Unused();
    if (to == front) {
      freed.memory[front].bytes = std::move(s.memory.bytes);
    } else if (to != kNone) {
      s.FactsTo(&table_.slots[to]);
      table_.front = to;
    }
    if (to != kNone) {
      table_.slots[to].memory.staging = staging;
      table_.slots[to].memory.device = vk;
      table_.slots[to].copied = false;
      staging = StagingBuffer{};
    }
  }
  if (staging.buffer != VK_NULL_HANDLE) {
    freed.memory[front].staging = staging;  // not needed after all
    freed.memory[front].device = vk;
    ++destroying_;
  }
  UnpinLocked(front, &freed);
  return 1;
}

int FrameStore::RecordVulkanUpload(VkCommandBuffer commandBuffer, VkImage image, VkFormat format,
                                   int width, int height, VkImageLayout oldLayout,
                                   VkImageLayout newLayout, uint64_t frameNumber,
                                   uint64_t completedFrameNumber, VulkanCopyRecorder record,
                                   VantrelFrameInfo* recorded) {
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
    } else if (refusal == nullptr && table_.front != kNone &&
               table_.slots[table_.front].sequence != 0 &&
               (table_.slots[table_.front].width != width ||
                table_.slots[table_.front].height != height)) {
      refusal = "the size is not the newest frame's";
      frontWidth = table_.slots[table_.front].width;
      frontHeight = table_.slots[table_.front].height;
    }
    if (refusal == nullptr) {
      lastFrame_ = frameNumber;
      if (completedFrameNumber > table_.completed) table_.completed = completedFrameNumber;
      // Nothing to copy from: no frame yet, the first of a new size still
      // converting, or only frames stored before Attach, in heap memory.
      if (table_.NewestFrame() == nullptr || !table_.slots[table_.front].vulkan()) return 0;
      Slot& front = table_.slots[table_.front];
      if (image == lastImage_ && front.version == lastVersion_ &&
          oldLayout != VK_IMAGE_LAYOUT_UNDEFINED) {
        return 0;  // the image holds this frame already
      }
      // Recording leaves the front copying; so must at most kRecordBudget
      // buffers be front, copying or pinned, or the next producer could
      // find no idle staging buffer.
      int held = 0;
      for (int i = 0; i < kSlots; ++i) {
        const Slot& s = table_.slots[i];
        if (s.reserved || !s.vulkan()) continue;
        if (i == table_.front || table_.Busy(i) || s.pins > 0) ++held;
      }
      if (held > kRecordBudget) return 0;
      // Frame numbers never go down, so this frame is the buffer's latest.
      front.copied = true;
      front.copiedIn = frameNumber;
      lastImage_ = image;
      lastVersion_ = front.version;
      staging = front.memory.staging;
      device = front.memory.device;
      front.InfoTo(recorded);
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
  record(*device, commandBuffer, staging, image, width, height, oldLayout, newLayout);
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
      for (const Slot& s : table_.slots) {
        if (s.reserved || (s.vulkan() && s.pins > 0)) return false;
      }
      return true;
    });
    if (table_.front == kNone || !table_.slots[table_.front].vulkan()) break;
    // The newest frame lives on in heap memory, for the render event and
    // the next loan. Pinned while copied; swapped in unless something
    // pinned it meanwhile (then the wait above starts over).
    const int front = table_.front;
    Slot& s = table_.slots[front];
    ++s.pins;
    const uint32_t size = s.size;
    lock.unlock();
    FrameBuffer copy = AllocateFrameBuffer(size);
    if (copy) std::memcpy(copy.get(), s.pixels(), size);
    lock.lock();
    --s.pins;
    if (!copy) {
      table_.front = kNone;  // out of memory: the frame is dropped, not lost memory
      break;
    }
    if (table_.front == front && s.pins == 0) {
      freed.memory[front].staging = s.memory.staging;
      freed.memory[front].device = s.memory.device;
      s.memory.device = nullptr;
      ++destroying_;
      s.memory.staging = StagingBuffer{};
      s.memory.bytes = std::move(copy);
      s.copied = false;
      break;
    }
  }
  for (int i = 0; i < kSlots; ++i) {
    // The host has finished every recorded copy: copying marks are void.
    table_.slots[i].copied = false;
    if (table_.slots[i].vulkan()) TakeBuffer(i, &freed);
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
