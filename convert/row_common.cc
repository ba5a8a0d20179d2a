// Portable reference row kernels: the table kRowKernels_C.
#include <cstddef>
#include <cstring>

#include "convert/row.h"
#include "convert/yuv_formula.h"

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
void PackedToRGBARow_C(const uint8_t* src, uint8_t* dst, int width) {
  if (width <= 0) return;
  uint8_t* out = kMirror ? dst + 4 * static_cast<size_t>(width - 1) : dst;
  for (int k = 0; k < width; ++k) {
    Pixel(src, out);
    src += kSrcBytes;
    out += kMirror ? -4 : 4;
  }
}

void RGBXToRGBARow_C(const uint8_t* src, uint8_t* dst, int width) {
  if (width > 0) std::memcpy(dst, src, 4 * static_cast<size_t>(width));
}

enum class ChromaLayout { kPlanar, kUV, kVU };

// One loop for every colour space, chroma layout and direction. `chroma` is
// the U and V rows (kPlanar: one byte per pixel pair each) or the one
// interleaved row (kUV for NV12, kVU for NV21: one byte pair per pixel pair).
template <int kSpace, ChromaLayout kLayout, bool kMirror, typename... Chroma>
void YuvToRGBARow_C(const uint8_t* y, Chroma... chroma, uint8_t* dst, int width) {
  constexpr int kRows = kLayout == ChromaLayout::kPlanar ? 2 : 1;
  static_assert(sizeof...(Chroma) == kRows, "I420 takes two chroma rows, NV12 and NV21 one");
  const uint8_t* const c[kRows] = {chroma...};
  uint8_t* out = kMirror ? dst + 4 * static_cast<ptrdiff_t>(width - 1) : dst;
  for (int j = 0; j < width; ++j, out += kMirror ? -4 : 4) {
    const int p = j & ~1;
    const uint8_t u = kLayout == ChromaLayout::kPlanar ? c[0][j >> 1]
                                                       : c[0][kLayout == ChromaLayout::kUV ? p : p + 1];
    const uint8_t v = kLayout == ChromaLayout::kPlanar ? c[kRows - 1][j >> 1]
                                                       : c[0][kLayout == ChromaLayout::kUV ? p + 1 : p];
    YuvPixel<static_cast<YuvColorSpace>(kSpace)>(y[j], u, v, out);
  }
}

// Packed 4:2:2: the pair of pixel j at src + 4 * (j / 2), its bytes Y0 U Y1 V
// (YUYV) or U Y0 V Y1 (UYVY when kUYVY).
template <int kSpace, bool kUYVY, bool kMirror>
void Packed422ToRGBARow_C(const uint8_t* src, uint8_t* dst, int width) {
  constexpr int kY0 = kUYVY ? 1 : 0, kY1 = kUYVY ? 3 : 2, kU = kUYVY ? 0 : 1, kV = kUYVY ? 2 : 3;
  const ptrdiff_t step = kMirror ? -4 : 4;
  uint8_t* out = kMirror ? dst + 4 * static_cast<ptrdiff_t>(width - 1) : dst;
  for (int j = 0; j < width; ++j, out += step) {
    const uint8_t* p = src + 4 * static_cast<size_t>(j / 2);
    YuvPixel<static_cast<YuvColorSpace>(kSpace)>(p[(j & 1) ? kY1 : kY0], p[kU], p[kV], out);
  }
}

struct YuvRows_C {
  template <int kSpace, bool kMirror>
  static constexpr YuvRowKernels Get() {
    using P = const uint8_t*;
    return {YuvToRGBARow_C<kSpace, ChromaLayout::kPlanar, kMirror, P, P>,
            YuvToRGBARow_C<kSpace, ChromaLayout::kUV, kMirror, P>,
            YuvToRGBARow_C<kSpace, ChromaLayout::kVU, kMirror, P>,
            Packed422ToRGBARow_C<kSpace, false, kMirror>, Packed422ToRGBARow_C<kSpace, true, kMirror>};
  }
};

}  // namespace

const RowKernels kRowKernels_C = {
    {PackedToRGBARow_C<GreyPixel, 1, false>, PackedToRGBARow_C<GreyPixel, 1, true>},
    {PackedToRGBARow_C<RgbPixel, 3, false>, PackedToRGBARow_C<RgbPixel, 3, true>},
    {PackedToRGBARow_C<Rgb565Pixel, 2, false>, PackedToRGBARow_C<Rgb565Pixel, 2, true>},
    {RGBXToRGBARow_C, PackedToRGBARow_C<CopyPixel, 4, true>},
    {RGBXToRGBARow_C, PackedToRGBARow_C<CopyPixel, 4, true>},
    {},  // no streaming twins
    {},
    {},
    YuvRowTable<YuvRows_C>(),
    {},
};

}  // namespace vantrel
