/*
 * Hands the library wrapped Vulkan functions that note each call and then run the real one. The
 * chain starts in SpyGetInstanceProcAddr, which gives out GetDeviceProcAddr, which in turn saves
 * each real pointer before returning its wrapper. The wrappers tie buffers to memory and memory to
 * the frame that last copied from it, so a free or flush can be checked against the frame numbers
 * given to SpySetFrame. That call has to come before the commands it describes. The other Spy
 * functions let the test read or reset these records.
 */
#include "support/vulkan_spy.h"

#include <cstring>
#include <map>
#include <mutex>

namespace vtest {
namespace {

// Guards the records below. Wrappers release it before calling the driver, so a slow driver call
// does not hold up other threads' bookkeeping.
std::mutex mu;
// One set of pointers for the whole process: each lookup overwrites its entry, so the spy serves
// one device at a time.
PFN_vkGetDeviceProcAddr realGetDeviceProcAddr = nullptr;
PFN_vkGetPhysicalDeviceMemoryProperties realGetMemoryProperties = nullptr;
PFN_vkAllocateMemory realAllocateMemory = nullptr;
PFN_vkFreeMemory realFreeMemory = nullptr;
PFN_vkBindBufferMemory realBindBufferMemory = nullptr;
PFN_vkGetBufferMemoryRequirements realGetBufferMemoryRequirements = nullptr;
PFN_vkFlushMappedMemoryRanges realFlush = nullptr;
PFN_vkCmdPipelineBarrier realBarrier = nullptr;
PFN_vkCmdCopyBufferToImage realCopy = nullptr;

std::vector<RecordedBarrier> barriers;
std::vector<RecordedCopy> copies;
std::vector<std::string> violations;
std::map<VkDeviceMemory, unsigned long long> live;  // memory -> frame last copied from, 0 none
std::map<VkBuffer, VkDeviceMemory> bound;
int peak = 0;
long flushes = 0;
int lastType = -1;
unsigned long long frame = 0, completed = 0;
std::vector<VkMemoryPropertyFlags> fakeTypes;

// True while the GPU may still read memory copied from in that frame. With copiedIn = 5, completed
// = 4 is busy and completed = 5 is not; copiedIn = 0 means no copy, so it is not busy.
bool Busy(unsigned long long copiedIn) {
  return copiedIn != 0 && (completed == 0 || completed < copiedIn);
}

VKAPI_ATTR void VKAPI_CALL GetMemoryProperties(VkPhysicalDevice p,
                                               VkPhysicalDeviceMemoryProperties* out) {
  // The real call fills the heaps, which stay as they are; only the types are replaced below, all
  // placed in heap 0.
  realGetMemoryProperties(p, out);
  std::lock_guard<std::mutex> lock(mu);
  if (fakeTypes.empty()) return;
  out->memoryTypeCount = static_cast<uint32_t>(fakeTypes.size());
  for (size_t i = 0; i < fakeTypes.size(); ++i) {
    out->memoryTypes[i].propertyFlags = fakeTypes[i];
    out->memoryTypes[i].heapIndex = 0;
  }
}

VKAPI_ATTR void VKAPI_CALL GetBufferMemoryRequirements(VkDevice d, VkBuffer b,
                                                       VkMemoryRequirements* out) {
  realGetBufferMemoryRequirements(d, b, out);
  std::lock_guard<std::mutex> lock(mu);
  // Allows every fake type: four of them give (1 << 4) - 1 = 15, bits 0 to 3. Without this the
  // real mask could rule out a type the test wants chosen.
  if (!fakeTypes.empty()) out->memoryTypeBits = (1u << fakeTypes.size()) - 1;
}

VKAPI_ATTR VkResult VKAPI_CALL AllocateMemory(VkDevice d, const VkMemoryAllocateInfo* info,
                                              const VkAllocationCallbacks* a, VkDeviceMemory* m) {
  VkMemoryAllocateInfo real = *info;
  {
    std::lock_guard<std::mutex> lock(mu);
    lastType = static_cast<int>(info->memoryTypeIndex);
    // A fake index may not exist on the real device, so type 0 is used, while lastType keeps the
    // index asked for.
    if (!fakeTypes.empty()) real.memoryTypeIndex = 0;
  }
  const VkResult r = realAllocateMemory(d, &real, a, m);
  if (r == VK_SUCCESS) {
    std::lock_guard<std::mutex> lock(mu);
    // Starts at 0 because nothing has been copied from new memory yet. Failed allocations are not
    // entered.
    live[*m] = 0;
    if (static_cast<int>(live.size()) > peak) peak = static_cast<int>(live.size());
  }
  return r;
}

VKAPI_ATTR void VKAPI_CALL FreeMemory(VkDevice d, VkDeviceMemory m,
                                      const VkAllocationCallbacks* a) {
  {
    // The records go before the real free: afterwards the driver may give the same handle to
    // another thread's allocation, whose new entry would then be erased.
    std::lock_guard<std::mutex> lock(mu);
    auto it = live.find(m);
    if (it != live.end()) {
      if (Busy(it->second)) {
        violations.push_back("memory copied from in frame " + std::to_string(it->second) +
                             " freed at completed frame " + std::to_string(completed));
      }
      live.erase(it);
    }
    // Drops the bindings too; otherwise a later Copy from such a buffer would enter the freed
    // memory in live again.
    for (auto b = bound.begin(); b != bound.end();) {
      b = b->second == m ? bound.erase(b) : std::next(b);
    }
  }
  realFreeMemory(d, m, a);
}

VKAPI_ATTR VkResult VKAPI_CALL BindBufferMemory(VkDevice d, VkBuffer b, VkDeviceMemory m,
                                                VkDeviceSize offset) {
  {
    std::lock_guard<std::mutex> lock(mu);
    // The offset is not kept: buffers sharing one allocation also share its last copy frame.
    bound[b] = m;
  }
  return realBindBufferMemory(d, b, m, offset);
}

VKAPI_ATTR VkResult VKAPI_CALL Flush(VkDevice d, uint32_t n, const VkMappedMemoryRange* ranges) {
  {
    std::lock_guard<std::mutex> lock(mu);
    // Counts calls, not ranges: one call with three ranges adds 1.
    ++flushes;
    for (uint32_t i = 0; i < n; ++i) {
      auto it = live.find(ranges[i].memory);
      // A flush follows the producer's writes: writing memory a pending
      // copy reads.
      if (it != live.end() && Busy(it->second)) {
        violations.push_back("memory copied from in frame " + std::to_string(it->second) +
                             " written at completed frame " + std::to_string(completed));
      }
    }
  }
  return realFlush(d, n, ranges);
}

VKAPI_ATTR void VKAPI_CALL Barrier(VkCommandBuffer cb, VkPipelineStageFlags src,
                                   VkPipelineStageFlags dst, VkDependencyFlags dep, uint32_t nm,
                                   const VkMemoryBarrier* m, uint32_t nb,
                                   const VkBufferMemoryBarrier* b, uint32_t ni,
                                   const VkImageMemoryBarrier* im) {
  {
    std::lock_guard<std::mutex> lock(mu);
    // One record per image barrier, so a call with two of them adds two records with the same
    // stages.
    for (uint32_t i = 0; i < ni; ++i) {
      const VkImageSubresourceRange& r = im[i].subresourceRange;
      barriers.push_back({src, dst, im[i].srcAccessMask, im[i].dstAccessMask, im[i].oldLayout,
                          im[i].newLayout, im[i].image, r.baseMipLevel, r.levelCount,
                          r.baseArrayLayer, r.layerCount});
    }
    if (nm != 0 || nb != 0) violations.push_back("a global or buffer barrier was recorded");
  }
  realBarrier(cb, src, dst, dep, nm, m, nb, b, ni, im);
}

VKAPI_ATTR void VKAPI_CALL Copy(VkCommandBuffer cb, VkBuffer buffer, VkImage image,
                                VkImageLayout layout, uint32_t n, const VkBufferImageCopy* r) {
  {
    std::lock_guard<std::mutex> lock(mu);
    for (uint32_t i = 0; i < n; ++i) {
      copies.push_back({buffer, image, layout, r[i].imageExtent.width, r[i].imageExtent.height,
                        r[i].imageSubresource.mipLevel, r[i].imageSubresource.baseArrayLayer});
    }
    auto m = bound.find(buffer);
    if (m != bound.end()) {
      // Only ever raised, so the memory stays busy until the latest frame that copies from it
      // completes.
      unsigned long long& f = live[m->second];
      if (frame > f) f = frame;
    }
  }
  realCopy(cb, buffer, image, layout, n, r);
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetDeviceProcAddr(VkDevice d, const char* name) {
  const PFN_vkVoidFunction real = realGetDeviceProcAddr(d, name);
  // A function the driver lacks stays null, so the library does not get a wrapper with nothing
  // behind it.
  if (real == nullptr) return nullptr;
  struct Entry {
    const char* name;
    PFN_vkVoidFunction* real;
    PFN_vkVoidFunction spy;
  };
  const Entry entries[] = {
      {"vkAllocateMemory", reinterpret_cast<PFN_vkVoidFunction*>(&realAllocateMemory),
       reinterpret_cast<PFN_vkVoidFunction>(AllocateMemory)},
      {"vkFreeMemory", reinterpret_cast<PFN_vkVoidFunction*>(&realFreeMemory),
       reinterpret_cast<PFN_vkVoidFunction>(FreeMemory)},
      {"vkBindBufferMemory", reinterpret_cast<PFN_vkVoidFunction*>(&realBindBufferMemory),
       reinterpret_cast<PFN_vkVoidFunction>(BindBufferMemory)},
      {"vkGetBufferMemoryRequirements",
       reinterpret_cast<PFN_vkVoidFunction*>(&realGetBufferMemoryRequirements),
       reinterpret_cast<PFN_vkVoidFunction>(GetBufferMemoryRequirements)},
      {"vkFlushMappedMemoryRanges", reinterpret_cast<PFN_vkVoidFunction*>(&realFlush),
       reinterpret_cast<PFN_vkVoidFunction>(Flush)},
      {"vkCmdPipelineBarrier", reinterpret_cast<PFN_vkVoidFunction*>(&realBarrier),
       reinterpret_cast<PFN_vkVoidFunction>(Barrier)},
      {"vkCmdCopyBufferToImage", reinterpret_cast<PFN_vkVoidFunction*>(&realCopy),
       reinterpret_cast<PFN_vkVoidFunction>(Copy)},
  };
  for (const Entry& e : entries) {
    if (std::strcmp(name, e.name) == 0) {
      *e.real = real;
      return e.spy;
    }
  }
  return real;
}

}  // namespace

// Device functions asked for here, not through GetDeviceProcAddr, come back real and go
// unrecorded.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL SpyGetInstanceProcAddr(VkInstance instance,
                                                                 const char* name) {
  const PFN_vkVoidFunction real = vkGetInstanceProcAddr(instance, name);
  if (real == nullptr) return nullptr;
  if (std::strcmp(name, "vkGetDeviceProcAddr") == 0) {
    realGetDeviceProcAddr = reinterpret_cast<PFN_vkGetDeviceProcAddr>(real);
    return reinterpret_cast<PFN_vkVoidFunction>(GetDeviceProcAddr);
  }
  if (std::strcmp(name, "vkGetPhysicalDeviceMemoryProperties") == 0) {
    realGetMemoryProperties = reinterpret_cast<PFN_vkGetPhysicalDeviceMemoryProperties>(real);
    return reinterpret_cast<PFN_vkVoidFunction>(GetMemoryProperties);
  }
  return real;
}

// Violations, the flush count and the last memory type are kept.
void SpyClearCommands() {
  std::lock_guard<std::mutex> lock(mu);
  barriers.clear();
  copies.clear();
}
std::vector<RecordedBarrier> SpyBarriers() {
  std::lock_guard<std::mutex> lock(mu);
  return barriers;
}
std::vector<RecordedCopy> SpyCopies() {
  std::lock_guard<std::mutex> lock(mu);
  return copies;
}
void SpySetFrame(unsigned long long frameNumber, unsigned long long completedFrameNumber) {
  // Both numbers change under one lock, so Busy never compares a new one with an old one.
  std::lock_guard<std::mutex> lock(mu);
  frame = frameNumber;
  completed = completedFrameNumber;
}
std::vector<std::string> SpyViolations() {
  std::lock_guard<std::mutex> lock(mu);
  std::vector<std::string> out;
  // The swap leaves the list empty, so each violation is reported once.
  out.swap(violations);
  return out;
}
int SpyLiveAllocations() {
  std::lock_guard<std::mutex> lock(mu);
  return static_cast<int>(live.size());
}
int SpyPeakAllocations() {
  std::lock_guard<std::mutex> lock(mu);
  return peak;
}
void SpyResetPeak() {
  std::lock_guard<std::mutex> lock(mu);
  // Restarts from what is live, not 0: with two allocations held, the peak is already 2.
  peak = static_cast<int>(live.size());
}
long SpyFlushes() {
  std::lock_guard<std::mutex> lock(mu);
  // A running total that is not reset; compare values from before and after.
  return flushes;
}
int SpyLastMemoryType() {
  std::lock_guard<std::mutex> lock(mu);
  // Is -1 before the first allocation, and is set even when the allocation fails.
  return lastType;
}
void SpyFakeMemoryTypes(const std::vector<VkMemoryPropertyFlags>& types) {
  std::lock_guard<std::mutex> lock(mu);
  // Affects later queries and allocations only.
  fakeTypes = types;
}

}  // namespace vtest
