// Each case runs our public function and libyuv's nearest counterpart on the
// same random frame. Names are <case>/<ours|libyuv>/<width>/<height>, which
// scripts/bench_ratios.sh pairs up.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "Vantrel.h"

// The library logs through liblog (YUV420ToRGBA on every frame, the others on
// errors); this definition takes the library's calls, keeping the logger out
// of the measurement and out of the output. Default visibility, so that the
// executable exports it over the project-wide hidden default.
extern "C" __attribute__((visibility("default"))) int __android_log_print(int, const char*,
                                                                          const char*, ...) {
  return 0;
}

namespace {

// 64-byte aligned, filled with reproducible noise.
struct Buffer {
  explicit Buffer(size_t n) : size(n) {
    data = static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64));
    std::mt19937 rng(static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(rng());
  }
  ~Buffer() { std::free(data); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  uint8_t* data;
  size_t size;
};

struct Frame {
  int w, h;
};

size_t InputBytes(PixelFormats f, int w, int h) {
  const size_t p = static_cast<size_t>(w) * h;
  switch (f) {
    case PIXEL_FORMAT_RAW: return p;
    case PIXEL_FORMAT_RGB: return p * 3;
    case PIXEL_FORMAT_RGB565: return p * 2;
    case PIXEL_FORMAT_RGBX: return p * 4;
    default: return p * 3 / 2;
  }
}

void SetCounters(benchmark::State& state, int w, int h) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w) * h);
}

typedef void (*OursConvert)(const unsigned char*, unsigned char*, int, int);

void Convert(benchmark::State& state, PixelFormats f, OursConvert ours, int w, int h) {
  Buffer src(InputBytes(f, w, h)), dst(static_cast<size_t>(w) * h * 4);
  for (auto _ : state) {
    ours(src.data, dst.data, w, h);
    benchmark::ClobberMemory();
  }
  SetCounters(state, w, h);
}

// libyuv side of the converters. Its "ABGR" is R,G,B,A in memory, our order;
// its "ARGB" is B,G,R,A, which for the grey, RGB24 and RGB565 cases costs the
// same byte work as ours.
void ConvertLibyuv(benchmark::State& state, PixelFormats f, int w, int h) {
  Buffer src(InputBytes(f, w, h)), dst(static_cast<size_t>(w) * h * 4);
  const uint8_t* y = src.data;
  const uint8_t* c = src.data + static_cast<size_t>(w) * h;
  const int stride = w * 4;
  for (auto _ : state) {
    switch (f) {
      case PIXEL_FORMAT_NV21: libyuv::NV21ToABGR(y, w, c, w, dst.data, stride, w, h); break;
      case PIXEL_FORMAT_NV12: libyuv::NV12ToABGR(y, w, c, w, dst.data, stride, w, h); break;
      case PIXEL_FORMAT_YUV:
        libyuv::I420ToABGR(y, w, c, w / 2, c + static_cast<size_t>(w / 2) * (h / 2), w / 2,
                           dst.data, stride, w, h);
        break;
      case PIXEL_FORMAT_RAW: libyuv::J400ToARGB(y, w, dst.data, stride, w, h); break;
      case PIXEL_FORMAT_RGB: libyuv::RGB24ToARGB(y, w * 3, dst.data, stride, w, h); break;
      case PIXEL_FORMAT_RGB565: libyuv::RGB565ToARGB(y, w * 2, dst.data, stride, w, h); break;
      default: break;
    }
    benchmark::ClobberMemory();
  }
  SetCounters(state, w, h);
}

// Ours mirrors in place; libyuv writes a second frame.
void Transform(benchmark::State& state, int flags, int w, int h) {
  Buffer frame(static_cast<size_t>(w) * h * 4);
  for (auto _ : state) {
    ApplyTransformation(frame.data, w, h, static_cast<Transformation>(flags));
    benchmark::ClobberMemory();
  }
  SetCounters(state, w, h);
}

void TransformLibyuv(benchmark::State& state, int flags, int w, int h) {
  Buffer src(static_cast<size_t>(w) * h * 4), dst(static_cast<size_t>(w) * h * 4);
  const int stride = w * 4;
  for (auto _ : state) {
    switch (flags) {
      case FLIP_HORIZONTAL: libyuv::ARGBMirror(src.data, stride, dst.data, stride, w, h); break;
      case FLIP_VERTICAL: libyuv::ARGBCopy(src.data, stride, dst.data, stride, w, -h); break;
      default:
        libyuv::ARGBRotate(src.data, stride, dst.data, stride, w, h, libyuv::kRotate180);
        break;
    }
    benchmark::ClobberMemory();
  }
  SetCounters(state, w, h);
}

void Process(benchmark::State& state, int flags, int w, int h) {
  Buffer src(InputBytes(PIXEL_FORMAT_NV21, w, h));
  const unsigned length = static_cast<unsigned>(src.size);
  for (auto _ : state) {
    ProcessBuffer(src.data, w, h, length, PIXEL_FORMAT_NV21, static_cast<Transformation>(flags));
    benchmark::ClobberMemory();
  }
  SetCounters(state, w, h);
}

// Conversion into a scratch frame, then rotation into the published one.
void ProcessLibyuv(benchmark::State& state, int flags, int w, int h) {
  Buffer src(InputBytes(PIXEL_FORMAT_NV21, w, h));
  Buffer tmp(static_cast<size_t>(w) * h * 4), dst(static_cast<size_t>(w) * h * 4);
  const int stride = w * 4;
  const libyuv::RotationMode mode = flags == 0 ? libyuv::kRotate0 : libyuv::kRotate180;
  for (auto _ : state) {
    libyuv::NV21ToABGR(src.data, w, src.data + static_cast<size_t>(w) * h, w, tmp.data, stride,
                       w, h);
    libyuv::ARGBRotate(tmp.data, stride, dst.data, stride, w, h, mode);
    benchmark::ClobberMemory();
  }
  SetCounters(state, w, h);
}

const Frame kFrames[] = {{1920, 1080}, {640, 480}};

std::string Name(const std::string& c, const char* impl, const Frame& f) {
  return c + "/" + impl + "/" + std::to_string(f.w) + "/" + std::to_string(f.h);
}

int RegisterAll() {
  struct ConvertCase {
    const char* name;
    PixelFormats format;
    OursConvert ours;
  };
  static const ConvertCase kConverts[] = {
      {"NV21ToRGBA", PIXEL_FORMAT_NV21, NV21ToRGBA},
      {"NV12ToRGBA", PIXEL_FORMAT_NV12, NV12ToRGBA},
      {"YUV420ToRGBA", PIXEL_FORMAT_YUV, YUV420ToRGBA},
      {"RAWToRGBA", PIXEL_FORMAT_RAW, RAWToRGBA},
      {"RGBToRGBA", PIXEL_FORMAT_RGB, RGBToRGBA},
      {"RGB565ToRGBA", PIXEL_FORMAT_RGB565, RGB565ToRGBA},
  };
  for (const Frame& f : kFrames) {
    for (const ConvertCase& c : kConverts) {
      benchmark::RegisterBenchmark(Name(c.name, "ours", f).c_str(), Convert, c.format, c.ours,
                                   f.w, f.h);
      benchmark::RegisterBenchmark(Name(c.name, "libyuv", f).c_str(), ConvertLibyuv, c.format,
                                   f.w, f.h);
    }
    for (int flags : {8, 16, 24}) {
      const std::string c = "ApplyTransformation" + std::to_string(flags);
      benchmark::RegisterBenchmark(Name(c, "ours", f).c_str(), Transform, flags, f.w, f.h);
      benchmark::RegisterBenchmark(Name(c, "libyuv", f).c_str(), TransformLibyuv, flags, f.w,
                                   f.h);
    }
    for (int flags : {0, 24}) {
      const std::string c = "ProcessBufferNV21_" + std::to_string(flags);
      benchmark::RegisterBenchmark(Name(c, "ours", f).c_str(), Process, flags, f.w, f.h);
      benchmark::RegisterBenchmark(Name(c, "libyuv", f).c_str(), ProcessLibyuv, flags, f.w,
                                   f.h);
    }
  }
  return 0;
}

const int kRegistered = RegisterAll();

}  // namespace
