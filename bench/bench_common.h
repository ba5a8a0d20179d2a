// Shared by the benchmark files: frames, libyuv's counterpart of each
// format, the camera's source ring and per-call latency percentiles.
#ifndef VANTREL_BENCH_BENCH_COMMON_H_
#define VANTREL_BENCH_BENCH_COMMON_H_

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Vantrel.h"

namespace vbench {

// 64-byte aligned, filled with reproducible noise, returned to the system
// when destroyed.
struct Buffer {
  explicit Buffer(size_t n);
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  uint8_t* data;
  size_t size;

 private:
  size_t mapped_;
};

struct Frame {
  int w, h;
};

typedef void (*OursConvert)(const unsigned char*, unsigned char*, int, int);

// Our six exported converters.
struct ConvertCase {
  const char* name;
  PixelFormats format;
  OursConvert ours;
};
extern const ConvertCase kConverters[6];

// Bytes of one input frame.
size_t InputBytes(PixelFormats f, int w, int h);

// The library's name of the format without its PIXEL_FORMAT_ prefix.
const char* FormatName(PixelFormats f);

// libyuv's nearest counterpart of our converter for `f`, into a packed RGBA
// frame; flipRows uses libyuv's own vertical flip (a negative height). Its
// "ABGR" is R,G,B,A in memory, our order; its "ARGB" is B,G,R,A, which for
// the grey, RGB24 and RGB565 cases costs the same byte work as ours.
void LibyuvConvert(PixelFormats f, const uint8_t* src, uint8_t* dst, int w, int h, bool flipRows);

// What ProcessBuffer with `flags` costs done with libyuv: the conversion
// (flipping rows itself), then ARGBMirror from `tmp` when rows are reversed.
void LibyuvProcess(PixelFormats f, int flags, const uint8_t* src, uint8_t* tmp, uint8_t* dst,
                   int w, int h);

// Size of the last-level data cache, from sysfs (32 MiB when unknown).
size_t LastLevelCacheBytes();

// Source frames whose total exceeds twice the last-level cache, each used in
// turn, so that every call reads a frame that is not in any cache, as a
// camera's DMA delivers it. Rings share one pool: one ring at a time.
class SourceRing {
 public:
  explicit SourceRing(size_t frameBytes);
  const uint8_t* Next();

 private:
  size_t stride_, count_;
  const uint8_t* base_;
  size_t next_ = 0;
};

// Per-call latencies of a manually timed benchmark; Finish reports the
// percentiles as counters p50_us and p99_us.
class Latencies {
 public:
  void Add(benchmark::State& state, double seconds);
  void Finish(benchmark::State& state, int w, int h);

 private:
  std::vector<double> us_;
};

// Items processed = pixels.
void SetPixelCounters(benchmark::State& state, int w, int h);

// <case>/<variant>/<width>/<height>, which scripts/bench_ratios.sh pairs up.
std::string CaseName(const std::string& c, const std::string& variant, const Frame& f);

}  // namespace vbench

#endif  // VANTREL_BENCH_BENCH_COMMON_H_
