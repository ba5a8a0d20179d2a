// The Vulkan back-end: the commands of one upload, from one frame's staging
// buffer into the host's image. Sees that buffer and the image, never the
// store.
#ifndef VANTREL_RENDER_VULKAN_UPLOAD_H_
#define VANTREL_RENDER_VULKAN_UPLOAD_H_

#include <vulkan/vulkan.h>

#include "pipeline/frame_memory.h"

namespace vantrel {

// Records oldLayout -> TRANSFER_DST_OPTIMAL, the copy of a width x height
// packed RGBA buffer into mip 0, layer 0, and -> newLayout. The outer scopes
// are ALL_COMMANDS with memory read and write.
void RecordStagingCopy(const VulkanDevice& device, VkCommandBuffer commandBuffer,
                       const StagingBuffer& buffer, VkImage image, int width, int height,
                       VkImageLayout oldLayout, VkImageLayout newLayout);

}  // namespace vantrel

#endif  // VANTREL_RENDER_VULKAN_UPLOAD_H_
