// The Vulkan side of a Vulkan host: the host's device as the library uses
// it (functions loaded through the host's getInstanceProcAddr, the memory
// type staging buffers live in), staging buffers that producers convert
// into, and the commands of one upload. Knows nothing of frames; the frame
// store decides which buffer is copied when and when one may be written.
#ifndef VANTREL_RENDER_VULKAN_DEVICE_H_
#define VANTREL_RENDER_VULKAN_DEVICE_H_

#include <vulkan/vulkan.h>

#include <cstdint>

#include "Vantrel.h"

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

// Records oldLayout -> TRANSFER_DST_OPTIMAL, the copy of a width x height
// packed RGBA buffer into mip 0, layer 0, and -> newLayout. The outer scopes
// are ALL_COMMANDS with memory read and write.
void RecordStagingCopy(const VulkanDevice& device, VkCommandBuffer commandBuffer,
                       const StagingBuffer& buffer, VkImage image, int width, int height,
                       VkImageLayout oldLayout, VkImageLayout newLayout);

}  // namespace vantrel

#endif  // VANTREL_RENDER_VULKAN_DEVICE_H_
