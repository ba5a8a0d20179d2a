// Concurrency soak: two producers push frames of changing sizes, formats and
// orientations; a render thread with a real GLES2 context follows the size
// with SetTexture, fires render events and reads every upload back; a host
// thread registers, notifies and unregisters callbacks; a lender thread
// borrows frames (AcquireNewestFrame) and holds each for a while. Checked
// throughout:
//   - every texture read back holds one whole frame: every frame is a single
//     colour whose encoding is checkable from one pixel, so a torn or partial
//     upload shows as a second colour;
//   - every lent frame is one whole frame, of a size a producer sent, stays
//     unchanged until released, and is never older than the one lent before;
//   - no callback is entered after its unregistration returned;
//   - nothing stalls: a watchdog aborts if any thread stops making progress.
// VANTREL_SOAK_SECONDS sets the length (default 3), VANTREL_SOAK_STALL_SECONDS
// the watchdog's patience (default 20). Builds without an EGL host (the
// cross build run under qemu-arm) check the bytes handed to glTexSubImage2D
// instead of a read-back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <android/log.h>

#include "Vantrel.h"
#include "convert/formats.h"
#if defined(VANTREL_SOAK_REAL_GL)
#include <GLES2/gl2.h>

#include "hostkit/egl_host.h"
#else
#include "support/gl_intercept.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double EnvSeconds(const char* name, double fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  const double s = std::atof(v);
  return s > 0 ? s : fallback;
}

struct Size {
  int w, h;
};
// Odd, tiny, wide and camera-like; no single-row frames, whose NV21 last
// pixel is left unwritten by design.
const Size kSizes[] = {{64, 48}, {33, 17}, {2, 2}, {160, 120}, {1, 7}, {320, 240}, {99, 3}};
constexpr int kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);

uint32_t Pack(Size s) { return static_cast<uint32_t>(s.w) << 16 | static_cast<uint32_t>(s.h); }
Size Unpack(uint32_t p) { return {static_cast<int>(p >> 16), static_cast<int>(p & 0xffff)}; }
bool KnownSize(int w, int h) {
  for (const Size& s : kSizes)
    if (s.w == w && s.h == h) return true;
  return false;
}

// --- Frames -------------------------------------------------------------
// Frame number v (unique per producer and frame) becomes one input colour.
// Every format converts a uniform input to a uniform output, so the
// orientation flags do not change a valid frame. The YUV formats use one
// value for all chroma bytes, so where an odd size reads chroma across a
// plane boundary it still reads the same value. The RGBX encoding carries a
// check byte in place of alpha; every other format's alpha is 255.

uint8_t RgbxCheck(uint8_t a, uint8_t b, uint8_t c) {
  return static_cast<uint8_t>((a ^ b ^ c ^ 0xa5) & 0x7f);
}

bool ValidFramePixel(const uint8_t* p) {
  return p[3] == 255 || p[3] == RgbxCheck(p[0], p[1], p[2]);
}

// Input bytes for a uniform frame: width*height*4 covers what any format
// reads at any size.
void FillFrame(PixelFormats format, uint32_t v, Size s, std::vector<uint8_t>* buf) {
  const size_t pixels = static_cast<size_t>(s.w) * s.h;
  buf->resize(pixels * 4);
  uint8_t* d = buf->data();
  const uint8_t b0 = v & 0xff, b1 = (v >> 8) & 0xff, b2 = (v >> 16) & 0xff;
  switch (format) {
    case PIXEL_FORMAT_RAW: std::memset(d, b0, buf->size()); break;
    case PIXEL_FORMAT_YUV:
    case PIXEL_FORMAT_NV12:
    case PIXEL_FORMAT_NV21: {
      // Limited range, away from clamping, so different v give different
      // colours.
      const uint8_t y = static_cast<uint8_t>(32 + v % 180);
      const uint8_t c = static_cast<uint8_t>(64 + (v / 180) % 128);
      std::memset(d, y, pixels);
      std::memset(d + pixels, c, buf->size() - pixels);
      break;
    }
    case PIXEL_FORMAT_RGB:
      for (size_t i = 0; i < pixels * 4; i += 3) {
        d[i] = b0;
        if (i + 1 < buf->size()) d[i + 1] = b1;
        if (i + 2 < buf->size()) d[i + 2] = b2;
      }
      break;
    case PIXEL_FORMAT_RGB565:
      for (size_t i = 0; i + 1 < buf->size(); i += 2) {
        d[i] = b0;
        d[i + 1] = b1;
      }
      break;
    case PIXEL_FORMAT_RGBX: {
      const uint8_t px[4] = {b0, b1, b2, RgbxCheck(b0, b1, b2)};
      for (size_t i = 0; i < pixels; ++i) std::memcpy(d + i * 4, px, 4);
      break;
    }
  }
}

// Empty when the pixels are one whole frame (or the texture's initial
// blank, before any frame reached it).
std::string CheckUpload(const std::vector<uint8_t>& px, Size s, bool blankAllowed) {
  if (px.size() != static_cast<size_t>(s.w) * s.h * 4) return "wrong byte count";
  const uint8_t* first = px.data();
  for (size_t i = 4; i < px.size(); i += 4) {
    if (std::memcmp(first, px.data() + i, 4) != 0) {
      char buf[160];
      std::snprintf(buf, sizeof buf,
                    "%dx%d upload mixes pixels: #0 = %02x%02x%02x%02x, #%zu = %02x%02x%02x%02x",
                    s.w, s.h, first[0], first[1], first[2], first[3], i / 4, px[i], px[i + 1],
                    px[i + 2], px[i + 3]);
      return buf;
    }
  }
  const bool blank = first[0] == 0 && first[1] == 0 && first[2] == 0 && first[3] == 0;
  if (blank) return blankAllowed ? "" : "blank texture after a frame had been uploaded";
  return ValidFramePixel(first) ? "" : "pixel is no frame's encoding";
}

// --- Shared state -----------------------------------------------------------

// The library's log lines are only counted, without a lock: a lock here
// would order the threads and could hide a race from ThreadSanitizer.
std::atomic<long> errorLines{0};

std::atomic<bool> stop{false};
std::atomic<bool> joined{false};  // every worker has finished
std::atomic<uint32_t> scheduledSize{Pack(kSizes[0])};  // the host's current camera size
std::atomic<uint32_t> latestSize{Pack(kSizes[0])};     // last size a producer delivered

std::atomic<long> producedFrames[2];
std::atomic<long> renderEvents{0};
std::atomic<long> framesSeen{0};  // read-backs that showed a new frame
std::atomic<long> hostCycles{0};
std::atomic<long> callbackCalls{0};
std::atomic<long> lenderRounds{0};  // attempts, lent or not
std::atomic<long> loans{0};

// Registration generation g uses callbackId g; once its unregistration has
// returned, g is published here and no call with an id <= g may start.
std::atomic<int> unregisteredThrough{0};
std::atomic<long> lateCallbacks{0};
std::atomic<long> badCallbackSizes{0};

std::mutex failureMutex;
std::vector<std::string> failures;
void Fail(const std::string& what) {
  std::lock_guard<std::mutex> lock(failureMutex);
  if (failures.size() < 20) failures.push_back(what);
}

void OnTextureUpdate(int id, int w, int h, int) {
  if (id <= unregisteredThrough.load()) lateCallbacks.fetch_add(1);
  if (!KnownSize(w, h)) badCallbackSizes.fetch_add(1);
  callbackCalls.fetch_add(1, std::memory_order_relaxed);
}
// A second function, so consecutive registrations differ in pointer too.
void OnTextureUpdateToo(int id, int w, int h, int changed) { OnTextureUpdate(id, w, h, changed); }

// --- Threads ----------------------------------------------------------------

void Producer(int index) {
  std::mt19937 rng(1234 + index);
  std::vector<uint8_t> buf;
  const int flagChoices[] = {0, 8, 16, 24, 1, 8 | 64, -1};
  for (uint32_t seq = 0; !stop.load(); ++seq) {
    Size s = Unpack(scheduledSize.load());
    // Now and then a frame of another size, so the store resizes under load.
    if (index == 1 && rng() % 8 == 0) s = kSizes[rng() % kSizeCount];
    const auto format = static_cast<PixelFormats>(rng() % vantrel::kPixelFormatCount);
    const uint32_t v = (seq * 2 + static_cast<uint32_t>(index)) & 0xffffff;
    FillFrame(format, v, s, &buf);
    ProcessBuffer(buf.data(), s.w, s.h, static_cast<unsigned>(buf.size()), format,
                  static_cast<Transformation>(flagChoices[rng() % 7]));
    latestSize.store(Pack(s));
    producedFrames[index].fetch_add(1);
  }
}

void Host() {
  std::mt19937 rng(99);
  auto sizeEpochEnds = Clock::now();
  for (int g = 1; !stop.load(); ++g) {
    if (Clock::now() >= sizeEpochEnds) {
      scheduledSize.store(Pack(kSizes[rng() % kSizeCount]));
      sizeEpochEnds = Clock::now() + std::chrono::milliseconds(150);
    }
    const TextureUpdateCallback cb = g % 2 ? OnTextureUpdate : OnTextureUpdateToo;
    RegisterTextureUpdateCallback(g, cb);
    const int notifies = static_cast<int>(rng() % 3);
    for (int i = 0; i < notifies; ++i) NotifyTextureUpdate(kSizes[0].w, kSizes[0].h, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
    UnregisterTextureUpdateCallback(g, cb);
    unregisteredThrough.store(g);
    // Unregistered time too, for frames that find the slot empty.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 500));
    hostCycles.fetch_add(1);
  }
}

void Lender() {
  std::mt19937 rng(7);
  unsigned long long last = 0;
  std::vector<uint8_t> copy;
  for (; !stop.load(); lenderRounds.fetch_add(1)) {
    const unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    unsigned long long sequence = 0;
    if (AcquireNewestFrame(&pixels, &w, &h, &sequence) != 1) {
      std::this_thread::yield();
      continue;
    }
    if (!KnownSize(w, h)) Fail("lent frame of a size no producer sent");
    if (sequence < last) Fail("lent a frame older than the one lent before");
    last = sequence;
    copy.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    const std::string bad = CheckUpload(copy, Size{w, h}, false);
    if (!bad.empty()) Fail("lent frame: " + bad);
    // Long enough for producers to publish frames and resize meanwhile.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 400));
    if (std::memcmp(pixels, copy.data(), copy.size()) != 0) Fail("lent frame changed while lent");
    ReleaseNewestFrame();
    loans.fetch_add(1);
  }
}

#if defined(VANTREL_SOAK_REAL_GL)
void* Handle(unsigned texture) { return reinterpret_cast<void*>(static_cast<uintptr_t>(texture)); }

void Render(const hostkit::EglHost& egl) {
  if (!hostkit::MakeEglHostCurrent(egl)) {
    Fail("cannot make the GL context current on the render thread");
    return;
  }
  unsigned texture = 0;
  Size texSize{0, 0};
  bool blankAllowed = true;
  std::vector<uint8_t> px, previous;
  std::string why;
  for (int event = 0; !stop.load(); ++event) {
    const Size s = Unpack(latestSize.load());
    if (texture == 0 || s.w != texSize.w || s.h != texSize.h) {
      hostkit::DeleteTexture(texture);
      texture = hostkit::CreateRgbaTexture(s.w, s.h);
      if (texture == 0) {
        Fail("cannot create a texture");
        break;
      }
      // A known blank, so a read-back before the first upload is defined.
      const std::vector<uint8_t> blank(static_cast<size_t>(s.w) * s.h * 4, 0);
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, s.w, s.h, GL_RGBA, GL_UNSIGNED_BYTE, blank.data());
      SetTexture(Handle(texture), s.w, s.h);
      texSize = s;
      blankAllowed = true;
      previous.clear();
    }
    GetRenderEventFunc()(event);
    renderEvents.fetch_add(1);
    if (!hostkit::ReadRgbaTexture(texture, texSize.w, texSize.h, &px, &why)) {
      Fail("read-back failed: " + why);
      break;
    }
    const std::string bad = CheckUpload(px, texSize, blankAllowed);
    if (!bad.empty()) Fail(bad);
    if (px[3] != 0 || px[0] != 0) blankAllowed = false;
    if (px != previous) {
      if (!blankAllowed) framesSeen.fetch_add(1);
      previous.swap(px);
    }
  }
  SetTexture(nullptr, 0, 0);
  hostkit::DeleteTexture(texture);
  hostkit::ReleaseEglHostCurrent(egl);
}
#else
void Render() {
  Size texSize{0, 0};
  for (int event = 0; !stop.load(); ++event) {
    const Size s = Unpack(latestSize.load());
    if (s.w != texSize.w || s.h != texSize.h) {
      SetTexture(reinterpret_cast<void*>(uintptr_t{1}), s.w, s.h);
      texSize = s;
    }
    GetRenderEventFunc()(event);
    renderEvents.fetch_add(1);
    for (const vtest::GlCall& c : vtest::TakeGlCalls()) {
      if (c.kind != vtest::GlCall::kTexSubImage) continue;
      if (c.width != texSize.w || c.height != texSize.h) Fail("upload of another size");
      const std::string bad = CheckUpload(c.pixels, texSize, false);
      if (!bad.empty()) Fail(bad);
      framesSeen.fetch_add(1);
    }
  }
  SetTexture(nullptr, 0, 0);
}
#endif

// Aborts the process when a counter stops moving: a deadlock cannot be
// joined, so there is no failing gently.
void Watchdog(double stallSeconds) {
  std::atomic<long>* counters[] = {&producedFrames[0], &producedFrames[1], &renderEvents,
                                   &hostCycles, &lenderRounds};
  const char* names[] = {"producer 0", "producer 1", "render thread", "host thread",
                         "lender thread"};
  constexpr int kWatched = sizeof(counters) / sizeof(counters[0]);
  long last[kWatched];
  for (long& l : last) l = -1;
  Clock::time_point moved[kWatched];
  for (auto& m : moved) m = Clock::now();
  const auto patience = std::chrono::duration<double>(stallSeconds);
  Clock::time_point stopped{};
  while (!joined.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (stop.load()) {
      // Winding down: the counters stop, but every thread must finish.
      if (stopped == Clock::time_point{}) stopped = Clock::now();
      if (Clock::now() - stopped > patience) {
        std::fprintf(stderr, "soak: threads did not finish within %.0f s of the stop: deadlock\n",
                     stallSeconds);
        std::abort();
      }
      continue;
    }
    for (int i = 0; i < kWatched; ++i) {
      const long now = counters[i]->load();
      if (now != last[i]) {
        last[i] = now;
        moved[i] = Clock::now();
      } else if (Clock::now() - moved[i] > patience) {
        std::fprintf(stderr,
                     "soak: %s made no progress for %.0f s (frames %ld/%ld, render events %ld, "
                     "host cycles %ld, loans %ld): deadlock\n",
                     names[i], stallSeconds, producedFrames[0].load(), producedFrames[1].load(),
                     renderEvents.load(), hostCycles.load(), loans.load());
        std::abort();
      }
    }
  }
}

TEST(Soak, ProducersRenderAndHostThreads) {
  const double seconds = EnvSeconds("VANTREL_SOAK_SECONDS", 3);
  const double stallSeconds = EnvSeconds("VANTREL_SOAK_STALL_SECONDS", 20);
#if defined(VANTREL_SOAK_REAL_GL)
  hostkit::EglHost egl;
  std::string why;
  if (!hostkit::CreateEglHost(&egl, &why)) GTEST_SKIP() << "no EGL display: " << why;
  hostkit::ReleaseEglHostCurrent(egl);
#else
  std::printf("soak: no EGL host in this build; checking the bytes given to glTexSubImage2D\n");
#endif

  // The display stays open until the process exits, as in a host app:
  // terminating it unloads Mesa's driver, and LeakSanitizer then reports the
  // driver's one-time allocations as leaks it cannot attribute.

  std::thread watchdog(Watchdog, stallSeconds);
  std::vector<std::thread> threads;
  threads.emplace_back(Producer, 0);
  threads.emplace_back(Producer, 1);
#if defined(VANTREL_SOAK_REAL_GL)
  threads.emplace_back(Render, std::cref(egl));
#else
  threads.emplace_back(Render);
#endif
  threads.emplace_back(Host);
  threads.emplace_back(Lender);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop.store(true);
  for (auto& t : threads) t.join();
  joined.store(true);
  watchdog.join();

  std::printf("soak: %.1f s: frames %ld + %ld, render events %ld, frames seen uploaded %ld, "
              "host cycles %ld, callbacks %ld, frames lent %ld, error lines %ld\n",
              seconds, producedFrames[0].load(), producedFrames[1].load(), renderEvents.load(),
              framesSeen.load(), hostCycles.load(), callbackCalls.load(), loans.load(),
              errorLines.load());
  for (const std::string& f : failures) ADD_FAILURE() << f;
  EXPECT_EQ(lateCallbacks.load(), 0) << "callbacks entered after their unregistration returned";
  EXPECT_EQ(badCallbackSizes.load(), 0);
  // The run must have exercised what it checks.
  EXPECT_GT(producedFrames[0].load(), 0);
  EXPECT_GT(producedFrames[1].load(), 0);
  EXPECT_GT(framesSeen.load(), 0);
  EXPECT_GT(hostCycles.load(), 0);
  EXPECT_GT(callbackCalls.load(), 0);
  EXPECT_GT(loans.load(), 0);
}

}  // namespace

// Size-mismatch lines are expected while sizes change.
extern "C" int __android_log_print(int prio, const char*, const char*, ...) {
  if (prio == ANDROID_LOG_ERROR) errorLines.fetch_add(1, std::memory_order_relaxed);
  return 1;
}
