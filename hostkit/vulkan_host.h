// A minimal headless Vulkan host for tests, benchmarks and tools: an
// instance (with VK_LAYER_KHRONOS_validation and synchronization validation
// when asked), Mesa's lavapipe device, one queue, RGBA images, and frames in
// flight the way an engine runs them: each frame has a command buffer and a
// fence, frames are numbered from 1, and the highest finished frame is known
// from the fences. After each frame the host copies the image into a
// read-back buffer of that frame, so every completed frame's image can be
// checked. No gtest dependency.
//
//   hostkit::VulkanHost host;
//   if (!host.Create({}, &why)) GTEST_SKIP() << why;
//   int img = host.CreateImage(w, h, VK_FORMAT_R8G8B8A8_UNORM);
//   VantrelVulkanDevice d = host.Device();  VantrelVulkanAttach(&d);
//   for (...) {
//     hostkit::VulkanHost::Frame f = host.BeginFrame();
//     int r = VantrelVulkanRecordUpload(f.commandBuffer, host.Image(img), ...,
//                                       f.number, f.completed);
//     host.EndFrame(img, r == 1 ? newLayout : unchanged);
//   }
//   host.Finish();  VantrelVulkanDetach();  host.Destroy();
//
// Single-threaded: one thread drives a host.
#ifndef VANTREL_HOSTKIT_VULKAN_HOST_H_
#define VANTREL_HOSTKIT_VULKAN_HOST_H_

#include <vulkan/vulkan.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Vantrel_vulkan.h"

namespace hostkit {

class VulkanHost {
 public:
  struct Options {
    bool validation = true;  // the Khronos layer with synchronization validation
    int framesInFlight = 2;
    bool readBack = true;  // copy the image out after every frame
  };
  struct Frame {
    VkCommandBuffer commandBuffer;  // recording
    unsigned long long number;      // this frame, from 1
    unsigned long long completed;   // highest finished frame, 0 for none
  };
  // The image of one frame as the GPU left it after that frame.
  struct Readback {
    unsigned long long frame;
    int image;
    int width, height;
    std::vector<uint8_t> pixels;  // width*height*4, rows packed
  };

  VulkanHost() = default;
  VulkanHost(const VulkanHost&) = delete;
  VulkanHost& operator=(const VulkanHost&) = delete;
  ~VulkanHost() { Destroy(); }

  // False with a reason when there is no Vulkan (or no lavapipe, or no
  // validation layer when asked) on this machine. Points the loader at
  // lavapipe's ICD unless VK_ICD_FILENAMES or VK_DRIVER_FILES is set.
  bool Create(const Options& options, std::string* error);
  // Waits for the GPU, then destroys everything. Safe when not created.
  void Destroy();

  // What the host passes to VantrelVulkanAttach.
  VantrelVulkanDevice Device() const;

  // An optimal-tiling image usable as transfer source and destination,
  // sampled image and colour attachment, in
  // UNDEFINED layout; returns its index (-1 on failure). Replacing one
  // waits for the GPU first.
  int CreateImage(int width, int height, VkFormat format);
  void ReplaceImage(int index, int width, int height, VkFormat format);
  VkImage Image(int index) const { return images_[index].image; }
  // The layout the image is in after the commands recorded so far.
  VkImageLayout Layout(int index) const { return images_[index].layout; }
  // Records the layout an image other than EndFrame's was left in.
  void SetLayout(int index, VkImageLayout layout) { images_[index].layout = layout; }

  // Waits for the fence of the frame framesInFlight back, collects its
  // read-back, and begins the next frame's command buffer.
  Frame BeginFrame();
  // Records that the image is now in `layout` (the library's newLayout when
  // it recorded, else unchanged), the read-back copy of `image` when it has
  // contents, and submits the frame. image -1: no read-back.
  void EndFrame(int image, VkImageLayout layout);
  // Waits for every submitted frame and collects their read-backs.
  void Finish();

  std::vector<Readback> TakeReadbacks();
  // Every message of the validation layer (and the loader's warnings and
  // errors) since Create.
  std::vector<std::string> Messages() const;

  VkInstance instance() const { return instance_; }
  VkDevice device() const { return device_; }
  VkPhysicalDevice physicalDevice() const { return physical_; }
  VkQueue queue() const { return queue_; }
  // Frames submitted so far.
  unsigned long long submitted() const { return submitted_; }

  static VKAPI_ATTR VkBool32 VKAPI_CALL OnMessage(
      VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT types,
      const VkDebugUtilsMessengerCallbackDataEXT* data, void* self);

 private:
  struct ImageState {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    int width = 0, height = 0;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
  };
  struct Slot {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    bool pending = false;  // submitted, fence not yet waited for
    unsigned long long frame = 0;
    // Read-back buffer, grown as needed; valid once the fence signalled.
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    size_t capacity = 0;
    int image = -1;  // read back in this frame, -1 none
    int width = 0, height = 0;
  };

  void Complete(Slot* slot);
  bool EnsureReadbackBuffer(Slot* slot, size_t bytes);
  void DestroyImage(ImageState* image);
  int32_t MemoryType(uint32_t allowed, VkMemoryPropertyFlags want) const;

  Options options_;
  VkInstance instance_ = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
  VkPhysicalDevice physical_ = VK_NULL_HANDLE;
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  uint32_t queueFamily_ = 0;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties memory_{};
  std::vector<ImageState> images_;
  std::vector<Slot> slots_;
  unsigned long long submitted_ = 0;  // frames submitted
  unsigned long long completed_ = 0;  // highest frame whose fence was waited for
  Slot* current_ = nullptr;
  std::vector<Readback> readbacks_;
  mutable std::mutex messagesMutex_;  // the layer may call from any thread
  std::vector<std::string> messages_;
};

}  // namespace hostkit

#endif  // VANTREL_HOSTKIT_VULKAN_HOST_H_
