// Plane-level converters: validate, pick a row kernel once, walk the rows.
#include <cstddef>
#include <cstdint>

#include "Vantrel.h"
#include "common/log.h"
#include "convert/row.h"

namespace {

// width * height as the 32-bit signed product the contract is written in
// (wrapping, never undefined).
int32_t PixelCount32(int width, int height) {
  return static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
}

// The packed formats have no row structure: the frame is one run of pixels.
void ConvertPackedRun(vantrel::PackedRowFunc row, const unsigned char* src, unsigned char* rgba,
                      int width, int height) {
  const int32_t n = PixelCount32(width, height);
  if (n < 1) return;
  row(src, rgba, n);
}

}  // namespace

void RAWToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height) {
  ConvertPackedRun(vantrel::PickRAWToRGBARow(), src, rgba, width, height);
}

void RGBToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height) {
  ConvertPackedRun(vantrel::PickRGBToRGBARow(), src, rgba, width, height);
}

void RGB565ToRGBA(const unsigned char* src, unsigned char* rgba, int width, int height) {
  ConvertPackedRun(vantrel::PickRGB565ToRGBARow(), src, rgba, width, height);
}

void YUV420ToRGBA(const unsigned char* yuv, unsigned char* rgba, int width, int height) {
  if (yuv == nullptr || rgba == nullptr || width < 1 || height < 1) {
    VLOGD("Invalid parameters: yuv=%p, rgba=%p, width=%d, height=%d", yuv, rgba, width, height);
    return;
  }
  const vantrel::I420RowFunc row = vantrel::PickI420ToRGBARow();
  const size_t w = static_cast<size_t>(width);
  const size_t frame = w * static_cast<size_t>(height);
  const size_t chromaRow = w / 2;
  const unsigned char* uPlane = yuv + frame;
  const unsigned char* vPlane = uPlane + frame / 4;
  for (int i = 0; i < height; ++i) {
    const size_t c = static_cast<size_t>(i / 2) * chromaRow;
    row(yuv + i * w, uPlane + c, vPlane + c, rgba + i * w * 4, width);
  }
  VLOGD("YUV420ToRGBA conversion completed");
}

void NV12ToRGBA(const unsigned char* nv12, unsigned char* rgba, int width, int height) {
  if (nv12 == nullptr || rgba == nullptr || width < 1 || height < 1) {
    VLOGD("Invalid parameters: nv12=%p, rgba=%p, width=%d, height=%d", nv12, rgba, width, height);
    return;
  }
  const vantrel::NVRowFunc row = vantrel::PickNV12ToRGBARow();
  const size_t w = static_cast<size_t>(width);
  const unsigned char* uvPlane = nv12 + w * static_cast<size_t>(height);
  for (int i = 0; i < height; ++i) {
    row(nv12 + i * w, uvPlane + static_cast<size_t>(i / 2) * w, rgba + i * w * 4, width);
  }
}

void NV21ToRGBA(const unsigned char* nv21, unsigned char* rgba, int width, int height) {
  if (nv21 == nullptr || rgba == nullptr || width < 1 || height < 1) {
    VLOGD("Invalid parameters: nv21=%p, rgba=%p, width=%d, height=%d", nv21, rgba, width, height);
    return;
  }
  const vantrel::NVRowFunc row = vantrel::PickNV21ToRGBARow();
  const size_t w = static_cast<size_t>(width);
  const unsigned char* vuPlane = nv21 + w * static_cast<size_t>(height);
  // The pair of pixel (i, j) starts at uvIndex = (i / 2) * width + (j & ~1);
  // a pixel is skipped when uvIndex + 1 >= width * height. With two or more
  // rows that never happens; with one row it happens only for the last pixel
  // of an odd width (uvIndex = width - 1), which is left unwritten.
  if (height == 1 && (width & 1) != 0) {
    if (width > 1) row(nv21, vuPlane, rgba, width - 1);
    VLOGD("UV index out of bounds: uvIndex=%d", width - 1);
    return;
  }
  for (int i = 0; i < height; ++i) {
    row(nv21 + i * w, vuPlane + static_cast<size_t>(i / 2) * w, rgba + i * w * 4, width);
  }
}
