// Built with VK_NO_PROTOTYPES: the library does not link libvulkan, so a
// direct vk* call must not even compile. Every function comes through the
// host's getInstanceProcAddr and the device's vkGetDeviceProcAddr.
#include "pipeline/frame_memory.h"

#include <new>

#include "common/log.h"

namespace vantrel {
namespace {

constexpr VkMemoryPropertyFlags kVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags kCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

// Shared by the probe in LoadVulkanDevice and by the real staging buffers. Usage and flags must
// stay the same for both, or the memory type chosen from the probe might not suit the buffers.
VkBufferCreateInfo StagingBufferInfo(VkDeviceSize size) {
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  return info;
}

// The first type (the driver lists them best first) with all of `want`
// among those a staging buffer may use; -1 when none.
int FindMemoryType(const VkPhysicalDeviceMemoryProperties& props, uint32_t allowed,
                   VkMemoryPropertyFlags want) {
  // Bit i of `allowed` stands for memory type i, so 0b0110 admits types 1 and 2 only. A type may
  // have more properties than `want`, but not fewer.
  for (uint32_t i = 0; i < props.memoryTypeCount; ++i) {
    if ((allowed & (1u << i)) && (props.memoryTypes[i].propertyFlags & want) == want) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Logs the missing name itself. The && chain in LoadVulkanDevice stops at the first failure, so
// one missing function gives one ERROR line.
template <typename F>
bool Load(PFN_vkGetDeviceProcAddr get, VkDevice device, const char* name, F* out) {
  *out = reinterpret_cast<F>(get(device, name));
  if (*out == nullptr) VLOGE("VantrelVulkanAttach refused: the device has no %s", name);
  return *out != nullptr;
}

}  // namespace

// Fills *out only on success: everything is gathered in a local copy first, so a refused attach
// leaves the caller's VulkanDevice as it was.
bool LoadVulkanDevice(const VantrelVulkanDevice& host, VulkanDevice* out) {
  auto getDeviceProcAddr = reinterpret_cast<PFN_vkGetDeviceProcAddr>(
      host.getInstanceProcAddr(host.instance, "vkGetDeviceProcAddr"));
  auto getMemoryProperties = reinterpret_cast<PFN_vkGetPhysicalDeviceMemoryProperties>(
      host.getInstanceProcAddr(host.instance, "vkGetPhysicalDeviceMemoryProperties"));
  if (getDeviceProcAddr == nullptr || getMemoryProperties == nullptr) {
    VLOGE("VantrelVulkanAttach refused: the instance has no %s",
          getDeviceProcAddr == nullptr ? "vkGetDeviceProcAddr"
                                       : "vkGetPhysicalDeviceMemoryProperties");
    return false;
  }
  VulkanDevice d;
  d.device = host.device;
  const bool loaded =
      Load(getDeviceProcAddr, d.device, "vkCreateBuffer", &d.CreateBuffer) &&
      Load(getDeviceProcAddr, d.device, "vkDestroyBuffer", &d.DestroyBuffer) &&
      Load(getDeviceProcAddr, d.device, "vkGetBufferMemoryRequirements",
           &d.GetBufferMemoryRequirements) &&
      Load(getDeviceProcAddr, d.device, "vkAllocateMemory", &d.AllocateMemory) &&
      Load(getDeviceProcAddr, d.device, "vkFreeMemory", &d.FreeMemory) &&
      Load(getDeviceProcAddr, d.device, "vkBindBufferMemory", &d.BindBufferMemory) &&
      Load(getDeviceProcAddr, d.device, "vkMapMemory", &d.MapMemory) &&
      Load(getDeviceProcAddr, d.device, "vkUnmapMemory", &d.UnmapMemory) &&
      Load(getDeviceProcAddr, d.device, "vkFlushMappedMemoryRanges",
           &d.FlushMappedMemoryRanges) &&
      Load(getDeviceProcAddr, d.device, "vkCmdPipelineBarrier", &d.CmdPipelineBarrier) &&
      Load(getDeviceProcAddr, d.device, "vkCmdCopyBufferToImage", &d.CmdCopyBufferToImage);
  if (!loaded) return false;

  // Every buffer with the same usage and flags allows the same memory types,
  // so a small probe tells them for all frame sizes.
  const VkBufferCreateInfo probeInfo = StagingBufferInfo(4);
  VkBuffer probe = VK_NULL_HANDLE;
  if (d.CreateBuffer(d.device, &probeInfo, nullptr, &probe) != VK_SUCCESS) {
    VLOGE("VantrelVulkanAttach refused: vkCreateBuffer failed");
    return false;
  }
  VkMemoryRequirements req{};
  d.GetBufferMemoryRequirements(d.device, probe, &req);
  // The probe goes before the search for a type, so the refusal below has nothing to clean up. No
  // memory was ever bound to it.
  d.DestroyBuffer(d.device, probe, nullptr);

  VkPhysicalDeviceMemoryProperties props{};
  getMemoryProperties(host.physicalDevice, &props);
  // Each try drops one wish. With type 1 visible and coherent and type 2 also cached, the first
  // try picks type 2 although type 1 is listed earlier. The last try may yield memory that is not
  // coherent, which FlushStagingBuffer then has to handle.
  int type = FindMemoryType(props, req.memoryTypeBits, kVisible | kCoherent | kCached);
  if (type < 0) type = FindMemoryType(props, req.memoryTypeBits, kVisible | kCoherent);
  if (type < 0) type = FindMemoryType(props, req.memoryTypeBits, kVisible);
  if (type < 0) {
    VLOGE("VantrelVulkanAttach refused: no host-visible memory type for a transfer source");
    return false;
  }
  d.memoryType = static_cast<uint32_t>(type);
  // Read from the chosen type and not inferred from which try found it, since a type found by the
  // last try can still be cached.
  const VkMemoryPropertyFlags flags = props.memoryTypes[type].propertyFlags;
  d.coherent = (flags & kCoherent) != 0;
  d.cached = (flags & kCached) != 0;
  *out = d;
  return true;
}

// Each step runs only if the one before succeeded, and `r` keeps the first failure for the log.
// *out is written only once the buffer is bound and mapped.
bool CreateStagingBuffer(const VulkanDevice& d, uint32_t size, StagingBuffer* out) {
  StagingBuffer b;
  const VkBufferCreateInfo info = StagingBufferInfo(size);
  VkResult r = d.CreateBuffer(d.device, &info, nullptr, &b.buffer);
  if (r == VK_SUCCESS) {
    VkMemoryRequirements req{};
    d.GetBufferMemoryRequirements(d.device, b.buffer, &req);
    VkMemoryAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The driver's size, not the caller's: it may be larger than `size` because of alignment or
    // padding.
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = d.memoryType;
    r = d.AllocateMemory(d.device, &alloc, nullptr, &b.memory);
    if (r == VK_SUCCESS) r = d.BindBufferMemory(d.device, b.buffer, b.memory, 0);
    void* mapped = nullptr;
    // Mapped once and left mapped until the memory is freed, so producers can write through
    // `pixels` without further Vulkan calls.
    if (r == VK_SUCCESS) r = d.MapMemory(d.device, b.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
    b.pixels = static_cast<uint8_t*>(mapped);
  }
  if (r != VK_SUCCESS) {
    // Also cleans up a half-built buffer, as handles that were never created are still null and
    // are skipped.
    DestroyStagingBuffer(d, &b);
    VLOGE("Failed to allocate a Vulkan staging buffer of %u bytes (VkResult %d)", size,
          static_cast<int>(r));
    return false;
  }
  *out = b;
  return true;
}

// The GPU must have finished with the buffer before this call. Resetting *b to null handles makes
// a second call harmless.
void DestroyStagingBuffer(const VulkanDevice& d, StagingBuffer* b) {
  // Freeing mapped memory unmaps it.
  if (b->buffer != VK_NULL_HANDLE) d.DestroyBuffer(d.device, b->buffer, nullptr);
  if (b->memory != VK_NULL_HANDLE) d.FreeMemory(d.device, b->memory, nullptr);
  *b = StagingBuffer{};
}

// Needed after the CPU has written the pixels and before the GPU reads them; on coherent memory
// the writes become available without it.
void FlushStagingBuffer(const VulkanDevice& d, const StagingBuffer& b) {
  if (d.coherent) return;
  VkMappedMemoryRange range{};
  range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
  range.memory = b.memory;
  range.offset = 0;
  range.size = VK_WHOLE_SIZE;  // whole mapping: no atom rounding needed
  d.FlushMappedMemoryRanges(d.device, 1, &range);
}

// Memory from aligned new must be released by aligned delete with the same value, so both sides
// below use this one constant.
constexpr std::align_val_t kFrameAlignment{64};

void LineAlignedDelete::operator()(uint8_t* p) const { ::operator delete[](p, kFrameAlignment); }

// With std::nothrow a failed allocation gives a null FrameBuffer instead of an exception, which
// FrameMemory::Allocate turns into false.
FrameBuffer AllocateFrameBuffer(uint32_t size) {
  return FrameBuffer(static_cast<uint8_t*>(::operator new[](size, kFrameAlignment, std::nothrow)));
}

// Takes either a mapped staging buffer or, with a null device, plain heap memory. The device
// pointer is kept, not a copy, so the VulkanDevice must outlive this memory. `device` is set only
// after success. An earlier staging buffer must be released first, since its handles would be
// overwritten.
bool FrameMemory::Allocate(uint32_t size, const VulkanDevice* vulkanDevice) {
  if (vulkanDevice != nullptr) {
    if (!CreateStagingBuffer(*vulkanDevice, size, &staging)) return false;
    device = vulkanDevice;
    return true;
  }
  bytes = AllocateFrameBuffer(size);
  return bytes != nullptr;
}

void FrameMemory::Flush() const {
  if (vulkan()) FlushStagingBuffer(*device, staging);
}

// Returns true if a Vulkan buffer was destroyed, false for heap memory. The answer is taken before
// `device` is cleared, because destroying the buffer still needs the device.
bool FrameMemory::Release() {
  bytes.reset();
  const bool destroyed = vulkan();
  if (destroyed) DestroyStagingBuffer(*device, &staging);
  device = nullptr;
  return destroyed;
}

}  // namespace vantrel
