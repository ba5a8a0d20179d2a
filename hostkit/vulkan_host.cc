/*
 * Runs a small Vulkan host on a CPU device, with optional validation, so that tests and fuzz
 * targets can drive the library as a renderer would. Create must succeed first. Then each frame
 * goes from BeginFrame, through whatever the caller records, to EndFrame, which may append a copy
 * of one image into a buffer and submits. Frames share a ring of slots, each with a command
 * buffer, a fence and a read-back buffer. A slot's pixels reach the read-back list when its fence
 * is waited for, on reuse or in Finish. Validation messages arrive through a callback and collect
 * behind a mutex.
 */
#include "hostkit/vulkan_host.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace hostkit {
namespace {

const char kValidationLayer[] = "VK_LAYER_KHRONOS_validation";
const char kLavapipeIcd[] = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// Asks twice, first for the count and then for the entries. With no layers installed the loop has
// nothing to visit and the answer is false.
bool HasLayer(const char* name) {
  uint32_t n = 0;
  vkEnumerateInstanceLayerProperties(&n, nullptr);
  std::vector<VkLayerProperties> layers(n);
  vkEnumerateInstanceLayerProperties(&n, layers.data());
  for (const VkLayerProperties& l : layers) {
    if (std::strcmp(l.layerName, name) == 0) return true;
  }
  return false;
}

std::string Fail(const char* what, VkResult r) {
  return std::string(what) + " failed (VkResult " + std::to_string(static_cast<int>(r)) + ")";
}

// Built once for the instance's pNext chain and once for the lasting messenger, so both report to
// the same host through pUserData. Info severity is requested too, because OnMessage does the
// filtering.
VkDebugUtilsMessengerCreateInfoEXT MessengerInfo(void* self) {
  VkDebugUtilsMessengerCreateInfoEXT info{};
  info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
  info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT |
                         VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                         VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                     VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                     VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  info.pfnUserCallback = VulkanHost::OnMessage;
  info.pUserData = self;
  return info;
}

}  // namespace

// Static because Vulkan calls it through a C function pointer; self is the host given in
// MessengerInfo. It runs on whichever thread made the Vulkan call, hence the lock around the list.
VKAPI_ATTR VkBool32 VKAPI_CALL VulkanHost::OnMessage(
    VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT types,
    const VkDebugUtilsMessengerCallbackDataEXT* data, void* self) {
  // The loader's informational chatter, the layer's banner (which settings
  // are on) and its note that its shader cache file does not exist yet (a
  // new machine, or test processes starting together) are not findings; any
  // other message of the layer, and any warning or error, is.
  const bool banner =
      data->pMessageIdName != nullptr &&
      (std::strcmp(data->pMessageIdName,
                   "UNASSIGNED-khronos-validation-createinstance-status-message") == 0 ||
       (std::strcmp(data->pMessageIdName, "UNASSIGNED-cache-file-error") == 0 &&
        severity < VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT));
  // Validation and performance messages count at any severity, general ones only from warning up.
  // So a general info message is dropped, while a performance message at info severity is kept.
  const bool finding = !banner &&
                       ((types & (VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                  VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT)) != 0 ||
                        severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT);
  if (finding) {
    auto* host = static_cast<VulkanHost*>(self);
    std::lock_guard<std::mutex> lock(host->messagesMutex_);
    // The text is copied into a string, since the callback data lives only as long as this call.
    host->messages_.push_back(data->pMessage != nullptr ? data->pMessage : "(no message)");
  }
  // VK_FALSE lets the Vulkan call that caused the message carry on; VK_TRUE would ask the layer to
  // abort it.
  return VK_FALSE;
}

// Builds instance, messenger, device and frame slots in that order, each needing the one before.
// Once the instance exists, the failure paths call Destroy, which copes with a half-built host, so
// a false return leaves no Vulkan objects behind.
bool VulkanHost::Create(const Options& options, std::string* error) {
  options_ = options;
  // BeginFrame picks a slot modulo the number of slots, so there must be at least one.
  if (options_.framesInFlight < 1) options_.framesInFlight = 1;
  // Only lavapipe: the loader would otherwise also try every GPU driver
  // installed, none of which has a device here.
  if (std::getenv("VK_ICD_FILENAMES") == nullptr && std::getenv("VK_DRIVER_FILES") == nullptr &&
      access(kLavapipeIcd, R_OK) == 0) {
    // This has to come before the instance is created, since the loader reads the variable when it
    // looks for drivers. The final 0 keeps a value that is already set.
    setenv("VK_ICD_FILENAMES", kLavapipeIcd, 0);
  }
  // Checked ahead so that the caller gets a readable reason; asking for an absent layer would make
  // vkCreateInstance fail with a bare error code.
  if (options_.validation && !HasLayer(kValidationLayer)) {
    *error = "no VK_LAYER_KHRONOS_validation (vulkan-validationlayers)";
    return false;
  }

  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "hostkit";
  app.apiVersion = VK_API_VERSION_1_0;
  const char* layers[] = {kValidationLayer};
  const char* extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME,
                              VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME};
  const VkValidationFeatureEnableEXT enables[] = {
      VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
  VkValidationFeaturesEXT features{};
  features.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT;
  features.enabledValidationFeatureCount = 1;
  features.pEnabledValidationFeatures = enables;
  VkDebugUtilsMessengerCreateInfoEXT messengerInfo = MessengerInfo(this);
  // The chain runs from the instance info to the messenger info to the validation features. It is
  // attached only when validation is on, because both structures belong to the extensions enabled
  // there.
  messengerInfo.pNext = &features;

  VkInstanceCreateInfo ici{};
  ici.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  ici.pApplicationInfo = &app;
  if (options_.validation) {
    ici.enabledLayerCount = 1;
    ici.ppEnabledLayerNames = layers;
    ici.enabledExtensionCount = 2;
    ici.ppEnabledExtensionNames = extensions;
    ici.pNext = &messengerInfo;  // messages of instance creation itself
  }
  VkResult r = vkCreateInstance(&ici, nullptr, &instance_);
  if (r != VK_SUCCESS) {
    instance_ = VK_NULL_HANDLE;
    *error = Fail("vkCreateInstance", r);
    return false;
  }
  if (options_.validation) {
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
    // A fresh structure without the features in its chain, which are meant for instance creation
    // only. The messenger chained there covers just the creation and destruction of the instance,
    // so this one is needed for everything between.
    VkDebugUtilsMessengerCreateInfoEXT info = MessengerInfo(this);
    if (create == nullptr || create(instance_, &info, nullptr, &messenger_) != VK_SUCCESS) {
      *error = "vkCreateDebugUtilsMessengerEXT failed";
      Destroy();
      return false;
    }
  }

  uint32_t n = 0;
  vkEnumeratePhysicalDevices(instance_, &n, nullptr);
  std::vector<VkPhysicalDevice> devices(n);
  vkEnumeratePhysicalDevices(instance_, &n, devices.data());
  for (VkPhysicalDevice p : devices) {
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(p, &props);
    // Only a software device is accepted, even when the environment lets the loader offer real
    // GPUs. The first one found wins.
    if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) {
      physical_ = p;
      break;
    }
  }
  if (physical_ == VK_NULL_HANDLE) {
    *error = "no CPU Vulkan device (Mesa lavapipe, mesa-vulkan-drivers)";
    Destroy();
    return false;
  }
  vkGetPhysicalDeviceMemoryProperties(physical_, &memory_);
  vkGetPhysicalDeviceQueueFamilyProperties(physical_, &n, nullptr);
  std::vector<VkQueueFamilyProperties> families(n);
  vkGetPhysicalDeviceQueueFamilyProperties(physical_, &n, families.data());
  bool found = false;
  // Takes the first family with graphics. Such a family can also do transfers, which the read-back
  // copy relies on.
  for (uint32_t i = 0; i < n && !found; ++i) {
    if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
      queueFamily_ = i;
      found = true;
    }
  }
  if (!found) {
    *error = "no graphics queue";
    Destroy();
    return false;
  }
  const float priority = 1.0f;
  VkDeviceQueueCreateInfo qci{};
  qci.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  qci.queueFamilyIndex = queueFamily_;
  qci.queueCount = 1;
  qci.pQueuePriorities = &priority;
  VkDeviceCreateInfo dci{};
  dci.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qci;
  r = vkCreateDevice(physical_, &dci, nullptr, &device_);
  if (r != VK_SUCCESS) {
    // Keeps Destroy out of its device branch, where it would wait on a handle that was never made.
    device_ = VK_NULL_HANDLE;
    *error = Fail("vkCreateDevice", r);
    Destroy();
    return false;
  }
  vkGetDeviceQueue(device_, queueFamily_, 0, &queue_);

  VkCommandPoolCreateInfo pci{};
  pci.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  // Without this flag the pool's command buffers could not be reset one at a time, as BeginFrame
  // does on each reuse of a slot.
  pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pci.queueFamilyIndex = queueFamily_;
  vkCreateCommandPool(device_, &pci, nullptr, &pool_);
  slots_.resize(static_cast<size_t>(options_.framesInFlight));
  for (Slot& s : slots_) {
    VkCommandBufferAllocateInfo cai{};
    cai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    cai.commandPool = pool_;
    cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cai.commandBufferCount = 1;
    vkAllocateCommandBuffers(device_, &cai, &s.commandBuffer);
    // The fence starts unsignalled. A new slot is not pending, so Complete does not wait on it
    // before its first submission.
    VkFenceCreateInfo fci{};
    fci.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    vkCreateFence(device_, &fci, nullptr, &s.fence);
  }
  return true;
}

// Works on a partly created host and may be repeated, since handles are checked and then cleared.
// It waits for the GPU but collects no pixels: call Finish first if the read-backs of pending
// frames matter. Messages already gathered stay readable.
void VulkanHost::Destroy() {
  if (device_ != VK_NULL_HANDLE) {
    vkDeviceWaitIdle(device_);
    for (Slot& s : slots_) {
      if (s.buffer != VK_NULL_HANDLE) vkDestroyBuffer(device_, s.buffer, nullptr);
      if (s.memory != VK_NULL_HANDLE) vkFreeMemory(device_, s.memory, nullptr);
      if (s.fence != VK_NULL_HANDLE) vkDestroyFence(device_, s.fence, nullptr);
    }
    for (ImageState& i : images_) DestroyImage(&i);
    // Destroying the pool also frees the slots' command buffers, so they are not freed one by one.
    if (pool_ != VK_NULL_HANDLE) vkDestroyCommandPool(device_, pool_, nullptr);
    vkDestroyDevice(device_, nullptr);
  }
  slots_.clear();
  images_.clear();
  pool_ = VK_NULL_HANDLE;
  device_ = VK_NULL_HANDLE;
  physical_ = VK_NULL_HANDLE;
  // The messenger goes after the device, so that complaints about the device's destruction, such
  // as objects still alive, are still recorded.
  if (messenger_ != VK_NULL_HANDLE) {
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy != nullptr) destroy(instance_, messenger_, nullptr);
    messenger_ = VK_NULL_HANDLE;
  }
  if (instance_ != VK_NULL_HANDLE) vkDestroyInstance(instance_, nullptr);
  instance_ = VK_NULL_HANDLE;
  current_ = nullptr;
}

// Lends the handles without giving up ownership; they are valid until Destroy.
VantrelVulkanDevice VulkanHost::Device() const {
  return VantrelVulkanDevice{instance_, physical_, device_, vkGetInstanceProcAddr};
}

// Bit i of allowed stands for memory type i. With allowed 6 (binary 110), type 0 is skipped and
// type 1 or 2 is returned, whichever first has all the wanted flags. A want of 0 accepts the first
// allowed type; -1 means no match.
int32_t VulkanHost::MemoryType(uint32_t allowed, VkMemoryPropertyFlags want) const {
  for (uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
    if ((allowed & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & want) == want) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Indices are never reused. If creation fails, the empty entry stays in the list and -1 is
// returned, so a failure at index 1 makes the next image index 2.
int VulkanHost::CreateImage(int width, int height, VkFormat format) {
  images_.emplace_back();
  const int index = static_cast<int>(images_.size()) - 1;
  ReplaceImage(index, width, height, format);
  return images_[index].image != VK_NULL_HANDLE ? index : -1;
}

void VulkanHost::DestroyImage(ImageState* i) {
  if (i->image != VK_NULL_HANDLE) vkDestroyImage(device_, i->image, nullptr);
  if (i->memory != VK_NULL_HANDLE) vkFreeMemory(device_, i->memory, nullptr);
  *i = ImageState{};
}

// The index stays the same, but the new image starts without contents and in UNDEFINED layout.
// Call it between frames: commands already recorded in an open frame would still name the old
// image.
void VulkanHost::ReplaceImage(int index, int width, int height, VkFormat format) {
  ImageState& img = images_[index];
  if (img.image != VK_NULL_HANDLE) {
    // Submitted frames may still use the old image, so they must end before it is destroyed. This
    // can add read-backs for the caller to take.
    Finish();
    DestroyImage(&img);
  }
  VkImageCreateInfo ci{};
  ci.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  ci.imageType = VK_IMAGE_TYPE_2D;
  ci.format = format;
  ci.extent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
  ci.mipLevels = 1;
  ci.arrayLayers = 1;
  ci.samples = VK_SAMPLE_COUNT_1_BIT;
  ci.tiling = VK_IMAGE_TILING_OPTIMAL;
  // Every usage whose layout a host may ask RecordUpload to leave it in.
  ci.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
             VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (vkCreateImage(device_, &ci, nullptr, &img.image) != VK_SUCCESS) {
    img = ImageState{};
    return;
  }
  VkMemoryRequirements req{};
  vkGetImageMemoryRequirements(device_, img.image, &req);
  VkMemoryAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  ai.allocationSize = req.size;
  int32_t type = MemoryType(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  // Device-local memory is a preference only; any type the image allows will do.
  if (type < 0) type = MemoryType(req.memoryTypeBits, 0);
  ai.memoryTypeIndex = static_cast<uint32_t>(type);
  if (vkAllocateMemory(device_, &ai, nullptr, &img.memory) != VK_SUCCESS ||
      vkBindImageMemory(device_, img.image, img.memory, 0) != VK_SUCCESS) {
    DestroyImage(&img);
    return;
  }
  img.width = width;
  img.height = height;
  img.format = format;
  img.layout = VK_IMAGE_LAYOUT_UNDEFINED;
}

// The buffer only grows and is kept for later frames. The slot must not be pending, or the GPU
// could still be writing to the buffer being replaced; BeginFrame ensures this by completing the
// slot first.
bool VulkanHost::EnsureReadbackBuffer(Slot* s, size_t bytes) {
  if (s->capacity >= bytes) return true;
  if (s->buffer != VK_NULL_HANDLE) vkDestroyBuffer(device_, s->buffer, nullptr);
  if (s->memory != VK_NULL_HANDLE) vkFreeMemory(device_, s->memory, nullptr);
  s->buffer = VK_NULL_HANDLE;
  s->memory = VK_NULL_HANDLE;
  s->mapped = nullptr;
  s->capacity = 0;
  VkBufferCreateInfo bi{};
  bi.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  bi.size = bytes;
  bi.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  bi.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (vkCreateBuffer(device_, &bi, nullptr, &s->buffer) != VK_SUCCESS) return false;
  VkMemoryRequirements req{};
  vkGetBufferMemoryRequirements(device_, s->buffer, &req);
  VkMemoryAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  ai.allocationSize = req.size;
  // Coherent memory lets Complete read through the lasting mapping without invalidating it first.
  const int32_t type = MemoryType(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                          VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  if (type < 0) return false;
  ai.memoryTypeIndex = static_cast<uint32_t>(type);
  if (vkAllocateMemory(device_, &ai, nullptr, &s->memory) != VK_SUCCESS) return false;
  vkBindBufferMemory(device_, s->buffer, s->memory, 0);
  if (vkMapMemory(device_, s->memory, 0, VK_WHOLE_SIZE, 0, &s->mapped) != VK_SUCCESS) {
    return false;
  }
  // Set last, so after a failure capacity is still 0 and the next call frees the leftovers and
  // tries again.
  s->capacity = bytes;
  return true;
}

// Waits for one slot's frame and turns its copy into a Readback. A slot that is not pending is
// skipped, as its fence would never signal and the wait has no timeout.
void VulkanHost::Complete(Slot* s) {
  if (!s->pending) return;
  vkWaitForFences(device_, 1, &s->fence, VK_TRUE, UINT64_MAX);
  // A fence must be unsignalled when it is next given to vkQueueSubmit.
  vkResetFences(device_, 1, &s->fence);
  s->pending = false;
  if (s->frame > completed_) completed_ = s->frame;
  if (s->image >= 0) {
    Readback rb;
    rb.frame = s->frame;
    rb.image = s->image;
    rb.width = s->width;
    rb.height = s->height;
    // Uses the size stored by EndFrame, at four bytes a pixel, not the buffer's capacity, which
    // may be larger after a bigger image. An 8x8 image gives 256 bytes.
    const size_t bytes = static_cast<size_t>(s->width) * s->height * 4;
    const auto* p = static_cast<const uint8_t*>(s->mapped);
    rb.pixels.assign(p, p + bytes);
    readbacks_.push_back(std::move(rb));
  }
}

// With two slots, frame 5 takes slot 1, last used by frame 3. It therefore waits for frame 3 and
// returns a completed number of at least 3. Each call must be matched by EndFrame before the next.
VulkanHost::Frame VulkanHost::BeginFrame() {
  const unsigned long long number = submitted_ + 1;
  Slot& s = slots_[number % slots_.size()];
  Complete(&s);  // the frame framesInFlight back
  s.frame = number;
  // Until EndFrame has recorded a copy, the slot has no read-back; a stale index here would
  // publish old pixels under the new frame's number.
  s.image = -1;
  vkResetCommandBuffer(s.commandBuffer, 0);
  VkCommandBufferBeginInfo bi{};
  bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(s.commandBuffer, &bi);
  current_ = &s;
  return Frame{s.commandBuffer, number, completed_};
}

// The layout must be the one the image is in after all commands the caller recorded, since the
// first barrier starts from it. A negative image ends the frame without a read-back.
void VulkanHost::EndFrame(int image, VkImageLayout layout) {
  Slot& s = *current_;
  if (image >= 0) images_[image].layout = layout;
  // In UNDEFINED layout there are no contents to rely on, and Vulkan forbids a transition back
  // into either of these two layouts.
  if (image >= 0 && options_.readBack && layout != VK_IMAGE_LAYOUT_UNDEFINED &&
      layout != VK_IMAGE_LAYOUT_PREINITIALIZED) {
    ImageState& img = images_[image];
    const size_t bytes = static_cast<size_t>(img.width) * img.height * 4;
    if (EnsureReadbackBuffer(&s, bytes)) {
      // The host's own use of the image: to TRANSFER_SRC and back, with
      // whole-pipeline scopes like any later use of the image.
      VkImageMemoryBarrier b{};
      b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
      b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      b.image = img.image;
      b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
      b.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
      b.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
      b.oldLayout = layout;
      b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
      vkCmdPipelineBarrier(s.commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                           VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &b);
      VkBufferImageCopy region{};
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      region.imageExtent = {static_cast<uint32_t>(img.width), static_cast<uint32_t>(img.height),
                            1};
      // The region's row length and image height are 0, which means tightly packed rows, so the
      // buffer matches the width*height*4 bytes that Complete copies out.
      vkCmdCopyImageToBuffer(s.commandBuffer, img.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             s.buffer, 1, &region);
      b.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
      b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
      b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
      b.newLayout = layout;
      // Returns the image to the layout noted above, so that the next frame finds it where the
      // host says it is.
      vkCmdPipelineBarrier(s.commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                           VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0, nullptr, 1, &b);
      // The fence alone shows that the copy has ended; this barrier makes its writes visible to
      // the CPU read in Complete.
      VkBufferMemoryBarrier hb{};
      hb.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
      hb.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
      hb.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
      hb.srcQueueFamilyIndex = hb.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      hb.buffer = s.buffer;
      hb.offset = 0;
      hb.size = VK_WHOLE_SIZE;
      vkCmdPipelineBarrier(s.commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                           VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &hb, 0, nullptr);
      // Set only once the copy is recorded, so if no buffer could be had the frame is still
      // submitted but yields no read-back.
      s.image = image;
      s.width = img.width;
      s.height = img.height;
    }
  }
  vkEndCommandBuffer(s.commandBuffer);
  VkSubmitInfo si{};
  si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  si.commandBufferCount = 1;
  si.pCommandBuffers = &s.commandBuffer;
  vkQueueSubmit(queue_, 1, &si, s.fence);
  s.pending = true;
  submitted_ = s.frame;
  current_ = nullptr;
}

void VulkanHost::Finish() {
  // In submission order, so the read-backs come out by frame.
  const size_t n = slots_.size();
  // Starts with the oldest slot. With two slots and 5 frames submitted, k=1 gives slot 0 (frame 4)
  // and k=2 gives slot 1 (frame 5).
  for (size_t k = 1; k <= n; ++k) Complete(&slots_[(submitted_ + k) % n]);
}

// The swap empties the host's list, so each read-back is handed out once.
std::vector<VulkanHost::Readback> VulkanHost::TakeReadbacks() {
  std::vector<Readback> out;
  out.swap(readbacks_);
  return out;
}

// Returns a copy made under the lock, as the callback may be appending. The list is not cleared,
// so a caller that wants only new messages remembers how many it has seen.
std::vector<std::string> VulkanHost::Messages() const {
  std::lock_guard<std::mutex> lock(messagesMutex_);
  return messages_;
}

}  // namespace hostkit
