// The camera's case, not only the hot loop.
//
// Fresh*: back-to-back calls, each on a source frame not touched since
//   it was last used, from a ring larger than twice the last-level cache, as
//   a camera's DMA delivers frames. The destination alternates between two
//   frames, as the store's buffers do.
// Paced*: the same at 30 frames per second (sleep_until between calls),
//   so caches, predictors and clocks cool down between frames as they do in
//   an app.
// Both time every call and report p50_us and p99_us besides the mean.
//
// Orientation*: ProcessBuffer with flags 0, 8, 16 and 24 for every format on
//   one hot frame; scripts/bench_ratios.sh orientation gives each flag's
//   ratio to flags 0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "Vantrel.h"
#include "bench_common.h"

namespace {

using vbench::Buffer;
using vbench::Frame;
using vbench::InputBytes;
using Clock = std::chrono::steady_clock;

constexpr PixelFormats kFormats[] = {PIXEL_FORMAT_NV21, PIXEL_FORMAT_NV12, PIXEL_FORMAT_YUV,
                                     PIXEL_FORMAT_RAW,  PIXEL_FORMAT_RGB,  PIXEL_FORMAT_RGB565,
                                     PIXEL_FORMAT_RGBX};

// One implementation of one frame's work: ours, or libyuv's counterpart.
struct Work {
  PixelFormats format;
  int flags;
  int w, h;
  bool ours;
  Buffer* tmp;
  Buffer* dst[2];
  void Run(const uint8_t* src, long call) const {
    if (ours) {
      ProcessBuffer(const_cast<uint8_t*>(src), w, h,
                    static_cast<unsigned>(InputBytes(format, w, h)), format,
                    static_cast<Transformation>(flags));
    } else {
      vbench::LibyuvProcess(format, flags, src, tmp->data, dst[call & 1]->data, w, h);
    }
  }
};

// fps 0: back to back.
void Camera(benchmark::State& state, PixelFormats format, int flags, bool ours, double fps, int w,
            int h) {
  const size_t frameBytes = static_cast<size_t>(w) * h * 4;
  Buffer tmp(frameBytes), dst0(frameBytes), dst1(frameBytes);
  const Work work{format, flags, w, h, ours, &tmp, {&dst0, &dst1}};
  vbench::SourceRing ring(InputBytes(format, w, h));
  vbench::Latencies latencies;
  const Clock::duration period =
      fps > 0 ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / fps))
              : Clock::duration::zero();
  // Untimed calls first, so that every destination is faulted in: the store
  // reallocates its frames whenever an interleaved case of another size ran
  // in between, and first touches of a 4K frame would otherwise be the p99.
  long call = 0;
  for (; call < 4; ++call) work.Run(ring.Next(), call);
  Clock::time_point next = Clock::now();
  for (auto _ : state) {
    if (fps > 0) {
      std::this_thread::sleep_until(next);
      next += period;
    }
    const uint8_t* src = ring.Next();
    const Clock::time_point t0 = Clock::now();
    work.Run(src, call++);
    benchmark::ClobberMemory();
    latencies.Add(state, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  latencies.Finish(state, w, h);
}

// Converters alone, fresh sources, one destination.
using vbench::OursConvert;
void CameraConvert(benchmark::State& state, PixelFormats format, OursConvert ours, int w, int h) {
  Buffer dst(static_cast<size_t>(w) * h * 4);
  vbench::SourceRing ring(InputBytes(format, w, h));
  vbench::Latencies latencies;
  for (auto _ : state) {
    const uint8_t* src = ring.Next();
    const Clock::time_point t0 = Clock::now();
    if (ours != nullptr) {
      ours(src, dst.data, w, h);
    } else {
      vbench::LibyuvConvert(format, src, dst.data, w, h, false);
    }
    benchmark::ClobberMemory();
    latencies.Add(state, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  latencies.Finish(state, w, h);
}

void Orientation(benchmark::State& state, PixelFormats format, int flags, int w, int h) {
  Buffer src(InputBytes(format, w, h));
  const unsigned length = static_cast<unsigned>(src.size);
  for (auto _ : state) {
    ProcessBuffer(src.data, w, h, length, format, static_cast<Transformation>(flags));
    benchmark::ClobberMemory();
  }
  vbench::SetPixelCounters(state, w, h);
}

// Paced cases run this many calls (three seconds at 30 fps).
constexpr int kPacedCalls = 90;

int RegisterAll() {
  using vbench::CaseName;
  using vbench::FormatName;
  const Frame hd{1920, 1080}, vga{640, 480}, uhd{3840, 2160};
  auto camera = [](const char* kind, PixelFormats format, int flags, double fps, const Frame& f) {
    const std::string c =
        std::string(kind) + "_" + FormatName(format) + "_" + std::to_string(flags);
    for (bool ours : {true, false}) {
      auto* b = benchmark::RegisterBenchmark(CaseName(c, ours ? "ours" : "libyuv", f).c_str(),
                                             Camera, format, flags, ours, fps, f.w, f.h);
      b->UseManualTime();
      if (fps > 0) b->Iterations(kPacedCalls);
    }
  };
  for (PixelFormats format : kFormats)
    for (int flags : {0, 24}) camera("Fresh", format, flags, 0, hd);
  for (const Frame& f : {vga, uhd})
    for (int flags : {0, 24}) camera("Fresh", PIXEL_FORMAT_NV21, flags, 0, f);
  for (const Frame& f : {hd, uhd})
    for (int flags : {0, 24}) camera("Paced", PIXEL_FORMAT_NV21, flags, 30, f);

  for (const vbench::ConvertCase& c : vbench::kConverters) {
    const std::string name = std::string("Fresh") + c.name;
    benchmark::RegisterBenchmark(CaseName(name, "ours", hd).c_str(), CameraConvert, c.format,
                                 c.ours, hd.w, hd.h)
        ->UseManualTime();
    benchmark::RegisterBenchmark(CaseName(name, "libyuv", hd).c_str(), CameraConvert, c.format,
                                 nullptr, hd.w, hd.h)
        ->UseManualTime();
  }

  for (const Frame& f : {hd, vga})
    for (PixelFormats format : kFormats)
      for (int flags : {0, 8, 16, 24})
        benchmark::RegisterBenchmark(CaseName(std::string("Orientation_") + FormatName(format),
                                              "f" + std::to_string(flags), f)
                                         .c_str(),
                                     Orientation, format, flags, f.w, f.h);
  return 0;
}

const int kRegistered = RegisterAll();

}  // namespace
