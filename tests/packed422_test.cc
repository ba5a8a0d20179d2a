// ProcessPackedYUV422 through the public interface: YUYV and UYVY rows with
// and without padding, odd heights, sizes past the turn's band and segment,
// every rotation, flag and colour space against the oracle
// (support/reference.h), and every refusal, observed through the callback,
// the upload and the log.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Vantrel.h"
#include "support/camera_planes.h"
#include "support/gl_intercept.h"
#include "support/log_capture.h"
#include "support/stored_frame.h"
#include "support/reference.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vtest::Error;
using vtest::Format;
using vtest::LogLine;
using vtest::TakeLogs;

const char* LayoutName(int layout) { return layout == VANTREL_YUYV ? "YUYV" : "UYVY"; }

class Packed422Test : public vtest::StoredFrameTest {};

void Send(const vtest::Packed422Frame& f, int layout, int rotation, int flags, int colorSpace) {
  ProcessPackedYUV422(f.data, f.length, f.rowStride, f.width, f.height, layout, rotation, flags,
                      colorSpace);
}

// Rows of one pair and columns of one row, odd heights, widths past the SIMD
// blocks and past one and two 1024-pixel segments of a turn, heights past
// its 16-row band; inputs end where their allocations do (an over-read
// faults under ASan).
TEST_F(Packed422Test, MatchesTheReference) {
  const std::pair<int, int> sizes[] = {{2, 1}, {2, 5}, {8, 1}, {4, 3},    {6, 7},
                                       {34, 17}, {66, 9}, {130, 35}, {1030, 3}, {2050, 2}};
  uint32_t seed = 1;
  for (int layout : {VANTREL_YUYV, VANTREL_UYVY})
    for (const auto& [w, h] : sizes)
      for (int padding : {0, 6, 13}) {
        const vtest::Packed422Frame f = vtest::MakePacked422Frame(w, h, padding, seed++);
        for (int rotation : {0, 90, 180, 270})
          for (int flags : {0, 8, 16, 24})
            for (int cs : {VANTREL_BT601_LIMITED, VANTREL_BT601_FULL, VANTREL_BT709_LIMITED,
                           VANTREL_BT709_FULL}) {
              SCOPED_TRACE(Format("%s %dx%d pad %d rotation %d flags %d colour space %d",
                                  LayoutName(layout), w, h, padding, rotation, flags, cs));
              Send(f, layout, rotation, flags, cs);
              int ow, oh;
              vantrel_test::RefTurnedSize(w, h, rotation, &ow, &oh);
              ExpectStored(ow, oh, vtest::ReferencePacked422(f, layout, rotation, flags, cs));
              if (HasFatalFailure()) return;
            }
      }
}

// Frames of 4 MiB and more with a single flip read their rows from the
// bottom up, fetching the next row ahead; with streaming rows, flipped frames
// of a width of a multiple of 8 are streamed instead, read in order, and so
// are unflipped ones with the AVX-512 rows (which stream widths of a
// multiple of 16 and hand the others to AVX2's).
TEST_F(Packed422Test, FramesOf4MiBAndMore) {
  const int h = 1025;
  // Rows that never stream (width 1030), rows that stream where the CPU can
  // (1032 on 32-byte, 1024 on 64-byte boundaries), and unpadded rows, one
  // run for flags 0 and 24.
  const struct {
    int width, padding;
    std::vector<int> flags;
  } cases[] = {{1030, 6, {0, 8, 16}},     {1032, 6, {0, 8, 16, 24}}, {1032, 0, {0, 24}},
               {1024, 6, {0, 8, 16, 24}}, {1024, 0, {0, 24}}};
  for (const auto& [w, padding, flagList] : cases) {
    const vtest::Packed422Frame f = vtest::MakePacked422Frame(w, h, padding, 77);
    for (int layout : {VANTREL_YUYV, VANTREL_UYVY}) {
      const Bytes straight = vtest::ReferencePacked422(f, layout, 0, 0, VANTREL_BT709_LIMITED);
      for (int flags : flagList) {
        SCOPED_TRACE(Format("%s width %d padding %d flags %d", LayoutName(layout), w, padding,
                            flags));
        Send(f, layout, 0, flags, VANTREL_BT709_LIMITED);
        ExpectStored(w, h, vantrel_test::RefOrient(straight, w, h, flags));
      }
    }
  }
}

// One pair worked out by hand in BT.709 full range: Y 100 and 200, U 150,
// V 90 (D = 22, E = -38), in both byte orders.
TEST_F(Packed422Test, Bt709FullRangeByHand) {
  const uint8_t yuyv[4] = {100, 150, 200, 90}, uyvy[4] = {150, 100, 90, 200};
  // 100: R = (25600 - 15314 + 128) >> 8 = 40, G = (25600 - 1056 + 4560 + 128) >> 8 = 114,
  //      B = (25600 + 10450 + 128) >> 8 = 141; 200 likewise from C = 51200.
  const Bytes want = {40, 114, 141, 255, 140, 214, 241, 255};
  ProcessPackedYUV422(yuyv, 4, 4, 2, 1, VANTREL_YUYV, 0, 0, VANTREL_BT709_FULL);
  ExpectStored(2, 1, want);
  ProcessPackedYUV422(uyvy, 4, 4, 2, 1, VANTREL_UYVY, 0, 0, VANTREL_BT709_FULL);
  ExpectStored(2, 1, want);
}

// Each refusal: one ERROR line, no callback, the stored frame unchanged.
TEST_F(Packed422Test, RefusalsLogOneLineAndChangeNothing) {
  const int w = 8, h = 5;
  const vtest::Packed422Frame f = vtest::MakePacked422Frame(w, h, 6, 40);
  Send(f, VANTREL_UYVY, 0, 0, VANTREL_BT709_FULL);
  calls.clear();
  TakeLogs();
  const Bytes stored = vtest::UploadAt(w, h);
  ASSERT_FALSE(stored.empty());

  struct Args {
    const uint8_t* data;
    unsigned length;
    int stride, w, h, layout, rotation, cs;
  };
  const Args good{f.data, f.length, f.rowStride, w, h, VANTREL_YUYV, 0, VANTREL_BT601_FULL};
  const std::string sizeLine =
      "Invalid frame size %dx%d: must be positive with width*height*4 below 4 GiB";
  const std::string strideLine = "Packed 4:2:2 row stride %d is below 2*width = %lld";
  const std::string lengthLine = "Packed 4:2:2 plane too short for %dx%d: %u bytes given, %llu needed";
  const std::string layoutLine = "Unsupported packed 4:2:2 layout: %d (must be 0 YUYV or 1 UYVY)";
  const struct {
    std::function<void(Args&)> change;
    std::string line;
  } cases[] = {
      {[](Args& a) { a.data = nullptr; }, Format("Null plane passed as input: data=%p", nullptr)},
      {[](Args& a) { a.w = 0; }, Format(sizeLine.c_str(), 0, h)},
      {[](Args& a) { a.h = 0; }, Format(sizeLine.c_str(), w, 0)},
      {[](Args& a) { a.w = -2; }, Format(sizeLine.c_str(), -2, h)},
      {[](Args& a) { a.w = -3; }, Format(sizeLine.c_str(), -3, h)},
      {[](Args& a) { a.h = INT_MIN; }, Format(sizeLine.c_str(), w, INT_MIN)},
      {[](Args& a) { a.w = 7; }, "Odd width 7: packed 4:2:2 rows hold whole pixel pairs"},
      {[](Args& a) { a.w = 1; }, "Odd width 1: packed 4:2:2 rows hold whole pixel pairs"},
      {[](Args& a) { a.w = INT_MAX; },
       Format("Odd width %d: packed 4:2:2 rows hold whole pixel pairs", INT_MAX)},
      // 32768 * 32768 * 4 = 4 GiB exactly.
      {[](Args& a) { a.w = 32768, a.h = 32768; }, Format(sizeLine.c_str(), 32768, 32768)},
      {[](Args& a) { a.w = 65536, a.h = 16384; }, Format(sizeLine.c_str(), 65536, 16384)},
      {[](Args& a) { a.stride = 2 * w - 1; }, Format(strideLine.c_str(), 2 * w - 1, 2LL * w)},
      {[](Args& a) { a.stride = -16; }, Format(strideLine.c_str(), -16, 2LL * w)},
      {[](Args& a) { a.stride = INT_MIN; }, Format(strideLine.c_str(), INT_MIN, 2LL * w)},
      // The last row needs no padding, but every byte up to its last pair.
      {[&](Args& a) { a.length = f.length - 1; },
       Format(lengthLine.c_str(), w, h, f.length - 1, static_cast<unsigned long long>(f.length))},
      {[](Args& a) { a.length = 0; },
       Format(lengthLine.c_str(), w, h, 0u, static_cast<unsigned long long>(4 * 22 + 16))},
      // A reach past 32 bits, worked out in 64.
      {[&](Args& a) { a.stride = INT_MAX; },
       Format(lengthLine.c_str(), w, h, f.length, 4ULL * INT_MAX + 16)},
      {[](Args& a) { a.layout = 2; }, Format(layoutLine.c_str(), 2)},
      {[](Args& a) { a.layout = -1; }, Format(layoutLine.c_str(), -1)},
      {[](Args& a) { a.layout = INT_MIN; }, Format(layoutLine.c_str(), INT_MIN)},
      {[](Args& a) { a.rotation = 45; }, "Unsupported rotation: 45 (must be 0, 90, 180 or 270)"},
      {[](Args& a) { a.rotation = -90; }, "Unsupported rotation: -90 (must be 0, 90, 180 or 270)"},
      {[](Args& a) { a.rotation = 360; }, "Unsupported rotation: 360 (must be 0, 90, 180 or 270)"},
      {[](Args& a) { a.cs = 4; }, "Unsupported colour space: 4"},
      {[](Args& a) { a.cs = -1; }, "Unsupported colour space: -1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Args a = good;
    c.change(a);
    ProcessPackedYUV422(a.data, a.length, a.stride, a.w, a.h, a.layout, a.rotation, 0, a.cs);
    EXPECT_EQ(TakeLogs(), std::vector<LogLine>{Error(c.line)});
    EXPECT_TRUE(calls.empty());
    calls.clear();
    EXPECT_EQ(vtest::UploadAt(w, h), stored);
  }
}

// The frame's shape: a quarter turn stores and reports height x width, and
// an unchanged byte count in another shape is still a new size to report.
TEST_F(Packed422Test, CallbackReportsTheTurnedSize) {
  const vtest::Packed422Frame f = vtest::MakePacked422Frame(8, 6, 4, 70);
  Send(f, VANTREL_YUYV, 90, 0, 1);
  Send(f, VANTREL_YUYV, 270, 8, 1);
  Send(f, VANTREL_UYVY, 180, 0, 1);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ((std::vector<int>{calls[0].width, calls[0].height, calls[1].width, calls[1].height,
                              calls[2].width, calls[2].height}),
            (std::vector<int>{6, 8, 6, 8, 8, 6}));
  TakeLogs();
}

}  // namespace
