// The decoder and screen recipes of docs/recipes.md, run as written: a
// MediaCodec NV12 or I420 output buffer with a stride, a slice height above
// the height and a crop at an even, non-zero origin, and a padded RGBA screen
// frame. The pictures are placed into their buffers independently of the
// recipes' arithmetic and compared with the oracle's conversion of the
// picture alone, so a wrong offset, stride or crop shows. A last test checks
// that docs/recipes.md shows exactly the code run here (and in the JVM
// test), so users copy code that works.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Vantrel.h"
#include "support/camera_planes.h"
#include "support/gl_intercept.h"
#include "support/log_capture.h"
#include "support/stored_frame.h"
#include "support/reference.h"

namespace {

// ---- The recipes, exactly as docs/recipes.md shows them -------------------

// Bytes readable from `offset` on; 0 past the end, which the library refuses.
static unsigned Rest(size_t size, size_t offset) {
  return offset < size ? (unsigned)(size - offset) : 0;
}

// Sends one MediaCodec output buffer (NV12 or I420) to the library.
static void SendCodecBuffer(const uint8_t* data, size_t size, int planar, int stride,
                            int sliceHeight, int left, int top, int right, int bottom,
                            int rotation, int colorSpace) {
  const int width = right - left + 1, height = bottom - top + 1;
  const size_t y = (size_t)top * stride + left;
  const size_t chroma = (size_t)stride * sliceHeight;
  size_t u, v;
  int uvStride, uvPixelStride;
  if (planar) {  // I420: U, then V, each half the stride and half the slice height
    uvStride = stride / 2;
    uvPixelStride = 1;
    u = chroma + (size_t)(top / 2) * uvStride + left / 2;
    v = u + (size_t)uvStride * (sliceHeight / 2);
  } else {  // NV12: one plane of U,V pairs
    uvStride = stride;
    uvPixelStride = 2;
    u = chroma + (size_t)(top / 2) * stride + left;
    v = u + 1;
  }
  ProcessYUVPlanes(data + y, Rest(size, y), stride, data + u, Rest(size, u), data + v,
                   Rest(size, v), uvStride, uvPixelStride, width, height, rotation, 0,
                   colorSpace);
}

// Sends one AIMAGE_FORMAT_RGBA_8888 screen image to the library.
static void SendScreenImage(const uint8_t* data, int length, int rowStride, int width,
                            int height) {
  ProcessRGBAPlane(data, (unsigned)length, rowStride, width, height, 0, 0);
}

// ---- Tests -----------------------------------------------------------------

using Bytes = std::vector<uint8_t>;
using vtest::Format;

class Recipes : public vtest::StoredFrameTest {};

struct CodecCase {
  const char* name;
  bool planar;
  int stride, sliceHeight, codedHeight;  // the decoder's buffer
  int left, top, width, height;          // the crop
  int rotation, colorSpace;
};

// A decoder buffer of `c`'s geometry holding the tight picture `p` in its
// crop, every other byte luma 255 / chroma 0 (bright green where the crop
// or the chroma offset is missed). The buffer ends where a decoder's does:
// after the last chroma row of the slice.
vtest::Block CodecBuffer(const CodecCase& c, const vtest::YuvFrame& p, size_t* size) {
  const size_t luma = static_cast<size_t>(c.stride) * c.sliceHeight;
  *size = luma + luma / 2;
  vtest::Block b(*size, 3);
  std::memset(b.data(), 255, luma);
  std::memset(b.data() + luma, 0, *size - luma);
  for (int i = 0; i < c.height; ++i) {
    std::memcpy(b.data() + static_cast<size_t>(c.top + i) * c.stride + c.left,
                p.y + static_cast<size_t>(i) * p.yRowStride, c.width);
  }
  const int cw = (c.width + 1) / 2, ch = (c.height + 1) / 2;
  for (int i = 0; i < ch; ++i) {
    for (int j = 0; j < cw; ++j) {
      const uint8_t u = p.u[i * p.uvRowStride + j], v = p.v[i * p.uvRowStride + j];
      if (c.planar) {
        const size_t uvStride = c.stride / 2;
        const size_t at = luma + (c.top / 2 + i) * uvStride + c.left / 2 + j;
        b.data()[at] = u;
        b.data()[at + uvStride * (c.sliceHeight / 2)] = v;
      } else {
        const size_t at = luma + static_cast<size_t>(c.top / 2 + i) * c.stride + c.left + 2 * j;
        b.data()[at] = u;
        b.data()[at + 1] = v;
      }
    }
  }
  return b;
}

const CodecCase kCodecCases[] = {
    // A 1080p stream: the decoder's 1088-row slice, the crop cutting 8 rows.
    {"NV12 1080p in a 1088-row slice", false, 1920, 1088, 1088, 0, 0, 1920, 1080, 0,
     VANTREL_BT709_LIMITED},
    {"I420 1080p in a 1088-row slice, stride 2048", true, 2048, 1088, 1088, 0, 0, 1920, 1080, 0,
     VANTREL_BT601_LIMITED},
    // Crops at an even, non-zero origin, turned, with padded rows.
    {"NV12 crop at (16, 8), turned 90", false, 1344, 736, 736, 16, 8, 1280, 720, 90,
     VANTREL_BT709_FULL},
    {"I420 crop at (2, 4) of odd size, turned 270", true, 704, 368, 368, 2, 4, 639, 359, 270,
     VANTREL_BT601_FULL},
    {"NV12 crop at (6, 2) of odd size, turned 180", false, 96, 52, 52, 6, 2, 81, 47, 180,
     VANTREL_BT601_LIMITED},
};

TEST_F(Recipes, CodecBufferShowsTheCropOfThePicture) {
  uint32_t seed = 1;
  for (const CodecCase& c : kCodecCases) {
    SCOPED_TRACE(c.name);
    const vtest::YuvFrame picture =
        vtest::MakeYuvFrame(c.width, c.height, vtest::Chroma::kPlanar, 0, seed++);
    size_t size = 0;
    vtest::Block buffer = CodecBuffer(c, picture, &size);
    SendCodecBuffer(buffer.data(), size, c.planar, c.stride, c.sliceHeight, c.left, c.top,
                    c.left + c.width - 1, c.top + c.height - 1, c.rotation, c.colorSpace);
    int ow, oh;
    vantrel_test::RefTurnedSize(c.width, c.height, c.rotation, &ow, &oh);
    ExpectStored(ow, oh, vtest::ReferenceYuv(picture, c.rotation, 0, c.colorSpace));
    if (HasFatalFailure()) return;
  }
}

// A buffer cut short (a decoder's size smaller than the format says) is
// refused with one line rather than read past.
TEST_F(Recipes, CodecBufferTooShortIsRefused) {
  const CodecCase c = kCodecCases[0];
  const vtest::YuvFrame picture =
      vtest::MakeYuvFrame(c.width, c.height, vtest::Chroma::kPlanar, 0, 50);
  size_t size = 0;
  vtest::Block buffer = CodecBuffer(c, picture, &size);
  // The chroma's 540 rows of 960 U,V pairs: V, one byte after U, misses its last byte.
  const size_t u = static_cast<size_t>(c.stride) * c.sliceHeight;
  const size_t needed = size_t{539} * c.stride + 959 * 2 + 1;
  SendCodecBuffer(buffer.data(), u + needed, c.planar, c.stride, c.sliceHeight, 0, 0,
                  c.width - 1, c.height - 1, 0, c.colorSpace);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(vtest::TakeLogs(),
            std::vector<vtest::LogLine>{vtest::Error(Format(
                "V plane too short for 1920x1080: %zu bytes given, %zu needed", needed - 1,
                needed))});
}

TEST_F(Recipes, ScreenImageWithPaddedRows) {
  const struct {
    int width, height, padding;
  } cases[] = {{720, 1600, 64}, {1080, 2400, 256}, {33, 7, 12}};
  uint32_t seed = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(Format("%dx%d, %d bytes of padding", c.width, c.height, c.padding));
    // The plane ends right after the last pixel: no padding on the last row.
    const vtest::RgbaFrame f = vtest::MakeRgbaFrame(c.width, c.height, c.padding, seed++);
    SendScreenImage(f.rgba, static_cast<int>(f.length), f.rowStride, c.width, c.height);
    ExpectStored(c.width, c.height, vtest::ReferenceRgba(f, 0, 0));
    if (HasFatalFailure()) return;
  }
}

// ---- docs/recipes.md shows the code these tests run -----------------------

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a);
}

// Blank lines and indentation aside (the Java test indents its copy), the
// block's lines appear one after another in `file`.
bool Contains(const std::vector<std::string>& file, const std::vector<std::string>& block) {
  std::vector<std::string> f, b;
  for (const std::string& l : file)
    if (!Trimmed(l).empty()) f.push_back(Trimmed(l));
  for (const std::string& l : block)
    if (!Trimmed(l).empty()) b.push_back(Trimmed(l));
  if (b.empty()) return false;
  for (size_t start = 0; start + b.size() <= f.size(); ++start) {
    size_t k = 0;
    while (k < b.size() && f[start + k] == b[k]) ++k;
    if (k == b.size()) return true;
  }
  return false;
}

TEST(RecipesDoc, RecipesPageShowsTheTestedCode) {
  const std::string root = VANTREL_SOURCE_DIR;
  const std::string page = "docs/recipes.md";
  const std::vector<std::string> doc = Lines(root + "/" + page);
  ASSERT_FALSE(doc.empty()) << "cannot read " << root << "/" << page;
  const std::string marker = "<!-- tested verbatim: ";
  int blocks = 0;
  for (size_t k = 0; k < doc.size(); ++k) {
    if (doc[k].rfind(marker, 0) != 0) continue;
    const std::string path = doc[k].substr(marker.size(), doc[k].find(" -->") - marker.size());
    ASSERT_LT(k + 1, doc.size());
    ASSERT_EQ(doc[k + 1].rfind("```", 0), 0u) << "no code block after " << page << " line " << k + 1;
    std::vector<std::string> block;
    size_t end = k + 2;
    for (; end < doc.size() && doc[end].rfind("```", 0) != 0; ++end) block.push_back(doc[end]);
    const std::vector<std::string> file = Lines(root + "/" + path);
    ASSERT_FALSE(file.empty()) << "cannot read " << path;
    EXPECT_TRUE(Contains(file, block))
        << page << "'s block at line " << k + 2 << " is not in " << path << " as shown";
    ++blocks;
    k = end;
  }
  // The decoder and screen recipes, in C and in Java.
  EXPECT_EQ(blocks, 4);
}

}  // namespace
