// The tests' one independent oracle: every format's pixels written out from
// their definitions, the bytes each layout reaches, and the orientation
// flags, with no code shared with the library.
#ifndef VANTREL_TESTS_SUPPORT_REFERENCE_H_
#define VANTREL_TESTS_SUPPORT_REFERENCE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Vantrel.h"
#include "hostkit/converters.h"

namespace vantrel_test {

// The BT.601 limited-range formula, per pixel, RGBA out.
void RefYuvPixel(int y, int u, int v, uint8_t* out);
// The formula of a camera colour space (VantrelColorSpace: 0 BT.601 limited,
// the one above; 1 BT.601 full range; 2 BT.709 limited; 3 BT.709 full range).
void RefYuvPixelIn(int colorSpace, int y, int u, int v, uint8_t* out);

// Pixel (i, j) of packed 4:2:2 rows (layout 0 YUYV, 1 UYVY) at `rowStride`
// bytes per row, converted in `colorSpace`: the pair p = data + i*rowStride +
// 4*(j/2) gives Y = p[2*(j%2)], U = p[1], V = p[3] (YUYV) or Y = p[1 +
// 2*(j%2)], U = p[0], V = p[2] (UYVY).
void RefPacked422Pixel(int layout, int colorSpace, const uint8_t* data, size_t rowStride, int i,
                       int j, uint8_t* out);

// A w x h frame turned clockwise by `rotation` degrees (0, 90, 180, 270) and
// then flipped by `flags` on the turned image: its size, and the input pixel
// (i, j) that output pixel (r, c) shows.
void RefTurnedSize(int w, int h, int rotation, int* outWidth, int* outHeight);
void RefTurnedSource(int w, int h, int rotation, int flags, int r, int c, int* i, int* j);
// The turned and flipped frame, each output pixel filled by
// `pixel(i, j, out)` from the input pixel it shows.
std::vector<uint8_t> RefTurnedFrame(int w, int h, int rotation, int flags,
                                    const std::function<void(int i, int j, uint8_t* out)>& pixel);

// Input indices of pixel (i, j) in a packed I420 / NV12 / NV21 frame.
struct YuvIndex {
  size_t y, u, v;
};
YuvIndex RefYuvIndex(PixelFormats layout, int w, int h, int i, int j);

// Pixels the NV21 converter leaves unwritten: uvIndex + 1 >= width * height.
bool RefNv21Skips(int w, int h, int i, int j);

// Pixel (i, j) of `format` as RGBA; false for a pixel the converter leaves
// unwritten (out untouched).
bool RefSourcePixel(PixelFormats format, const uint8_t* src, int w, int h, int i, int j,
                    uint8_t* out);

// Input bytes a converter reads for a w x h frame: the last index any
// written pixel touches, plus one (0 for an empty frame).
size_t RefBytesReached(PixelFormats format, int w, int h);

// The whole frame converted and then oriented by `flags` (FLIP_HORIZONTAL,
// FLIP_VERTICAL; other bits ignored). Unwritten pixels keep `fill`, and move
// with the orientation as the buffer's old contents would.
std::vector<uint8_t> RefFrame(PixelFormats format, const uint8_t* src, int w, int h, int flags,
                              uint8_t fill = 0);

// An RGBA frame oriented by `flags`, straight from the definition: the
// horizontal mirror first, then the vertical one.
std::vector<uint8_t> RefOrient(const std::vector<uint8_t>& rgba, int w, int h, int flags);

// The exported converter of `format` (RGBX: a copy of width*height*4 bytes).
using hostkit::ExportedConverter;
using hostkit::ExportedConverterFor;

}  // namespace vantrel_test

#endif  // VANTREL_TESTS_SUPPORT_REFERENCE_H_
