// Frame memory: where a stored frame's pixels live, behind one interface.
// Heap buffers, or, with a Vulkan host attached, staging buffers of the
// host's device (its functions loaded through the host's
// getInstanceProcAddr, the memory type staging buffers live in) that
// producers convert into and the host's copies read. Knows nothing of
// frames; the frame store decides which memory holds what, and when it may
// be written or freed.
#ifndef VANTREL_PIPELINE_FRAME_MEMORY_H_
#define VANTREL_PIPELINE_FRAME_MEMORY_H_

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>

#include "Vantrel_vulkan.h"

namespace vantrel {

struct VulkanDevice {
  VkDevice device = VK_NULL_HANDLE;
  uint32_t memoryType = 0;
  bool coherent = false;  // false: every write is flushed explicitly
  bool cached = false;
  PFN_vkCreateBuffer CreateBuffer = nullptr;
  PFN_vkDestroyBuffer DestroyBuffer = nullptr;
  PFN_vkGetBufferMemoryRequirements GetBufferMemoryRequirements = nullptr;
  PFN_vkAllocateMemory AllocateMemory = nullptr;
  PFN_vkFreeMemory FreeMemory = nullptr;
  PFN_vkBindBufferMemory BindBufferMemory = nullptr;
  PFN_vkMapMemory MapMemory = nullptr;
  PFN_vkUnmapMemory UnmapMemory = nullptr;
  PFN_vkFlushMappedMemoryRanges FlushMappedMemoryRanges = nullptr;
  PFN_vkCmdPipelineBarrier CmdPipelineBarrier = nullptr;
  PFN_vkCmdCopyBufferToImage CmdCopyBufferToImage = nullptr;
};

// Loads the device's functions and picks the staging memory type: host
// visible, preferably cached and coherent, else coherent, else flushed.
// False with one ERROR line logged when something is missing.
bool LoadVulkanDevice(const VantrelVulkanDevice& host, VulkanDevice* out);

// A buffer of `size` bytes that copies read from, bound to memory of the
// device's staging type and mapped for its whole life.
struct StagingBuffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  uint8_t* pixels = nullptr;
};

// False with one ERROR line when the device cannot give it; *out stays empty.
bool CreateStagingBuffer(const VulkanDevice& device, uint32_t size, StagingBuffer* out);
void DestroyStagingBuffer(const VulkanDevice& device, StagingBuffer* buffer);
// Makes the producer's writes visible to the device when the memory is not
// coherent; nothing otherwise.
void FlushStagingBuffer(const VulkanDevice& device, const StagingBuffer& buffer);

// Heap frame buffers start on a 64-byte line: quarter turns store whole
// output lines when the rows allow (convert/planes.cc).
struct LineAlignedDelete {
  void operator()(uint8_t* p) const;
};
using FrameBuffer = std::unique_ptr<uint8_t[], LineAlignedDelete>;
// Null when the memory cannot be had.
FrameBuffer AllocateFrameBuffer(uint32_t size);

// One frame's memory: a heap buffer, a staging buffer of `device`, or none.
struct FrameMemory {
  FrameBuffer bytes;
  StagingBuffer staging;
  const VulkanDevice* device = nullptr;  // staging's device

  uint8_t* pixels() const { return staging.pixels != nullptr ? staging.pixels : bytes.get(); }
  bool vulkan() const { return staging.buffer != VK_NULL_HANDLE; }
  bool allocated() const { return bytes != nullptr || vulkan(); }
  // Empty memory made `size` bytes: staging memory of `device`, or heap
  // memory when it is null. False (logged for staging) when it cannot be had.
  bool Allocate(uint32_t size, const VulkanDevice* vulkanDevice);
  // Makes a producer's writes visible to the device (staging memory that is
  // not coherent); nothing otherwise.
  void Flush() const;
  // Frees it all and leaves it empty; true when a staging buffer was
  // destroyed.
  bool Release();
};

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_FRAME_MEMORY_H_
