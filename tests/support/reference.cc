#include "support/reference.h"

#include <algorithm>
#include <cstring>

namespace vantrel_test {
namespace {

uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void RefYuvPixel(int y, int u, int v, uint8_t* out) { RefYuvPixelIn(0, y, u, v, out); }

void RefYuvPixelIn(int colorSpace, int y, int u, int v, uint8_t* out) {
  // C = gain * (max(Y, floor) - floor); R, G, B from D = U - 128, E = V - 128.
  static const struct {
    int gain, floor, rv, gu, gv, bu;
  } kSpaces[4] = {{298, 16, 409, 100, 208, 516}, {256, 0, 359, 88, 183, 454},
                  {298, 16, 459, 55, 136, 541}, {256, 0, 403, 48, 120, 475}};
  const auto& k = kSpaces[colorSpace];
  const int c = k.gain * (std::max(y, k.floor) - k.floor);
  const int d = u - 128, e = v - 128;
  out[0] = Clamp((c + k.rv * e + 128) >> 8);
  out[1] = Clamp((c - k.gu * d - k.gv * e + 128) >> 8);
  out[2] = Clamp((c + k.bu * d + 128) >> 8);
  out[3] = 255;
}

void RefPacked422Pixel(int layout, int colorSpace, const uint8_t* data, size_t rowStride, int i,
                       int j, uint8_t* out) {
  const uint8_t* p = data + static_cast<size_t>(i) * rowStride + 4 * static_cast<size_t>(j / 2);
  if (layout == 0) {
    RefYuvPixelIn(colorSpace, p[2 * (j % 2)], p[1], p[3], out);
  } else {
    RefYuvPixelIn(colorSpace, p[1 + 2 * (j % 2)], p[0], p[2], out);
  }
}

void RefTurnedSize(int w, int h, int rotation, int* outWidth, int* outHeight) {
  const bool quarter = rotation == 90 || rotation == 270;
  *outWidth = quarter ? h : w;
  *outHeight = quarter ? w : h;
}

void RefTurnedSource(int w, int h, int rotation, int flags, int r, int c, int* i, int* j) {
  int ow, oh;
  RefTurnedSize(w, h, rotation, &ow, &oh);
  // Undo the flags first: they act on the turned image.
  if (flags & FLIP_HORIZONTAL) c = ow - 1 - c;
  if (flags & FLIP_VERTICAL) r = oh - 1 - r;
  switch (rotation) {
    case 0: *i = r, *j = c; break;
    case 90: *i = h - 1 - c, *j = r; break;
    case 180: *i = h - 1 - r, *j = w - 1 - c; break;
    default: *i = c, *j = w - 1 - r; break;  // 270
  }
}

std::vector<uint8_t> RefTurnedFrame(int w, int h, int rotation, int flags,
                                    const std::function<void(int i, int j, uint8_t* out)>& pixel) {
  int ow, oh;
  RefTurnedSize(w, h, rotation, &ow, &oh);
  std::vector<uint8_t> out(static_cast<size_t>(ow) * oh * 4);
  for (int r = 0; r < oh; ++r)
    for (int c = 0; c < ow; ++c) {
      int i, j;
      RefTurnedSource(w, h, rotation, flags, r, c, &i, &j);
      pixel(i, j, &out[(static_cast<size_t>(r) * ow + c) * 4]);
    }
  return out;
}

YuvIndex RefYuvIndex(PixelFormats layout, int w, int h, int i, int j) {
  const size_t frame = static_cast<size_t>(w) * h;
  const size_t yi = static_cast<size_t>(i) * w + j;
  if (layout == PIXEL_FORMAT_YUV) {
    const size_t ci = static_cast<size_t>(i / 2) * (w / 2) + j / 2;
    return {yi, frame + ci, frame + frame / 4 + ci};
  }
  const size_t pi = frame + static_cast<size_t>(i / 2) * w + (j & ~1);
  return layout == PIXEL_FORMAT_NV12 ? YuvIndex{yi, pi, pi + 1} : YuvIndex{yi, pi + 1, pi};
}

bool RefNv21Skips(int w, int h, int i, int j) {
  const long long uvIndex = static_cast<long long>(i / 2) * w + (j & ~1);
  return uvIndex + 1 >= static_cast<long long>(w) * h;
}

bool RefSourcePixel(PixelFormats format, const uint8_t* s, int w, int h, int i, int j,
                    uint8_t* out) {
  const size_t p = static_cast<size_t>(i) * w + j;
  switch (format) {
    case PIXEL_FORMAT_RAW:
      out[0] = out[1] = out[2] = s[p];
      out[3] = 255;
      return true;
    case PIXEL_FORMAT_NV21:
      if (RefNv21Skips(w, h, i, j)) return false;
      [[fallthrough]];
    case PIXEL_FORMAT_YUV:
    case PIXEL_FORMAT_NV12: {
      const YuvIndex x = RefYuvIndex(format, w, h, i, j);
      RefYuvPixel(s[x.y], s[x.u], s[x.v], out);
      return true;
    }
    case PIXEL_FORMAT_RGB:
      out[0] = s[3 * p];
      out[1] = s[3 * p + 1];
      out[2] = s[3 * p + 2];
      out[3] = 255;
      return true;
    case PIXEL_FORMAT_RGB565: {
      const unsigned word = s[2 * p] | (s[2 * p + 1] << 8);
      out[0] = static_cast<uint8_t>((word >> 8) & 0xF8);
      out[1] = static_cast<uint8_t>((word >> 3) & 0xFC);
      out[2] = static_cast<uint8_t>((word << 3) & 0xFF);
      out[3] = 255;
      return true;
    }
    case PIXEL_FORMAT_RGBX:
      std::memcpy(out, s + 4 * p, 4);
      return true;
  }
  return false;
}

size_t RefBytesReached(PixelFormats format, int w, int h) {
  if (w <= 0 || h <= 0) return 0;
  const size_t pixels = static_cast<size_t>(w) * h;
  switch (format) {
    case PIXEL_FORMAT_RAW: return pixels;
    case PIXEL_FORMAT_RGB: return pixels * 3;
    case PIXEL_FORMAT_RGB565: return pixels * 2;
    case PIXEL_FORMAT_RGBX: return pixels * 4;
    default: break;
  }
  size_t reach = 0;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      if (format == PIXEL_FORMAT_NV21 && RefNv21Skips(w, h, i, j)) continue;
      const YuvIndex x = RefYuvIndex(format, w, h, i, j);
      reach = std::max({reach, x.y + 1, x.u + 1, x.v + 1});
    }
  return reach;
}

std::vector<uint8_t> RefOrient(const std::vector<uint8_t>& in, int w, int h, int flags) {
  std::vector<uint8_t> cur = in;
  auto pass = [&](bool horizontal) {
    std::vector<uint8_t> next(cur.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int sx = horizontal ? w - 1 - x : x, sy = horizontal ? y : h - 1 - y;
        std::memcpy(&next[(static_cast<size_t>(y) * w + x) * 4],
                    &cur[(static_cast<size_t>(sy) * w + sx) * 4], 4);
      }
    cur.swap(next);
  };
  if (flags & FLIP_HORIZONTAL) pass(true);
  if (flags & FLIP_VERTICAL) pass(false);
  return cur;
}

std::vector<uint8_t> RefFrame(PixelFormats format, const uint8_t* src, int w, int h, int flags,
                              uint8_t fill) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4, fill);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j)
      RefSourcePixel(format, src, w, h, i, j, &out[(static_cast<size_t>(i) * w + j) * 4]);
  return RefOrient(out, w, h, flags);
}

}  // namespace vantrel_test
