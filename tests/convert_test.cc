// Converters against the documented colour tables and an independent
// per-pixel reference, with exact log lines and bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Vantrel.h"
#include "support/log_capture.h"
#include "support/reference.h"

namespace {

using Rgba = std::vector<uint8_t>;
// Common signature of the converters, so tables and loops can run packed and YUV ones through the
// same checks.
typedef void (*Converter)(const unsigned char*, unsigned char*, int, int);

// The values also index the arrays of three frames in LayoutsAgreeOnTheSameColours, so they must
// stay 0, 1 and 2.
enum Layout { kI420, kNV12, kNV21 };

using vantrel_test::YuvIndex;

// The helpers below go through this mapping, so a layout picks the matching reference and exported
// converter by one public code.
PixelFormats FormatOf(Layout layout) {
  return layout == kI420 ? PIXEL_FORMAT_YUV : (layout == kNV12 ? PIXEL_FORMAT_NV12 : PIXEL_FORMAT_NV21);
}

YuvIndex IndexOf(Layout layout, int w, int h, int i, int j) {
  return vantrel_test::RefYuvIndex(FormatOf(layout), w, h, i, j);
}

// Number of input bytes the frame's indexing touches, which is the smallest input a converter may
// be given; it can be 0.
size_t ReachOf(Layout layout, int w, int h) {
  return vantrel_test::RefBytesReached(FormatOf(layout), w, h);
}

// Fills `out` (pre-filled by the caller) except for skipped pixels.
void RefConvert(Layout layout, const std::vector<uint8_t>& in, int w, int h, Rgba* out) {
  // Pixel (i, j) goes to byte (i*w + j) * 4, so row 1, column 2 at width 7 starts at 36; the cast
  // keeps the product out of int.
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j)
      vantrel_test::RefSourcePixel(FormatOf(layout), in.data(), w, h, i, j,
                                   &(*out)[(static_cast<size_t>(i) * w + j) * 4]);
}

Converter ConverterOf(Layout layout) { return vantrel_test::ExportedConverterFor(FormatOf(layout)); }

// These are also the parameter names the library prints in its "Invalid parameters" line, so they
// must match its text.
const char* NameOf(Layout layout) {
  return layout == kI420 ? "yuv" : (layout == kNV12 ? "nv12" : "nv21");
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  // The sequence of mt19937 for a seed is fixed by the standard, so a failing frame can be
  // reproduced.
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Neither 0 nor the 255 written as alpha, so a stray write of either shows.
constexpr uint8_t kSentinel = 0xA5;
constexpr size_t kGuard = 64;

// Output buffer with guard bytes after the frame, all set to the sentinel.
Rgba GuardedOutput(size_t frameBytes) { return Rgba(frameBytes + kGuard, kSentinel); }

// Looks only past frameBytes; with 0 the whole buffer has to be untouched.
bool GuardIntact(const Rgba& out, size_t frameBytes) {
  return std::all_of(out.begin() + frameBytes, out.end(), [](uint8_t b) { return b == kSentinel; });
}

// ---------------------------------------------------------------------------

TEST(PixelFormatToString, NamesEveryCodeAndUnknowns) {
  const struct {
    int value;
    const char* name;
  } cases[] = {
      {0, "PIXEL_FORMAT_RAW"},          {1, "PIXEL_FORMAT_YUV"},    {2, "PIXEL_FORMAT_NV12"},
      {3, "PIXEL_FORMAT_NV21"},         {4, "PIXEL_FORMAT_RGB"},    {5, "PIXEL_FORMAT_RGB565"},
      {6, "PIXEL_FORMAT_RGBX"},         {7, "Unknown PixelFormat"}, {-1, "Unknown PixelFormat"},
      {INT_MIN, "Unknown PixelFormat"}, {INT_MAX, "Unknown PixelFormat"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(PixelFormatToString(static_cast<PixelFormats>(c.value)), c.name) << c.value;
  }
  // Static storage: the same pointer every time.
  EXPECT_EQ(PixelFormatToString(PIXEL_FORMAT_NV21), PixelFormatToString(PIXEL_FORMAT_NV21));
}

// RGB565 input is low byte first: {0x00, 0xF8} is 0xF800, whose red field 31 becomes 31 << 3 =
// 248. Full green is 63 << 2 = 252, so white comes out as 248, 252, 248.
TEST(PackedConverters, ColourTable) {
  const struct {
    Converter convert;
    std::vector<uint8_t> in;
    Rgba want;
  } cases[] = {
      {RAWToRGBA, {0}, {0, 0, 0, 255}},
      {RAWToRGBA, {200}, {200, 200, 200, 255}},
      {RAWToRGBA, {255}, {255, 255, 255, 255}},
      {RGBToRGBA, {10, 20, 30}, {10, 20, 30, 255}},
      {RGBToRGBA, {255, 0, 128}, {255, 0, 128, 255}},
      {RGB565ToRGBA, {0xFF, 0xFF}, {248, 252, 248, 255}},
      {RGB565ToRGBA, {0x00, 0xF8}, {248, 0, 0, 255}},  // red field only
      {RGB565ToRGBA, {0xE0, 0x07}, {0, 252, 0, 255}},  // green field only
      {RGB565ToRGBA, {0x1F, 0x00}, {0, 0, 248, 255}},  // blue field only
      {RGB565ToRGBA, {0x00, 0x00}, {0, 0, 0, 255}},
      // 0x0821: lowest bit of each field -> 8, 4, 8 (no replication)
      {RGB565ToRGBA, {0x21, 0x08}, {8, 4, 8, 255}},
  };
  for (const auto& c : cases) {
    Rgba out = GuardedOutput(4);
    c.convert(c.in.data(), out.data(), 1, 1);
    EXPECT_EQ(Rgba(out.begin(), out.begin() + 4), c.want);
    EXPECT_TRUE(GuardIntact(out, 4));
  }
}

// One row per packed converter: format selects the reference, bytesPerPixel sizes the input, and
// name marks failures.
struct PackedFormat {
  const char* name;
  PixelFormats format;
  Converter convert;
  int bytesPerPixel;
};
const PackedFormat kPacked[] = {{"raw", PIXEL_FORMAT_RAW, RAWToRGBA, 1},
                                {"rgb", PIXEL_FORMAT_RGB, RGBToRGBA, 3},
                                {"rgb565", PIXEL_FORMAT_RGB565, RGB565ToRGBA, 2}};

// Packed frames are one run of pixels: a 1 x pixels frame of the reference.
Rgba RefPacked(const PackedFormat& f, const std::vector<uint8_t>& in, size_t pixels) {
  return vantrel_test::RefFrame(f.format, in.data(), static_cast<int>(pixels), 1, 0);
}

// Shared with the YUV tests, hence the odd widths and heights and the single rows and columns,
// where chroma indexing differs. 7x1 and 1x1 also reach the pixel NV21 skips.
const std::pair<int, int> kSizes[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {3, 3},  {4, 6},  {5, 4},
                                      {6, 5}, {7, 7}, {16, 9}, {33, 17}, {64, 2}, {70, 3}, {129, 5}};

TEST(PackedConverters, RandomFramesMatchReference) {
  uint32_t seed = 1;
  for (const auto& f : kPacked) {
    for (const auto& [w, h] : kSizes) {
      const size_t pixels = static_cast<size_t>(w) * h;
      const auto in = RandomBytes(pixels * f.bytesPerPixel, seed++);
      Rgba out = GuardedOutput(pixels * 4);
      f.convert(in.data(), out.data(), w, h);
      EXPECT_EQ(Rgba(out.begin(), out.begin() + pixels * 4), RefPacked(f, in, pixels))
          << f.name << " " << w << "x" << h;
      EXPECT_TRUE(GuardIntact(out, pixels * 4)) << f.name << " " << w << "x" << h;
    }
  }
}

// The packed converters see w*h pixels in one run, so 3x1 and 1x3 must give the same 12 bytes.
TEST(PackedConverters, RowStructurePlaysNoPart) {
  for (const auto& f : kPacked) {
    const auto in = RandomBytes(3 * f.bytesPerPixel, 77);
    Rgba wide(12), tall(12);
    f.convert(in.data(), wide.data(), 3, 1);
    f.convert(in.data(), tall.data(), 1, 3);
    EXPECT_EQ(wide, tall) << f.name;
  }
}

TEST(PackedConverters, NonPositiveProductWritesNothing) {
  const std::pair<int, int> sizes[] = {{0, 5}, {5, 0}, {0, 0}, {-1, 4}, {4, -1}, {INT_MIN, 1}};
  const auto in = RandomBytes(64, 3);
  for (const auto& f : kPacked) {
    for (const auto& [w, h] : sizes) {
      Rgba out = GuardedOutput(0);
      f.convert(in.data(), out.data(), w, h);
      EXPECT_TRUE(GuardIntact(out, 0)) << f.name << " " << w << "x" << h;
    }
  }
  // Unlike the YUV converters, these reject a size silently. Log lines are kept across tests, so
  // the log must have been emptied before this one.
  EXPECT_TRUE(vtest::TakeLogs().empty());
}

// Only the sign of the product counts here; the YUV converters refuse the same kind of size, as
// InvalidParametersLogAndWriteNothing shows with -2x-2.
TEST(PackedConverters, TwoNegativeSizesConvertTheirProduct) {
  // -2 x -3 is a positive product of 6 pixels.
  for (const auto& f : kPacked) {
    const auto in = RandomBytes(6 * f.bytesPerPixel, 9);
    Rgba out = GuardedOutput(24);
    f.convert(in.data(), out.data(), -2, -3);
    EXPECT_EQ(Rgba(out.begin(), out.begin() + 24), RefPacked(f, in, 6)) << f.name;
    EXPECT_TRUE(GuardIntact(out, 24)) << f.name;
  }
}

// ---------------------------------------------------------------------------

// A 2x2 frame of one colour in the given layout.
std::vector<uint8_t> SolidFrame(Layout layout, uint8_t y, uint8_t u, uint8_t v) {
  // Four luma bytes and one chroma pair. The four pixels share that pair, so U and V are written
  // four times with the same value.
  std::vector<uint8_t> in(6, 0);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      const YuvIndex x = IndexOf(layout, 2, 2, i, j);
      in[x.y] = y, in[x.u] = u, in[x.v] = v;
    }
  return in;
}

// The results are clamped to 0..255. For {81, 90, 240}, C = 298*65 = 19370; R = (C + 409*112 +
// 128) >> 8 = 255, G = (C + 100*38 - 208*112 + 128) >> 8 = 0, and B = (C - 516*38 + 128) >> 8 =
// -1, stored as 0.
TEST(YuvConverters, ColourTable) {
  const struct {
    uint8_t y, u, v;
    Rgba want;
  } cases[] = {
      {16, 128, 128, {0, 0, 0, 255}},       {235, 128, 128, {255, 255, 255, 255}},
      {128, 128, 128, {130, 130, 130, 255}}, {0, 128, 128, {0, 0, 0, 255}},
      {255, 128, 128, {255, 255, 255, 255}}, {81, 90, 240, {255, 0, 0, 255}},
      {145, 54, 34, {0, 255, 1, 255}},       {41, 240, 110, {0, 0, 255, 255}},
      // Each term on its own: B from U alone, R from V alone, G from both.
      {16, 255, 128, {0, 0, 255, 255}},      {16, 128, 255, {203, 0, 0, 255}},
      {126, 0, 0, {0, 255, 0, 255}},
      // Unclamped: C = 298*84 = 25032; R = (C - 409*38 + 128) >> 8 = 37,
      // G = (C - 100*32 + 208*38 + 128) >> 8 = 116, B = (C + 516*32 + 128) >> 8 = 162.
      {100, 160, 90, {37, 116, 162, 255}},
  };
  for (const Layout layout : {kI420, kNV12, kNV21}) {
    for (const auto& c : cases) {
      const auto in = SolidFrame(layout, c.y, c.u, c.v);
      Rgba out = GuardedOutput(16);
      ConverterOf(layout)(in.data(), out.data(), 2, 2);
      for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(Rgba(out.begin() + 4 * p, out.begin() + 4 * p + 4), c.want)
            << NameOf(layout) << " (" << int(c.y) << "," << int(c.u) << "," << int(c.v) << ")";
      }
      EXPECT_TRUE(GuardIntact(out, 16));
    }
  }
  // YUV420ToRGBA logs each success; left in place, those lines would reach a later test that
  // compares the whole log.
  vtest::ClearLogs();
}

TEST(YuvConverters, RandomFramesMatchReferenceWithExactInput) {
  uint32_t seed = 100;
  for (const Layout layout : {kI420, kNV12, kNV21}) {
    for (const auto& [w, h] : kSizes) {
      // Exactly the bytes the indexing reaches, so an over-read faults under
      // AddressSanitizer.
      const auto in = RandomBytes(ReachOf(layout, w, h), seed++);
      const size_t bytes = static_cast<size_t>(w) * h * 4;
      Rgba out = GuardedOutput(bytes);
      // Starts as a copy of the sentinel-filled output, so a pixel the reference skips must stay
      // untouched in out too, and comparing whole buffers covers the guard.
      Rgba want = out;
      RefConvert(layout, in, w, h, &want);
      ConverterOf(layout)(in.data(), out.data(), w, h);
      EXPECT_EQ(out, want) << NameOf(layout) << " " << w << "x" << h;
    }
  }
  vtest::ClearLogs();
}

// Checks the reference, whose reach sizes the inputs above. For NV12 at 3x3 luma takes 9 bytes and
// chroma rows are 3 apart, so row 2, column 2 reads its pair at 9 + 3 + 2 = 14 and 15: 16 bytes,
// against 3*3*3/2 = 13.
TEST(YuvConverters, ExactInputSizesForOddFrames) {
  // The chroma indexing of odd sizes reaches past width*height*3/2, and
  // differently per layout.
  const struct {
    Layout layout;
    int w, h;
    size_t reach;
  } cases[] = {
      {kI420, 4, 2, 12}, {kNV12, 4, 2, 12}, {kNV21, 4, 2, 12},  // even: w*h*3/2
      {kI420, 1, 1, 2},  {kNV12, 1, 1, 3},  {kNV21, 1, 1, 0},   // NV21 1x1 reads nothing
      {kI420, 3, 3, 14}, {kNV12, 3, 3, 16}, {kNV21, 3, 3, 16},
      {kI420, 3, 1, 5},  {kNV12, 3, 1, 7},  {kNV21, 3, 1, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReachOf(c.layout, c.w, c.h), c.reach) << NameOf(c.layout) << " " << c.w << "x" << c.h;
  }
}

TEST(YuvConverters, LayoutsAgreeOnTheSameColours) {
  const int w = 10, h = 6;
  std::mt19937 rng(5);
  // 10x6 gives 60 luma bytes and 5x3 = 15 of each chroma, 90 in total; even sizes make the three
  // layouts describe the same picture.
  std::vector<uint8_t> luma(w * h), cb((w / 2) * (h / 2)), cr((w / 2) * (h / 2));
  for (auto* plane : {&luma, &cb, &cr})
    for (auto& b : *plane) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> frames[3];
  for (const Layout layout : {kI420, kNV12, kNV21}) {
    std::vector<uint8_t>& in = frames[layout];
    in.assign(w * h * 3 / 2, 0);
    for (int i = 0; i < h; ++i)
      for (int j = 0; j < w; ++j) {
        const YuvIndex x = IndexOf(layout, w, h, i, j);
        // Index of the 2x2 block that holds the pixel: row 3, column 7 gives 1*5 + 3 = 8. The
        // block's four pixels write the same chroma bytes.
        const int c = (i / 2) * (w / 2) + j / 2;
        in[x.y] = luma[i * w + j], in[x.u] = cb[c], in[x.v] = cr[c];
      }
  }
  Rgba out[3];
  for (const Layout layout : {kI420, kNV12, kNV21}) {
    out[layout].assign(w * h * 4, 0);
    ConverterOf(layout)(frames[layout].data(), out[layout].data(), w, h);
  }
  EXPECT_EQ(out[kI420], out[kNV12]);
  EXPECT_EQ(out[kI420], out[kNV21]);
  // U and V are really distinguished: swapping the planes changes the result.
  std::swap(frames[kNV12], frames[kNV21]);
  Rgba swapped(w * h * 4);
  NV12ToRGBA(frames[kNV12].data(), swapped.data(), w, h);
  EXPECT_NE(swapped, out[kI420]);
  vtest::ClearLogs();
}

// Two negative sizes are refused too, though their product is positive, so each size has to be
// checked by itself rather than the product.
TEST(YuvConverters, InvalidParametersLogAndWriteNothing) {
  std::vector<uint8_t> in(64, 100);
  const struct {
    bool nullIn, nullOut;
    int w, h;
  } cases[] = {{true, false, 4, 4}, {false, true, 4, 4}, {false, false, 0, 4},
               {false, false, 4, 0}, {false, false, -2, 4}, {false, false, 4, -2},
               {false, false, -2, -2}, {true, true, 0, 0}};
  for (const Layout layout : {kI420, kNV12, kNV21}) {
    for (const auto& c : cases) {
      // The 64 guard bytes are just a 4x4 RGBA frame, so a conversion that went ahead at that size
      // would land inside the buffer and be caught.
      Rgba out = GuardedOutput(0);
      const unsigned char* src = c.nullIn ? nullptr : in.data();
      unsigned char* dst = c.nullOut ? nullptr : out.data();
      vtest::ClearLogs();
      ConverterOf(layout)(src, dst, c.w, c.h);
      const std::string fmt =
          std::string("Invalid parameters: ") + NameOf(layout) + "=%p, rgba=%p, width=%d, height=%d";
      const std::vector<vtest::LogLine> want = {vtest::Debug(
          vtest::Format(fmt.c_str(), static_cast<const void*>(src), static_cast<void*>(dst), c.w, c.h))};
      EXPECT_EQ(vtest::TakeLogs(), want) << NameOf(layout) << " " << c.w << "x" << c.h;
      EXPECT_TRUE(GuardIntact(out, 0));
    }
  }
}

TEST(YuvConverters, SuccessLogs) {
  const auto in = RandomBytes(64, 8);
  Rgba out(4 * 4 * 4);
  const struct {
    Layout layout;
    std::vector<vtest::LogLine> want;
  } cases[] = {
      {kI420, {vtest::Debug("YUV420ToRGBA conversion completed")}},
      {kNV12, {}},
      {kNV21, {}},
  };
  for (const auto& c : cases) {
    vtest::ClearLogs();
    ConverterOf(c.layout)(in.data(), out.data(), 4, 4);
    EXPECT_EQ(vtest::TakeLogs(), c.want) << NameOf(c.layout);
  }
}

// In one row of odd width w the last column, w - 1, is even and starts a V,U pair of its own at
// uvIndex w - 1: width 5 logs 4. At even widths the last column shares the pair before it.
TEST(NV21ToRGBA, OutOfBoundsOnlyForOneRowOfOddWidth) {
  // {width, height, logged uvIndex or -1}
  const struct {
    int w, h, uvIndex;
  } cases[] = {{1, 1, 0},  {3, 1, 2},  {5, 1, 4},  {69, 1, 68}, {2, 1, -1},
               {4, 1, -1}, {1, 2, -1}, {3, 2, -1}, {3, 3, -1},  {1, 5, -1}};
  uint32_t seed = 40;
  for (const auto& c : cases) {
    // Three bytes a pixel is more than the indexing reaches at these sizes, so the skipped pixel
    // is a matter of its index and not of missing input.
    const auto in = RandomBytes(static_cast<size_t>(c.w) * c.h * 3, seed++);
    const size_t bytes = static_cast<size_t>(c.w) * c.h * 4;
    Rgba out = GuardedOutput(bytes);
    Rgba want = out;
    RefConvert(kNV21, in, c.w, c.h, &want);
    vtest::ClearLogs();
    NV21ToRGBA(in.data(), out.data(), c.w, c.h);
    std::vector<vtest::LogLine> logs;
    if (c.uvIndex >= 0) {
      logs.push_back(vtest::Debug(vtest::Format("UV index out of bounds: uvIndex=%d", c.uvIndex)));
      // The last pixel keeps what was there; all others are converted.
      EXPECT_EQ(Rgba(out.end() - kGuard - 4, out.end() - kGuard), Rgba(4, kSentinel));
    }
    EXPECT_EQ(vtest::TakeLogs(), logs) << c.w << "x" << c.h;
    EXPECT_EQ(out, want) << c.w << "x" << c.h;
  }
}

}  // namespace
