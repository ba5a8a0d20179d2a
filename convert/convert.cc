// Plane-level converters: validate, pick a row kernel once, walk the rows.
#include "convert/convert.h"
#include "convert/formats.h"

#include <cstddef>
#include <cstring>

#include "common/log.h"
#include "convert/row.h"

namespace vantrel {

RowTarget::RowTarget(uint8_t* rgba, int width, int height, Orientation orientation)
    : rgba(rgba),
      stride(static_cast<size_t>(width) * 4),
      height(height),
      reverseRows(orientation.reverseRows()),
      mirrorRow(orientation.reverseEachRow() ? PickMirrorRowInPlace() : nullptr) {}

namespace {

// width * height as the 32-bit signed product the contract is written in
// (wrapping, never undefined).
int32_t PixelCount32(int width, int height) {
  return static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
}

void ConvertPacked(PackedRowFunc row, size_t srcBytesPerPixel, const uint8_t* src, int width,
                   int height, const RowTarget& target) {
  const int32_t n = PixelCount32(width, height);
  if (n < 1) return;
  if (target.Plain()) {
    row(src, target.rgba, n);
    return;
  }
  const size_t srcStride = static_cast<size_t>(width) * srcBytesPerPixel;
  for (int i = 0; i < height; ++i) {
    uint8_t* dst = target.Row(i);
    row(src + i * srcStride, dst, width);
    target.Finish(dst, width);
  }
}

void ConvertI420(const uint8_t* yuv, int width, int height, const RowTarget& target) {
  if (yuv == nullptr || target.rgba == nullptr || width < 1 || height < 1) {
    VLOGD("Invalid parameters: yuv=%p, rgba=%p, width=%d, height=%d", yuv, target.rgba, width,
          height);
    return;
  }
  const I420RowFunc row = PickI420ToRGBARow();
  const size_t w = static_cast<size_t>(width);
  const size_t frame = w * static_cast<size_t>(height);
  const size_t chromaRow = w / 2;
  const uint8_t* uPlane = yuv + frame;
  const uint8_t* vPlane = uPlane + frame / 4;
  for (int i = 0; i < height; ++i) {
    const size_t c = static_cast<size_t>(i / 2) * chromaRow;
    uint8_t* dst = target.Row(i);
    row(yuv + i * w, uPlane + c, vPlane + c, dst, width);
    target.Finish(dst, width);
  }
  VLOGD("YUV420ToRGBA conversion completed");
}

void ConvertNV12(const uint8_t* nv12, int width, int height, const RowTarget& target) {
  if (nv12 == nullptr || target.rgba == nullptr || width < 1 || height < 1) {
    VLOGD("Invalid parameters: nv12=%p, rgba=%p, width=%d, height=%d", nv12, target.rgba, width,
          height);
    return;
  }
  const NVRowFunc row = PickNV12ToRGBARow();
  const size_t w = static_cast<size_t>(width);
  const uint8_t* uvPlane = nv12 + w * static_cast<size_t>(height);
  for (int i = 0; i < height; ++i) {
    uint8_t* dst = target.Row(i);
    row(nv12 + i * w, uvPlane + static_cast<size_t>(i / 2) * w, dst, width);
    target.Finish(dst, width);
  }
}

void ConvertNV21(const uint8_t* nv21, int width, int height, const RowTarget& target) {
  if (nv21 == nullptr || target.rgba == nullptr || width < 1 || height < 1) {
    VLOGD("Invalid parameters: nv21=%p, rgba=%p, width=%d, height=%d", nv21, target.rgba, width,
          height);
    return;
  }
  const NVRowFunc row = PickNV21ToRGBARow();
  const size_t w = static_cast<size_t>(width);
  const uint8_t* vuPlane = nv21 + w * static_cast<size_t>(height);
  // The pair of pixel (i, j) starts at uvIndex = (i / 2) * width + (j & ~1),
  // and a pixel is skipped when uvIndex + 1 >= width * height. With two or
  // more rows that never happens; with one row it happens only to the last
  // pixel of an odd width (uvIndex = width - 1), which is left unwritten.
  if (height == 1 && (width & 1) != 0) {
    uint8_t* dst = target.Row(0);
    if (width > 1) row(nv21, vuPlane, dst, width - 1);
    VLOGD("UV index out of bounds: uvIndex=%d", width - 1);
    target.Finish(dst, width);
    return;
  }
  for (int i = 0; i < height; ++i) {
    uint8_t* dst = target.Row(i);
    row(nv21 + i * w, vuPlane + static_cast<size_t>(i / 2) * w, dst, width);
    target.Finish(dst, width);
  }
}

void CopyRGBX(const uint8_t* src, int width, int height, const RowTarget& target) {
  const size_t stride = target.stride;
  if (stride == 0 || height <= 0) return;
  if (target.Plain()) {
    std::memcpy(target.rgba, src, stride * static_cast<size_t>(height));
    return;
  }
  for (int i = 0; i < height; ++i) {
    uint8_t* dst = target.Row(i);
    std::memcpy(dst, src + i * stride, stride);
    target.Finish(dst, width);
  }
}

// ---- Bytes reached ---------------------------------------------------------

uint64_t Pixels(int width, int height) {
  if (width <= 0 || height <= 0) return 0;  // the converters read nothing
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
}

// Semi-planar: chroma pair of pixel (i, j) at frame + (i/2)*w + (j & ~1),
// two bytes. `lastJ` is the last column whose chroma is read.
uint64_t SemiPlanarReach(int width, int height, int64_t lastJ) {
  if (width <= 0 || height <= 0 || lastJ < 0) return 0;
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  return w * h + ((h - 1) / 2) * w + static_cast<uint64_t>(lastJ & ~int64_t{1}) + 2;
}

uint64_t RawReach(int width, int height) { return Pixels(width, height); }
uint64_t RgbReach(int width, int height) { return Pixels(width, height) * 3; }
uint64_t Rgb565Reach(int width, int height) { return Pixels(width, height) * 2; }
uint64_t RgbxReach(int width, int height) { return Pixels(width, height) * 4; }

uint64_t I420Reach(int width, int height) {
  const uint64_t pixels = Pixels(width, height);
  if (pixels == 0) return 0;
  // V plane at pixels + pixels/4; the last pixel reads V at
  // ((h-1)/2)*(w/2) + (w-1)/2, beyond which nothing is read.
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  return pixels + pixels / 4 + ((h - 1) / 2) * (w / 2) + (w - 1) / 2 + 1;
}

uint64_t NV12Reach(int width, int height) { return SemiPlanarReach(width, height, width - 1); }

uint64_t NV21Reach(int width, int height) {
  // One row of odd width: the last pixel is skipped unread.
  if (height == 1 && (width & 1)) return SemiPlanarReach(width, height, width - 2);
  return SemiPlanarReach(width, height, width - 1);
}

// ---- Table rows' converters ------------------------------------------------

void ConvertRAW(const uint8_t* src, int width, int height, const RowTarget& target) {
  ConvertPacked(PickRAWToRGBARow(), 1, src, width, height, target);
}
void ConvertRGB(const uint8_t* src, int width, int height, const RowTarget& target) {
  ConvertPacked(PickRGBToRGBARow(), 3, src, width, height, target);
}
void ConvertRGB565(const uint8_t* src, int width, int height, const RowTarget& target) {
  ConvertPacked(PickRGB565ToRGBARow(), 2, src, width, height, target);
}

}  // namespace

const PixelFormatInfo kPixelFormatTable[kPixelFormatCount] = {
    {PIXEL_FORMAT_RAW, "PIXEL_FORMAT_RAW", RawReach, ConvertRAW},
    {PIXEL_FORMAT_YUV, "PIXEL_FORMAT_YUV", I420Reach, ConvertI420},
    {PIXEL_FORMAT_NV12, "PIXEL_FORMAT_NV12", NV12Reach, ConvertNV12},
    {PIXEL_FORMAT_NV21, "PIXEL_FORMAT_NV21", NV21Reach, ConvertNV21},
    {PIXEL_FORMAT_RGB, "PIXEL_FORMAT_RGB", RgbReach, ConvertRGB},
    {PIXEL_FORMAT_RGB565, "PIXEL_FORMAT_RGB565", Rgb565Reach, ConvertRGB565},
    {PIXEL_FORMAT_RGBX, "PIXEL_FORMAT_RGBX", RgbxReach, CopyRGBX},
};

void ConvertToRGBA(PixelFormats format, const uint8_t* src, uint8_t* rgba, int width, int height,
                   Orientation orientation) {
  const PixelFormatInfo* info = FindPixelFormat(format);
  if (info != nullptr) info->convert(src, width, height, RowTarget(rgba, width, height, orientation));
}

}  // namespace vantrel

// The exported converters: the same plane code, rows in place.
void RAWToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height) {
  vantrel::ConvertToRGBA(PIXEL_FORMAT_RAW, src, rgba, width, height, vantrel::Orientation());
}

void RGBToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height) {
  vantrel::ConvertToRGBA(PIXEL_FORMAT_RGB, src, rgba, width, height, vantrel::Orientation());
}

void RGB565ToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height) {
  vantrel::ConvertToRGBA(PIXEL_FORMAT_RGB565, src, rgba, width, height, vantrel::Orientation());
}

void YUV420ToRGBA(const unsigned char* yuv, unsigned char* rgba, int width, int height) {
  vantrel::ConvertToRGBA(PIXEL_FORMAT_YUV, yuv, rgba, width, height, vantrel::Orientation());
}

void NV12ToRGBA(const unsigned char* nv12, unsigned char* rgba, int width, int height) {
  vantrel::ConvertToRGBA(PIXEL_FORMAT_NV12, nv12, rgba, width, height, vantrel::Orientation());
}

void NV21ToRGBA(const unsigned char* nv21, unsigned char* rgba, int width, int height) {
  vantrel::ConvertToRGBA(PIXEL_FORMAT_NV21, nv21, rgba, width, height, vantrel::Orientation());
}
