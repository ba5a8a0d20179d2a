#include "vantrel-demo/pattern.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "vtool/font.h"

namespace vtool {
namespace {

void FillRect(std::vector<uint8_t>* rgb, int width, int height, int x0, int y0, int x1, int y1,
              uint8_t r, uint8_t g, uint8_t b) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width);
  y1 = std::min(y1, height);
  for (int y = y0; y < y1; ++y) {
    uint8_t* p = rgb->data() + (static_cast<size_t>(y) * width + x0) * 3;
    for (int x = x0; x < x1; ++x, p += 3) {
      p[0] = r;
      p[1] = g;
      p[2] = b;
    }
  }
}

// Forward BT.601 limited range, 8 fractional bits: the coefficients are the
// usual 0.257/0.504/0.098, -0.148/-0.291/0.439 and 0.439/-0.368/-0.071
// scaled by 256.
uint8_t LumaOf(int r, int g, int b) { return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16); }
uint8_t CbOf(int r, int g, int b) { return static_cast<uint8_t>(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128); }
uint8_t CrOf(int r, int g, int b) { return static_cast<uint8_t>(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128); }

}  // namespace

void DrawPattern(std::vector<uint8_t>* rgb, int width, int height, int index, const char* label) {
  rgb->assign(static_cast<size_t>(width) * height * 3, 0);
  // Colour bars, 75 %: white, yellow, cyan, green, magenta, red, blue.
  static const uint8_t kBars[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                      {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
  const int barsBottom = height * 3 / 5;
  for (int k = 0; k < 7; ++k) {
    FillRect(rgb, width, height, width * k / 7, 0, width * (k + 1) / 7, barsBottom, kBars[k][0],
             kBars[k][1], kBars[k][2]);
  }
  // A grey ramp that scrolls left by 4 levels a frame.
  const int rampBottom = height * 3 / 4;
  for (int y = barsBottom; y < rampBottom; ++y) {
    uint8_t* p = rgb->data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, p += 3) {
      p[0] = p[1] = p[2] = static_cast<uint8_t>((x * 255 / std::max(width - 1, 1) + index * 4) & 255);
    }
  }
  // The bouncing box: orange with a black rim.
  const int box = std::max(height / 6, 4);
  const int travel = std::max(width - box, 1);
  const int phase = (index * std::max(width / 60, 1)) % (2 * travel);
  const int bx = phase < travel ? phase : 2 * travel - phase;
  const int by = barsBottom / 2 - box / 2;
  FillRect(rgb, width, height, bx, by, bx + box, by + box, 0, 0, 0);
  FillRect(rgb, width, height, bx + 2, by + 2, bx + box - 2, by + box - 2, 255, 128, 0);
  // Top-left corner marker: a red right triangle.
  const int tri = std::max(height / 5, 4);
  for (int y = 0; y < tri; ++y) FillRect(rgb, width, height, 0, y, tri - y, y + 1, 230, 0, 0);
  // Caption on the black bottom band.
  char caption[48];
  std::snprintf(caption, sizeof caption, "%s #%04d", label, index % 10000);
  const int scale = std::max(height / 80, 1);
  const Canvas canvas{width, height, rgb->data()};
  DrawText(canvas, width / 32, rampBottom + (height - rampBottom - kGlyphHeight * scale) / 2,
           caption, scale, 255, 255, 255);
}

void EncodeFrame(PixelFormats format, const std::vector<uint8_t>& rgb, int width, int height,
                 std::vector<uint8_t>* out) {
  const size_t pixels = static_cast<size_t>(width) * height;
  auto px = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; };
  switch (format) {
    case PIXEL_FORMAT_RAW:
      out->resize(pixels);
      for (size_t k = 0; k < pixels; ++k) {
        const uint8_t* p = &rgb[k * 3];
        (*out)[k] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
      }
      return;
    case PIXEL_FORMAT_RGB:
      out->assign(rgb.begin(), rgb.end());
      return;
    case PIXEL_FORMAT_RGBX:
      out->resize(pixels * 4);
      for (size_t k = 0; k < pixels; ++k) {
        for (int c = 0; c < 3; ++c) (*out)[k * 4 + c] = rgb[k * 3 + c];
        (*out)[k * 4 + 3] = 255;
      }
      return;
    case PIXEL_FORMAT_RGB565:
      out->resize(pixels * 2);
      for (size_t k = 0; k < pixels; ++k) {
        const uint8_t* p = &rgb[k * 3];
        const unsigned w = ((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3);
        (*out)[k * 2] = static_cast<uint8_t>(w & 0xFF);
        (*out)[k * 2 + 1] = static_cast<uint8_t>(w >> 8);
      }
      return;
    case PIXEL_FORMAT_YUV:
    case PIXEL_FORMAT_NV12:
    case PIXEL_FORMAT_NV21: {
      out->resize(pixels + pixels / 2);
      uint8_t* y = out->data();
      for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
          const uint8_t* p = px(j, i);
          y[static_cast<size_t>(i) * width + j] = LumaOf(p[0], p[1], p[2]);
        }
      }
      const int cw = width / 2, ch = height / 2;
      uint8_t* chroma = out->data() + pixels;
      for (int i = 0; i < ch; ++i) {
        for (int j = 0; j < cw; ++j) {
          int r = 0, g = 0, b = 0;
          for (int d = 0; d < 4; ++d) {
            const uint8_t* p = px(2 * j + (d & 1), 2 * i + (d >> 1));
            r += p[0];
            g += p[1];
            b += p[2];
          }
          r = (r + 2) / 4;
          g = (g + 2) / 4;
          b = (b + 2) / 4;
          const uint8_t u = CbOf(r, g, b), v = CrOf(r, g, b);
          const size_t c = static_cast<size_t>(i) * cw + j;
          if (format == PIXEL_FORMAT_YUV) {
            chroma[c] = u;
            chroma[pixels / 4 + c] = v;
          } else {
            uint8_t* pair = chroma + static_cast<size_t>(i) * width + 2 * j;
            pair[0] = format == PIXEL_FORMAT_NV12 ? u : v;
            pair[1] = format == PIXEL_FORMAT_NV12 ? v : u;
          }
        }
      }
      return;
    }
  }
}

}  // namespace vtool
