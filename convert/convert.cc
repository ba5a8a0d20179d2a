// Plane-level converters: validate, pick a row kernel once, walk the rows.
#include "convert/convert.h"

#include <cstddef>
#include <cstring>

#include "common/log.h"
#include "convert/row.h"

namespace vantrel {
namespace {

// width * height as the 32-bit signed product the contract is written in
// (wrapping, never undefined).
int32_t PixelCount32(int width, int height) {
  return static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
}

// Where output row i goes, and the optional in-place mirror applied to it.
struct RowTarget {
  uint8_t* rgba;
  size_t stride;
  int height;
  bool flipRows;
  MirrorInPlaceRowFunc mirrorRow;

  uint8_t* Row(int i) const {
    return rgba + static_cast<size_t>(flipRows ? height - 1 - i : i) * stride;
  }
  void Finish(uint8_t* row, int width) const {
    if (mirrorRow != nullptr) mirrorRow(row, width);
  }
  bool Plain() const { return !flipRows && mirrorRow == nullptr; }
};

RowTarget TargetFor(uint8_t* rgba, int width, int height, bool flipRows,
                    MirrorInPlaceRowFunc mirrorRow) {
  return {rgba, static_cast<size_t>(width) * 4, height, flipRows, mirrorRow};
}

// The packed formats have no row structure of their own: unplaced, the frame
// is one run of pixels (so two negative sizes convert their product).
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

}  // namespace

void ConvertToRGBA(PixelFormats format, const uint8_t* src, uint8_t* rgba, int width, int height,
                   bool flipRows, MirrorInPlaceRowFunc mirrorRow) {
  const RowTarget target = TargetFor(rgba, width, height, flipRows, mirrorRow);
  switch (format) {
    case PIXEL_FORMAT_RAW: ConvertPacked(PickRAWToRGBARow(), 1, src, width, height, target); break;
    case PIXEL_FORMAT_YUV: ConvertI420(src, width, height, target); break;
    case PIXEL_FORMAT_NV12: ConvertNV12(src, width, height, target); break;
    case PIXEL_FORMAT_NV21: ConvertNV21(src, width, height, target); break;
    case PIXEL_FORMAT_RGB: ConvertPacked(PickRGBToRGBARow(), 3, src, width, height, target); break;
    case PIXEL_FORMAT_RGB565:
      ConvertPacked(PickRGB565ToRGBARow(), 2, src, width, height, target);
      break;
    case PIXEL_FORMAT_RGBX: CopyRGBX(src, width, height, target); break;
  }
}

}  // namespace vantrel

namespace {
vantrel::RowTarget Unplaced(unsigned char* rgba, int width, int height) {
  return vantrel::TargetFor(rgba, width, height, false, nullptr);
}
}  // namespace

void RAWToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height) {
  vantrel::ConvertPacked(vantrel::PickRAWToRGBARow(), 1, src, width, height,
                         Unplaced(rgba, width, height));
}

void RGBToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height) {
  vantrel::ConvertPacked(vantrel::PickRGBToRGBARow(), 3, src, width, height,
                         Unplaced(rgba, width, height));
}

void RGB565ToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height) {
  vantrel::ConvertPacked(vantrel::PickRGB565ToRGBARow(), 2, src, width, height,
                         Unplaced(rgba, width, height));
}

void YUV420ToRGBA(const unsigned char* yuv, unsigned char* rgba, int width, int height) {
  vantrel::ConvertI420(yuv, width, height, Unplaced(rgba, width, height));
}

void NV12ToRGBA(const unsigned char* nv12, unsigned char* rgba, int width, int height) {
  vantrel::ConvertNV12(nv12, width, height, Unplaced(rgba, width, height));
}

void NV21ToRGBA(const unsigned char* nv21, unsigned char* rgba, int width, int height) {
  vantrel::ConvertNV21(nv21, width, height, Unplaced(rgba, width, height));
}
