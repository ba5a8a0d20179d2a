// What an upload back-end (render/) is handed: one stored frame and its
// target, never the store. The store pins the frame for the call and takes
// no lock while it runs.
#ifndef VANTREL_PIPELINE_UPLOAD_H_
#define VANTREL_PIPELINE_UPLOAD_H_

#include <vulkan/vulkan.h>

#include <cstdint>

#include "pipeline/frame_memory.h"

namespace vantrel {

// One upload of a stored frame into the host's GL texture.
struct TextureUpload {
  unsigned texture;  // GL texture name
  int width, height;
  const uint8_t* pixels;  // width*height*4 bytes of RGBA, rows packed
};
// Makes the GL calls of one upload on the host's render thread. False when
// nothing reached the texture (no current context, a name that is not a 2D
// texture): the frame stays due for the next render event.
typedef bool (*TextureUploader)(const TextureUpload& upload);

// Records the commands that copy one frame's staging buffer into the host's
// image (render/vulkan_upload.h).
typedef void (*VulkanCopyRecorder)(const VulkanDevice& device, VkCommandBuffer commandBuffer,
                                   const StagingBuffer& buffer, VkImage image, int width,
                                   int height, VkImageLayout oldLayout, VkImageLayout newLayout);

}  // namespace vantrel

#endif  // VANTREL_PIPELINE_UPLOAD_H_
