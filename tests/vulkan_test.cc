// Vulkan hosts through a real Vulkan device (Mesa lavapipe) with the Khronos
// validation layer and synchronization validation on: any message of the
// layer fails the test. The library gets the loader through a spy
// (support/vulkan_spy.h) that records its commands, its memory and its
// frees against the host's frame numbers. The host runs two frames in
// flight with fences and reads the image back after every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Vantrel_vulkan.h"
#include "hostkit/vulkan_host.h"
#include "support/finishes_soon.h"
#include "support/log_capture.h"
#include "support/reference.h"
#include "support/vulkan_spy.h"
#if defined(VANTREL_VULKAN_TEST_GL)
#include "hostkit/egl_host.h"
#endif

// ---- The library's heap frame buffers --------------------------------------
// The store allocates frame buffers with new (std::nothrow) uint8_t[]; the
// live ones of each size are counted here (the test itself never uses that
// form). Every form shares one header so any delete finds its size.
namespace {
constexpr size_t kHeader = 16;
std::mutex heapMutex;
std::map<size_t, int>* heapLive = nullptr;  // size -> live nothrow arrays

void* Allocate(size_t n, bool counted) {
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (p == nullptr) return nullptr;
  reinterpret_cast<size_t*>(p)[0] = n;
  reinterpret_cast<size_t*>(p)[1] = counted ? 1 : 0;
  if (counted) {
    std::lock_guard<std::mutex> lock(heapMutex);
    if (heapLive == nullptr) heapLive = new (std::malloc(sizeof(std::map<size_t, int>))) std::map<size_t, int>;
    ++(*heapLive)[n];
  }
  return p + kHeader;
}
void Free(void* q) {
  if (q == nullptr) return;
  auto* p = static_cast<unsigned char*>(q) - kHeader;
  if (reinterpret_cast<size_t*>(p)[1] != 0) {
    std::lock_guard<std::mutex> lock(heapMutex);
    --(*heapLive)[reinterpret_cast<size_t*>(p)[0]];
  }
  std::free(p);
}
int HeapFrameBuffers(size_t bytes) {
  std::lock_guard<std::mutex> lock(heapMutex);
  if (heapLive == nullptr) return 0;
  auto it = heapLive->find(bytes);
  return it == heapLive->end() ? 0 : it->second;
}
}  // namespace

void* operator new(size_t n) {
  if (void* p = Allocate(n, false)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n, false); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n, true); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }

namespace {

using Clock = std::chrono::steady_clock;
using hostkit::VulkanHost;
using vtest::LogLine;
using vtest::TakeLogs;

constexpr VkImageLayout kUndefined = VK_IMAGE_LAYOUT_UNDEFINED;
constexpr VkImageLayout kTransferSrc = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
constexpr VkImageLayout kShaderRead = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
constexpr VkFormat kUnorm = VK_FORMAT_R8G8B8A8_UNORM;

// ---- Frames whose every pixel names the frame ------------------------------
// Pixel p of frame `seq`: (seq, seq >> 8, p * 7, p >> 5). A torn frame shows
// two sequences; a shifted or partial one breaks the position bytes.
std::vector<uint8_t> SeqFrame(uint32_t seq, int w, int h) {
  std::vector<uint8_t> f(static_cast<size_t>(w) * h * 4);
  for (size_t p = 0; p < f.size() / 4; ++p) {
    f[p * 4 + 0] = static_cast<uint8_t>(seq);
    f[p * 4 + 1] = static_cast<uint8_t>(seq >> 8);
    f[p * 4 + 2] = static_cast<uint8_t>(p * 7);
    f[p * 4 + 3] = static_cast<uint8_t>(p >> 5);
  }
  return f;
}
// The frame's sequence, or -1 when the pixels are not one whole frame.
long SeqOf(const std::vector<uint8_t>& px, int w, int h) {
  if (px.size() != static_cast<size_t>(w) * h * 4 || px.empty()) return -1;
  const uint32_t seq = px[0] | (px[1] << 8);
  for (size_t p = 0; p < px.size() / 4; ++p) {
    if (px[p * 4] != static_cast<uint8_t>(seq) || px[p * 4 + 1] != static_cast<uint8_t>(seq >> 8) ||
        px[p * 4 + 2] != static_cast<uint8_t>(p * 7) || px[p * 4 + 3] != static_cast<uint8_t>(p >> 5)) {
      return -1;
    }
  }
  return seq;
}

void SendRgbx(const std::vector<uint8_t>& rgba, int w, int h) {
  // An empty vector may have no data(): a zero-size frame still has an address.
  static uint8_t none = 0;
  ProcessBuffer(rgba.empty() ? &none : const_cast<uint8_t*>(rgba.data()), w, h,
                static_cast<unsigned>(rgba.size()), PIXEL_FORMAT_RGBX,
                static_cast<Transformation>(0));
}

// The sequences producers have sent (set before ProcessBuffer) and seen
// published (set by the callback, after the store published the frame).
std::atomic<long> sendingSeq{0};
std::atomic<long> publishedSeq{0};
constexpr int kCallbackId = 17;
void OnFrame(int, int, int, int) { publishedSeq.store(sendingSeq.load()); }

void SendSeq(uint32_t seq, int w, int h) {
  const std::vector<uint8_t> f = SeqFrame(seq, w, h);
  sendingSeq.store(seq);
  SendRgbx(f, w, h);
}

int ErrorLines(const std::vector<LogLine>& logs) {
  int n = 0;
  for (const LogLine& l : logs) n += l.priority == 6 ? 1 : 0;
  return n;
}

class VulkanTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::string why;
    VulkanHost::Options options;
    options.validation = std::getenv("VANTREL_VULKAN_NO_VALIDATION") == nullptr;
    if (!host.Create(options, &why)) GTEST_SKIP() << why;
    device = host.Device();
    device.getInstanceProcAddr = vtest::SpyGetInstanceProcAddr;
    RegisterTextureUpdateCallback(kCallbackId, OnFrame);
    vtest::SpyFakeMemoryTypes({});
    vtest::SpyClearCommands();
    vtest::SpyViolations();
    TakeLogs();
  }
  void TearDown() override {
    if (host.device() == VK_NULL_HANDLE) return;
    Detach();
    EXPECT_EQ(vtest::SpyLiveAllocations(), 0) << "Vulkan memory left after Detach";
    UnregisterTextureUpdateCallback(kCallbackId, OnFrame);
    host.Destroy();
    for (const std::string& m : host.Messages()) ADD_FAILURE() << "validation: " << m;
    for (const std::string& v : vtest::SpyViolations()) ADD_FAILURE() << v;
    vtest::SpyFakeMemoryTypes({});
  }

  void Attach() {
    ASSERT_EQ(VantrelVulkanAttach(&device), 1);
    TakeLogs();
  }
  // As a host detaches: once the GPU has finished everything.
  void Detach() {
    host.Finish();
    vtest::SpySetFrame(host.submitted(), host.submitted());
    VantrelVulkanDetach();
  }

  // One host frame: record the upload into `image` (oldLayout: where the
  // host left it), submit with the read-back. Returns RecordUpload's result.
  int Frame(int image, int w, int h, VkImageLayout newLayout = kTransferSrc,
            long* lo = nullptr, long* hi = nullptr, bool undefined = false) {
    VulkanHost::Frame f = host.BeginFrame();
    vtest::SpySetFrame(f.number, f.completed);
    const VkImageLayout old = undefined ? kUndefined : host.Layout(image);
    if (lo != nullptr) *lo = publishedSeq.load();
    const int r = VantrelVulkanRecordUpload(f.commandBuffer, host.Image(image), kUnorm, w, h, old,
                                            newLayout, f.number, f.completed);
    if (hi != nullptr) *hi = sendingSeq.load();
    host.EndFrame(image, r == 1 ? newLayout : host.Layout(image));
    return r;
  }

  VulkanHost host;
  VantrelVulkanDevice device{};
};

// ---- Attach ----------------------------------------------------------------

TEST_F(VulkanTest, AttachRefusesWithOneErrorLine) {
  struct Case {
    const char* name;
    void (*spoil)(VantrelVulkanDevice*);
  };
  const Case cases[] = {
      {"null instance", [](VantrelVulkanDevice* d) { d->instance = VK_NULL_HANDLE; }},
      {"null physical device", [](VantrelVulkanDevice* d) { d->physicalDevice = VK_NULL_HANDLE; }},
      {"null device", [](VantrelVulkanDevice* d) { d->device = VK_NULL_HANDLE; }},
      {"null getInstanceProcAddr", [](VantrelVulkanDevice* d) { d->getInstanceProcAddr = nullptr; }},
  };
  for (const Case& c : cases) {
    VantrelVulkanDevice d = device;
    c.spoil(&d);
    EXPECT_EQ(VantrelVulkanAttach(&d), 0) << c.name;
    EXPECT_EQ(ErrorLines(TakeLogs()), 1) << c.name;
  }
  EXPECT_EQ(VantrelVulkanAttach(nullptr), 0);
  EXPECT_EQ(ErrorLines(TakeLogs()), 1) << "null pointer";

  // No host-visible type: refused, and nothing allocated.
  vtest::SpyFakeMemoryTypes({VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT});
  EXPECT_EQ(VantrelVulkanAttach(&device), 0);
  EXPECT_EQ(ErrorLines(TakeLogs()), 1) << "no host-visible memory";
  vtest::SpyFakeMemoryTypes({});

  ASSERT_EQ(VantrelVulkanAttach(&device), 1);
  EXPECT_EQ(ErrorLines(TakeLogs()), 0);
  EXPECT_EQ(VantrelVulkanAttach(&device), 0);
  EXPECT_EQ(ErrorLines(TakeLogs()), 1) << "already attached";
  EXPECT_EQ(vtest::SpyLiveAllocations(), 0);
}

// Cached and coherent first, then coherent, then whatever is visible, with
// explicit flushes of every frame written.
TEST_F(VulkanTest, StagingMemoryTypePreference) {
  constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  constexpr VkMemoryPropertyFlags kVis = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
  constexpr VkMemoryPropertyFlags kCoh = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  constexpr VkMemoryPropertyFlags kCac = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
  struct Case {
    std::vector<VkMemoryPropertyFlags> types;
    int chosen;
    bool flushes;
  };
  const Case cases[] = {
      {{kLocal, kVis | kCoh, kVis | kCac, kVis | kCoh | kCac}, 3, false},
      {{kLocal, kVis | kCac, kVis | kCoh}, 2, false},
      {{kLocal, kVis | kCac, kVis}, 1, true},
      {{kVis, kLocal | kVis | kCoh | kCac}, 1, false},
  };
  uint32_t seq = 1000;
  for (const Case& c : cases) {
    vtest::SpyFakeMemoryTypes(c.types);
    ASSERT_EQ(VantrelVulkanAttach(&device), 1);
    const long flushesBefore = vtest::SpyFlushes();
    SendSeq(++seq, 8, 4);
    EXPECT_EQ(vtest::SpyLastMemoryType(), c.chosen);
    EXPECT_EQ(vtest::SpyFlushes() - flushesBefore, c.flushes ? 1 : 0);
    Detach();
  }
  EXPECT_EQ(ErrorLines(TakeLogs()), 0);
}

// ---- RecordUpload's refusals ------------------------------------------------

TEST_F(VulkanTest, RecordUploadRefusesWithOneErrorLineAndRecordsNothing) {
  const int img = host.CreateImage(16, 8, kUnorm);
  ASSERT_GE(img, 0);
  VulkanHost::Frame f = host.BeginFrame();
  const VkImage image = host.Image(img);
  const VkCommandBuffer cb = f.commandBuffer;

  SendSeq(1, 16, 8);
  EXPECT_EQ(VantrelVulkanRecordUpload(cb, image, kUnorm, 16, 8, kUndefined, kTransferSrc, 5, 0), -1);
  EXPECT_EQ(ErrorLines(TakeLogs()), 1) << "not attached";

  Attach();
  SendSeq(2, 16, 8);
  constexpr VkImageLayout kBogus = static_cast<VkImageLayout>(0x12345);
  struct Case {
    const char* name;
    VkCommandBuffer cb;
    VkImage image;
    VkFormat format;
    int w, h;
    VkImageLayout oldLayout, newLayout;
    unsigned long long frame, completed;
  };
  const Case cases[] = {
      {"null command buffer", VK_NULL_HANDLE, image, kUnorm, 16, 8, kUndefined, kTransferSrc, 5, 0},
      {"null image", cb, VK_NULL_HANDLE, kUnorm, 16, 8, kUndefined, kTransferSrc, 5, 0},
      {"BGRA format", cb, image, VK_FORMAT_B8G8R8A8_UNORM, 16, 8, kUndefined, kTransferSrc, 5, 0},
      {"RGB format", cb, image, VK_FORMAT_R8G8B8_UNORM, 16, 8, kUndefined, kTransferSrc, 5, 0},
      {"other width", cb, image, kUnorm, 15, 8, kUndefined, kTransferSrc, 5, 0},
      {"other height", cb, image, kUnorm, 16, 9, kUndefined, kTransferSrc, 5, 0},
      {"swapped size", cb, image, kUnorm, 8, 16, kUndefined, kTransferSrc, 5, 0},
      {"newLayout UNDEFINED", cb, image, kUnorm, 16, 8, kUndefined, kUndefined, 5, 0},
      {"newLayout PREINITIALIZED", cb, image, kUnorm, 16, 8, kUndefined,
       VK_IMAGE_LAYOUT_PREINITIALIZED, 5, 0},
      {"newLayout outside the enum", cb, image, kUnorm, 16, 8, kUndefined, kBogus, 5, 0},
      {"newLayout of depth", cb, image, kUnorm, 16, 8, kUndefined,
       VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 5, 0},
      {"newLayout of an extension", cb, image, kUnorm, 16, 8, kUndefined,
       VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 5, 0},
      {"oldLayout outside the enum", cb, image, kUnorm, 16, 8, kBogus, kTransferSrc, 5, 0},
      {"oldLayout of depth", cb, image, kUnorm, 16, 8,
       VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, kTransferSrc, 5, 0},
      {"completed after frame", cb, image, kUnorm, 16, 8, kUndefined, kTransferSrc, 5, 6},
      {"completed equal to frame", cb, image, kUnorm, 16, 8, kUndefined, kTransferSrc, 5, 5},
      {"frame number 0", cb, image, kUnorm, 16, 8, kUndefined, kTransferSrc, 0, 0},
  };
  for (const Case& c : cases) {
    vtest::SpyClearCommands();
    EXPECT_EQ(VantrelVulkanRecordUpload(c.cb, c.image, c.format, c.w, c.h, c.oldLayout,
                                        c.newLayout, c.frame, c.completed),
              -1)
        << c.name;
    EXPECT_EQ(ErrorLines(TakeLogs()), 1) << c.name;
    EXPECT_TRUE(vtest::SpyBarriers().empty() && vtest::SpyCopies().empty()) << c.name;
  }
  // The refusals above did not count as accepted calls: frame 5 is fine,
  // then an equal number is, a lower one is not.
  EXPECT_EQ(VantrelVulkanRecordUpload(cb, image, kUnorm, 16, 8, kUndefined, kTransferSrc, 5, 0), 1);
  EXPECT_EQ(VantrelVulkanRecordUpload(cb, image, kUnorm, 16, 8, kTransferSrc, kTransferSrc, 5, 0), 0);
  vtest::SpyClearCommands();
  EXPECT_EQ(VantrelVulkanRecordUpload(cb, image, kUnorm, 16, 8, kTransferSrc, kTransferSrc, 4, 0), -1);
  EXPECT_EQ(ErrorLines(TakeLogs()), 1) << "frame number going back";
  EXPECT_TRUE(vtest::SpyBarriers().empty() && vtest::SpyCopies().empty());
  host.EndFrame(img, kTransferSrc);

  // Detached: refused again. Attached afresh: frame numbers start over.
  Detach();
  f = host.BeginFrame();
  EXPECT_EQ(VantrelVulkanRecordUpload(f.commandBuffer, image, kUnorm, 16, 8, kTransferSrc,
                                      kTransferSrc, 6, 0), -1);
  EXPECT_EQ(ErrorLines(TakeLogs()), 1) << "detached";
  Attach();
  SendSeq(3, 16, 8);
  EXPECT_EQ(VantrelVulkanRecordUpload(f.commandBuffer, image, kUnorm, 16, 8, kTransferSrc,
                                      kTransferSrc, 1, 0), 1);
  host.EndFrame(img, kTransferSrc);
  EXPECT_EQ(ErrorLines(TakeLogs()), 0);
}

// The host adds no barrier of its own: two uploads into one image and the
// host's own transfer reads of it, in one command buffer, back to back.
// Synchronization validation must find no hazard between them (a barrier
// scope narrower than the whole pipeline shows up here as one), and the
// second read sees the second frame.
TEST_F(VulkanTest, HostAddsNoBarrierOfItsOwn) {
  Attach();
  const int w = 24, h = 10;
  const int img = host.CreateImage(w, h, kUnorm);
  const VkDevice dev = host.device();
  VkBufferCreateInfo bi{};
  bi.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  bi.size = static_cast<VkDeviceSize>(w) * h * 4 * 2;
  bi.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  VkBuffer buffer = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateBuffer(dev, &bi, nullptr, &buffer), VK_SUCCESS);
  VkMemoryRequirements req{};
  vkGetBufferMemoryRequirements(dev, buffer, &req);
  VkPhysicalDeviceMemoryProperties props{};
  vkGetPhysicalDeviceMemoryProperties(host.physicalDevice(), &props);
  VkMemoryAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  ai.allocationSize = req.size;
  for (uint32_t i = 0; i < props.memoryTypeCount; ++i) {
    const VkMemoryPropertyFlags want =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    if ((req.memoryTypeBits & (1u << i)) && (props.memoryTypes[i].propertyFlags & want) == want) {
      ai.memoryTypeIndex = i;
      break;
    }
  }
  VkDeviceMemory memory = VK_NULL_HANDLE;
  ASSERT_EQ(vkAllocateMemory(dev, &ai, nullptr, &memory), VK_SUCCESS);
  ASSERT_EQ(vkBindBufferMemory(dev, buffer, memory, 0), VK_SUCCESS);

  VulkanHost::Frame f = host.BeginFrame();
  vtest::SpySetFrame(f.number, f.completed);
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1};
  SendSeq(500, w, h);
  ASSERT_EQ(VantrelVulkanRecordUpload(f.commandBuffer, host.Image(img), kUnorm, w, h, kUndefined,
                                      kTransferSrc, f.number, f.completed), 1);
  vkCmdCopyImageToBuffer(f.commandBuffer, host.Image(img), kTransferSrc, buffer, 1, &region);
  SendSeq(501, w, h);
  ASSERT_EQ(VantrelVulkanRecordUpload(f.commandBuffer, host.Image(img), kUnorm, w, h, kTransferSrc,
                                      kTransferSrc, f.number, f.completed), 1);
  region.bufferOffset = static_cast<VkDeviceSize>(w) * h * 4;
  vkCmdCopyImageToBuffer(f.commandBuffer, host.Image(img), kTransferSrc, buffer, 1, &region);
  VkBufferMemoryBarrier hb{};
  hb.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
  hb.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  hb.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  hb.srcQueueFamilyIndex = hb.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  hb.buffer = buffer;
  hb.size = VK_WHOLE_SIZE;
  vkCmdPipelineBarrier(f.commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                       0, 0, nullptr, 1, &hb, 0, nullptr);
  host.EndFrame(img, kTransferSrc);
  host.Finish();
  void* mapped = nullptr;
  ASSERT_EQ(vkMapMemory(dev, memory, 0, VK_WHOLE_SIZE, 0, &mapped), VK_SUCCESS);
  const auto* p = static_cast<const uint8_t*>(mapped);
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  EXPECT_EQ(SeqOf(std::vector<uint8_t>(p, p + bytes), w, h), 500);
  EXPECT_EQ(SeqOf(std::vector<uint8_t>(p + bytes, p + 2 * bytes), w, h), 501);
  vkUnmapMemory(dev, memory);
  vkDestroyBuffer(dev, buffer, nullptr);
  vkFreeMemory(dev, memory, nullptr);
  host.TakeReadbacks();
}

// ---- 0: nothing to do, or no staging memory free yet -------------------------

TEST_F(VulkanTest, RecordsOnlyWhatTheImageLacks) {
  // A resize leaves the store without a frame, whatever ran before.
  AllocateBuffersIfNeeded(4);
  AllocateBuffersIfNeeded(16 * 8 * 4);
  Attach();
  const int a = host.CreateImage(16, 8, kUnorm), b = host.CreateImage(16, 8, kUnorm);
  EXPECT_EQ(Frame(a, 16, 8), 0) << "no frame yet";
  SendSeq(10, 16, 8);
  EXPECT_EQ(Frame(a, 16, 8), 1);
  EXPECT_EQ(Frame(a, 16, 8), 0) << "same image, no newer frame";
  EXPECT_EQ(Frame(b, 16, 8), 1) << "another image";
  EXPECT_EQ(Frame(a, 16, 8, kTransferSrc, nullptr, nullptr, true), 1) << "UNDEFINED: contents unknown";
  EXPECT_EQ(Frame(a, 16, 8), 0);
  SendSeq(11, 16, 8);
  EXPECT_EQ(Frame(a, 16, 8), 1) << "newer frame";
  host.Finish();
  std::vector<long> seqs;
  for (const VulkanHost::Readback& r : host.TakeReadbacks()) seqs.push_back(SeqOf(r.pixels, 16, 8));
  // Frame 1 had nothing to read back (the image never written).
  EXPECT_EQ(seqs, (std::vector<long>{10, 10, 10, 10, 10, 11}));
  EXPECT_EQ(ErrorLines(TakeLogs()), 0);
}

// The newest frame from before Attach is the first one recorded; the heap
// buffers of before are gone once staging buffers take the frames.
TEST_F(VulkanTest, FrameFromBeforeAttachIsRecorded) {
  const int w = 30, h = 14;
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  SendSeq(700, w, h);
  SendSeq(701, w, h);
  Attach();
  EXPECT_EQ(vtest::SpyLiveAllocations(), 1);
  const int img = host.CreateImage(w, h, kUnorm);
  EXPECT_EQ(Frame(img, w, h), 1);
  for (uint32_t s = 702; s < 706; ++s) {
    SendSeq(s, w, h);
    EXPECT_EQ(Frame(img, w, h), 1);
  }
  EXPECT_EQ(HeapFrameBuffers(bytes), 0);
  EXPECT_LE(vtest::SpyLiveAllocations(), 4);
  host.Finish();
  std::vector<long> seqs;
  for (const VulkanHost::Readback& r : host.TakeReadbacks()) seqs.push_back(SeqOf(r.pixels, w, h));
  EXPECT_EQ(seqs, (std::vector<long>{701, 702, 703, 704, 705}));
  EXPECT_EQ(ErrorLines(TakeLogs()), 0);
}

// Every colour layout of Vulkan 1.0 core is accepted on either side of the
// copy, with the validation layer silent.
TEST_F(VulkanTest, EveryColourLayoutIsAccepted) {
  Attach();
  const int w = 12, h = 6;
  const int img = host.CreateImage(w, h, kUnorm);
  const VkImageLayout layouts[] = {
      VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, kShaderRead,
      kTransferSrc, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL};
  uint32_t seq = 1200;
  for (VkImageLayout to : layouts) {
    for (VkImageLayout again : layouts) {
      SendSeq(++seq, w, h);
      EXPECT_EQ(Frame(img, w, h, to), 1) << to;
      SendSeq(++seq, w, h);
      EXPECT_EQ(Frame(img, w, h, again), 1) << to << " then " << again;
    }
  }
  host.Finish();
  const std::vector<VulkanHost::Readback> rb = host.TakeReadbacks();
  ASSERT_EQ(rb.size(), 50u);
  EXPECT_EQ(SeqOf(rb.back().pixels, w, h), seq);
  EXPECT_EQ(ErrorLines(TakeLogs()), 0);
}

// ---- Zero-size frames ----------------------------------------------------------

// What a host sees of a run of steps: the callback's arguments and the loan's
// size after every frame or resize.
std::vector<std::string> observed;
void ObservingCallback(int, int w, int h, int sizeChanged) {
  observed.push_back("callback " + std::to_string(w) + "x" + std::to_string(h) + " " +
                     std::to_string(sizeChanged));
}
void ObserveLoan() {
  int w = -1, h = -1;
  const int lent = AcquireNewestFrame(nullptr, &w, &h, nullptr);
  observed.push_back("loan " + std::to_string(lent) + " " + std::to_string(w) + "x" +
                     std::to_string(h));
  if (lent == 1) ReleaseNewestFrame();
}

// A zero-size frame, or a resize to 0, is what it is without a Vulkan host:
// the same callbacks and loans, no Vulkan object of size 0 (the validation
// layer flags one), and the next frame of a real size is recorded.
TEST_F(VulkanTest, ZeroSizeFramesAsWithoutAHost) {
  enum Kind { kFrame, kAllocate, kAttach };
  struct Step {
    Kind kind;
    int w, h;  // kAllocate: w is the size
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"zero width after a frame", {{kAttach}, {kFrame, 64, 48}, {kFrame, 0, 48}, {kFrame, 64, 48}}},
      {"zero height after a frame", {{kAttach}, {kFrame, 64, 48}, {kFrame, 64, 0}, {kFrame, 8, 8}}},
      {"zero-size first frame", {{kAttach}, {kFrame, 0, 0}, {kFrame, 0, 5}, {kFrame, 8, 8}}},
      {"resize to 0", {{kAttach}, {kFrame, 64, 48}, {kAllocate, 0}, {kFrame, 64, 48}}},
      {"resize to 0 then a zero-size frame", {{kAttach}, {kAllocate, 0}, {kFrame, 3, 0}, {kFrame, 4, 4}}},
      {"attach over a zero-size frame",
       {{kFrame, 64, 48}, {kFrame, 0, 48}, {kAttach}, {kFrame, 0, 48}, {kFrame, 64, 48}}},
      {"attach over a resize to 0", {{kFrame, 64, 48}, {kAllocate, 0}, {kAttach}, {kFrame, 16, 2}}},
  };
  RegisterTextureUpdateCallback(kCallbackId, ObservingCallback);
  uint32_t seq = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> seen[2];
    for (int attached = 0; attached < 2; ++attached) {
      AllocateBuffersIfNeeded(4);
      observed.clear();
      for (const Step& st : c.steps) {
        if (st.kind == kAttach) {
          if (attached) ASSERT_EQ(VantrelVulkanAttach(&device), 1);
          continue;
        }
        if (st.kind == kAllocate) {
          observed.push_back(AllocateBuffersIfNeeded(static_cast<unsigned>(st.w)) ? "resized" : "same");
        } else {
          SendSeq(++seq, st.w, st.h);
        }
        ObserveLoan();
      }
      seen[attached] = observed;
      if (!attached) continue;
      // The last frame (of a real size) reaches the image.
      const Step& last = c.steps.back();
      const int img = host.CreateImage(last.w, last.h, kUnorm);
      EXPECT_EQ(Frame(img, last.w, last.h), 1);
      host.Finish();
      const std::vector<VulkanHost::Readback> rb = host.TakeReadbacks();
      ASSERT_EQ(rb.size(), 1u);
      EXPECT_EQ(SeqOf(rb[0].pixels, last.w, last.h), seq);
      Detach();
    }
    EXPECT_EQ(seen[1], seen[0]);
  }
  RegisterTextureUpdateCallback(kCallbackId, OnFrame);
  EXPECT_EQ(ErrorLines(TakeLogs()), 0);
}

// ---- Frames that Attach finds in use -----------------------------------------

// A frame lent at Attach is the one the first RecordUpload records, and the
// only one while no newer frame comes, whether the loan ends or not.
TEST_F(VulkanTest, FrameLentAtAttachIsRecorded) {
  const int w = 40, h = 22;
  SendSeq(900, w, h);
  const unsigned char* px = nullptr;
  ASSERT_EQ(AcquireNewestFrame(&px, nullptr, nullptr, nullptr), 1);
  Attach();
  const int img = host.CreateImage(w, h, kUnorm);
  std::vector<int> results;
  for (int i = 0; i < 60; ++i) {
    if (i == 10) ReleaseNewestFrame();
    results.push_back(Frame(img, w, h));
  }
  std::vector<int> want(60, 0);
  want[0] = 1;
  EXPECT_EQ(results, want);
  host.Finish();
  const std::vector<VulkanHost::Readback> rb = host.TakeReadbacks();
  ASSERT_FALSE(rb.empty());
  for (const VulkanHost::Readback& r : rb) EXPECT_EQ(SeqOf(r.pixels, w, h), 900);
  EXPECT_EQ(HeapFrameBuffers(static_cast<size_t>(w) * h * 4), 0) << "the lent heap frame is freed";
  EXPECT_EQ(ErrorLines(TakeLogs()), 0);
}

// A 4K frame still converting when the host attaches reaches the image with
// the first RecordUpload after its ProcessBuffer returned.
TEST_F(VulkanTest, FrameConvertingAtAttachIsRecorded) {
  const int w = 3840, h = 2160;
  SendSeq(1, w, h);  // the store is sized: the next frame only converts
  const int img = host.CreateImage(w, h, kUnorm);
  int converting = 0;
  for (uint32_t seq = 2; seq < 6; ++seq) {
    SCOPED_TRACE(seq);
    const std::vector<uint8_t> f = SeqFrame(seq, w, h);
    std::atomic<bool> started{false};
    std::thread producer([&] {
      sendingSeq.store(seq);
      started.store(true);
      SendRgbx(f, w, h);
    });
    while (!started.load()) std::this_thread::yield();
    ASSERT_EQ(VantrelVulkanAttach(&device), 1);
    converting += publishedSeq.load() != static_cast<long>(seq) ? 1 : 0;
    producer.join();
    EXPECT_EQ(Frame(img, w, h, kTransferSrc, nullptr, nullptr, true), 1);
    host.Finish();
    const std::vector<VulkanHost::Readback> rb = host.TakeReadbacks();
    ASSERT_EQ(rb.size(), 1u);
    EXPECT_EQ(SeqOf(rb[0].pixels, w, h), static_cast<long>(seq));
    Detach();
  }
  EXPECT_GT(converting, 0) << "no Attach came during a conversion";
  EXPECT_EQ(ErrorLines(TakeLogs()), 0);
}

// A host that reports no finished frame: the library stops recording once
// two buffers wait for the GPU, and producers go on without waiting, within
// four buffers; once frames complete, recording resumes.
TEST_F(VulkanTest, NoStagingFreeYetCostsLatencyNeverAWait) {
  Attach();
  const int img = host.CreateImage(32, 16, kUnorm);
  const size_t bytes = 32 * 16 * 4;
  auto record = [&](unsigned long long frame, unsigned long long completed) {
    VulkanHost::Frame f = host.BeginFrame();
    vtest::SpySetFrame(frame, completed);
    const int r = VantrelVulkanRecordUpload(f.commandBuffer, host.Image(img), kUnorm, 32, 16,
                                            kUndefined, kTransferSrc, frame, completed);
    host.EndFrame(img, r == 1 ? kTransferSrc : host.Layout(img));
    return r;
  };
  vtest::SpyResetPeak();
  SendSeq(1, 32, 16);
  EXPECT_EQ(record(1, 0), 1);
  SendSeq(2, 32, 16);
  EXPECT_EQ(record(2, 0), 1);
  SendSeq(3, 32, 16);
  EXPECT_EQ(record(3, 0), 0) << "two copies pending: recording a third would leave no buffer";
  for (uint32_t s = 4; s < 40; ++s) {
    EXPECT_TRUE(vtest::FinishesSoon([s] { SendSeq(s, 32, 16); }));
    EXPECT_LE(vtest::SpyLiveAllocations() + HeapFrameBuffers(bytes), 4);
  }
  const unsigned char* px = nullptr;
  unsigned long long seq = 0;
  ASSERT_EQ(AcquireNewestFrame(&px, nullptr, nullptr, &seq), 1);
  EXPECT_EQ(SeqOf(std::vector<uint8_t>(px, px + bytes), 32, 16), 39) << "producers went on";
  ReleaseNewestFrame();
  EXPECT_EQ(record(4, 2), 1) << "frames 1 and 2 completed";
  EXPECT_LE(vtest::SpyPeakAllocations() + 0, 4);
  host.Finish();
  const std::vector<VulkanHost::Readback> rb = host.TakeReadbacks();
  ASSERT_FALSE(rb.empty());
  EXPECT_EQ(SeqOf(rb.back().pixels, 32, 16), 39);
}

// A frame in progress holds the producers' lock through its callback; the
// render thread's call does not wait for it, and a callback may record too.
std::atomic<bool> holdCallback{false};
std::atomic<bool> inCallback{false};
void HoldingCallback(int, int, int, int) {
  inCallback.store(true);
  while (holdCallback.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(VulkanTest, RecordUploadNeverWaitsForAFrameInProgress) {
  Attach();
  const int w = 20, h = 6;
  const int img = host.CreateImage(w, h, kUnorm);
  SendSeq(800, w, h);
  RegisterTextureUpdateCallback(kCallbackId + 1, HoldingCallback);
  holdCallback.store(true);
  inCallback.store(false);
  std::thread producer([&] { SendSeq(801, w, h); });
  while (!inCallback.load()) std::this_thread::yield();
  // 801 is published, its callback still runs: it is the one recorded.
  int r = 0;
  EXPECT_TRUE(vtest::FinishesSoon([&] { r = Frame(img, w, h); }));
  holdCallback.store(false);
  producer.join();
  UnregisterTextureUpdateCallback(kCallbackId + 1, HoldingCallback);
  EXPECT_EQ(r, 1);
  host.Finish();
  const std::vector<VulkanHost::Readback> rb = host.TakeReadbacks();
  ASSERT_EQ(rb.size(), 1u);
  EXPECT_EQ(SeqOf(rb[0].pixels, w, h), 801);
}

// ---- Pixels ------------------------------------------------------------------

TEST_F(VulkanTest, ExactPixelsAtOddSizesAnd1080p) {
  Attach();
  struct Case {
    PixelFormats format;
    int flags, w, h;
    VkImageLayout newLayout;
    VkFormat vkFormat;
  };
  const Case cases[] = {
      {PIXEL_FORMAT_RGBX, 0, 1, 1, kTransferSrc, kUnorm},
      {PIXEL_FORMAT_YUV, 24, 33, 17, kShaderRead, kUnorm},
      {PIXEL_FORMAT_NV12, 8, 33, 17, VK_IMAGE_LAYOUT_GENERAL, VK_FORMAT_R8G8B8A8_SRGB},
      {PIXEL_FORMAT_RGB565, 16, 641, 479, kShaderRead, kUnorm},
      {PIXEL_FORMAT_RAW, 8, 3, 1001, kTransferSrc, VK_FORMAT_R8G8B8A8_SRGB},
      {PIXEL_FORMAT_RGB, 24, 1919, 1081, kTransferSrc, kUnorm},
      {PIXEL_FORMAT_NV21, 24, 1920, 1080, kShaderRead, kUnorm},
      {PIXEL_FORMAT_YUV, 0, 1920, 1080, kTransferSrc, kUnorm},
  };
  uint32_t rng = 12345;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(PixelFormatToString(c.format)) + " " + std::to_string(c.w) + "x" +
                 std::to_string(c.h) + " flags " + std::to_string(c.flags));
    std::vector<uint8_t> src(vantrel_test::RefBytesReached(c.format, c.w, c.h));
    for (uint8_t& b : src) b = static_cast<uint8_t>((rng = rng * 1103515245u + 12345u) >> 23);
    ProcessBuffer(src.data(), c.w, c.h, static_cast<unsigned>(src.size()), c.format,
                  static_cast<Transformation>(c.flags));
    const std::vector<uint8_t> want = vantrel_test::RefFrame(c.format, src.data(), c.w, c.h, c.flags);
    const int img = host.CreateImage(c.w, c.h, c.vkFormat);
    ASSERT_GE(img, 0);
    VulkanHost::Frame f = host.BeginFrame();
    vtest::SpySetFrame(f.number, f.completed);
    vtest::SpyClearCommands();
    ASSERT_EQ(VantrelVulkanRecordUpload(f.commandBuffer, host.Image(img), c.vkFormat, c.w, c.h,
                                        kUndefined, c.newLayout, f.number, f.completed),
              1);
    host.EndFrame(img, c.newLayout);
    host.Finish();
    std::vector<VulkanHost::Readback> rb = host.TakeReadbacks();
    ASSERT_EQ(rb.size(), 1u);
    EXPECT_TRUE(rb[0].pixels == want) << "image differs from the reference frame";

    // The commands: into mip 0, layer 0, the two barriers with the outer
    // scopes on the whole pipeline.
    const std::vector<vtest::RecordedBarrier> b = vtest::SpyBarriers();
    const std::vector<vtest::RecordedCopy> copies = vtest::SpyCopies();
    ASSERT_EQ(b.size(), 2u);
    ASSERT_EQ(copies.size(), 1u);
    constexpr VkAccessFlags kAny = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    EXPECT_EQ(b[0].srcStage, VkPipelineStageFlags{VK_PIPELINE_STAGE_ALL_COMMANDS_BIT});
    EXPECT_EQ(b[0].srcAccess, kAny);
    EXPECT_EQ(b[0].oldLayout, kUndefined);
    EXPECT_EQ(b[0].newLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(b[1].dstStage, VkPipelineStageFlags{VK_PIPELINE_STAGE_ALL_COMMANDS_BIT});
    EXPECT_EQ(b[1].dstAccess, kAny);
    EXPECT_EQ(b[1].oldLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(b[1].newLayout, c.newLayout);
    for (const vtest::RecordedBarrier& x : b) {
      EXPECT_EQ(x.image, host.Image(img));
      EXPECT_EQ(x.baseMip, 0u);
      EXPECT_EQ(x.mipCount, 1u);
      EXPECT_EQ(x.baseLayer, 0u);
      EXPECT_EQ(x.layerCount, 1u);
    }
    EXPECT_EQ(copies[0].mip, 0u);
    EXPECT_EQ(copies[0].layer, 0u);
    EXPECT_EQ(copies[0].width, static_cast<uint32_t>(c.w));
    EXPECT_EQ(copies[0].height, static_cast<uint32_t>(c.h));
  }
  EXPECT_EQ(ErrorLines(TakeLogs()), 0);
}

// ---- Paced producer and renderer --------------------------------------------

struct PacedResult {
  long published = 0;   // frames the producer sent while the host rendered
  long seen = 0;        // of those, frames that reached the image
  long torn = 0, older = 0, outOfRange = 0;
  int peakBuffers = 0;  // heap + Vulkan frame buffers at once
  std::vector<long> missed;
  double slowestSend = 0, longestFrameGap = 0, latestWake = 0;  // ms
  // Missed although a RecordUpload began while the frame was the newest.
  long missedWithACall = 0;
  // The host kept its 60 Hz and the producer its 30 fps: no gap of two
  // periods. On a loaded machine they may not, and frames are then replaced
  // before any RecordUpload sees them, through no fault of the library.
  bool KeptPace() const {
    return longestFrameGap < 33.4 && slowestSend < 33.3 && latestWake < 33.3;
  }
  std::string Missed() const {
    std::string m = "(slowest ProcessBuffer " + std::to_string(slowestSend) +
                    " ms, producer woken up to " + std::to_string(latestWake) +
                    " ms late, longest gap between host frames " +
                    std::to_string(longestFrameGap) + " ms)";
    for (long s : missed) m += " " + std::to_string(s);
    return m;
  }
};

// A 30 fps producer thread and the host at 60 Hz with two frames in flight.
// Every read-back must hold one whole frame, never older than the one
// before, and one that was the newest while its RecordUpload ran. lend:
// hold a loan for the whole run.
PacedResult RunPaced(VulkanTest* t, VulkanHost* host, int w, int h, double seconds, bool lend) {
  PacedResult res;
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  const int img = host->CreateImage(w, h, kUnorm);
  std::atomic<bool> stop{false};
  std::atomic<int> peak{0};
  auto sample = [&] {
    const int n = vtest::SpyLiveAllocations() + HeapFrameBuffers(bytes);
    int p = peak.load();
    while (n > p && !peak.compare_exchange_weak(p, n)) {
    }
  };
  const uint32_t first = static_cast<uint32_t>(sendingSeq.load()) + 1;
  SendSeq(first, w, h);
  if (lend) {
    const unsigned char* px = nullptr;
    EXPECT_EQ(AcquireNewestFrame(&px, nullptr, nullptr, nullptr), 1);
  }
  std::thread producer([&] {
    uint32_t seq = first;
    Clock::time_point next = Clock::now();
    while (!stop.load()) {
      next += std::chrono::microseconds(33333);
      std::this_thread::sleep_until(next);
      // Woken late (a loaded machine): a camera drops frames rather than
      // sending a burst.
      const double late = std::chrono::duration<double, std::milli>(Clock::now() - next).count();
      if (late > res.latestWake) res.latestWake = late;
      if (late > 33.3) next = Clock::now();
      const Clock::time_point t0 = Clock::now();
      SendSeq(++seq, w, h);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      if (ms > res.slowestSend) res.slowestSend = ms;
      sample();
    }
  });
  struct Expect {
    long lo, hi;
  };
  std::map<unsigned long long, Expect> expected;  // host frame -> range the image may hold
  std::vector<long> chances;  // the newest frame when each RecordUpload began
  Expect current{-1, -1};
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  Clock::time_point next = Clock::now();
  const long startSeq = sendingSeq.load();
  Clock::time_point lastFrame = Clock::now();
  while (Clock::now() < end) {
    const double gap = std::chrono::duration<double, std::milli>(Clock::now() - lastFrame).count();
    lastFrame = Clock::now();
    if (gap > res.longestFrameGap) res.longestFrameGap = gap;
    long lo = 0, hi = 0;
    const unsigned long long frame = host->submitted() + 1;
    const int r = t->Frame(img, w, h, kTransferSrc, &lo, &hi);
    if (r == 1) current = {lo, hi};
    if (lo >= 0) chances.push_back(lo);
    expected[frame] = current;
    sample();
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
    if (Clock::now() - next > std::chrono::microseconds(16667)) next = Clock::now();
  }
  const long endSeq = sendingSeq.load();
  stop.store(true);
  producer.join();
  host->Finish();
  if (lend) ReleaseNewestFrame();
  std::vector<bool> seen(static_cast<size_t>(endSeq + 1), false);
  long last = -1;
  for (const VulkanHost::Readback& rb : host->TakeReadbacks()) {
    const long seq = SeqOf(rb.pixels, w, h);
    if (seq < 0) {
      ++res.torn;
      continue;
    }
    if (seq < last) ++res.older;
    last = std::max(last, seq);
    const Expect e = expected[rb.frame];
    if (seq < e.lo || seq > e.hi) ++res.outOfRange;
    if (seq <= endSeq) seen[static_cast<size_t>(seq)] = true;
  }
  std::vector<bool> chance(seen.size(), false);
  for (long c : chances) {
    if (c >= 0 && c < static_cast<long>(chance.size())) chance[static_cast<size_t>(c)] = true;
  }
  for (long s = startSeq + 1; s < endSeq; ++s) {
    ++res.published;
    res.seen += seen[static_cast<size_t>(s)] ? 1 : 0;
    if (!seen[static_cast<size_t>(s)]) res.missed.push_back(s);
    if (!seen[static_cast<size_t>(s)] && chance[static_cast<size_t>(s)]) ++res.missedWithACall;
  }
  res.peakBuffers = peak.load();
  return res;
}

double PacedSeconds() {
  const char* v = std::getenv("VANTREL_VULKAN_PACED_SECONDS");
  return v != nullptr && std::atof(v) > 0 ? std::atof(v) : 3.0;
}

// Non-coherent memory as the library sees it, so each frame written is
// flushed and the spy sees every write: none may touch memory a pending
// copy reads.
TEST_F(VulkanTest, PacedFramesNeverTornNeverOlderFewMissed) {
  vtest::SpyFakeMemoryTypes({VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT});
  Attach();
  const PacedResult r = RunPaced(this, &host, 320, 240, PacedSeconds(), false);
  EXPECT_EQ(r.torn, 0);
  EXPECT_EQ(r.older, 0);
  EXPECT_EQ(r.outOfRange, 0);
  EXPECT_GE(r.published, 30);
  EXPECT_LE(r.missedWithACall, 3) << "missed:" << r.Missed();
  if (r.KeptPace()) EXPECT_LE(r.published - r.seen, 3) << "missed:" << r.Missed();
  EXPECT_LE(r.peakBuffers, 4);
  std::printf("paced: %ld of %ld published frames reached the image, %ld missed with a call, "
              "peak %d frame buffers %s\n", r.seen, r.published, r.missedWithACall,
              r.peakBuffers, r.Missed().c_str());
}

TEST_F(VulkanTest, PacedFramesWithALoanWithinFiveBuffers) {
  vtest::SpyFakeMemoryTypes({VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT});
  Attach();
  const PacedResult r = RunPaced(this, &host, 320, 240, PacedSeconds() / 2, true);
  EXPECT_EQ(r.torn, 0);
  EXPECT_EQ(r.older, 0);
  EXPECT_EQ(r.outOfRange, 0);
  EXPECT_LE(r.missedWithACall, 3) << "missed:" << r.Missed();
  if (r.KeptPace()) EXPECT_LE(r.published - r.seen, 3) << "missed:" << r.Missed();
  EXPECT_LE(r.peakBuffers, 5);
  std::printf("paced with a loan: %ld of %ld, %ld missed with a call, peak %d frame buffers %s\n",
              r.seen, r.published, r.missedWithACall, r.peakBuffers, r.Missed().c_str());
}

// ---- Detach --------------------------------------------------------------------

// Producers keep going through Detach; afterwards frames reach a loan as
// before, the frame lent across Detach stays intact until released, and the
// library's Vulkan memory is gone.
TEST_F(VulkanTest, DetachWhileProducingKeepsLoanAndFrames) {
  Attach();
  const int w = 64, h = 48;
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  const int img = host.CreateImage(w, h, kUnorm);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> seq{static_cast<uint32_t>(sendingSeq.load()) + 1};
  SendSeq(seq, w, h);
  std::thread producer([&] {
    while (!stop.load()) SendSeq(++seq, w, h);
  });
  int recorded = 0;
  for (int i = 0; i < 20; ++i) recorded += Frame(img, w, h) == 1 ? 1 : 0;
  EXPECT_GT(recorded, 0);
  const unsigned char* lent = nullptr;
  unsigned long long lentSeq = 0;
  ASSERT_EQ(AcquireNewestFrame(&lent, nullptr, nullptr, &lentSeq), 1);
  const std::vector<uint8_t> lentCopy(lent, lent + bytes);
  ASSERT_GE(SeqOf(lentCopy, w, h), 0);
  Detach();
  EXPECT_EQ(vtest::SpyLiveAllocations(), 0);
  const uint32_t afterDetach = seq.load();
  while (seq.load() < afterDetach + 20) std::this_thread::yield();
  EXPECT_TRUE(std::equal(lentCopy.begin(), lentCopy.end(), lent)) << "lent frame changed";
  ReleaseNewestFrame();
  const unsigned char* px = nullptr;
  ASSERT_EQ(AcquireNewestFrame(&px, nullptr, nullptr, nullptr), 1);
  EXPECT_GT(SeqOf(std::vector<uint8_t>(px, px + bytes), w, h), static_cast<long>(afterDetach));
  ReleaseNewestFrame();
  stop.store(true);
  producer.join();
  // Refused once detached, and the host's device is no longer touched.
  VulkanHost::Frame f = host.BeginFrame();
  EXPECT_EQ(VantrelVulkanRecordUpload(f.commandBuffer, host.Image(img), kUnorm, w, h, kUndefined,
                                      kTransferSrc, f.number, f.completed), -1);
  host.EndFrame(img, host.Layout(img));
  EXPECT_EQ(ErrorLines(TakeLogs()), 1);
  EXPECT_LE(HeapFrameBuffers(bytes), 3);
}

// A new frame size while copies of the old one are in flight: the old size is
// refused, the new image gets the new frames, and no buffer a pending copy
// reads is freed (the spy checks every free against the frame numbers).
TEST_F(VulkanTest, SizeChangeWithFramesInFlight) {
  Attach();
  const int small = host.CreateImage(40, 30, kUnorm);
  const int large = host.CreateImage(60, 44, kUnorm);
  uint32_t seq = static_cast<uint32_t>(sendingSeq.load());
  SendSeq(++seq, 40, 30);
  EXPECT_EQ(Frame(small, 40, 30), 1);
  SendSeq(++seq, 40, 30);
  EXPECT_EQ(Frame(small, 40, 30), 1);
  // Two copies of 40x30 frames pending; the producer moves to 60x44.
  SendSeq(++seq, 60, 44);
  const uint32_t firstLarge = seq;
  EXPECT_EQ(Frame(small, 40, 30), -1);
  EXPECT_EQ(ErrorLines(TakeLogs()), 1);
  EXPECT_EQ(Frame(large, 60, 44), 1);
  for (int i = 0; i < 6; ++i) {
    SendSeq(++seq, 60, 44);
    EXPECT_EQ(Frame(large, 60, 44), 1);
  }
  host.Finish();
  std::vector<long> smallSeqs, largeSeqs;
  for (const VulkanHost::Readback& rb : host.TakeReadbacks()) {
    (rb.image == small ? smallSeqs : largeSeqs).push_back(SeqOf(rb.pixels, rb.width, rb.height));
  }
  EXPECT_EQ(smallSeqs, (std::vector<long>{firstLarge - 2, firstLarge - 1, firstLarge - 1}));
  ASSERT_EQ(largeSeqs.size(), 7u);
  for (size_t i = 0; i < largeSeqs.size(); ++i) EXPECT_EQ(largeSeqs[i], long(firstLarge + i));
  EXPECT_LE(vtest::SpyLiveAllocations(), 4);
}

// Everything at once for a while: a producer, the Vulkan host (detaching and
// attaching again halfway), a GL render thread and a lender. Every image and
// texture read back and every loan is one whole frame, images never go back,
// loans stay unchanged until released, and at most six frame buffers exist
// (four staging, the one a replaced frame under a read may take, a loan).
TEST_F(VulkanTest, SoakWithGlAndLoans) {
  Attach();
  const int w = 64, h = 48;
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  const int img = host.CreateImage(w, h, kUnorm);
  std::atomic<bool> stop{false};
  std::atomic<int> peak{0}, badLoans{0}, loans{0}, glBad{0}, glReads{0};
  auto sample = [&] {
    const int n = vtest::SpyLiveAllocations() + HeapFrameBuffers(bytes);
    int p = peak.load();
    while (n > p && !peak.compare_exchange_weak(p, n)) {
    }
  };
  SendSeq(static_cast<uint32_t>(sendingSeq.load()) + 1, w, h);
  std::thread producer([&] {
    uint32_t seq = static_cast<uint32_t>(sendingSeq.load());
    while (!stop.load()) {
      SendSeq(++seq, w, h);
      sample();
      std::this_thread::sleep_for(std::chrono::microseconds(1500));
    }
  });
  std::thread lender([&] {
    while (!stop.load()) {
      const unsigned char* px = nullptr;
      if (AcquireNewestFrame(&px, nullptr, nullptr, nullptr) == 1) {
        const std::vector<uint8_t> copy(px, px + bytes);
        sample();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        if (SeqOf(copy, w, h) < 0 || !std::equal(copy.begin(), copy.end(), px)) ++badLoans;
        ++loans;
        ReleaseNewestFrame();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(700));
    }
  });
#if defined(VANTREL_VULKAN_TEST_GL)
  std::thread gl([&] {
    hostkit::EglHost egl;
    std::string why;
    if (!hostkit::CreateEglHost(&egl, &why)) return;
    const unsigned tex = hostkit::CreateRgbaTexture(w, h);
    SetTexture(reinterpret_cast<void*>(static_cast<uintptr_t>(tex)), w, h);
    std::vector<uint8_t> px;
    while (!stop.load()) {
      GetRenderEventFunc()(0);
      sample();
      if (hostkit::ReadRgbaTexture(tex, w, h, &px, &why)) {
        ++glReads;
        if (SeqOf(px, w, h) < 0) ++glBad;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(1000));
    }
    SetTexture(nullptr, 0, 0);
    hostkit::DeleteTexture(tex);
    hostkit::DestroyEglHost(&egl);
  });
#endif
  const Clock::time_point start = Clock::now();
  bool reattached = false;
  int recorded = 0;
  while (Clock::now() - start < std::chrono::seconds(2)) {
    if (!reattached && Clock::now() - start > std::chrono::seconds(1)) {
      Detach();
      sample();
      Attach();
      reattached = true;
    }
    recorded += Frame(img, w, h) == 1 ? 1 : 0;
    sample();
    std::this_thread::sleep_for(std::chrono::microseconds(4000));
  }
  stop.store(true);
  producer.join();
  lender.join();
#if defined(VANTREL_VULKAN_TEST_GL)
  gl.join();
  EXPECT_GT(glReads.load(), 0);
  EXPECT_EQ(glBad.load(), 0);
#endif
  host.Finish();
  long last = -1;
  int torn = 0, older = 0;
  for (const VulkanHost::Readback& rb : host.TakeReadbacks()) {
    const long seq = SeqOf(rb.pixels, w, h);
    torn += seq < 0 ? 1 : 0;
    older += seq >= 0 && seq < last ? 1 : 0;
    last = std::max(last, seq);
  }
  EXPECT_GT(recorded, 20);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(older, 0);
  EXPECT_GT(loans.load(), 0);
  EXPECT_EQ(badLoans.load(), 0);
  EXPECT_LE(peak.load(), 6);
  std::printf("soak: %d recorded, %d loans, %d GL reads, peak %d frame buffers\n", recorded,
              loans.load(), glReads.load(), peak.load());
}

// ---- Streams ------------------------------------------------------------------------

// Two streams (one opened before Attach, one after) recorded into two images
// in one command buffer: each image gets its own stream's frame, each call
// reports its own frame's info, and the layer finds no hazard between them.
TEST_F(VulkanTest, TwoStreamsIntoTwoImagesInOneCommandBuffer) {
  const int before = VantrelStreamOpen();
  ASSERT_GE(before, 1);
  Attach();
  const int after = VantrelStreamOpen();
  ASSERT_GE(after, 1);
  const int streams[2] = {before, after};
  const int sizes[2][2] = {{24, 10}, {13, 7}};
  int images[2];
  for (int k = 0; k < 2; ++k) {
    const int w = sizes[k][0], h = sizes[k][1];
    images[k] = host.CreateImage(w, h, kUnorm);
    const std::vector<uint8_t> f = SeqFrame(600 + k, w, h);
    ASSERT_EQ(VantrelStreamProcessBuffer(streams[k], f.data(), static_cast<unsigned>(f.size()), w,
                                         h, PIXEL_FORMAT_RGBX, 0, 1000 + k, 77 + k),
              1);
  }
  for (int round = 0; round < 3; ++round) {
    VulkanHost::Frame f = host.BeginFrame();
    vtest::SpySetFrame(f.number, f.completed);
    for (int k = 0; k < 2; ++k) {
      VantrelFrameInfo info{};
      const int r = VantrelVulkanRecordStreamUpload(
          streams[k], f.commandBuffer, host.Image(images[k]), kUnorm, sizes[k][0], sizes[k][1],
          host.Layout(images[k]), kShaderRead, f.number, f.completed, &info);
      EXPECT_EQ(r, round == 0 ? 1 : 0) << "stream " << k << ", round " << round;
      if (r == 1) {
        host.SetLayout(images[k], kShaderRead);
        EXPECT_EQ(info.tag, 77u + k);
        EXPECT_EQ(info.timestampNs, 1000 + k);
        EXPECT_EQ(info.sequence, 1u);
        EXPECT_EQ(info.width, sizes[k][0]);
      }
    }
    // The read-back takes the second image; the first is checked below.
    host.EndFrame(images[1], kShaderRead);
  }
  host.Finish();
  std::vector<VulkanHost::Readback> rb = host.TakeReadbacks();
  ASSERT_EQ(rb.size(), 3u);
  EXPECT_EQ(SeqOf(rb[0].pixels, sizes[1][0], sizes[1][1]), 601);
  // The first image, read back in a frame of its own.
  VulkanHost::Frame f = host.BeginFrame();
  host.EndFrame(images[0], host.Layout(images[0]));
  host.Finish();
  rb = host.TakeReadbacks();
  ASSERT_EQ(rb.size(), 1u);
  EXPECT_EQ(SeqOf(rb[0].pixels, sizes[0][0], sizes[0][1]), 600);
  (void)f;
  Detach();
  for (int s : streams) VantrelStreamClose(s);
  EXPECT_EQ(ErrorLines(TakeLogs()), 0);
}

// A stream closed while the host stays attached gives back its staging
// memory once the GPU has finished its copies; the host's other streams go
// on, and one opened afterwards is attached from the start.
TEST_F(VulkanTest, StreamClosedWhileAttachedFreesItsStagingMemory) {
  Attach();
  const int w = 16, h = 8;
  const int img = host.CreateImage(w, h, kUnorm);
  // One frame `seq` into `stream`, then one host frame recording it.
  auto sendAndRecord = [&](int stream, uint32_t seq) {
    const std::vector<uint8_t> f = SeqFrame(seq, w, h);
    EXPECT_EQ(VantrelStreamProcessBuffer(stream, f.data(), static_cast<unsigned>(f.size()), w, h,
                                         PIXEL_FORMAT_RGBX, 0, 0, 0),
              1);
    VulkanHost::Frame fr = host.BeginFrame();
    vtest::SpySetFrame(fr.number, fr.completed);
    EXPECT_EQ(VantrelVulkanRecordStreamUpload(stream, fr.commandBuffer, host.Image(img), kUnorm, w,
                                              h, host.Layout(img), kTransferSrc, fr.number,
                                              fr.completed, nullptr),
              1);
    host.EndFrame(img, kTransferSrc);
  };
  SendSeq(40, w, h);  // stream 0's frame
  const int before = vtest::SpyLiveAllocations();
  const int s = VantrelStreamOpen();
  ASSERT_GE(s, 1);
  for (uint32_t n = 0; n < 3; ++n) sendAndRecord(s, 41 + n);
  EXPECT_GT(vtest::SpyLiveAllocations(), before);
  host.Finish();
  vtest::SpySetFrame(host.submitted(), host.submitted());
  VantrelStreamClose(s);
  EXPECT_EQ(vtest::SpyLiveAllocations(), before) << "the closed stream's staging buffers";
  // Stream 0 still records; a new stream is attached from its first frame.
  EXPECT_EQ(Frame(img, w, h, kTransferSrc, nullptr, nullptr, true), 1);
  const int t = VantrelStreamOpen();
  ASSERT_GE(t, 1);
  sendAndRecord(t, 50);
  host.Finish();
  const std::vector<VulkanHost::Readback> rb = host.TakeReadbacks();
  ASSERT_FALSE(rb.empty());
  EXPECT_EQ(SeqOf(rb.back().pixels, w, h), 50);
  Detach();
  VantrelStreamClose(t);
  EXPECT_EQ(ErrorLines(TakeLogs()), 0);
}

// ---- The other entries while attached ------------------------------------------

TEST_F(VulkanTest, CameraEntryLoanAndGlWhileAttached) {
  Attach();
  // A camera RGBA plane with padded rows, turned a quarter: stored 20x36.
  const int w = 36, h = 20, stride = w * 4 + 12;
  std::vector<uint8_t> plane(static_cast<size_t>(stride) * h);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 31 + 7);
  ProcessRGBAPlane(plane.data(), static_cast<unsigned>(plane.size()), stride, w, h, 90, FLIP_HORIZONTAL);
  int tw = 0, th = 0;
  vantrel_test::RefTurnedSize(w, h, 90, &tw, &th);
  const std::vector<uint8_t> want = vantrel_test::RefTurnedFrame(
      w, h, 90, FLIP_HORIZONTAL, [&](int i, int j, uint8_t* out) {
        std::memcpy(out, &plane[static_cast<size_t>(i) * stride + static_cast<size_t>(j) * 4], 4);
      });
  const int img = host.CreateImage(tw, th, kUnorm);
  EXPECT_EQ(Frame(img, tw, th), 1);
  host.Finish();
  std::vector<VulkanHost::Readback> rb = host.TakeReadbacks();
  ASSERT_EQ(rb.size(), 1u);
  EXPECT_TRUE(rb[0].pixels == want);

  const unsigned char* px = nullptr;
  int lw = 0, lh = 0;
  ASSERT_EQ(AcquireNewestFrame(&px, &lw, &lh, nullptr), 1);
  EXPECT_EQ(lw, tw);
  EXPECT_EQ(lh, th);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), px));
  ReleaseNewestFrame();

#if defined(VANTREL_VULKAN_TEST_GL)
  hostkit::EglHost egl;
  std::string why;
  if (!hostkit::CreateEglHost(&egl, &why)) {
    std::printf("no GL host here (%s): GL part skipped\n", why.c_str());
    return;
  }
  const unsigned tex = hostkit::CreateRgbaTexture(tw, th);
  SetTexture(reinterpret_cast<void*>(static_cast<uintptr_t>(tex)), tw, th);
  GetRenderEventFunc()(0);
  std::vector<uint8_t> glPixels;
  ASSERT_TRUE(hostkit::ReadRgbaTexture(tex, tw, th, &glPixels, &why)) << why;
  EXPECT_TRUE(glPixels == want) << "GL texture differs";
  SetTexture(nullptr, 0, 0);
  hostkit::DeleteTexture(tex);
  hostkit::DestroyEglHost(&egl);
#endif
  EXPECT_EQ(ErrorLines(TakeLogs()), 0);
}

}  // namespace
