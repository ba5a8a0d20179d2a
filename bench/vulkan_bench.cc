// vantrel_vulkan_bench: a Vulkan host's costs on Mesa lavapipe, without the
// validation layer.
//   RecordUpload/W/H  - the render thread's call alone (the host submits each
//                       frame and keeps two in flight); p50/p95 per call.
//   Producer          - ProcessBuffer of 1080p NV21 frames at 120 fps, in
//                       rounds of three phases: detached; attached with no
//                       render thread (fresh staging buffers, as after an
//                       Attach); attached with a 60 Hz render thread that
//                       records the newest frame. p50/p95/p99 of each,
//                       pooled over the rounds, and the ratio of the p95s
//                       (attached with rendering / detached).
//   GlUpload/W/H      - for scale: the render event's glTexSubImage2D of the
//                       same frame into a texture on llvmpipe.
// Pin it to the benchmark cores: taskset -c 12-14 vantrel_vulkan_bench.
// VANTREL_BENCH_VALIDATION=1 runs the Vulkan host under the validation layer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Vantrel_vulkan.h"
#include "hostkit/egl_host.h"
#include "hostkit/vulkan_host.h"

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(k, v.size() - 1)];
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void SendRgbx(std::vector<uint8_t>* frame, int w, int h) {
  ProcessBuffer(frame->data(), w, h, static_cast<unsigned>(frame->size()), PIXEL_FORMAT_RGBX,
                static_cast<Transformation>(0));
}

bool CreateHost(hostkit::VulkanHost* host, benchmark::State& state) {
  hostkit::VulkanHost::Options options;
  // VANTREL_BENCH_VALIDATION=1: with the Khronos layer, to see what it costs.
  const char* v = std::getenv("VANTREL_BENCH_VALIDATION");
  options.validation = v != nullptr && v[0] == '1';
  options.readBack = false;
  std::string why;
  if (!host->Create(options, &why)) {
    state.SkipWithError(("no Vulkan host: " + why).c_str());
    return false;
  }
  return true;
}

void BM_RecordUpload(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  hostkit::VulkanHost host;
  if (!CreateHost(&host, state)) return;
  const int img = host.CreateImage(w, h, VK_FORMAT_R8G8B8A8_UNORM);
  VantrelVulkanDevice device = host.Device();
  if (VantrelVulkanAttach(&device) != 1) {
    state.SkipWithError("VantrelVulkanAttach failed");
    return;
  }
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 4, 0x5a);
  std::vector<double> samples;
  int sent = 0;
  for (auto _ : state) {
    // A new frame every other host frame, as at 30 fps into 60 Hz.
    if ((sent++ & 1) == 0) SendRgbx(&frame, w, h);
    hostkit::VulkanHost::Frame f = host.BeginFrame();
    const Clock::time_point t0 = Clock::now();
    const int r = VantrelVulkanRecordUpload(f.commandBuffer, host.Image(img),
                                            VK_FORMAT_R8G8B8A8_UNORM, w, h,
                                            VK_IMAGE_LAYOUT_UNDEFINED,
                                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, f.number,
                                            f.completed);
    const Clock::time_point t1 = Clock::now();
    host.EndFrame(img, r == 1 ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : host.Layout(img));
    if (r != 1) {
      state.SkipWithError("RecordUpload recorded nothing");
      break;
    }
    samples.push_back(Micros(t1 - t0));
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  host.Finish();
  VantrelVulkanDetach();
  host.Destroy();
  state.counters["p50_us"] = Percentile(samples, 0.50);
  state.counters["p95_us"] = Percentile(samples, 0.95);
}
BENCHMARK(BM_RecordUpload)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->UseManualTime()
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);

// ProcessBuffer of the same NV21 frames, detached and attached in turn.
void BM_Producer(benchmark::State& state) {
  const int w = 1920, h = 1080;
  const int framesPerPhase = 150;
  hostkit::VulkanHost host;
  if (!CreateHost(&host, state)) return;
  const int img = host.CreateImage(w, h, VK_FORMAT_R8G8B8A8_UNORM);
  std::vector<uint8_t> nv21(static_cast<size_t>(w) * h * 3 / 2);
  for (size_t i = 0; i < nv21.size(); ++i) nv21[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  std::vector<double> detached, attachedIdle, attached;
  auto produce = [&](std::vector<double>* out) {
    const Clock::duration period = std::chrono::microseconds(8333);
    Clock::time_point next = Clock::now();
    for (int i = 0; i < framesPerPhase; ++i) {
      const Clock::time_point t0 = Clock::now();
      ProcessBuffer(nv21.data(), w, h, static_cast<unsigned>(nv21.size()), PIXEL_FORMAT_NV21,
                    static_cast<Transformation>(0));
      out->push_back(Micros(Clock::now() - t0) / 1000.0);
      next += period;
      std::this_thread::sleep_until(next);
    }
  };
  for (auto _ : state) {
    produce(&detached);
    VantrelVulkanDevice device = host.Device();
    if (VantrelVulkanAttach(&device) != 1) {
      state.SkipWithError("VantrelVulkanAttach failed");
      return;
    }
    produce(&attachedIdle);
    std::atomic<bool> stop{false};
    std::thread render([&] {
      Clock::time_point next = Clock::now();
      while (!stop.load()) {
        hostkit::VulkanHost::Frame f = host.BeginFrame();
        const int r = VantrelVulkanRecordUpload(
            f.commandBuffer, host.Image(img), VK_FORMAT_R8G8B8A8_UNORM, w, h,
            host.Layout(img), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, f.number, f.completed);
        host.EndFrame(img, r == 1 ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : host.Layout(img));
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
      }
      host.Finish();
    });
    produce(&attached);
    stop.store(true);
    render.join();
    VantrelVulkanDetach();
  }
  host.Destroy();
  const double d95 = Percentile(detached, 0.95), a95 = Percentile(attached, 0.95);
  state.counters["detached_p50_ms"] = Percentile(detached, 0.50);
  state.counters["detached_p95_ms"] = d95;
  state.counters["detached_p99_ms"] = Percentile(detached, 0.99);
  state.counters["idle_p50_ms"] = Percentile(attachedIdle, 0.50);
  state.counters["idle_p95_ms"] = Percentile(attachedIdle, 0.95);
  state.counters["idle_p99_ms"] = Percentile(attachedIdle, 0.99);
  state.counters["attached_p50_ms"] = Percentile(attached, 0.50);
  state.counters["attached_p95_ms"] = a95;
  state.counters["attached_p99_ms"] = Percentile(attached, 0.99);
  state.counters["p95_ratio"] = d95 > 0 ? a95 / d95 : 0;
  state.counters["p95_bound_ms"] = 1.3 * d95 + 1.0;
}
BENCHMARK(BM_Producer)->Iterations(6)->Unit(benchmark::kMillisecond);

// The GL path's upload of the same frame, for scale.
void BM_GlUpload(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  hostkit::EglHost egl;
  std::string why;
  if (!hostkit::CreateEglHost(&egl, &why)) {
    state.SkipWithError(("no GL host: " + why).c_str());
    return;
  }
  const unsigned tex = hostkit::CreateRgbaTexture(w, h);
  SetTexture(reinterpret_cast<void*>(static_cast<uintptr_t>(tex)), w, h);
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 4, 0x5a);
  const RenderEventFunc event = GetRenderEventFunc();
  std::vector<double> samples;
  for (auto _ : state) {
    SendRgbx(&frame, w, h);  // a new frame each time, so every event uploads
    const Clock::time_point t0 = Clock::now();
    event(0);
    const Clock::time_point t1 = Clock::now();
    samples.push_back(Micros(t1 - t0));
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  SetTexture(nullptr, 0, 0);
  hostkit::DeleteTexture(tex);
  hostkit::DestroyEglHost(&egl);
  state.counters["p50_us"] = Percentile(samples, 0.50);
  state.counters["p95_us"] = Percentile(samples, 0.95);
}
BENCHMARK(BM_GlUpload)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
