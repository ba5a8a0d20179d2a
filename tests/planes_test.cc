// The camera planes' internals: every transpose kernel against its
// reference, and the fused convert-and-turn walk at every width and height
// across the tile's band and segment edges, with exact-size planes at the
// ends of their allocations, unaligned output and guard bytes around it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/cpu.h"
#include "convert/planes.h"
#include "support/camera_planes.h"
#include "support/reference.h"
#include "transform/orientation.h"
#include "transform/rotate.h"

namespace vantrel {
namespace {

constexpr uint8_t kGuard = 0xA5;

struct TransposeCase {
  const char* name;
  int cpuFlag;
  TransposeFunc simd;
};
void PrintTo(const TransposeCase& c, std::ostream* os) { *os << c.name; }

class TransposeKernel : public testing::TestWithParam<TransposeCase> {};

// rows x cols pixels, both stride signs, padded rows on both sides.
TEST_P(TransposeKernel, MatchesReference) {
  const TransposeCase& k = GetParam();
  if (!TestCpuFlag(k.cpuFlag)) GTEST_SKIP() << "ISA not available on this CPU";
  std::vector<int> sizes;
  for (int n = 1; n <= 19; ++n) sizes.push_back(n);
  for (int n : {31, 32, 33, 64, 67}) sizes.push_back(n);
  std::mt19937 rng(5);
  for (int rows : sizes)
    for (int cols : sizes)
      for (int variant = 0; variant < 4; ++variant) {
        const bool flipSrc = variant & 1, flipDst = variant & 2;
        const int offset = (rows + cols + variant) % 4;
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols) + " variant " +
                     std::to_string(variant));
        const ptrdiff_t srcStride = 4 * cols + offset, dstStride = 4 * rows + 3;
        // Exactly the bytes read, at the end of the allocation, misaligned.
        const size_t srcBytes = static_cast<size_t>((rows - 1) * srcStride + 4 * cols);
        vtest::Block src(srcBytes, offset);
        for (size_t b = 0; b < srcBytes; ++b) src.data()[b] = static_cast<uint8_t>(rng());
        const size_t dstBytes = static_cast<size_t>((cols - 1) * dstStride + 4 * rows);
        std::vector<uint8_t> want(dstBytes + 16 + offset, kGuard), got = want;
        auto run = [&](TransposeFunc f, uint8_t* out) {
          const uint8_t* s = flipSrc ? src.data() + (rows - 1) * srcStride : src.data();
          uint8_t* d = flipDst ? out + (cols - 1) * dstStride : out;
          f(s, flipSrc ? -srcStride : srcStride, d, flipDst ? -dstStride : dstStride, rows, cols);
        };
        run(TransposeRGBA_C, want.data() + offset);
        run(k.simd, got.data() + offset);
        ASSERT_EQ(got, want);
      }
}

const std::vector<TransposeCase> kTransposeCases = {
#if defined(VANTREL_HAVE_SSE2)
    {"TransposeRGBA_SSE2", kCpuHasSSE2, TransposeRGBA_SSE2},
#endif
#if defined(VANTREL_HAVE_AVX2)
    {"TransposeRGBA_AVX2", kCpuHasAVX2, TransposeRGBA_AVX2},
#endif
#if defined(VANTREL_HAVE_NEON)
    {"TransposeRGBA_NEON", kCpuHasNEON, TransposeRGBA_NEON},
#endif
};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TransposeKernel);
INSTANTIATE_TEST_SUITE_P(Block, TransposeKernel, testing::ValuesIn(kTransposeCases),
                         [](const testing::TestParamInfo<TransposeCase>& i) {
                           return std::string(i.param.name);
                         });

// Output with guard bytes on both sides, starting `offset` bytes past a
// 64-byte line (offset 0: aligned as the store's frames are, which quarter
// turns write in whole lines when the output stride allows).
struct GuardedFrame {
  GuardedFrame(size_t bytes, int offset) : buf(bytes + 160 + offset, kGuard), n(bytes) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(buf.data()) + 32;
    at = static_cast<size_t>((base + 63) / 64 * 64 + offset - reinterpret_cast<uintptr_t>(buf.data()));
  }
  uint8_t* data() { return buf.data() + at; }
  std::vector<uint8_t> Bytes() const { return {buf.begin() + at, buf.begin() + at + n}; }
  bool GuardsIntact() const {
    for (size_t k = 0; k < buf.size(); ++k)
      if ((k < at || k >= at + n) && buf[k] != kGuard) return false;
    return true;
  }
  std::vector<uint8_t> buf;
  size_t at, n;
};

struct LinesCase {
  const char* name;
  int cpuFlag;
  TransposeLinesFunc simd;
};
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class TransposeLinesKernel : public testing::TestWithParam<LinesCase> {};

// Bands of 8 and 16 rows into output rows that start on a line, halfway
// into one, or on a line and halfway by turns; every mode, both stride signs
// on both sides, the source misaligned and ending at its allocation. The
// whole output frame and the carry slots are compared.
TEST_P(TransposeLinesKernel, MatchesReference) {
  const LinesCase& k = GetParam();
  if (!TestCpuFlag(k.cpuFlag)) GTEST_SKIP() << "ISA not available on this CPU";
  std::vector<int> sizes;
  for (int n = 1; n <= 19; ++n) sizes.push_back(n);
  for (int n : {31, 32, 33, 64, 67}) sizes.push_back(n);
  std::mt19937 rng(9);
  for (int rows : {8, 16})
    for (int cols : sizes)
      for (int variant = 0; variant < 64; ++variant) {
        const bool flipSrc = variant & 1, flipDst = variant & 2, halfway = variant & 4;
        const int mode = (variant >> 3) & 3;
        const bool startsMidLine = variant & 32;
        const int offset = (cols + variant) % 4;
        SCOPED_TRACE(std::to_string(rows) + " rows, " + std::to_string(cols) + " cols, variant " +
                     std::to_string(variant));
        const ptrdiff_t srcStride = 4 * cols + offset;
        const size_t srcBytes = static_cast<size_t>((rows - 1) * srcStride + 4 * cols);
        vtest::Block src(srcBytes, offset);
        for (size_t b = 0; b < srcBytes; ++b) src.data()[b] = static_cast<uint8_t>(rng());
        // Output rows of 48 or 56 pixels; the band at pixel 16 of each (or
        // 24), so that the halves beside it are in the frame.
        const ptrdiff_t dstStride = halfway ? 224 : 192;
        const size_t frameBytes = static_cast<size_t>(cols) * dstStride;
        std::vector<uint8_t> noise(frameBytes + 32 * (cols / 2 + 1));
        for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
        GuardedFrame want(frameBytes, 0), got(frameBytes, 0);
        std::memcpy(want.data(), noise.data(), frameBytes);
        std::memcpy(got.data(), noise.data(), frameBytes);
        std::vector<uint8_t> wantCarry(noise.begin() + frameBytes, noise.end()), gotCarry = wantCarry;
        auto run = [&](TransposeLinesFunc f, uint8_t* frame, uint8_t* carry) {
          const uint8_t* s = flipSrc ? src.data() + (rows - 1) * srcStride : src.data();
          uint8_t* d =
              (flipDst ? frame + (cols - 1) * dstStride : frame) + (startsMidLine ? 96 : 64);
          f(s, flipSrc ? -srcStride : srcStride, d, flipDst ? -dstStride : dstStride, rows, cols,
            carry, mode);
        };
        run(TransposeLinesRGBA_C, want.data(), wantCarry.data());
        run(k.simd, got.data(), gotCarry.data());
        ASSERT_TRUE(got.GuardsIntact());
        ASSERT_EQ(got.Bytes(), want.Bytes());
        ASSERT_EQ(gotCarry, wantCarry);
      }
}

const std::vector<LinesCase> kLinesCases = {
#if defined(VANTREL_HAVE_AVX2)
    {"TransposeLinesRGBA_AVX2", kCpuHasAVX2, TransposeLinesRGBA_AVX2},
#endif
#if defined(VANTREL_HAVE_NEON) && defined(__aarch64__)
    {"TransposeLinesRGBA_NEON", kCpuHasNEON, TransposeLinesRGBA_NEON},
#endif
};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TransposeLinesKernel);
INSTANTIATE_TEST_SUITE_P(Band, TransposeLinesKernel, testing::ValuesIn(kLinesCases),
                         [](const testing::TestParamInfo<LinesCase>& i) {
                           return std::string(i.param.name);
                         });

int QuarterTurns(int rotation) { return rotation / 90; }

// The converters' working memory, as the store hands it over.
uint8_t* Scratch() {
  alignas(64) static uint8_t scratch[kFrameScratchBytes];
  return scratch;
}

const vtest::Chroma kLayouts[] = {vtest::Chroma::kPlanar, vtest::Chroma::kNV12,
                                  vtest::Chroma::kNV21, vtest::Chroma::kStride2Apart,
                                  vtest::Chroma::kStride3};

// Output at `offset` bytes past a line; -1: seed % 4.
void CheckYuv(int w, int h, int rotation, int flags, int cs, vtest::Chroma layout, int padding,
              uint32_t seed, int offset = -1) {
  if (offset < 0) offset = static_cast<int>(seed % 4);
  SCOPED_TRACE(std::string(vtest::ChromaName(layout)) + " " + std::to_string(w) + "x" +
               std::to_string(h) + " rotation " + std::to_string(rotation) + " flags " +
               std::to_string(flags) + " colour space " + std::to_string(cs) + " offset " +
               std::to_string(offset));
  const vtest::YuvFrame f = vtest::MakeYuvFrame(w, h, layout, padding, seed);
  const YuvPlanes planes{f.y, f.u, f.v, f.yRowStride, f.uvRowStride, f.uvPixelStride, w, h};
  GuardedFrame out(static_cast<size_t>(w) * h * 4, offset);
  ConvertYuvPlanes(planes, cs, Orientation::FromQuarterTurns(QuarterTurns(rotation), flags),
                   out.data(), Scratch());
  ASSERT_TRUE(out.GuardsIntact());
  ASSERT_EQ(out.Bytes(), vtest::ReferenceYuv(f, rotation, flags, cs));
}

// Quarter turns at every width to 70 and every height across two bands (16
// rows), every layout, flag and colour space in turn. Heights that are a
// multiple of 8 also go to a line-aligned output, which takes the whole-line
// walk: every flag there, so that the bands run both ways.
TEST(CameraPlanes, QuarterTurnsAtEverySize) {
  uint32_t seed = 1;
  for (int w = 1; w <= 70; ++w)
    for (int h = 1; h <= 35; ++h)
      for (int rotation : {90, 270}) {
        CheckYuv(w, h, rotation, ((w + h) % 4) * 8, (w * 3 + h) % 3, kLayouts[(w + 2 * h) % 5],
                 (w + h) % 3, seed++);
        if (h % 8 == 0) {
          for (int flags : {0, 8, 16, 24}) {
            CheckYuv(w, h, rotation, flags, (w + h) % 3, kLayouts[(w + h) % 5], w % 3, seed++, 0);
          }
        }
        if (testing::Test::HasFatalFailure()) return;
      }
}

TEST(CameraPlanes, StraightAndHalfTurnsAtEveryWidth) {
  uint32_t seed = 7;
  for (int w = 1; w <= 70; ++w)
    for (int h : {1, 2, 3})
      for (int rotation : {0, 180})
        for (int flags : {0, 8}) {
          CheckYuv(w, h, rotation, flags, w % 3, kLayouts[(w + h) % 5], 1, seed++);
          if (testing::Test::HasFatalFailure()) return;
        }
}

// Gathered chroma comes in chunks of 256 pixels and quarter turns in
// segments of 1024: rows on both sides of each, every orientation.
TEST(CameraPlanes, WideRowsAcrossChunksAndSegments) {
  for (int w : {255, 256, 257, 600, 1023, 1024, 1025, 2049})
    for (int rotation : {0, 90, 180, 270})
      for (int flags : {0, 8, 16}) {
        CheckYuv(w, 3, rotation, flags, 1, vtest::Chroma::kStride3, 5, 40u + w);
        CheckYuv(w, 17, rotation, flags, 2, vtest::Chroma::kNV21, 0, 41u + w);
        // Whole lines: output strides of 24 and 32 pixels, line-aligned.
        if (rotation % 180 != 0) {
          CheckYuv(w, 24, rotation, flags, 1, vtest::Chroma::kNV21, 0, 42u + w, 0);
          CheckYuv(w, 32, rotation, flags | 16, 0, vtest::Chroma::kPlanar, 3, 43u + w, 0);
        }
        if (testing::Test::HasFatalFailure()) return;
      }
  for (int w : {1023, 1025, 2049})
    for (int h : {17, 24, 32})
      for (int rotation : {90, 270})
        for (int offset : {w % 4, 0}) {
          SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " rotation " +
                       std::to_string(rotation) + " offset " + std::to_string(offset));
          const vtest::RgbaFrame f = vtest::MakeRgbaFrame(w, h, 8, 50u + w);
          GuardedFrame out(static_cast<size_t>(w) * h * 4, offset);
          CopyRgbaPlane({f.rgba, f.rowStride, w, h},
                        Orientation::FromQuarterTurns(QuarterTurns(rotation), 8), out.data(),
                        Scratch());
          ASSERT_TRUE(out.GuardsIntact());
          ASSERT_EQ(out.Bytes(), vtest::ReferenceRgba(f, rotation, 8));
        }
}

TEST(CameraPlanes, RgbaAtEverySize) {
  uint32_t seed = 3;
  for (int w = 1; w <= 70; ++w)
    for (int h = 1; h <= 35; h += (w % 2 ? 1 : 3))
      for (int rotation : {0, 90, 180, 270}) {
        const int flags = ((w + h + rotation / 90) % 4) * 8;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " rotation " +
                     std::to_string(rotation) + " flags " + std::to_string(flags));
        const vtest::RgbaFrame f = vtest::MakeRgbaFrame(w, h, (w + h) % 5, seed++);
        // Line-aligned output as well where the whole-line walk can take it.
        for (int offset : {static_cast<int>(seed % 4), 0}) {
          if (offset == 0 && h % 8 != 0) continue;
          SCOPED_TRACE("offset " + std::to_string(offset));
          GuardedFrame out(static_cast<size_t>(w) * h * 4, offset);
          CopyRgbaPlane({f.rgba, f.rowStride, w, h},
                        Orientation::FromQuarterTurns(QuarterTurns(rotation), flags), out.data(),
                      Scratch());
          ASSERT_TRUE(out.GuardsIntact());
          ASSERT_EQ(out.Bytes(), vtest::ReferenceRgba(f, rotation, flags));
        }
      }
}

}  // namespace
}  // namespace vantrel
