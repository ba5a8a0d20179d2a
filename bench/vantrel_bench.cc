// The hot loop: each case runs our public function and libyuv's nearest
// counterpart on the same random frame, again and again. Names are
// <case>/<ours|libyuv>/<width>/<height>, which scripts/bench_ratios.sh pairs
// up. fresh_frames_bench.cc has the camera's case (fresh and paced frames) and the
// orientation cost; nt_store_bench.cc the non-temporal store experiment.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <string>

#include "Vantrel.h"
#include "bench_common.h"

namespace {

using vbench::Buffer;
using vbench::Frame;
using vbench::InputBytes;
using vbench::SetPixelCounters;

using vbench::OursConvert;

// Buffers are allocated once, outside the timed loop, so iterations after the first work on memory
// already touched.
void Convert(benchmark::State& state, PixelFormats f, OursConvert ours, int w, int h) {
  Buffer src(InputBytes(f, w, h)), dst(static_cast<size_t>(w) * h * 4);
  for (auto _ : state) {
    ours(src.data, dst.data, w, h);
    // Makes the compiler treat the output as read, so the writes to dst cannot be dropped as dead.
    benchmark::ClobberMemory();
  }
  SetPixelCounters(state, w, h);
}

// Uses the same buffer sizes and loop as Convert, so the two results differ only by the conversion
// called.
void ConvertLibyuv(benchmark::State& state, PixelFormats f, int w, int h) {
  Buffer src(InputBytes(f, w, h)), dst(static_cast<size_t>(w) * h * 4);
  for (auto _ : state) {
    vbench::LibyuvConvert(f, src.data, dst.data, w, h, false);
    benchmark::ClobberMemory();
  }
  SetPixelCounters(state, w, h);
}

// Ours mirrors in place; libyuv writes a second frame.
void Transform(benchmark::State& state, int flags, int w, int h) {
  Buffer frame(static_cast<size_t>(w) * h * 4);
  for (auto _ : state) {
    // Works in place, so each iteration starts from the previous one's result rather than from the
    // original frame.
    ApplyTransformation(frame.data, w, h, static_cast<Transformation>(flags));
    benchmark::ClobberMemory();
  }
  SetPixelCounters(state, w, h);
}

void TransformLibyuv(benchmark::State& state, int flags, int w, int h) {
  Buffer src(static_cast<size_t>(w) * h * 4), dst(static_cast<size_t>(w) * h * 4);
  const int stride = w * 4;
  for (auto _ : state) {
    switch (flags) {
      case FLIP_HORIZONTAL: libyuv::ARGBMirror(src.data, stride, dst.data, stride, w, h); break;
      // A negative height makes libyuv read the source from the bottom row up, which turns a plain
      // copy into a vertical flip.
      case FLIP_VERTICAL: libyuv::ARGBCopy(src.data, stride, dst.data, stride, w, -h); break;
      // Mirroring both ways equals a half turn, so flags 24 (8 + 16) needs one libyuv call. Any
      // other value would land here too.
      default:
        libyuv::ARGBRotate(src.data, stride, dst.data, stride, w, h, libyuv::kRotate180);
        break;
    }
    benchmark::ClobberMemory();
  }
  SetPixelCounters(state, w, h);
}

// ProcessBuffer takes no destination, so only the NV21 source is allocated here; its length
// argument comes from the buffer's own size.
void Process(benchmark::State& state, int flags, int w, int h) {
  Buffer src(InputBytes(PIXEL_FORMAT_NV21, w, h));
  const unsigned length = static_cast<unsigned>(src.size);
  for (auto _ : state) {
    ProcessBuffer(src.data, w, h, length, PIXEL_FORMAT_NV21, static_cast<Transformation>(flags));
    benchmark::ClobberMemory();
  }
  SetPixelCounters(state, w, h);
}

void ProcessLibyuv(benchmark::State& state, int flags, int w, int h) {
  Buffer src(InputBytes(PIXEL_FORMAT_NV21, w, h));
  // Two RGBA-sized frames for LibyuvProcess, allocated before timing starts so that allocation is
  // not charged to libyuv.
  Buffer tmp(static_cast<size_t>(w) * h * 4), dst(static_cast<size_t>(w) * h * 4);
  for (auto _ : state) {
    vbench::LibyuvProcess(PIXEL_FORMAT_NV21, flags, src.data, tmp.data, dst.data, w, h);
    benchmark::ClobberMemory();
  }
  SetPixelCounters(state, w, h);
}

const Frame kFrames[] = {{1920, 1080}, {640, 480}};

// Registers the cases for each frame size in turn, with ours and libyuv's next to each other under
// names that differ only in the middle part. The arguments after the function are stored and
// passed to it after the state.
int RegisterAll() {
  using vbench::CaseName;

  for (const Frame& f : kFrames) {
    for (const vbench::ConvertCase& c : vbench::kConverters) {
      benchmark::RegisterBenchmark(CaseName(c.name, "ours", f).c_str(), Convert, c.format,
                                   c.ours, f.w, f.h);
      benchmark::RegisterBenchmark(CaseName(c.name, "libyuv", f).c_str(), ConvertLibyuv,
                                   c.format, f.w, f.h);
    }
    for (int flags : {8, 16, 24}) {
      const std::string c = "ApplyTransformation" + std::to_string(flags);
      benchmark::RegisterBenchmark(CaseName(c, "ours", f).c_str(), Transform, flags, f.w, f.h);
      benchmark::RegisterBenchmark(CaseName(c, "libyuv", f).c_str(), TransformLibyuv, flags,
                                   f.w, f.h);
    }
    // Only the two ends are timed: no transformation, and both flips together.
    for (int flags : {0, 24}) {
      const std::string c = "ProcessBufferNV21_" + std::to_string(flags);
      benchmark::RegisterBenchmark(CaseName(c, "ours", f).c_str(), Process, flags, f.w, f.h);
      benchmark::RegisterBenchmark(CaseName(c, "libyuv", f).c_str(), ProcessLibyuv, flags, f.w,
                                   f.h);
    }
  }
  return 0;
}

// Initialising this constant is what registers the cases, before main runs; the value itself
// carries nothing. It stands below kFrames because RegisterAll reads that table.
const int kRegistered = RegisterAll();

}  // namespace
