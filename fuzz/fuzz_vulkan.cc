// libFuzzer target for Vulkan hosts: a real device (Mesa lavapipe) with the
// Khronos validation layer and synchronization validation, driven as a
// hostile host would drive it. Attach and Detach at any time, producers of
// every entry and size (zero included) and of inputs one byte short, loans
// held across everything, and RecordUpload with null handles, foreign
// formats and layouts, frame numbers of 0, going back or jumping ahead, and
// completed numbers at or above the frame. The host itself keeps the
// contract: it reports only frames its fences have seen finished, names
// the layout its image is really in (or UNDEFINED), and finishes the GPU
// before Detach.
//
// Checked beyond the sanitizers and the layer (any message of which is a
// finding):
//   - a refusal logs one ERROR line and records nothing; an accepted call
//     logs none; RecordUpload refuses exactly the arguments the header
//     names, and returns 0 while no frame is stored;
//   - every image read back after a host frame holds the frame the library
//     lent for the newest frame at its last recorded copy, byte for byte;
//   - after the GPU has finished everything, an image that lacks the newest
//     frame gets it from the next RecordUpload, whatever was lent or
//     converting at Attach.
//
// Input: a sequence of operations, each an opcode byte and its operands
// (see make_corpus.sh).
#include <android/log.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Vantrel_vulkan.h"
#include "fuzz/fuzz_support.h"
#include "hostkit/vulkan_host.h"
#include "support/reference.h"

namespace {

using vfuzz::Fail;
using vfuzz::Reader;

int errorLines = 0;

// --- The host ----------------------------------------------------------------

hostkit::VulkanHost* host = nullptr;
size_t messagesSeen = 0;
constexpr int kImages = 2;

struct Image {
  int index = -1;
  int width = 8, height = 8;
  long content = -1;  // id of the frame it holds; -1: none or unknown
};
Image images[kImages];

// The host numbers its frames for the library: each real frame a number
// above the last, sometimes far above. Frames begun while detached count as
// finished long ago (0).
std::map<unsigned long long, unsigned long long> hostNumber;  // real frame -> number
unsigned long long lastNumber = 0;
// The frame number of the last call RecordUpload accepted.
unsigned long long lastAccepted = 0;
// What each real frame's read-back must show: a frame id, or -1.
std::map<unsigned long long, long> expectAfter;

unsigned long long NumberOf(unsigned long long realFrame) {
  auto it = hostNumber.upper_bound(realFrame);
  if (it == hostNumber.begin()) return 0;
  return std::prev(it)->second;
}

// --- What the library stores ---------------------------------------------------

bool attached = false;
struct Newest {
  bool frame = false;  // false: nothing, or a resize's unwritten buffers
  int width = 0, height = 0;
  long id = -1;
} newest;
long ids = 0;
std::map<long, std::vector<uint8_t>> framePixels;  // id -> pixels, when known
bool loanHeld = false;

int callbackCalls = 0;
int callbackWidth = 0, callbackHeight = 0;
void OnFrame(int, int w, int h, int) {
  ++callbackCalls;
  callbackWidth = w;
  callbackHeight = h;
}

void CheckReadbacks() {
  for (const hostkit::VulkanHost::Readback& r : host->TakeReadbacks()) {
    auto e = expectAfter.find(r.frame);
    if (e == expectAfter.end()) continue;
    const long id = e->second;
    expectAfter.erase(e);
    auto px = framePixels.find(id);
    if (id < 0 || px == framePixels.end()) continue;
    CHECK(r.pixels == px->second);
  }
  const std::vector<std::string> m = host->Messages();
  if (m.size() > messagesSeen) {
    for (size_t i = messagesSeen; i < m.size(); ++i) std::fprintf(stderr, "%s\n", m[i].c_str());
    Fail("a validation message");
  }
}

// The frame just stored: its pixels as the library lends them, unless the
// host holds a loan (then unknown).
void FrameStored() {
  newest = Newest{true, callbackWidth, callbackHeight, ++ids};
  if (loanHeld) return;
  const unsigned char* px = nullptr;
  int w = -1, h = -1;
  CHECK(AcquireNewestFrame(&px, &w, &h, nullptr) == 1);
  CHECK(w == newest.width && h == newest.height);
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  framePixels[newest.id].assign(px, px + bytes);
  ReleaseNewestFrame();
}

// --- Operations ----------------------------------------------------------------

// Small sizes, 0 and odd ones included; the copies are what is fuzzed, not
// the converters.
int SmallDim(Reader& in) {
  const uint8_t b = in.Byte();
  return b < 0x80 ? b : b % 9;
}

// An exact-size heap block, so that a read past it faults under ASan.
std::unique_ptr<uint8_t[]> Block(size_t n, uint8_t seed) {
  std::unique_ptr<uint8_t[]> p(new uint8_t[n]);
  uint32_t s = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 16);
  return p;
}

void OpProduce(Reader& in) {
  const uint8_t entry = in.Byte() % 4;
  const int w = SmallDim(in), h = SmallDim(in);
  const uint8_t mode = in.Byte();
  const uint8_t seed = in.Byte();
  const bool shortByOne = (mode & 1) != 0;
  const int rotation = 90 * ((mode >> 1) & 3);
  const int flags = mode & (FLIP_HORIZONTAL | FLIP_VERTICAL);
  const int colorSpace = (mode >> 5) & 3;
  const int pad = seed % 7;
  callbackCalls = 0;
  errorLines = 0;
  size_t needed = 0;
  if (entry == 0) {
    const int format = (mode >> 5) % 8;  // 7: no format
    needed = format < 7 ? vantrel_test::RefBytesReached(static_cast<PixelFormats>(format), w, h) : 1;
    const size_t length = shortByOne && needed > 0 ? needed - 1 : needed;
    std::unique_ptr<uint8_t[]> data = Block(length > 0 ? length : 1, seed);
    ProcessBuffer(data.get(), w, h, static_cast<unsigned>(length), static_cast<PixelFormats>(format),
                  static_cast<Transformation>(flags));
  } else if (entry == 1) {
    // Planar chroma, or one interleaved block as most cameras give (V then U).
    const int ps = (seed & 0x80) ? 2 : 1;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const int yStride = w + pad, uvStride = (cw - 1) * ps + 1 + pad;
    const size_t yNeeded = w > 0 && h > 0 ? static_cast<size_t>(h - 1) * yStride + w : 1;
    const size_t uvNeeded =
        w > 0 && h > 0 ? static_cast<size_t>(ch - 1) * uvStride + (cw - 1) * ps + 1 : 1;
    needed = yNeeded;
    const size_t yLength = shortByOne ? yNeeded - 1 : yNeeded;
    std::unique_ptr<uint8_t[]> y = Block(yNeeded, seed);
    std::unique_ptr<uint8_t[]> u = Block(uvNeeded, seed + 1);
    std::unique_ptr<uint8_t[]> v = Block(uvNeeded + (ps == 2 ? 1 : 0), seed + 2);
    const uint8_t* uPlane = ps == 2 ? v.get() + 1 : u.get();
    ProcessYUVPlanes(y.get(), static_cast<unsigned>(yLength), yStride, uPlane,
                     static_cast<unsigned>(uvNeeded), v.get(), static_cast<unsigned>(uvNeeded),
                     uvStride, ps, w, h, rotation, flags, colorSpace);
  } else if (entry == 2) {
    const int stride = 4 * w + 4 * pad;
    needed = w > 0 && h > 0 ? static_cast<size_t>(h - 1) * stride + 4 * static_cast<size_t>(w) : 1;
    const size_t length = shortByOne ? needed - 1 : needed;
    std::unique_ptr<uint8_t[]> rgba = Block(needed, seed);
    ProcessRGBAPlane(rgba.get(), static_cast<unsigned>(length), stride, w, h, rotation, flags);
  } else {
    const int stride = 2 * w + pad;
    needed = w > 0 && h > 0 ? static_cast<size_t>(h - 1) * stride + 2 * static_cast<size_t>(w) : 1;
    const size_t length = shortByOne ? needed - 1 : needed;
    std::unique_ptr<uint8_t[]> data = Block(needed, seed);
    ProcessPackedYUV422(data.get(), static_cast<unsigned>(length), stride, w, h, seed & 1, rotation,
                        flags, colorSpace);
  }
  const bool accepted = callbackCalls == 1;
  CHECK(callbackCalls <= 1);
  CHECK(errorLines == (accepted ? 0 : 1));
  if (shortByOne && needed > 0) CHECK(!accepted);
  if (accepted) FrameStored();
}

void OpAllocate(Reader& in) {
  const uint8_t b = in.Byte();
  uint32_t size = 0;
  switch (b % 4) {
    case 0: size = 0; break;
    case 1: size = 4; break;
    case 2: size = static_cast<uint32_t>(newest.width) * newest.height * 4; break;
    default: size = 4u * SmallDim(in) * SmallDim(in); break;
  }
  errorLines = 0;
  if (AllocateBuffersIfNeeded(size)) newest = Newest{};
  CHECK(errorLines == 0);
}

void OpLoan(Reader&) {
  if (loanHeld) {
    ReleaseNewestFrame();
    loanHeld = false;
    return;
  }
  int w = -1, h = -1;
  const int r = AcquireNewestFrame(nullptr, &w, &h, nullptr);
  CHECK(r == (newest.frame ? 1 : 0));
  if (r == 1) CHECK(w == newest.width && h == newest.height);
  loanHeld = r == 1;
}

void OpAttach(Reader& in) {
  const uint8_t how = in.Byte() % 8;
  VantrelVulkanDevice d = host->Device();
  switch (how) {
    case 1: d.instance = VK_NULL_HANDLE; break;
    case 2: d.physicalDevice = VK_NULL_HANDLE; break;
    case 3: d.device = VK_NULL_HANDLE; break;
    case 4: d.getInstanceProcAddr = nullptr; break;
    default: break;
  }
  errorLines = 0;
  const int r = VantrelVulkanAttach(how == 5 ? nullptr : &d);
  const bool valid = how == 0 || how > 5;
  CHECK(r == (valid && !attached ? 1 : 0));
  CHECK(errorLines == (r == 1 ? 0 : 1));
  if (r != 1) return;
  attached = true;
  hostNumber.clear();
  lastNumber = 0;
  lastAccepted = 0;
}

// As a host detaches: once the GPU has finished everything.
void Detach() {
  host->Finish();
  CheckReadbacks();
  errorLines = 0;
  VantrelVulkanDetach();
  CHECK(errorLines == 0);
  attached = false;
}

void OpImage(Reader& in) {
  const uint8_t b = in.Byte();
  Image& img = images[b & 1];
  int w = newest.width, h = newest.height;
  if ((b & 2) || !newest.frame || w < 1 || h < 1) {
    w = 1 + SmallDim(in);
    h = 1 + SmallDim(in);
  }
  host->ReplaceImage(img.index, w, h, VK_FORMAT_R8G8B8A8_UNORM);
  CheckReadbacks();
  img.width = w;
  img.height = h;
  img.content = -1;
}

VkImageLayout ColourLayout(uint8_t b) {
  static const VkImageLayout kLayouts[] = {
      VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
      VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL};
  return kLayouts[b % 5];
}
// Layouts no colour image of Vulkan 1.0 core may be in.
VkImageLayout ForeignLayout(Reader& in) {
  switch (in.Byte() % 5) {
    case 0: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    case 1: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    case 2: return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    case 3: return static_cast<VkImageLayout>(0x12345);
    default: return static_cast<VkImageLayout>(9 + in.Byte());  // past PREINITIALIZED
  }
}

// One host frame with up to two RecordUploads into one image, then its
// read-back.
void OpHostFrame(Reader& in) {
  const uint8_t how = in.Byte();
  const bool finishFirst = (how & 1) != 0;
  const int calls = (how >> 1) & 3;  // 0: a frame without the library
  Image& img = images[(how >> 3) & 1];
  const uint8_t jump = in.Byte();
  if (finishFirst) {
    host->Finish();
    CheckReadbacks();
  }
  hostkit::VulkanHost::Frame f = host->BeginFrame();
  // Mostly the next number; sometimes far ahead.
  unsigned long long number = lastNumber + 1;
  if (jump >= 0xf0) number += 1ull << (jump & 0x0f) * 3;
  if (attached) {
    hostNumber[f.number] = number;
    lastNumber = number;
  }
  const unsigned long long completed = NumberOf(f.completed);
  VkImageLayout layout = host->Layout(img.index);
  for (int call = 0; call < calls; ++call) {
    const uint8_t a = in.Byte(), b = in.Byte(), c = in.Byte();
    // Handles and format.
    const bool nullCb = a == 0xfe, nullImage = a == 0xff;
    VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    if ((a & 0x70) == 0x70) format = (a & 1) ? VK_FORMAT_B8G8R8A8_UNORM : VK_FORMAT_R8G8B8_UNORM;
    else if ((a & 0x70) == 0x60) format = VK_FORMAT_R8G8B8A8_SRGB;
    // Layouts: the real one (or UNDEFINED), or a foreign one.
    const bool undefined = (b & 0x0f) == 0;
    const bool foreignOld = (b & 0x0f) == 1;
    const bool foreignNew = (b & 0x0f) == 2;
    const bool newUndefined = (b & 0x0f) == 3;
    const VkImageLayout oldLayout =
        foreignOld ? ForeignLayout(in) : (undefined ? VK_IMAGE_LAYOUT_UNDEFINED : layout);
    const VkImageLayout newLayout =
        foreignNew ? ForeignLayout(in)
                   : (newUndefined ? ((b & 0x10) ? VK_IMAGE_LAYOUT_PREINITIALIZED
                                                 : VK_IMAGE_LAYOUT_UNDEFINED)
                                   : ColourLayout(b >> 4));
    // Frame numbers: this frame's, or 0, or below the last accepted; the
    // completed number the fences give, one below it, or at or above the
    // frame.
    unsigned long long frame = number, done = completed;
    bool badNumbers = false;
    switch (c & 7) {
      case 5: frame = 0; badNumbers = true; break;
      case 6:
        if (lastAccepted > 0) {
          frame = lastAccepted - 1 - (c >> 3) % lastAccepted;
          badNumbers = true;
        }
        break;
      case 7: done = number + (c >> 3); badNumbers = true; break;
      case 4: done = completed > 0 ? completed - 1 : 0; break;
      default: break;
    }
    const bool sizeMismatch =
        newest.frame && (newest.width != img.width || newest.height != img.height);
    const bool refused = !attached || nullCb || nullImage || format == VK_FORMAT_B8G8R8A8_UNORM ||
                         format == VK_FORMAT_R8G8B8_UNORM || foreignOld || foreignNew ||
                         newUndefined || badNumbers || sizeMismatch;
    errorLines = 0;
    const int r = VantrelVulkanRecordUpload(nullCb ? VK_NULL_HANDLE : f.commandBuffer,
                                            nullImage ? VK_NULL_HANDLE : host->Image(img.index),
                                            format, img.width, img.height, oldLayout, newLayout,
                                            frame, done);
    if ((r == -1) != refused) {
      std::fprintf(stderr,
                   "RecordUpload returned %d: attached %d, null %d/%d, format %d, layouts %d -> %d, "
                   "frame %llu completed %llu (last accepted %llu), image %dx%d, newest %d %dx%d\n",
                   r, attached, nullCb, nullImage, static_cast<int>(format),
                   static_cast<int>(oldLayout), static_cast<int>(newLayout), frame, done,
                   lastAccepted, img.width, img.height, newest.frame, newest.width, newest.height);
      Fail("RecordUpload refuses exactly the arguments the header names");
    }
    CHECK(errorLines == (r == -1 ? 1 : 0));
    if (r == -1) continue;
    lastAccepted = frame;
    if (!newest.frame) CHECK(r == 0);
    // Everything finished and reported: nothing holds the staging memory,
    // so an image without the newest frame gets it now.
    const bool lacks = img.content != newest.id || oldLayout == VK_IMAGE_LAYOUT_UNDEFINED;
    if (call == 0 && finishFirst && (c & 7) < 4 && newest.frame && lacks) CHECK(r == 1);
    if (r == 1) {
      img.content = newest.id;
      layout = newLayout;
    }
  }
  expectAfter[f.number] = img.content;
  host->EndFrame(img.index, layout);
  CheckReadbacks();
}

void ResetState() {
  if (loanHeld) ReleaseNewestFrame();
  loanHeld = false;
  Detach();
  RegisterTextureUpdateCallback(1, OnFrame);
  AllocateBuffersIfNeeded(4);
  AllocateBuffersIfNeeded(0);
  newest = Newest{};
  framePixels.clear();
  expectAfter.clear();
  for (Image& img : images) img.content = -1;
}

}  // namespace

extern "C" int __android_log_print(int prio, const char*, const char*, ...) {
  if (prio == ANDROID_LOG_ERROR) ++errorLines;
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (host == nullptr) {
    host = new hostkit::VulkanHost;  // lives as long as the process
    std::string why;
    if (!host->Create({}, &why)) {
      std::fprintf(stderr, "vantrel vulkan fuzz: no Vulkan host: %s\n", why.c_str());
      std::abort();
    }
    for (Image& img : images) img.index = host->CreateImage(img.width, img.height, VK_FORMAT_R8G8B8A8_UNORM);
  }
  ResetState();
  Reader in(data, size);
  for (int ops = 0; ops < 48 && !in.empty(); ++ops) {
    switch (in.Byte() % 8) {
      case 0:
      case 1: OpProduce(in); break;
      case 2: OpHostFrame(in); break;
      case 3: OpHostFrame(in); break;
      case 4: OpAttach(in); break;
      case 5: Detach(); break;
      case 6: OpLoan(in); break;
      default:
        if (in.Byte() & 1) OpAllocate(in); else OpImage(in);
        break;
    }
  }
  ResetState();
  return 0;
}
