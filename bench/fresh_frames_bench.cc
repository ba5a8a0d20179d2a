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
// OrientFresh*, OrientHot*: every orientation of every entry, output through
//   the store's real buffers, the source fresh from the ring or one hot
//   frame, all variants of a case interleaved call by call. Counters f8,
//   f16, f24 are ProcessBuffer's flags (or the camera entries' flags at
//   rotation 0), r90, r180, r270 the camera rotations, each over the case's
//   unoriented call (f0 or r0); libyuv is flags 0 over libyuv's NV21ToABGR
//   into a ring of three buffers (the store rotates three).
//   scripts/bench_ratios.sh orient prints them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

enum class Entry { kBuffer, kCameraYuv, kCameraRgba };

struct Variant {
  std::string name;
  int rotation, flags;
  bool libyuv;  // NV21ToABGR into a ring of three (kBuffer NV21 only)
};

// A variant reaches its own steady state only after several calls: flags 8
// after a quarter turn, at 640x480 hot, took 1.27-1.73x the unoriented call
// with three calls before it (one per buffer of the store), 1.05-1.08x with
// eight.
constexpr int kWarmCalls = 8;

// One case: every variant once per round, in an order that rotates with the
// round, each timed call after kWarmCalls untimed ones of the same variant.
// Counters: <variant> is the median over rounds of its time over the first
// variant's in the same round (load from other processes falls on both
// alike), <variant>_min the ratio of the minimum times; for libyuv the first
// variant's over libyuv's (ours / peer).
void OrientRounds(benchmark::State& state, Entry entry, PixelFormats format, bool fresh, int w,
                  int h) {
  std::vector<Variant> variants;
  if (entry == Entry::kBuffer) {
    for (int flags : {0, 8, 16, 24}) variants.push_back({"f" + std::to_string(flags), 0, flags, false});
    if (format == PIXEL_FORMAT_NV21) variants.push_back({"libyuv", 0, 0, true});
  } else {
    for (int rotation : {0, 90, 180, 270})
      variants.push_back({"r" + std::to_string(rotation), rotation, 0, false});
    for (int flags : {8, 16, 24}) variants.push_back({"f" + std::to_string(flags), 0, flags, false});
  }
  const size_t frameBytes = static_cast<size_t>(w) * h * 4;
  const size_t inBytes = entry == Entry::kCameraRgba ? frameBytes
                         : entry == Entry::kCameraYuv ? InputBytes(PIXEL_FORMAT_NV21, w, h)
                                                      : InputBytes(format, w, h);
  vbench::SourceRing ring(inBytes);
  const uint8_t* hot = ring.Next();
  std::unique_ptr<Buffer> peer[3];
  for (auto& b : peer) b.reset(new Buffer(frameBytes));
  const size_t pixels = static_cast<size_t>(w) * h;
  long peerCall = 0;
  auto run = [&](const Variant& v, const uint8_t* src) {
    if (v.libyuv) {
      vbench::LibyuvConvert(format, src, peer[peerCall++ % 3]->data, w, h, false);
      return;
    }
    switch (entry) {
      case Entry::kBuffer:
        ProcessBuffer(const_cast<uint8_t*>(src), w, h, static_cast<unsigned>(inBytes), format,
                      static_cast<Transformation>(v.flags));
        break;
      case Entry::kCameraYuv:  // NV21's planes: V then U interleaved
        ProcessYUVPlanes(src, static_cast<unsigned>(pixels), w, src + pixels + 1,
                         static_cast<unsigned>(pixels / 2 - 1), src + pixels,
                         static_cast<unsigned>(pixels / 2), w, 2, w, h, v.rotation, v.flags,
                         VANTREL_BT601_FULL);
        break;
      case Entry::kCameraRgba:
        ProcessRGBAPlane(src, static_cast<unsigned>(frameBytes), w * 4, w, h, v.rotation,
                         v.flags);
        break;
    }
  };
  // Untimed rounds first: the store's buffers and the peer's are sized and
  // faulted in.
  for (int r = 0; r < 2; ++r)
    for (const Variant& v : variants) run(v, fresh ? ring.Next() : hot);
  const size_t n = variants.size();
  std::vector<std::vector<double>> us(n);
  long round = 0;
  for (auto _ : state) {
    double total = 0;
    for (size_t k = 0; k < n; ++k) {
      const size_t i = (k + static_cast<size_t>(round)) % n;
      // Untimed calls first: the calls before were another variant's, which
      // left the buffers in the caches or (streamed) out of them, and a
      // camera repeats its orientation.
      for (int warm = 0; warm < kWarmCalls; ++warm) run(variants[i], fresh ? ring.Next() : hot);
      const uint8_t* src = fresh ? ring.Next() : hot;
      const Clock::time_point t0 = Clock::now();
      run(variants[i], src);
      benchmark::ClobberMemory();
      const double t = std::chrono::duration<double>(Clock::now() - t0).count();
      us[i].push_back(t * 1e6);
      total += t;
    }
    state.SetIterationTime(total);
    ++round;
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  auto minimum = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  state.counters[variants[0].name + "_us"] = median(us[0]);
  for (size_t i = 1; i < n; ++i) {
    std::vector<double> ratios;
    for (size_t r = 0; r < us[i].size(); ++r)
      ratios.push_back(variants[i].libyuv ? us[0][r] / us[i][r] : us[i][r] / us[0][r]);
    const double mins = variants[i].libyuv ? minimum(us[0]) / minimum(us[i])
                                           : minimum(us[i]) / minimum(us[0]);
    state.counters[variants[i].name] = median(ratios);
    state.counters[variants[i].name + "_min"] = mins;
  }
}

void RegisterOrient(const Frame& f, int rounds) {
  auto add = [&](const std::string& c, Entry e, PixelFormats format) {
    for (bool fresh : {true, false}) {
      benchmark::RegisterBenchmark(
          vbench::CaseName(std::string(fresh ? "OrientFresh_" : "OrientHot_") + c, "rounds", f)
              .c_str(),
          OrientRounds, e, format, fresh, f.w, f.h)
          ->UseManualTime()
          ->Iterations(rounds);
    }
  };
  for (PixelFormats format : kFormats) add(vbench::FormatName(format), Entry::kBuffer, format);
  add("CameraYUV", Entry::kCameraYuv, PIXEL_FORMAT_NV21);
  add("CameraRGBA", Entry::kCameraRgba, PIXEL_FORMAT_RGBX);
}

// Paced cases run this many calls (three seconds at 30 fps).
constexpr int kPacedCalls = 90;

int RegisterAll() {
  using vbench::CaseName;
  using vbench::FormatName;
  const Frame hd{1920, 1080}, vga{640, 480}, uhd{3840, 2160}, hd720{1280, 720};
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

  RegisterOrient(hd, 40);
  RegisterOrient(hd720, 80);
  RegisterOrient(vga, 200);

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
