#include "bench_common.h"

#include <libyuv.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <cstring>

#include "convert/formats.h"
#include "support/percentile.h"

// The library logs through liblog (YUV420ToRGBA on every frame, the others on
// errors); this definition takes the library's calls, keeping the logger out
// of the measurement and out of the output. Default visibility, so that the
// executable exports it over the project-wide hidden default.
extern "C" __attribute__((visibility("default"))) int __android_log_print(int, const char*,
                                                                          const char*, ...) {
  return 0;
}

namespace vbench {

Buffer::Buffer(size_t n) : size(n) {
  // Straight from the kernel and back: the heap kept growing across runs of
  // frame-sized blocks (tens of megabytes a repetition) until the OOM killer
  // stepped in. Page-aligned, so 64-byte aligned.
  const size_t rounded = (n + 63) / 64 * 64;
  mapped_ = (rounded + 4095) / 4096 * 4096;
  void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) std::abort();
  data = static_cast<uint8_t*>(p);
  // xorshift64: fast enough for the source pool's hundred megabytes.
  uint64_t x = 0x9e3779b97f4a7c15u ^ n;
  for (size_t i = 0; i < rounded; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(data + i, &x, 8);
  }
}

Buffer::~Buffer() { munmap(data, mapped_); }

const ConvertCase kConverters[6] = {
    {"NV21ToRGBA", PIXEL_FORMAT_NV21, NV21ToRGBA},
    {"NV12ToRGBA", PIXEL_FORMAT_NV12, NV12ToRGBA},
    {"YUV420ToRGBA", PIXEL_FORMAT_YUV, YUV420ToRGBA},
    {"RAWToRGBA", PIXEL_FORMAT_RAW, RAWToRGBA},
    {"RGBToRGBA", PIXEL_FORMAT_RGB, RGBToRGBA},
    {"RGB565ToRGBA", PIXEL_FORMAT_RGB565, RGB565ToRGBA},
};

size_t InputBytes(PixelFormats f, int w, int h) {
  return static_cast<size_t>(vantrel::InputBytesReached(f, w, h));
}

const char* FormatName(PixelFormats f) {
  const char* name = PixelFormatToString(f);
  const size_t prefix = std::strlen("PIXEL_FORMAT_");
  return std::strncmp(name, "PIXEL_FORMAT_", prefix) == 0 ? name + prefix : name;
}

void LibyuvConvert(PixelFormats f, const uint8_t* src, uint8_t* dst, int w, int h,
                   bool flipRows) {
  const uint8_t* c = src + static_cast<size_t>(w) * h;
  const int stride = w * 4;
  const int hh = flipRows ? -h : h;
  switch (f) {
    case PIXEL_FORMAT_NV21: libyuv::NV21ToABGR(src, w, c, w, dst, stride, w, hh); break;
    case PIXEL_FORMAT_NV12: libyuv::NV12ToABGR(src, w, c, w, dst, stride, w, hh); break;
    case PIXEL_FORMAT_YUV:
      libyuv::I420ToABGR(src, w, c, w / 2, c + static_cast<size_t>(w / 2) * (h / 2), w / 2, dst,
                         stride, w, hh);
      break;
    case PIXEL_FORMAT_RAW: libyuv::J400ToARGB(src, w, dst, stride, w, hh); break;
    case PIXEL_FORMAT_RGB: libyuv::RGB24ToARGB(src, w * 3, dst, stride, w, hh); break;
    case PIXEL_FORMAT_RGB565: libyuv::RGB565ToARGB(src, w * 2, dst, stride, w, hh); break;
    case PIXEL_FORMAT_RGBX: libyuv::ARGBCopy(src, stride, dst, stride, w, hh); break;
  }
}

void LibyuvProcess(PixelFormats f, int flags, const uint8_t* src, uint8_t* tmp, uint8_t* dst,
                   int w, int h) {
  const bool flipRows = (flags & FLIP_VERTICAL) != 0;
  if ((flags & FLIP_HORIZONTAL) == 0) {
    LibyuvConvert(f, src, dst, w, h, flipRows);
    return;
  }
  if (f == PIXEL_FORMAT_RGBX) {
    libyuv::ARGBMirror(src, w * 4, dst, w * 4, w, flipRows ? -h : h);
    return;
  }
  LibyuvConvert(f, src, tmp, w, h, flipRows);
  libyuv::ARGBMirror(tmp, w * 4, dst, w * 4, w, h);
}

size_t LastLevelCacheBytes() {
  size_t best = 0;
  int bestLevel = 0;
  for (int i = 0; i < 8; ++i) {
    const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(i) + "/";
    std::ifstream levelFile(dir + "level"), typeFile(dir + "type"), sizeFile(dir + "size");
    int level = 0;
    std::string type, size;
    if (!(levelFile >> level) || !(typeFile >> type) || !(sizeFile >> size)) continue;
    if (type == "Instruction" || level < bestLevel) continue;
    size_t bytes = std::strtoull(size.c_str(), nullptr, 10);
    if (size.back() == 'K') bytes <<= 10;
    if (size.back() == 'M') bytes <<= 20;
    bestLevel = level;
    best = bytes;
  }
  return best != 0 ? best : size_t{32} << 20;
}

namespace {
// One pool of noise for every ring, allocated and filled once (a ring per
// case would cost a second of filling per repetition).
Buffer* Pool(size_t bytes) {
  static std::unique_ptr<Buffer> pool;
  if (!pool || pool->size < bytes) pool.reset(new Buffer(bytes));
  return pool.get();
}
}  // namespace

SourceRing::SourceRing(size_t frameBytes)
    : stride_((frameBytes + 63) / 64 * 64),
      count_(std::max<size_t>(2, 2 * LastLevelCacheBytes() / frameBytes + 1)),
      base_(Pool(stride_ * count_)->data) {}

const uint8_t* SourceRing::Next() {
  const uint8_t* f = base_ + next_ * stride_;
  next_ = (next_ + 1) % count_;
  return f;
}

void Latencies::Add(benchmark::State& state, double seconds) {
  state.SetIterationTime(seconds);
  us_.push_back(seconds * 1e6);
}

void Latencies::Finish(benchmark::State& state, int w, int h) {
  state.counters["p50_us"] = vtest::Percentile(us_, 0.50);
  state.counters["p99_us"] = vtest::Percentile(us_, 0.99);
  SetPixelCounters(state, w, h);
}

void SetPixelCounters(benchmark::State& state, int w, int h) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w) * h);
}

std::string CaseName(const std::string& c, const std::string& variant, const Frame& f) {
  return c + "/" + variant + "/" + std::to_string(f.w) + "/" + std::to_string(f.h);
}

}  // namespace vbench
