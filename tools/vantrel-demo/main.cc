// vantrel-demo: the library driven the way an app and its host drive it.
//
// A producer thread plays every source an app has: a moving test picture,
// encoded in each of the seven input formats and sent through ProcessBuffer
// with each of the four orientations, then as camera planes, decoder buffers
// and packed 4:2:2, each with its own strides, crop, colour space and turn
// (vantrel-demo/sources.cc), in turn. A render thread is the host: it owns a
// surfaceless EGL/GLES2 context, creates the texture when the callback
// reports a new frame size (the callback only records it), calls SetTexture
// and fires the render event at display rate. It reads the texture back so
// that the last frame of every format/orientation pair ends up in one PNG
// contact sheet. With --vulkan the host is a headless Vulkan renderer on
// lavapipe instead: it records the library's copy into its image each frame
// and reads the image back after each completed frame.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Vantrel_vulkan.h"
#include "vtool/args.h"
#include "vtool/png_write.h"
#include "hostkit/egl_host.h"
#include "hostkit/vulkan_host.h"
#include "vantrel-demo/contact_sheet.h"
#include "vantrel-demo/pattern.h"
#include "vantrel-demo/sources.h"

namespace vtool {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kColumns = 4;
constexpr int kCallbackId = 1;
constexpr int kExitNoGl = 77;

struct Options {
  double seconds = 4.0;
  int width = 640, height = 480;
  int fps = 30;
  double displayHz = 60.0;
  std::string output = "out/contact-sheet.png";
  bool vulkan = false;
  int streams = 0;  // 0: the formats tour on stream 0
};

void PrintHelp() {
  std::printf(
      "usage: vantrel-demo [--vulkan | --streams N] [--seconds S] [--size WxH] [--fps N]\n"
      "                    [--output PATH]\n"
      "\n"
      "Plays a synthetic camera through libVantrel on a producer thread: every\n"
      "input format with every orientation (flags 0, 8, 16, 24) through\n"
      "ProcessBuffer, then camera planes (I420 and NV21 views, padded rows, full\n"
      "range, turned 90 and 270), decoder buffers (stride, slice height, crop) and\n"
      "packed YUYV/UYVY. A render thread with a surfaceless EGL/GLES2 context\n"
      "creates the texture on the reported size, calls SetTexture and fires the\n"
      "render event at about 60 Hz. The textures are read back into a contact\n"
      "sheet, every cell labelled with its entry and parameters.\n"
      "\n"
      "  --seconds S     how long the camera runs (default 4); it runs on, up to 5 s\n"
      "                  more, until every cell was displayed\n"
      "  --size WxH      frame size, both even (default 640x480)\n"
      "  --fps N         camera frame rate, 1..1000 (default 30)\n"
      "  --output PATH   the PNG to write (default out/contact-sheet.png, relative\n"
      "                  to the current directory; missing directories are created)\n"
      "  --vulkan        render through Vulkan (Mesa lavapipe) instead: the host\n"
      "                  records VantrelVulkanRecordUpload into its command\n"
      "                  buffers, two frames in flight, and the sheet is made\n"
      "                  from its image read back after each completed frame\n"
      "  --streams N     N sources (1..16) instead, each on its own thread and\n"
      "                  stream, sending the picture as RGB with its capture\n"
      "                  time; the host gives each stream its own texture and\n"
      "                  event, and the sheet shows them side by side, labelled\n"
      "                  with the stream and the sequence and timestamp that\n"
      "                  VantrelStreamTextureFrameInfo reported\n"
      "  --help          this text\n"
      "\n"
      "Prints frames processed, render events and the time per frame of each entry.\n"
      "Exit status: 0 done, 1 failure, 2 bad arguments, 77 no surfaceless GL (or,\n"
      "with --vulkan, no lavapipe) here.\n");
}

// 0 = go on, otherwise the exit status.
int ParseArgs(int argc, char** argv, Options* o) {
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    const bool hasValue = k + 1 < argc;
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return -1;
    } else if (a == "--seconds" && hasValue) {
      char* end = nullptr;
      o->seconds = std::strtod(argv[++k], &end);
      if (*end != '\0' || !(o->seconds > 0 && o->seconds <= 3600)) {
        std::fprintf(stderr, "vantrel-demo: --seconds needs a number in (0, 3600]\n");
        return 2;
      }
    } else if (a == "--size" && hasValue) {
      if (!ParseSize(argv[++k], &o->width, &o->height) || (o->width & 1) || (o->height & 1) ||
          o->width > 4096 || o->height > 4096) {
        std::fprintf(stderr, "vantrel-demo: --size needs WxH, both even, at most 4096\n");
        return 2;
      }
    } else if (a == "--fps" && hasValue) {
      o->fps = std::atoi(argv[++k]);
      if (o->fps < 1 || o->fps > 1000) {
        std::fprintf(stderr, "vantrel-demo: --fps needs 1..1000\n");
        return 2;
      }
    } else if (a == "--vulkan") {
      o->vulkan = true;
    } else if (a == "--streams" && hasValue) {
      o->streams = std::atoi(argv[++k]);
      if (o->streams < 1 || o->streams > 16) {
        std::fprintf(stderr, "vantrel-demo: --streams needs 1..16\n");
        return 2;
      }
    } else if (a == "--output" && hasValue) {
      o->output = argv[++k];
    } else {
      std::fprintf(stderr, "vantrel-demo: unknown or incomplete option '%s' (see --help)\n",
                   a.c_str());
      return 2;
    }
  }
  if (o->vulkan && o->streams != 0) {
    std::fprintf(stderr, "vantrel-demo: --streams shows GL textures; it does not take --vulkan\n");
    return 2;
  }
  return 0;
}

// ---- State shared between the producer, the callback and the host --------

// What the callback saw last: the size packed as (w << 32) | h.
std::atomic<uint64_t> reportedSize{0};
// Tag of the frame being sent (sequence << 8 | cell) and of the newest
// published frame; the callback moves one to the other on the producer
// thread, just after the frame is published.
std::atomic<uint64_t> sendingTag{0};
std::atomic<uint64_t> frontTag{0};

// Runs on the producer thread inside ProcessBuffer: records only.
void OnTextureUpdate(int /*id*/, int width, int height, int /*sizeChanged*/) {
  reportedSize.store((static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32) |
                     static_cast<uint32_t>(height));
  frontTag.store(sendingTag.load());
}

struct Cells {
  explicit Cells(size_t n) : cells(n) {}
  std::mutex mutex;
  std::vector<SheetCell> cells;
  int filled = 0;
};

struct Stats {
  std::vector<std::string> groups;            // in order of first appearance
  std::vector<std::vector<double>> millis;    // per group: the entry's time per frame
  long frames = 0;
};

size_t GroupOf(Stats* stats, const std::string& group) {
  for (size_t k = 0; k < stats->groups.size(); ++k)
    if (stats->groups[k] == group) return k;
  stats->groups.push_back(group);
  stats->millis.emplace_back();
  return stats->groups.size() - 1;
}

void Producer(const Options& o, const std::vector<Source>& sources, const std::atomic<bool>& stop,
              Stats* stats) {
  std::vector<uint8_t> rgb;
  Sender sender;
  for (const Source& s : sources) GroupOf(stats, s.group);
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.fps));
  Clock::time_point next = Clock::now();
  for (uint64_t n = 0; !stop.load(); ++n) {
    const int cell = static_cast<int>(n % sources.size());
    const Source& source = sources[cell];
    DrawPattern(&rgb, o.width, o.height, static_cast<int>(n), source.caption.c_str());
    sender.Prepare(source, rgb, o.width, o.height);
    sendingTag.store(((n + 1) << 8) | static_cast<uint64_t>(cell));
    const Clock::time_point t0 = Clock::now();
    sender.Send();
    const Clock::time_point t1 = Clock::now();
    stats->millis[GroupOf(stats, source.group)].push_back(
        std::chrono::duration<double, std::milli>(t1 - t0).count());
    ++stats->frames;
    next += period;
    std::this_thread::sleep_until(next);
  }
}

struct HostResult {
  bool glOk = false;
  std::string error;
  long renderEvents = 0;
  long matchingEvents = 0;  // events with the texture at the newest frame's size
  long textures = 0;
};

void Host(const Options& o, const std::atomic<bool>& stop, std::atomic<bool>* ready, Cells* cells,
          HostResult* result) {
  hostkit::EglHost egl;
  if (!hostkit::CreateEglHost(&egl, &result->error)) {
    ready->store(true);
    return;
  }
  result->glOk = true;
  ready->store(true);
  const RenderEventFunc renderEvent = GetRenderEventFunc();
  unsigned texture = 0;
  uint64_t textureSize = 0, lastCaptured = 0;
  std::vector<uint8_t> pixels;
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / o.displayHz));
  Clock::time_point next = Clock::now();
  while (!stop.load()) {
    const uint64_t size = reportedSize.load();
    if (size != 0 && size != textureSize) {
      const int w = static_cast<int>(size >> 32), h = static_cast<int>(size & 0xFFFFFFFFu);
      SetTexture(nullptr, 0, 0);
      hostkit::DeleteTexture(texture);
      texture = hostkit::CreateRgbaTexture(w, h);
      if (texture == 0) {
        result->error = "could not create a texture";
        break;
      }
      SetTexture(reinterpret_cast<void*>(static_cast<uintptr_t>(texture)), w, h);
      textureSize = size;
      ++result->textures;
    }
    const uint64_t before = frontTag.load();
    renderEvent(0);
    const uint64_t after = frontTag.load();
    ++result->renderEvents;
    // Events with the texture at the frame's size; each uploads only when a
    // new frame has arrived since the last one.
    if (texture != 0 && reportedSize.load() == textureSize) ++result->matchingEvents;
    // Unchanged tag: no frame was published around the upload, so the
    // texture holds exactly the frame with this tag.
    if (texture != 0 && before == after && before != 0 && before != lastCaptured &&
        textureSize == reportedSize.load()) {
      const int w = static_cast<int>(textureSize >> 32);
      const int h = static_cast<int>(textureSize & 0xFFFFFFFFu);
      if (hostkit::ReadRgbaTexture(texture, w, h, &pixels, &result->error)) {
        const int cell = static_cast<int>(before & 0xFF);
        std::lock_guard<std::mutex> lock(cells->mutex);
        SheetCell& c = cells->cells[cell];
        if (c.rgba.empty()) ++cells->filled;
        c.rgba.swap(pixels);
        c.width = w;
        c.height = h;
        lastCaptured = before;
      }
    }
    next += period;
    std::this_thread::sleep_until(next);
  }
  SetTexture(nullptr, 0, 0);
  hostkit::DeleteTexture(texture);
  hostkit::DestroyEglHost(&egl);
}

// The Vulkan host: an image of the reported size, the library's copy recorded
// into each frame's command buffer, two frames in flight. A frame's tag is
// known when no frame was published around its RecordUpload; its image is
// read back once the frame completed.
void VulkanHostLoop(const Options& o, const std::atomic<bool>& stop, std::atomic<bool>* ready,
                    Cells* cells, HostResult* result) {
  hostkit::VulkanHost vk;
  hostkit::VulkanHost::Options options;
  options.validation = false;
  if (!vk.Create(options, &result->error)) {
    ready->store(true);
    return;
  }
  VantrelVulkanDevice device = vk.Device();
  if (VantrelVulkanAttach(&device) != 1) {
    result->error = "VantrelVulkanAttach refused the device";
    ready->store(true);
    return;
  }
  result->glOk = true;
  ready->store(true);
  constexpr VkImageLayout kReady = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
  int image = -1;
  uint64_t imageSize = 0, lastCaptured = 0;
  std::vector<std::pair<unsigned long long, uint64_t>> tags;  // host frame -> frame tag
  auto collect = [&] {
    for (hostkit::VulkanHost::Readback& rb : vk.TakeReadbacks()) {
      for (const auto& t : tags) {
        if (t.first != rb.frame || t.second == lastCaptured) continue;
        const int cell = static_cast<int>(t.second & 0xFF);
        std::lock_guard<std::mutex> lock(cells->mutex);
        SheetCell& c = cells->cells[cell];
        if (c.rgba.empty()) ++cells->filled;
        c.rgba.swap(rb.pixels);
        c.width = rb.width;
        c.height = rb.height;
        lastCaptured = t.second;
      }
    }
    while (tags.size() > 8) tags.erase(tags.begin());
  };
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / o.displayHz));
  Clock::time_point next = Clock::now();
  uint64_t heldTag = 0;  // the frame the image holds, 0 unknown
  while (!stop.load()) {
    const uint64_t size = reportedSize.load();
    const int w = static_cast<int>(size >> 32), h = static_cast<int>(size & 0xFFFFFFFFu);
    if (size != 0 && size != imageSize) {
      if (image < 0) {
        image = vk.CreateImage(w, h, VK_FORMAT_R8G8B8A8_UNORM);
      } else {
        vk.ReplaceImage(image, w, h, VK_FORMAT_R8G8B8A8_UNORM);  // waits for the GPU
      }
      collect();
      if (image < 0 || vk.Image(image) == VK_NULL_HANDLE) {
        result->error = "could not create a Vulkan image";
        break;
      }
      imageSize = size;
      heldTag = 0;
      ++result->textures;
    }
    hostkit::VulkanHost::Frame f = vk.BeginFrame();
    collect();
    int r = 0;
    if (image >= 0) {
      const uint64_t before = frontTag.load();
      r = VantrelVulkanRecordUpload(f.commandBuffer, vk.Image(image), VK_FORMAT_R8G8B8A8_UNORM, w,
                                    h, vk.Layout(image), kReady, f.number, f.completed);
      const uint64_t after = frontTag.load();
      if (r == 1) heldTag = before == after ? before : 0;
      if (heldTag != 0) tags.emplace_back(f.number, heldTag);
      ++result->renderEvents;
      if (r >= 0) ++result->matchingEvents;
    }
    vk.EndFrame(image, image >= 0 && r == 1 ? kReady : (image >= 0 ? vk.Layout(image) : kReady));
    next += period;
    std::this_thread::sleep_until(next);
  }
  vk.Finish();
  collect();
  VantrelVulkanDetach();
  vk.Destroy();
}

// ---- Contact sheet --------------------------------------------------------

bool WriteSheet(const Options& o, const std::vector<Source>& sources, Cells* cells,
                std::string* error) {
  char title[160];
  std::snprintf(title, sizeof title,
                "VANTREL-DEMO %dX%d%s  EACH CELL: ENTRY, INPUT, COLOUR SPACE, ORIENTATION",
                o.width, o.height, o.vulkan ? " VULKAN" : "");
  const SheetLayout layout{o.width, o.height, kColumns, title};
  std::lock_guard<std::mutex> lock(cells->mutex);
  for (size_t k = 0; k < sources.size(); ++k) cells->cells[k].labels = sources[k].labels;
  return WriteContactSheet(layout, cells->cells, o.output, error);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(k, v.size() - 1)];
}

// ---- Streams ---------------------------------------------------------------

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// N sources, each its own thread and stream, and one GL host giving each
// stream its own texture; the sheet shows every texture as it was last,
// labelled with what the library said that texture holds.
int RunStreams(const Options& o) {
  const int n = o.streams;
  std::vector<int> ids;
  for (int k = 0; k < n; ++k) {
    const int id = VantrelStreamOpen();
    if (id < 1) {
      std::fprintf(stderr, "vantrel-demo: could not open stream %d of %d\n", k + 1, n);
      for (int s : ids) VantrelStreamClose(s);
      return 1;
    }
    ids.push_back(id);
  }
  hostkit::EglHost egl;
  std::string error;
  if (!hostkit::CreateEglHost(&egl, &error)) {
    for (int s : ids) VantrelStreamClose(s);
    std::fprintf(stderr, "vantrel-demo: no surfaceless EGL/GLES2 context: %s\n", error.c_str());
    return kExitNoGl;
  }
  std::vector<unsigned> textures;
  for (int id : ids) {
    textures.push_back(hostkit::CreateRgbaTexture(o.width, o.height));
    VantrelStreamSetTexture(id, reinterpret_cast<void*>(static_cast<uintptr_t>(textures.back())),
                            o.width, o.height);
  }
  std::atomic<bool> stop{false};
  std::atomic<long> sent{0};
  std::vector<std::thread> sources;
  for (int k = 0; k < n; ++k) {
    sources.emplace_back([&, k] {
      std::vector<uint8_t> rgb;
      const std::string label = "STREAM " + std::to_string(ids[k]);
      // Each source at its own rate, so that the sequences drift apart.
      const auto period = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / (o.fps + 3 * k)));
      Clock::time_point next = Clock::now();
      for (int frame = 0; !stop.load(); ++frame) {
        // The picture shows the sequence the library gives this frame.
        DrawPattern(&rgb, o.width, o.height, frame + 1, label.c_str());
        if (VantrelStreamProcessBuffer(ids[k], rgb.data(), static_cast<unsigned>(rgb.size()),
                                       o.width, o.height, PIXEL_FORMAT_RGB, 0, NowNs(),
                                       static_cast<unsigned long long>(frame)) == 1) {
          sent.fetch_add(1);
        }
        next += period;
        std::this_thread::sleep_until(next);
      }
    });
  }
  const long long start = NowNs();
  long events = 0;
  const auto display = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / o.displayHz));
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(o.seconds));
  const RenderEventFunc event = VantrelStreamRenderEventFunc();
  for (Clock::time_point next = Clock::now(); Clock::now() < end; next += display) {
    for (int id : ids) event(id);
    ++events;
    std::this_thread::sleep_until(next + display);
  }
  stop.store(true);
  for (std::thread& t : sources) t.join();

  std::vector<SheetCell> cells(n);
  int status = 0;
  for (int k = 0; k < n; ++k) {
    VantrelFrameInfo info{};
    SheetCell& c = cells[k];
    c.labels.push_back("STREAM " + std::to_string(ids[k]));
    if (VantrelStreamTextureFrameInfo(ids[k], &info) != 1 ||
        !hostkit::ReadRgbaTexture(textures[k], o.width, o.height, &c.rgba, &error)) {
      c.labels.push_back("NO FRAME");
      status = 1;
      continue;
    }
    c.width = o.width;
    c.height = o.height;
    char line[64];
    std::snprintf(line, sizeof line, "SEQUENCE %llu", info.sequence);
    c.labels.push_back(line);
    std::snprintf(line, sizeof line, "TIMESTAMP %.1f MS", (info.timestampNs - start) / 1e6);
    c.labels.push_back(line);
  }
  for (int k = 0; k < n; ++k) {
    VantrelStreamSetTexture(ids[k], nullptr, 0, 0);
    hostkit::DeleteTexture(textures[k]);
    VantrelStreamClose(ids[k]);
  }
  hostkit::DestroyEglHost(&egl);
  std::printf("vantrel-demo: %d streams, %dx%d, cameras from %d fps, display %.0f Hz\n", n,
              o.width, o.height, o.fps, o.displayHz);
  std::printf("frames stored: %ld, host frames: %ld (one event per stream each)\n", sent.load(),
              events);
  char title[160];
  std::snprintf(title, sizeof title, "VANTREL-DEMO %d STREAMS %dX%d  EACH CELL: ITS TEXTURE", n,
                o.width, o.height);
  const SheetLayout layout{o.width, o.height, std::min(n, kColumns), title};
  if (!WriteContactSheet(layout, cells, o.output, &error)) {
    std::fprintf(stderr, "vantrel-demo: %s\n", error.c_str());
    return 1;
  }
  std::printf("contact sheet: %s\n", o.output.c_str());
  if (status != 0) std::fprintf(stderr, "vantrel-demo: a stream's texture got no frame\n");
  return status;
}

int Run(const Options& o) {
  // Refused now, not after the run.
  std::string unwritable;
  if (!PrepareOutput(o.output, &unwritable)) {
    std::fprintf(stderr, "vantrel-demo: %s\n", unwritable.c_str());
    return 2;
  }
  if (o.streams != 0) return RunStreams(o);
  RegisterTextureUpdateCallback(kCallbackId, OnTextureUpdate);
  std::atomic<bool> stopHost{false}, stopCamera{false}, hostReady{false};
  const std::vector<Source> sources = DemoSources(o.width, o.height);
  const int kCells = static_cast<int>(sources.size());
  Cells cells(sources.size());
  HostResult host;
  Stats stats;
  std::thread hostThread(o.vulkan ? VulkanHostLoop : Host, std::cref(o), std::cref(stopHost),
                         &hostReady, &cells, &host);
  while (!hostReady.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!host.glOk) {
    hostThread.join();
    std::fprintf(stderr, "vantrel-demo: no %s: %s\n",
                 o.vulkan ? "Vulkan host (lavapipe)" : "surfaceless EGL/GLES2 context",
                 host.error.c_str());
    return kExitNoGl;
  }

  const Clock::time_point start = Clock::now();
  std::thread camera(Producer, std::cref(o), std::cref(sources), std::cref(stopCamera), &stats);
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  // Run on until every pair was displayed at least once, within reason.
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(cells.mutex);
      if (cells.filled == kCells) break;
    }
    if (Clock::now() > limit) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stopCamera.store(true);
  camera.join();
  stopHost.store(true);
  hostThread.join();
  UnregisterTextureUpdateCallback(kCallbackId, OnTextureUpdate);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<double> all;
  for (const auto& m : stats.millis) all.insert(all.end(), m.begin(), m.end());
  std::printf("vantrel-demo: %dx%d, camera %d fps, display %.0f Hz, ran %.1f s\n", o.width,
              o.height, o.fps, o.displayHz, elapsed);
  std::printf("frames processed: %ld (%d sources, in turn)\n", stats.frames, kCells);
  if (o.vulkan) {
    std::printf("Vulkan frames recorded into: %ld (%ld accepted), images created: %ld\n",
                host.renderEvents, host.matchingEvents, host.textures);
  } else {
    std::printf("render events: %ld (%ld with the texture at the frame's size), textures created: %ld\n",
                host.renderEvents, host.matchingEvents, host.textures);
  }
  std::printf("entry call per frame: median %.3f ms, p99 %.3f ms\n",
              Percentile(all, 0.5), Percentile(all, 0.99));
  for (size_t g = 0; g < stats.groups.size(); ++g) {
    std::printf("  %-26s median %.3f ms, p99 %.3f ms (%zu frames)\n", stats.groups[g].c_str(),
                Percentile(stats.millis[g], 0.5), Percentile(stats.millis[g], 0.99),
                stats.millis[g].size());
  }

  int status = 0;
  std::string error;
  if (!WriteSheet(o, sources, &cells, &error)) {
    std::fprintf(stderr, "vantrel-demo: %s\n", error.c_str());
    return 1;
  }
  std::printf("contact sheet: %s\n", o.output.c_str());
  if (cells.filled != kCells) {
    std::fprintf(stderr, "vantrel-demo: only %d of %d cells were displayed\n",
                 cells.filled, kCells);
    status = 1;
  }
  if (!host.error.empty()) {
    std::fprintf(stderr, "vantrel-demo: %s: %s\n", o.vulkan ? "Vulkan" : "GL", host.error.c_str());
    status = 1;
  }
  return status;
}

}  // namespace
}  // namespace vtool

int main(int argc, char** argv) {
  vtool::Options options;
  const int parsed = vtool::ParseArgs(argc, argv, &options);
  if (parsed != 0) return parsed < 0 ? 0 : parsed;
  return vtool::Run(options);
}
