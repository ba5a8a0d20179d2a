// libVantrel for Vulkan hosts: the host's device, the copy of each stream's
// newest frame into the host's image, and the device given back. Includes
// Vantrel.h; GL-only hosts need neither this header nor the Vulkan headers.
#ifndef VANTREL_VULKAN_H_
#define VANTREL_VULKAN_H_

#include <vulkan/vulkan.h>

#include "Vantrel.h"

#ifdef __cplusplus
extern "C" {
#endif

// What a Vulkan host hands its plugins at start-up. The library calls only
// Vulkan 1.0 core commands, every one through getInstanceProcAddr and
// vkGetDeviceProcAddr (it does not link libvulkan), and assumes no feature or
// extension.
typedef struct VantrelVulkanDevice {
  VkInstance instance;
  VkPhysicalDevice physicalDevice;
  VkDevice device;
  PFN_vkGetInstanceProcAddr getInstanceProcAddr;
} VantrelVulkanDevice;

// 1: attached; from now on producers convert into host-visible memory that
// RecordUpload's copies read. The newest frame stored before, lent or not, is
// copied there by this call, and a frame converting meanwhile by its
// producer, so the next RecordUpload records it. Zero-size frames are stored
// as without a host (Vulkan has no empty buffer); RecordUpload has nothing to
// copy from them. 0 and one ERROR line: a null pointer or member,
// already attached, or no host-visible memory type. Attaching again after
// VantrelVulkanDetach starts the frame numbers afresh.
VANTREL_EXPORT int VantrelVulkanAttach(const VantrelVulkanDevice* device);

// On the host's render thread, with commandBuffer recording and outside a
// render pass: records the copy of the newest frame into mip 0, layer 0 of
// image (created with VK_IMAGE_USAGE_TRANSFER_DST_BIT), from oldLayout through
// TRANSFER_DST_OPTIMAL to newLayout. newLayout is one of GENERAL,
// COLOR_ATTACHMENT_OPTIMAL, SHADER_READ_ONLY_OPTIMAL, TRANSFER_SRC_OPTIMAL and
// TRANSFER_DST_OPTIMAL; oldLayout one of those, UNDEFINED or PREINITIALIZED.
// The barriers' outer scopes are ALL_COMMANDS with memory read and write, so
// the host adds none of its own.
//   1  recorded;
//   0  nothing recorded, image left in oldLayout: no frame yet, the image of
//      the last recorded call with no newer frame (unless oldLayout is
//      UNDEFINED), or no staging memory free yet (a frame's latency, never a
//      wait);
//  -1  nothing recorded, one ERROR line: not attached, null commandBuffer or
//      image, a format other than R8G8B8A8_UNORM/SRGB, a size other than the
//      newest frame's, a layout outside the lists above, frameNumber 0,
//      completedFrameNumber >= frameNumber, or frameNumber below the previous
//      accepted call's.
// frameNumber numbers the host's frame being recorded, from 1;
// completedFrameNumber is the highest frame whose command buffers the GPU has
// finished (0: none), so always below frameNumber.
// Memory a copy recorded in frame F reads is neither written nor freed
// before completedFrameNumber >= F.
VANTREL_EXPORT int VantrelVulkanRecordUpload(VkCommandBuffer commandBuffer, VkImage image,
                                             VkFormat format, int width, int height,
                                             VkImageLayout oldLayout, VkImageLayout newLayout,
                                             unsigned long long frameNumber,
                                             unsigned long long completedFrameNumber);

// Once the GPU has finished everything RecordUpload recorded and before the
// host destroys its device: frees the library's Vulkan objects. Producers may
// go on meanwhile; frames then flow to the GL path and AcquireNewestFrame
// alone. A frame lent at that moment stays valid until its release.
VANTREL_EXPORT void VantrelVulkanDetach(void);

// VantrelVulkanRecordUpload for one stream, its frame numbers kept per
// stream. On 1 it fills *recorded (if not null) with the info of the frame
// recorded.
VANTREL_EXPORT int VantrelVulkanRecordStreamUpload(int stream, VkCommandBuffer commandBuffer,
                                                   VkImage image, VkFormat format, int width,
                                                   int height, VkImageLayout oldLayout,
                                                   VkImageLayout newLayout,
                                                   unsigned long long frameNumber,
                                                   unsigned long long completedFrameNumber,
                                                   VantrelFrameInfo* recorded);

#ifdef __cplusplus
}
#endif

#endif  // VANTREL_VULKAN_H_
