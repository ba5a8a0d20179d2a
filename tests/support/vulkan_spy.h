// Sits between the library and the Vulkan loader: the getInstanceProcAddr a
// test hands to VantrelVulkanAttach, which passes every call through and
// records what the library did with the device. Sees only the library's
// calls; the host calls the loader itself.
//   - the memory it allocated and freed, and the frame each staging buffer
//     was last copied from (a free before completedFrameNumber reached that
//     frame is recorded as a violation);
//   - the barriers and copies it recorded, per command buffer;
//   - flushes of mapped memory;
// and, on request, shows the library a device whose memory types differ
// from the real one (allocations still land in the real type).
#ifndef VANTREL_TESTS_SUPPORT_VULKAN_SPY_H_
#define VANTREL_TESTS_SUPPORT_VULKAN_SPY_H_

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

struct RecordedBarrier {
  VkPipelineStageFlags srcStage, dstStage;
  VkAccessFlags srcAccess, dstAccess;
  VkImageLayout oldLayout, newLayout;
  VkImage image;
  uint32_t baseMip, mipCount, baseLayer, layerCount;
};
struct RecordedCopy {
  VkBuffer buffer;
  VkImage image;
  VkImageLayout layout;
  uint32_t width, height, mip, layer;
};

// PFN_vkGetInstanceProcAddr to pass in VantrelVulkanDevice.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL SpyGetInstanceProcAddr(VkInstance instance,
                                                                 const char* name);

// Forgets everything recorded (not the live allocations).
void SpyClearCommands();
std::vector<RecordedBarrier> SpyBarriers();
std::vector<RecordedCopy> SpyCopies();

// The frame numbers the host is at, for the free-before-complete check: set
// before each RecordUpload call.
void SpySetFrame(unsigned long long frameNumber, unsigned long long completedFrameNumber);
// Frees (or flushes after a copy) of memory a copy of a not yet completed
// frame reads, with a description each; returned once.
std::vector<std::string> SpyViolations();

// Live memory allocations of the library, and the most there were at once
// since the last reset.
int SpyLiveAllocations();
int SpyPeakAllocations();
void SpyResetPeak();
long SpyFlushes();
// Memory type index of the library's last allocation, as it asked.
int SpyLastMemoryType();

// Memory types the library is shown instead of the real ones (empty: the
// real ones); every one maps onto the real type 0 when allocating.
void SpyFakeMemoryTypes(const std::vector<VkMemoryPropertyFlags>& types);

}  // namespace vtest

#endif  // VANTREL_TESTS_SUPPORT_VULKAN_SPY_H_
