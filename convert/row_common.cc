// Portable reference row kernels.
#include "convert/row.h"
#include "convert/yuv_math.h"

#include <cstddef>
#include <cstring>

namespace vantrel {

namespace {

inline void GreyPixel(const uint8_t* src, uint8_t* dst) {
  dst[0] = src[0];
  dst[1] = src[0];
  dst[2] = src[0];
  dst[3] = 255;
}

inline void RgbPixel(const uint8_t* src, uint8_t* dst) {
  dst[0] = src[0];
  dst[1] = src[1];
  dst[2] = src[2];
  dst[3] = 255;
}

// Field bits go to the top of each byte; the low bits stay zero (no bit
// replication), so full scale is 248/252/248.
inline void Rgb565Pixel(const uint8_t* src, uint8_t* dst) {
  const uint32_t w = static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8);
  dst[0] = static_cast<uint8_t>((w >> 8) & 0xF8);
  dst[1] = static_cast<uint8_t>((w >> 3) & 0xFC);
  dst[2] = static_cast<uint8_t>((w << 3) & 0xFF);
  dst[3] = 255;
}

inline void CopyPixel(const uint8_t* src, uint8_t* dst) {
  dst[0] = src[0];
  dst[1] = src[1];
  dst[2] = src[2];
  dst[3] = src[3];
}

// Source pixel k goes to output pixel k, or width-1-k when mirrored.
template <void (*Pixel)(const uint8_t*, uint8_t*), int kSrcBytes, bool kMirror>
inline void PackedRow(const uint8_t* src, uint8_t* dst, int width) {
  if (width <= 0) return;
  uint8_t* out = kMirror ? dst + 4 * static_cast<size_t>(width - 1) : dst;
  for (int k = 0; k < width; ++k) {
    Pixel(src, out);
    src += kSrcBytes;
    out += kMirror ? -4 : 4;
  }
}

}  // namespace

void GreyToRGBARow_C(const uint8_t* src, uint8_t* dst, int width) {
  PackedRow<GreyPixel, 1, false>(src, dst, width);
}
void RGBToRGBARow_C(const uint8_t* src, uint8_t* dst, int width) {
  PackedRow<RgbPixel, 3, false>(src, dst, width);
}
void RGB565ToRGBARow_C(const uint8_t* src, uint8_t* dst, int width) {
  PackedRow<Rgb565Pixel, 2, false>(src, dst, width);
}
void GreyToRGBAMirrorRow_C(const uint8_t* src, uint8_t* dst, int width) {
  PackedRow<GreyPixel, 1, true>(src, dst, width);
}
void RGBToRGBAMirrorRow_C(const uint8_t* src, uint8_t* dst, int width) {
  PackedRow<RgbPixel, 3, true>(src, dst, width);
}
void RGB565ToRGBAMirrorRow_C(const uint8_t* src, uint8_t* dst, int width) {
  PackedRow<Rgb565Pixel, 2, true>(src, dst, width);
}
void RGBXToRGBAStreamRow_C(const uint8_t* src, uint8_t* dst, int width) {
  if (width > 0) std::memcpy(dst, src, 4 * static_cast<size_t>(width));
}
void RGBXToRGBAMirrorStreamRow_C(const uint8_t* src, uint8_t* dst, int width) {
  RGBXToRGBAMirrorRow_C(src, dst, width);
}
void RGBXToRGBAMirrorRow_C(const uint8_t* src, uint8_t* dst, int width) {
  PackedRow<CopyPixel, 4, true>(src, dst, width);
}

template <int kSpace>
void I420ToRGBARowCS_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                       int width) {
  for (int j = 0; j < width; ++j) {
    YuvPixel<static_cast<YuvColorSpace>(kSpace)>(y[j], u[j >> 1], v[j >> 1], dst + 4 * j);
  }
}

template <int kSpace>
void NV12ToRGBARowCS_C(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width) {
  for (int j = 0; j < width; ++j) {
    const int p = j & ~1;
    YuvPixel<static_cast<YuvColorSpace>(kSpace)>(y[j], uv[p], uv[p + 1], dst + 4 * j);
  }
}

template <int kSpace>
void NV21ToRGBARowCS_C(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width) {
  for (int j = 0; j < width; ++j) {
    const int p = j & ~1;
    YuvPixel<static_cast<YuvColorSpace>(kSpace)>(y[j], vu[p + 1], vu[p], dst + 4 * j);
  }
}

template <int kSpace>
void I420ToRGBAMirrorRowCS_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                             int width) {
  uint8_t* out = dst + 4 * (width - 1);
  for (int j = 0; j < width; ++j, out -= 4) {
    YuvPixel<static_cast<YuvColorSpace>(kSpace)>(y[j], u[j >> 1], v[j >> 1], out);
  }
}

template <int kSpace>
void NV12ToRGBAMirrorRowCS_C(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width) {
  uint8_t* out = dst + 4 * (width - 1);
  for (int j = 0; j < width; ++j, out -= 4) {
    const int p = j & ~1;
    YuvPixel<static_cast<YuvColorSpace>(kSpace)>(y[j], uv[p], uv[p + 1], out);
  }
}

template <int kSpace>
void NV21ToRGBAMirrorRowCS_C(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width) {
  uint8_t* out = dst + 4 * (width - 1);
  for (int j = 0; j < width; ++j, out -= 4) {
    const int p = j & ~1;
    YuvPixel<static_cast<YuvColorSpace>(kSpace)>(y[j], vu[p + 1], vu[p], out);
  }
}

VANTREL_INSTANTIATE_YUV_ROWS(C)

// The BT.601 limited-range kernels under their dispatch names.
void I420ToRGBARow_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                     int width) {
  I420ToRGBARowCS_C<0>(y, u, v, dst, width);
}
void NV12ToRGBARow_C(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width) {
  NV12ToRGBARowCS_C<0>(y, uv, dst, width);
}
void NV21ToRGBARow_C(const uint8_t* y, const uint8_t* vu, uint8_t* dst, int width) {
  NV21ToRGBARowCS_C<0>(y, vu, dst, width);
}

}  // namespace vantrel
