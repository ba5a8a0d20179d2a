#include "support/stall_harness.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Vantrel.h"
#include "support/percentile.h"

namespace vtest {
namespace {

using Clock = std::chrono::steady_clock;

// Grey levels Y = 16 + k give distinct RGBA values for every k below 220
// (R = G = B rises with Y over the limited range).
constexpr int kLevels = 220;
// Source frames in flight: the one converted was written three frames
// earlier, so at 4K (four times 12 MB) it has left the last-level cache, as
// a frame a camera's DMA delivers has.
constexpr int kSourceRing = 4;

void* const kTexture = reinterpret_cast<void*>(uintptr_t{7});

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

Clock::duration Period(double hz) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
}

// What the interposed upload sees; guarded by mutex.
struct Upload {
  std::mutex mutex;
  Clock::duration duration{};
  int width = 0, height = 0;
  std::unordered_map<uint32_t, int> levelOf;  // RGBA pixel -> k
  bool counting = false;
  int lastLevel = -1;
  long uploads = 0, repeated = 0, torn = 0, older = 0;
};
Upload& State() {
  static Upload* upload = new Upload();
  return *upload;
}

// k of a whole single-coloured frame of the configured size, or -1.
int FrameLevel(const Upload& u, GLsizei width, GLsizei height, const void* pixels) {
  if (pixels == nullptr || width != u.width || height != u.height || width <= 0 || height <= 0)
    return -1;
  const auto* p = static_cast<const uint8_t*>(pixels);
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  // Every pixel equals the one before it.
  if (bytes > 4 && std::memcmp(p, p + 4, bytes - 4) != 0) return -1;
  uint32_t first;
  std::memcpy(&first, p, 4);
  const auto it = u.levelOf.find(first);
  return it == u.levelOf.end() ? -1 : it->second;
}

void OnUpload(GLsizei width, GLsizei height, const void* pixels) {
  const Clock::time_point start = Clock::now();
  Upload& u = State();
  Clock::duration duration;
  {
    std::lock_guard<std::mutex> lock(u.mutex);
    duration = u.duration;
    const int level = FrameLevel(u, width, height, pixels);
    if (u.counting) {
      ++u.uploads;
      if (level < 0) {
        ++u.torn;
      } else if (u.lastLevel >= 0) {
        const int ahead = (level - u.lastLevel + kLevels) % kLevels;
        if (ahead == 0) ++u.repeated;
        if (ahead > kLevels / 2) ++u.older;
      }
      if (level >= 0) u.lastLevel = level;
    }
  }
  std::this_thread::sleep_until(start + duration);
}

// NV21 sources, chroma neutral; Fill sets the grey level.
struct Sources {
  Sources(int w, int h) : lumaBytes(static_cast<size_t>(w) * h), bytes(lumaBytes * 3 / 2) {
    for (auto& f : frames) {
      f.reset(new uint8_t[bytes]);
      std::memset(f.get() + lumaBytes, 128, bytes - lumaBytes);
    }
  }
  uint8_t* Fill(long frame) {
    uint8_t* f = frames[frame % kSourceRing].get();
    std::memset(f, 16 + static_cast<int>(frame % kLevels), lumaBytes);
    return f;
  }
  uint8_t* Get(long frame) { return frames[frame % kSourceRing].get(); }
  size_t lumaBytes, bytes;
  std::unique_ptr<uint8_t[]> frames[kSourceRing];
};

// Paced ProcessBuffer calls until `end`; returns each call's latency.
std::vector<double> Produce(const StallConfig& c, Sources& sources, long* frame,
                            Clock::time_point end) {
  std::vector<double> latencies;
  const Clock::duration period = Period(c.frameHz);
  for (Clock::time_point next = Clock::now(); next < end; next += period) {
    std::this_thread::sleep_until(next);
    sources.Fill(*frame + kSourceRing - 1);
    uint8_t* src = sources.Get(*frame);
    const Clock::time_point t0 = Clock::now();
    ProcessBuffer(src, c.width, c.height, static_cast<unsigned>(sources.bytes), PIXEL_FORMAT_NV21,
                  static_cast<Transformation>(0));
    latencies.push_back(Ms(Clock::now() - t0));
    ++*frame;
  }
  return latencies;
}

// Paced render events until `end`. With retexture, each event follows a
// SetTexture, which makes it upload.
std::vector<double> Render(const StallConfig& c, bool retexture, Clock::time_point end) {
  std::vector<double> latencies;
  const RenderEventFunc event = GetRenderEventFunc();
  const Clock::duration period = Period(c.eventHz);
  for (Clock::time_point next = Clock::now(); next < end; next += period) {
    std::this_thread::sleep_until(next);
    if (retexture) SetTexture(kTexture, c.width, c.height);
    const Clock::time_point t0 = Clock::now();
    event(1);
    latencies.push_back(Ms(Clock::now() - t0));
  }
  return latencies;
}

Clock::time_point After(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

StallFigures RunStallHarness(const StallConfig& c) {
  Upload& u = State();
  {
    // The RGBA value of each grey level, from the exported converter.
    std::lock_guard<std::mutex> lock(u.mutex);
    u.duration = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(c.uploadMs));
    u.width = c.width;
    u.height = c.height;
    u.levelOf.clear();
    for (int k = 0; k < kLevels; ++k) {
      uint8_t nv21[6] = {0, 0, 0, 0, 128, 128};
      std::memset(nv21, 16 + k, 4);
      uint8_t rgba[16];
      NV21ToRGBA(nv21, rgba, 2, 2);
      uint32_t pixel;
      std::memcpy(&pixel, rgba, 4);
      u.levelOf[pixel] = k;
    }
    u.counting = false;
  }

  Sources sources(c.width, c.height);
  for (long f = 0; f < kSourceRing - 1; ++f) sources.Fill(f);
  long frame = 0;
  StallFigures r;

  // Producer alone (the first frames size the store).
  std::vector<double> p = Produce(c, sources, &frame, After(c.aloneSeconds));
  r.processP50Alone = Percentile(p, 0.50);
  r.processP95Alone = Percentile(p, 0.95);

  // Render events alone, each uploading the stored frame.
  std::vector<double> e = Render(c, true, After(c.aloneSeconds));
  r.renderP50Alone = Percentile(e, 0.50);
  r.renderP95Alone = Percentile(e, 0.95);

  // Together, counting uploads from here on.
  {
    std::lock_guard<std::mutex> lock(u.mutex);
    u.counting = true;
    u.lastLevel = -1;
    u.uploads = u.repeated = u.torn = u.older = 0;
  }
  SetTexture(kTexture, c.width, c.height);
  const long firstFrame = frame;
  const Clock::time_point end = After(c.togetherSeconds);
  std::vector<double> together;
  std::thread producer([&] { together = Produce(c, sources, &frame, end); });
  e = Render(c, false, end);
  producer.join();
  r.processP50Together = Percentile(together, 0.50);
  r.processP95Together = Percentile(together, 0.95);
  r.renderP50Together = Percentile(e, 0.50);
  r.renderP95Together = Percentile(e, 0.95);
  r.frames = frame - firstFrame;
  r.events = static_cast<long>(e.size());

  std::lock_guard<std::mutex> lock(u.mutex);
  u.counting = false;
  r.uploads = u.uploads;
  r.repeatedUploads = u.repeated;
  r.tornUploads = u.torn;
  r.olderUploads = u.older;
  return r;
}

}  // namespace vtest

// The host's GL entry points, taking the library's calls. Default visibility
// so that an executable built with hidden symbols still exports them.
extern "C" {

// A minimal current GLES 2 context: it answers the texture binding, so the
// library knows a context is current and that its bind took.
namespace {
std::atomic<GLuint> boundTexture{0};
}  // namespace

__attribute__((visibility("default"))) GL_APICALL void GL_APIENTRY glBindTexture(GLenum,
                                                                                   GLuint name) {
  boundTexture.store(name, std::memory_order_relaxed);
}

__attribute__((visibility("default"))) GL_APICALL void GL_APIENTRY glGetIntegerv(GLenum name,
                                                                                   GLint* data) {
  switch (name) {
    case GL_TEXTURE_BINDING_2D:
      *data = static_cast<GLint>(boundTexture.load(std::memory_order_relaxed));
      break;
    case GL_UNPACK_ALIGNMENT: *data = 4; break;
    default: *data = 0; break;
  }
}

__attribute__((visibility("default"))) GL_APICALL const GLubyte* GL_APIENTRY
glGetString(GLenum name) {
  return reinterpret_cast<const GLubyte*>(name == GL_VERSION ? "OpenGL ES 2.0" : "");
}

__attribute__((visibility("default"))) GL_APICALL void GL_APIENTRY
glTexSubImage2D(GLenum, GLint, GLint, GLint, GLsizei width, GLsizei height, GLenum, GLenum,
                const void* pixels) {
  vtest::OnUpload(width, height, pixels);
}

}  // extern "C"
