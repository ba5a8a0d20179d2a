// The camera entries through the public interface: strided YUV_420_888 and
// RGBA_8888 planes, every rotation and flag, the four colour spaces, and
// every refusal, observed through the callback, the upload and the log.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Vantrel.h"
#include "support/camera_planes.h"
#include "support/reference.h"
#include "support/gl_intercept.h"
#include "support/log_capture.h"
#include "support/stored_frame.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vtest::Chroma;
using vtest::Error;
using vtest::Format;
using vtest::LogLine;
using vtest::TakeLogs;

void SendYuv(const vtest::YuvFrame& f, int rotation, int flags, int colorSpace) {
  ProcessYUVPlanes(f.y, f.yLength, f.yRowStride, f.u, f.uLength, f.v, f.vLength, f.uvRowStride,
                   f.uvPixelStride, f.width, f.height, rotation, flags, colorSpace);
}

class CameraTest : public vtest::StoredFrameTest {};

// Every chroma layout, odd and even sizes, rows of one and columns of one,
// sizes past the tile's band and segment, heights of 8 and 24 (the store's
// line-aligned frames then take quarter turns in whole lines), with and
// without row padding, in every rotation, flag and colour space.
TEST_F(CameraTest, YuvPlanesMatchTheReference) {
  const Chroma layouts[] = {Chroma::kPlanar, Chroma::kNV12, Chroma::kNV21, Chroma::kStride2Apart,
                            Chroma::kStride3};
  const std::pair<int, int> sizes[] = {{1, 1},   {1, 5},   {6, 1},    {2, 2},   {3, 3},  {7, 5},
                                       {33, 18}, {131, 35}, {20, 70}, {9, 8}, {37, 24}};
  uint32_t seed = 1;
  for (Chroma layout : layouts)
    for (const auto& [w, h] : sizes)
      for (int padding : {0, 13}) {
        const vtest::YuvFrame f = vtest::MakeYuvFrame(w, h, layout, padding, seed++);
        for (int rotation : {0, 90, 180, 270})
          for (int flags : {0, 8, 16, 24})
            for (int cs : {VANTREL_BT601_LIMITED, VANTREL_BT601_FULL, VANTREL_BT709_LIMITED,
                           VANTREL_BT709_FULL}) {
              SCOPED_TRACE(Format("%s %dx%d pad %d rotation %d flags %d colour space %d",
                                  vtest::ChromaName(layout), w, h, padding, rotation, flags, cs));
              SendYuv(f, rotation, flags, cs);
              int ow, oh;
              vantrel_test::RefTurnedSize(w, h, rotation, &ow, &oh);
              ExpectStored(ow, oh, vtest::ReferenceYuv(f, rotation, flags, cs));
              if (HasFatalFailure()) return;
            }
      }
}

// Frames of 4 MiB and more with a single flip read their rows from the
// bottom up, fetching the next row ahead; an odd width ends each row on an
// odd pixel. With streaming rows, flipped frames of a width of a multiple of
// 8 are streamed instead, read in order, and so are unflipped ones with the
// AVX-512 rows (which stream widths of a multiple of 16 and hand the others
// to AVX2's).
TEST_F(CameraTest, FramesOf4MiBAndMore) {
  const int h = 1025;
  // Rows that never stream (an odd width) in every chroma layout, and rows
  // that do where the CPU can (1032 on 32-byte, 1024 on 64-byte
  // boundaries), through the reader's direct and gathered chroma.
  const struct {
    int width;
    std::vector<Chroma> layouts;
    std::vector<int> flags;
  } cases[] = {
      {1031, {Chroma::kPlanar, Chroma::kNV12, Chroma::kNV21, Chroma::kStride3}, {0, 8, 16}},
      {1032, {Chroma::kNV21, Chroma::kStride3}, {0, 8, 16, 24}},
      {1024, {Chroma::kPlanar, Chroma::kNV12, Chroma::kNV21, Chroma::kStride3}, {0, 8, 16, 24}},
  };
  uint32_t seed = 500;
  for (const auto& [w, layouts, flagList] : cases) {
    for (Chroma layout : layouts) {
      const vtest::YuvFrame f = vtest::MakeYuvFrame(w, h, layout, 13, seed++);
      const Bytes straight = vtest::ReferenceYuv(f, 0, 0, VANTREL_BT601_FULL);
      for (int flags : flagList) {
        SCOPED_TRACE(Format("%s width %d flags %d", vtest::ChromaName(layout), w, flags));
        SendYuv(f, 0, flags, VANTREL_BT601_FULL);
        ExpectStored(w, h, vantrel_test::RefOrient(straight, w, h, flags));
      }
    }
  }
}

TEST_F(CameraTest, RgbaPlaneMatchesTheReference) {
  const std::pair<int, int> sizes[] = {{1, 1},    {1, 7}, {7, 1},  {5, 3},
                                       {17, 33}, {130, 20}, {9, 8}, {37, 24}};
  uint32_t seed = 100;
  for (const auto& [w, h] : sizes)
    for (int padding : {0, 4, 9})
      for (int rotation : {0, 90, 180, 270})
        for (int flags : {0, 8, 16, 24}) {
          SCOPED_TRACE(Format("%dx%d pad %d rotation %d flags %d", w, h, padding, rotation, flags));
          const vtest::RgbaFrame f = vtest::MakeRgbaFrame(w, h, padding, seed++);
          ProcessRGBAPlane(f.rgba, f.length, f.rowStride, w, h, rotation, flags);
          int ow, oh;
          vantrel_test::RefTurnedSize(w, h, rotation, &ow, &oh);
          ExpectStored(ow, oh, vtest::ReferenceRgba(f, rotation, flags));
          if (HasFatalFailure()) return;
        }
}

// The mapping of a 3x2 frame of labelled pixels, written out by hand:
//   p0 p1 p2
//   p3 p4 p5
TEST_F(CameraTest, RotationAndFlagsOfLabelledPixels) {
  const struct {
    int rotation, flags, ow;
    std::vector<int> order;
  } cases[] = {
      {0, 0, 3, {0, 1, 2, 3, 4, 5}},  {0, 8, 3, {2, 1, 0, 5, 4, 3}},
      {90, 0, 2, {3, 0, 4, 1, 5, 2}}, {90, 8, 2, {0, 3, 1, 4, 2, 5}},
      {90, 16, 2, {5, 2, 4, 1, 3, 0}}, {90, 24, 2, {2, 5, 1, 4, 0, 3}},
      {180, 0, 3, {5, 4, 3, 2, 1, 0}}, {180, 24, 3, {0, 1, 2, 3, 4, 5}},
      {270, 0, 2, {2, 5, 1, 4, 0, 3}}, {270, 8, 2, {5, 2, 4, 1, 3, 0}},
      // Other bits are ignored.
      {270, 1 | 2 | 4 | 32 | 64, 2, {2, 5, 1, 4, 0, 3}},
  };
  uint8_t px[24];
  for (int p = 0; p < 6; ++p) std::memset(px + 4 * p, 10 * (p + 1), 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(Format("rotation %d flags %d", c.rotation, c.flags));
    ProcessRGBAPlane(px, sizeof px, 12, 3, 2, c.rotation, c.flags);
    Bytes want(24);
    for (int p = 0; p < 6; ++p) std::memset(&want[4 * p], 10 * (c.order[p] + 1), 4);
    ExpectStored(c.ow, 6 / c.ow, want);
  }
}

// Rotation 0 of a packed NV21 frame described as planes, in BT.601 limited
// range, is the frame ProcessBuffer stores (two or more rows).
TEST_F(CameraTest, PackedNv21AsPlanesEqualsProcessBuffer) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{2, 2}, {6, 4}, {35, 17}}) {
    SCOPED_TRACE(Format("%dx%d", w, h));
    const size_t luma = static_cast<size_t>(w) * h;
    // Y rows, then (h+1)/2 rows of w bytes of V,U pairs (the last pair whole).
    const size_t size = luma + static_cast<size_t>((h - 1) / 2) * w + ((w - 1) & ~1) + 2;
    vtest::Block packed(size, 1);
    for (size_t k = 0; k < size; ++k) packed.data()[k] = static_cast<uint8_t>(k * 37 + w);
    ProcessBuffer(packed.data(), w, h, static_cast<unsigned>(size), PIXEL_FORMAT_NV21,
                  static_cast<Transformation>(0));
    ASSERT_EQ(calls.size(), 1u);
    calls.clear();
    TakeLogs();
    const Bytes want = vtest::UploadAt(w, h);
    const uint8_t* vu = packed.data() + luma;
    const unsigned chroma = static_cast<unsigned>(size - luma);
    ProcessYUVPlanes(packed.data(), static_cast<unsigned>(luma), w, vu + 1, chroma - 1, vu, chroma,
                     w, 2, w, h, 0, 0, VANTREL_BT601_LIMITED);
    ExpectStored(w, h, want);
  }
}

// Each refusal: one ERROR line, no callback, the stored frame unchanged.
TEST_F(CameraTest, RefusalsLogOneLineAndChangeNothing) {
  const int w = 9, h = 5;
  const vtest::YuvFrame f = vtest::MakeYuvFrame(w, h, Chroma::kNV12, 3, 40);
  const vtest::RgbaFrame g = vtest::MakeRgbaFrame(w, h, 8, 41);
  // A stored frame of the size the refused calls would produce.
  SendYuv(f, 0, 0, 0);
  calls.clear();
  TakeLogs();
  const Bytes stored = vtest::UploadAt(w, h);
  ASSERT_FALSE(stored.empty());

  struct Yuv {
    const uint8_t *y, *u, *v;
    unsigned yl, ul, vl;
    int ys, uvs, ps, w, h, rot, cs;
  };
  const Yuv good{f.y, f.u, f.v, f.yLength, f.uLength, f.vLength, f.yRowStride, f.uvRowStride,
                 f.uvPixelStride, w, h, 0, 0};
  const std::string sizeLine =
      "Invalid frame size %dx%d: must be positive with width*height*4 below 4 GiB";
  const struct {
    std::function<void(Yuv&)> change;
    std::string line;
  } yuvCases[] = {
      {[&](Yuv& a) { a.y = nullptr; },
       Format("Null plane passed as input: y=%p, u=%p, v=%p", nullptr, (const void*)f.u, (const void*)f.v)},
      {[&](Yuv& a) { a.u = nullptr; },
       Format("Null plane passed as input: y=%p, u=%p, v=%p", (const void*)f.y, nullptr, (const void*)f.v)},
      {[&](Yuv& a) { a.v = nullptr; },
       Format("Null plane passed as input: y=%p, u=%p, v=%p", (const void*)f.y, (const void*)f.u, nullptr)},
      {[&](Yuv& a) { a.w = 0; }, Format(sizeLine.c_str(), 0, h)},
      {[&](Yuv& a) { a.h = 0; }, Format(sizeLine.c_str(), w, 0)},
      {[&](Yuv& a) { a.w = -3; }, Format(sizeLine.c_str(), -3, h)},
      {[&](Yuv& a) { a.h = INT_MIN; }, Format(sizeLine.c_str(), w, INT_MIN)},
      // 32768 * 32768 * 4 = 4 GiB exactly; one less row fits.
      {[&](Yuv& a) { a.w = 32768, a.h = 32768; }, Format(sizeLine.c_str(), 32768, 32768)},
      {[&](Yuv& a) { a.w = INT_MAX, a.h = INT_MAX; }, Format(sizeLine.c_str(), INT_MAX, INT_MAX)},
      {[&](Yuv& a) { a.rot = 45; }, "Unsupported rotation: 45 (must be 0, 90, 180 or 270)"},
      {[&](Yuv& a) { a.rot = -90; }, "Unsupported rotation: -90 (must be 0, 90, 180 or 270)"},
      {[&](Yuv& a) { a.rot = 360; }, "Unsupported rotation: 360 (must be 0, 90, 180 or 270)"},
      {[&](Yuv& a) { a.cs = 4; }, "Unsupported colour space: 4"},
      {[&](Yuv& a) { a.cs = INT_MAX; }, Format("Unsupported colour space: %d", INT_MAX)},
      {[&](Yuv& a) { a.cs = -1; }, "Unsupported colour space: -1"},
      {[&](Yuv& a) { a.ys = w - 1; }, Format("Y row stride %d is below the width %d", w - 1, w)},
      {[&](Yuv& a) { a.ys = INT_MIN; }, Format("Y row stride %d is below the width %d", INT_MIN, w)},
      {[&](Yuv& a) { a.ps = 0; }, "Chroma pixel stride 0 is below 1"},
      {[&](Yuv& a) { a.ps = -2; }, "Chroma pixel stride -2 is below 1"},
      // Width 9: five chroma samples, the last at 4 * 2, so 9 bytes a row.
      {[&](Yuv& a) { a.uvs = 8; },
       "Chroma row stride 8 is below 9 for width 9 at pixel stride 2"},
      {[&](Yuv& a) { a.ps = INT_MAX; },
       Format("Chroma row stride %d is below %lld for width 9 at pixel stride %d", f.uvRowStride,
              4LL * INT_MAX + 1, INT_MAX)},
      {[&](Yuv& a) { a.yl = f.yLength - 1; },
       Format("Y plane too short for 9x5: %u bytes given, %u needed", f.yLength - 1, f.yLength)},
      {[&](Yuv& a) { a.ul = f.uLength - 1; },
       Format("U plane too short for 9x5: %u bytes given, %u needed", f.uLength - 1, f.uLength)},
      {[&](Yuv& a) { a.vl = 0; },
       Format("V plane too short for 9x5: 0 bytes given, %u needed", f.vLength)},
      // Strides so large that the reach passes 32 bits: still refused.
      {[&](Yuv& a) { a.ys = INT_MAX; },
       Format("Y plane too short for 9x5: %u bytes given, %llu needed", f.yLength,
              4ULL * INT_MAX + 9)},
      {[&](Yuv& a) { a.uvs = INT_MAX; },
       Format("U plane too short for 9x5: %u bytes given, %llu needed", f.uLength,
              2ULL * INT_MAX + 9)},
  };
  auto expectUnchanged = [&](const std::string& line) {
    EXPECT_EQ(TakeLogs(), std::vector<LogLine>{Error(line)});
    EXPECT_TRUE(calls.empty());
    calls.clear();
    EXPECT_EQ(vtest::UploadAt(w, h), stored);
  };
  for (const auto& c : yuvCases) {
    SCOPED_TRACE(c.line);
    Yuv a = good;
    c.change(a);
    ProcessYUVPlanes(a.y, a.yl, a.ys, a.u, a.ul, a.v, a.vl, a.uvs, a.ps, a.w, a.h, a.rot, 0, a.cs);
    expectUnchanged(c.line);
  }

  struct Rgba {
    const uint8_t* p;
    unsigned len;
    int stride, w, h, rot;
  };
  const Rgba goodRgba{g.rgba, g.length, g.rowStride, w, h, 0};
  const struct {
    std::function<void(Rgba&)> change;
    std::string line;
  } rgbaCases[] = {
      {[&](Rgba& a) { a.p = nullptr; }, Format("Null plane passed as input: rgba=%p", nullptr)},
      {[&](Rgba& a) { a.w = 0; }, Format(sizeLine.c_str(), 0, h)},
      {[&](Rgba& a) { a.h = -1; }, Format(sizeLine.c_str(), w, -1)},
      {[&](Rgba& a) { a.w = 65536, a.h = 16384; }, Format(sizeLine.c_str(), 65536, 16384)},
      {[&](Rgba& a) { a.rot = 1; }, "Unsupported rotation: 1 (must be 0, 90, 180 or 270)"},
      {[&](Rgba& a) { a.stride = 35; }, "RGBA row stride 35 is below 4*width = 36"},
      {[&](Rgba& a) { a.stride = -36; }, "RGBA row stride -36 is below 4*width = 36"},
      // 4*width past INT_MAX: no stride an int can hold is enough.
      {[&](Rgba& a) { a.w = 600000000, a.h = 1; },
       Format("RGBA row stride %d is below 4*width = %lld", g.rowStride, 2400000000LL)},
      {[&](Rgba& a) { a.len = g.length - 1; },
       Format("RGBA plane too short for 9x5: %u bytes given, %u needed", g.length - 1, g.length)},
      {[&](Rgba& a) { a.stride = INT_MAX; },
       Format("RGBA plane too short for 9x5: %u bytes given, %llu needed", g.length,
              4ULL * INT_MAX + 36)},
  };
  for (const auto& c : rgbaCases) {
    SCOPED_TRACE(c.line);
    Rgba a = goodRgba;
    c.change(a);
    ProcessRGBAPlane(a.p, a.len, a.stride, a.w, a.h, a.rot, 0);
    expectUnchanged(c.line);
  }
}

// The exact reach is accepted for every layout and orientation (the planes
// end where their allocations do, so any read past them faults under ASan).
TEST_F(CameraTest, ExactLengthsAreEnough) {
  for (Chroma layout : {Chroma::kPlanar, Chroma::kNV12, Chroma::kNV21, Chroma::kStride3})
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {5, 3}, {4, 6}, {67, 33}})
      for (int rotation : {0, 90, 180, 270}) {
        const vtest::YuvFrame f = vtest::MakeYuvFrame(w, h, layout, 0, 60);
        SendYuv(f, rotation, 0, VANTREL_BT601_FULL);
        EXPECT_EQ(calls.size(), 1u) << vtest::ChromaName(layout) << " " << w << "x" << h;
        calls.clear();
      }
  TakeLogs();
}

TEST_F(CameraTest, CallbackReportsTheTurnedSizeAndItsChange) {
  const vtest::YuvFrame f = vtest::MakeYuvFrame(8, 6, Chroma::kNV21, 0, 70);
  SendYuv(f, 90, 0, 1);   // 6x8: new size
  SendYuv(f, 270, 8, 1);  // 6x8 again
  SendYuv(f, 180, 0, 1);  // 8x6: same bytes, different shape
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ((std::vector<int>{calls[0].width, calls[0].height, calls[1].width, calls[1].height,
                              calls[2].width, calls[2].height}),
            (std::vector<int>{6, 8, 6, 8, 8, 6}));
  EXPECT_EQ(calls[1].sizeChanged, 0);
  TakeLogs();
}

// From inside the callback, on its thread, a camera frame is refused like a
// ProcessBuffer one: one ERROR line, and the frame being reported stays.
const vtest::RgbaFrame* nestedFrame = nullptr;
int nestedCalls = 0;
void SendsFromInside(int, int, int, int) {
  if (nestedCalls++ > 0) return;
  ProcessRGBAPlane(nestedFrame->rgba, nestedFrame->length, nestedFrame->rowStride, 2, 2, 90, 0);
}

TEST_F(CameraTest, FrameFromInsideTheCallbackIsRefused) {
  const vtest::RgbaFrame outer = vtest::MakeRgbaFrame(3, 2, 0, 80);
  const vtest::RgbaFrame inner = vtest::MakeRgbaFrame(2, 2, 0, 81);
  nestedFrame = &inner;
  nestedCalls = 0;
  RegisterTextureUpdateCallback(6, SendsFromInside);
  ProcessRGBAPlane(outer.rgba, outer.length, outer.rowStride, 3, 2, 0, 0);
  UnregisterTextureUpdateCallback(6, SendsFromInside);
  EXPECT_EQ(nestedCalls, 1);
  std::vector<LogLine> errors;
  for (const LogLine& l : TakeLogs())
    if (l.priority == 6) errors.push_back(l);
  EXPECT_EQ(errors,
            std::vector<LogLine>{Error("Frame refused: delivered from inside the texture update callback")});
  EXPECT_EQ(vtest::UploadAt(3, 2), vtest::ReferenceRgba(outer, 0, 0));
}

}  // namespace
