// Camera planes: 1920x1080 YUV_420_888 in the NV21 layout a camera hands
// over (rows padded to 2048, U one byte after V), and padded RGBA_8888,
// through the camera entries beside libyuv's Android420ToABGR (and
// ARGBRotate for the quarter turn) on the same planes, and packed 4:2:2 rows
// through ProcessPackedYUV422 beside libyuv's YUY2ToARGB and UYVYToARGB. Names follow
// vantrel_bench.cc's <case>/<ours|libyuv>/<width>/<height>.
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Vantrel.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kStride = 2048;

struct Planes {
  Planes() : block(static_cast<size_t>(kStride) * kHeight * 3 / 2 + 64) {
    std::mt19937 rng(11);
    for (auto& b : block) b = static_cast<uint8_t>(rng());
    y = block.data();
    v = y + static_cast<size_t>(kStride) * kHeight;
    u = v + 1;
    yLength = static_cast<unsigned>((kHeight - 1) * kStride + kWidth);
    vLength = static_cast<unsigned>((kHeight / 2 - 1) * kStride + kWidth - 1);
    uLength = vLength;
  }
  std::vector<uint8_t> block;
  const uint8_t *y, *u, *v;
  unsigned yLength, uLength, vLength;
};

const Planes& CameraPlanes() {
  static const Planes p;
  return p;
}

void Items(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

void CameraYuv(benchmark::State& state, int rotation, int colorSpace) {
  const Planes& p = CameraPlanes();
  for (auto _ : state) {
    ProcessYUVPlanes(p.y, p.yLength, kStride, p.u, p.uLength, p.v, p.vLength, kStride, 2, kWidth,
                     kHeight, rotation, 0, colorSpace);
    benchmark::ClobberMemory();
  }
  Items(state);
}

// libyuv's conversion into the frame, and for a turn into a scratch frame
// first: it has no fused rotation for this layout.
void CameraYuvLibyuv(benchmark::State& state, int rotation) {
  const Planes& p = CameraPlanes();
  std::vector<uint8_t> tmp(static_cast<size_t>(kWidth) * kHeight * 4);
  std::vector<uint8_t> dst(tmp.size());
  for (auto _ : state) {
    uint8_t* out = rotation == 0 ? dst.data() : tmp.data();
    libyuv::Android420ToABGR(p.y, kStride, p.u, kStride, p.v, kStride, 2, out, kWidth * 4, kWidth,
                             kHeight);
    if (rotation != 0) {
      libyuv::ARGBRotate(tmp.data(), kWidth * 4, dst.data(), kHeight * 4, kWidth, kHeight,
                         static_cast<libyuv::RotationMode>(rotation));
    }
    benchmark::ClobberMemory();
  }
  Items(state);
}

struct RgbaPlane {
  RgbaPlane() : data(static_cast<size_t>(kWidth * 4 + 256) * kHeight) {
    std::mt19937 rng(12);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
  }
  std::vector<uint8_t> data;
};

void CameraRgba(benchmark::State& state, int rotation) {
  static const RgbaPlane plane;
  const int stride = kWidth * 4 + 256;
  for (auto _ : state) {
    ProcessRGBAPlane(plane.data.data(), static_cast<unsigned>(plane.data.size()), stride, kWidth,
                     kHeight, rotation, 0);
    benchmark::ClobberMemory();
  }
  Items(state);
}

void CameraRgbaLibyuv(benchmark::State& state, int rotation) {
  static const RgbaPlane plane;
  const int stride = kWidth * 4 + 256;
  std::vector<uint8_t> dst(static_cast<size_t>(kWidth) * kHeight * 4);
  const int dstStride = (rotation == 0 ? kWidth : kHeight) * 4;
  for (auto _ : state) {
    libyuv::ARGBRotate(plane.data.data(), stride, dst.data(), dstStride, kWidth, kHeight,
                       static_cast<libyuv::RotationMode>(rotation));
    benchmark::ClobberMemory();
  }
  Items(state);
}

// Packed 4:2:2 as a USB camera delivers it: 1920x1080, rows padded to 4096
// bytes. libyuv's YUY2ToARGB / UYVYToARGB (B,G,R,A in memory: the same work
// as our R,G,B,A) are BT.601 limited range, as our row beside them.
constexpr int kPacked422Stride = 4096;

struct Packed422Rows {
  Packed422Rows() : data(static_cast<size_t>(kPacked422Stride) * kHeight) {
    std::mt19937 rng(13);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    length = static_cast<unsigned>((kHeight - 1) * kPacked422Stride + 2 * kWidth);
  }
  std::vector<uint8_t> data;
  unsigned length;
};

const Packed422Rows& Packed422() {
  static const Packed422Rows p;
  return p;
}

void CameraPacked422(benchmark::State& state, int layout, int rotation, int colorSpace) {
  const Packed422Rows& p = Packed422();
  for (auto _ : state) {
    ProcessPackedYUV422(p.data.data(), p.length, kPacked422Stride, kWidth, kHeight, layout,
                        rotation, 0, colorSpace);
    benchmark::ClobberMemory();
  }
  Items(state);
}

// libyuv converts into the frame, or for a turn into a scratch frame that
// ARGBRotate turns.
void CameraPacked422Libyuv(benchmark::State& state, int layout, int rotation) {
  const Packed422Rows& p = Packed422();
  std::vector<uint8_t> tmp(static_cast<size_t>(kWidth) * kHeight * 4);
  std::vector<uint8_t> dst(tmp.size());
  for (auto _ : state) {
    uint8_t* out = rotation == 0 ? dst.data() : tmp.data();
    if (layout == VANTREL_YUYV) {
      libyuv::YUY2ToARGB(p.data.data(), kPacked422Stride, out, kWidth * 4, kWidth, kHeight);
    } else {
      libyuv::UYVYToARGB(p.data.data(), kPacked422Stride, out, kWidth * 4, kWidth, kHeight);
    }
    if (rotation != 0) {
      libyuv::ARGBRotate(tmp.data(), kWidth * 4, dst.data(), kHeight * 4, kWidth, kHeight,
                         static_cast<libyuv::RotationMode>(rotation));
    }
    benchmark::ClobberMemory();
  }
  Items(state);
}

std::string Name(const std::string& c, const char* impl) {
  return c + "/" + impl + "/" + std::to_string(kWidth) + "/" + std::to_string(kHeight);
}

int RegisterCamera() {
  for (int rotation : {0, 90}) {
    const std::string r = std::to_string(rotation);
    // libyuv's Android420ToABGR is BT.601 limited range: the like-for-like row.
    benchmark::RegisterBenchmark(Name("CameraNV21_" + r, "ours").c_str(), CameraYuv, rotation,
                                 VANTREL_BT601_LIMITED);
    benchmark::RegisterBenchmark(Name("CameraNV21_" + r, "libyuv").c_str(), CameraYuvLibyuv,
                                 rotation);
    benchmark::RegisterBenchmark(Name("CameraNV21Full_" + r, "ours").c_str(), CameraYuv,
                                 rotation, VANTREL_BT601_FULL);
    benchmark::RegisterBenchmark(Name("CameraRGBA_" + r, "ours").c_str(), CameraRgba, rotation);
    benchmark::RegisterBenchmark(Name("CameraRGBA_" + r, "libyuv").c_str(), CameraRgbaLibyuv,
                                 rotation);
    for (int layout : {VANTREL_YUYV, VANTREL_UYVY}) {
      const std::string c = std::string(layout == VANTREL_YUYV ? "CameraYUYV_" : "CameraUYVY_") + r;
      benchmark::RegisterBenchmark(Name(c, "ours").c_str(), CameraPacked422, layout, rotation,
                                   VANTREL_BT601_LIMITED);
      benchmark::RegisterBenchmark(Name(c, "libyuv").c_str(), CameraPacked422Libyuv, layout,
                                   rotation);
    }
  }
  return 0;
}

const int kCameraRegistered = RegisterCamera();

}  // namespace
