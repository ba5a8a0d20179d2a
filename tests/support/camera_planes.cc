#include "support/camera_planes.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "support/reference.h"

namespace vtest {

const char* ChromaName(Chroma c) {
  switch (c) {
    case Chroma::kPlanar: return "planar";
    case Chroma::kNV12: return "nv12";
    case Chroma::kNV21: return "nv21";
    case Chroma::kStride2Apart: return "stride2apart";
    case Chroma::kStride3: return "stride3";
  }
  return "?";
}

Block::Block(size_t bytes, int misalign)
    : storage_(new uint8_t[bytes + static_cast<size_t>(misalign)]),
      data_(storage_.get() + misalign) {}

namespace {

void Fill(uint8_t* p, size_t n, std::mt19937* rng) {
  for (size_t k = 0; k < n; ++k) p[k] = static_cast<uint8_t>((*rng)());
}

}  // namespace

YuvFrame MakeYuvFrame(int width, int height, Chroma chroma, int padding, uint32_t seed) {
  std::mt19937 rng(seed);
  YuvFrame f{};
  f.width = width;
  f.height = height;
  f.yRowStride = width + padding;
  f.uvPixelStride = chroma == Chroma::kPlanar ? 1 : chroma == Chroma::kStride3 ? 3 : 2;
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  f.uvRowStride = (cw - 1) * f.uvPixelStride + 1 + padding;
  f.yLength = static_cast<unsigned>((height - 1) * f.yRowStride + width);
  const unsigned uv = static_cast<unsigned>((ch - 1) * f.uvRowStride + (cw - 1) * f.uvPixelStride + 1);
  f.uLength = f.vLength = uv;
  const int misalign = static_cast<int>(seed % 4);

  f.blocks.push_back(std::make_unique<Block>(f.yLength, misalign));
  Fill(f.blocks.back()->data(), f.yLength, &rng);
  f.y = f.blocks.back()->data();
  switch (chroma) {
    case Chroma::kPlanar:
    case Chroma::kStride2Apart:
      for (const uint8_t** p : {&f.u, &f.v}) {
        f.blocks.push_back(std::make_unique<Block>(uv, (misalign + 1) % 4));
        Fill(f.blocks.back()->data(), uv, &rng);
        *p = f.blocks.back()->data();
      }
      break;
    case Chroma::kNV12:
    case Chroma::kNV21:
    case Chroma::kStride3: {
      // One block of uv + 1 bytes; the first plane's last sample is the
      // byte before the block's last. Camera buffers give that plane one
      // byte less capacity than the other, as here.
      f.blocks.push_back(std::make_unique<Block>(uv + 1, (misalign + 2) % 4));
      uint8_t* b = f.blocks.back()->data();
      Fill(b, uv + 1, &rng);
      if (chroma == Chroma::kNV21) {
        f.v = b;
        f.u = b + 1;
      } else {
        f.u = b;
        f.v = b + 1;
      }
      break;
    }
  }
  return f;
}

RgbaFrame MakeRgbaFrame(int width, int height, int padding, uint32_t seed) {
  std::mt19937 rng(seed);
  RgbaFrame f{};
  f.width = width;
  f.height = height;
  f.rowStride = 4 * width + padding;
  f.length = static_cast<unsigned>((height - 1) * f.rowStride + 4 * width);
  f.block = std::make_unique<Block>(f.length, static_cast<int>(seed % 4));
  Fill(f.block->data(), f.length, &rng);
  f.rgba = f.block->data();
  return f;
}

Packed422Frame MakePacked422Frame(int width, int height, int padding, uint32_t seed) {
  std::mt19937 rng(seed);
  Packed422Frame f{};
  f.width = width;
  f.height = height;
  f.rowStride = 2 * width + padding;
  f.length = static_cast<unsigned>((height - 1) * f.rowStride + 2 * width);
  f.block = std::make_unique<Block>(f.length, static_cast<int>(seed % 4));
  Fill(f.block->data(), f.length, &rng);
  f.data = f.block->data();
  return f;
}

std::vector<uint8_t> ReferenceYuv(const YuvFrame& f, int rotation, int flags, int colorSpace) {
  return vantrel_test::RefTurnedFrame(f.width, f.height, rotation, flags,
                                      [&](int i, int j, uint8_t* out) {
    const size_t c = static_cast<size_t>(i / 2) * f.uvRowStride +
                     static_cast<size_t>(j / 2) * f.uvPixelStride;
    vantrel_test::RefYuvPixelIn(colorSpace, f.y[static_cast<size_t>(i) * f.yRowStride + j], f.u[c],
                                f.v[c], out);
  });
}

std::vector<uint8_t> ReferenceRgba(const RgbaFrame& f, int rotation, int flags) {
  return vantrel_test::RefTurnedFrame(f.width, f.height, rotation, flags,
                                      [&](int i, int j, uint8_t* out) {
    std::memcpy(out, f.rgba + static_cast<size_t>(i) * f.rowStride + 4 * static_cast<size_t>(j), 4);
  });
}

}  // namespace vtest

namespace vtest {

std::vector<uint8_t> ReferencePacked422(const Packed422Frame& f, int layout, int rotation,
                                        int flags, int colorSpace) {
  return vantrel_test::RefTurnedFrame(f.width, f.height, rotation, flags,
                                      [&](int i, int j, uint8_t* out) {
    vantrel_test::RefPacked422Pixel(layout, colorSpace, f.data, static_cast<size_t>(f.rowStride),
                                    i, j, out);
  });
}

}  // namespace vtest
