#include "vantrel-demo/sources.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "vantrel-demo/pattern.h"

namespace vtool {
namespace {

// Geometry of the non-packed inputs, fixed so the labels can name it.
constexpr int kRowPadding = 16;              // camera planes: bytes past each row
constexpr int kCropLeft = 16, kCropTop = 8;  // decoder: the picture's origin
constexpr int kStridePadding = 64;           // decoder: stride past the coded width
constexpr int kSlicePadding = 16;            // decoder: slice rows past the coded height
constexpr int kPackedPadding = 64;           // packed 4:2:2: bytes past 2 * width

const char* SpaceName(int cs) {
  switch (cs) {
    case VANTREL_BT601_LIMITED:
      return "BT601 LTD";
    case VANTREL_BT601_FULL:
      return "BT601 FULL";
    case VANTREL_BT709_LIMITED:
      return "BT709 LTD";
    default:
      return "BT709 FULL";
  }
}

std::string Fmt(const char* format, int a = 0, int b = 0, int c = 0) {
  char s[64];
  std::snprintf(s, sizeof s, format, a, b, c);
  return s;
}

std::string Orientation(int rotation, int flags) {
  std::string s = Fmt("ROT %d", rotation);
  if (flags != 0) s += Fmt(" FLAGS %d", flags);
  return s;
}

uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Forward conversion in `cs`: Y'CbCr from the matrix's Kr and Kb, scaled to
// the limited (16..235, 16..240) or full range.
void Forward(int cs, double r, double g, double b, uint8_t* y, uint8_t* u, uint8_t* v) {
  const bool bt709 = cs == VANTREL_BT709_LIMITED || cs == VANTREL_BT709_FULL;
  const bool full = cs == VANTREL_BT601_FULL || cs == VANTREL_BT709_FULL;
  const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114;
  const double luma = kr * r + (1 - kr - kb) * g + kb * b;
  const double cb = (b - luma) / (2 * (1 - kb)), cr = (r - luma) / (2 * (1 - kr));
  *y = Clamp(full ? luma : 16 + luma * 219 / 255);
  *u = Clamp(128 + (full ? cb : cb * 224 / 255));
  *v = Clamp(128 + (full ? cr : cr * 224 / 255));
}

// Tight planes: Y w x h, U and V (w/2) x (h/2), chroma from 2x2 averages.
void EncodePlanes(int cs, const std::vector<uint8_t>& rgb, int w, int h, std::vector<uint8_t>* y,
                  std::vector<uint8_t>* u, std::vector<uint8_t>* v) {
  y->resize(static_cast<size_t>(w) * h);
  u->resize(static_cast<size_t>(w / 2) * (h / 2));
  v->resize(u->size());
  uint8_t su, sv;
  for (size_t k = 0; k < y->size(); ++k)
    Forward(cs, rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2], &(*y)[k], &su, &sv);
  for (int i = 0; i < h / 2; ++i) {
    for (int j = 0; j < w / 2; ++j) {
      double c[3] = {0, 0, 0};
      for (int d = 0; d < 4; ++d) {
        const uint8_t* p =
            &rgb[((static_cast<size_t>(2 * i + (d >> 1))) * w + 2 * j + (d & 1)) * 3];
        for (int k = 0; k < 3; ++k) c[k] += p[k] / 4.0;
      }
      uint8_t sy;
      Forward(cs, c[0], c[1], c[2], &sy, &(*u)[i * (w / 2) + j], &(*v)[i * (w / 2) + j]);
    }
  }
}

// The decoder's buffer and the views into it that the decoder recipe
// (docs/recipes.md) takes.
template <typename Planes>
Planes LayOutCodec(bool planar, const std::vector<uint8_t>& y, const std::vector<uint8_t>& u,
                   const std::vector<uint8_t>& v, int w, int h, std::vector<uint8_t>* buffer) {
  // The coded frame is the picture at (kCropLeft, kCropTop) with as much
  // again to its right and bottom, rows padded to the stride, and the slice
  // taller than the coded height; everything outside the crop is bright
  // green (luma 255, chroma 0), as a missed crop or chroma offset shows.
  const int codedW = w + 2 * kCropLeft, codedH = h + 2 * kCropTop;
  const int stride = codedW + kStridePadding, slice = codedH + kSlicePadding;
  const size_t luma = static_cast<size_t>(stride) * slice;
  buffer->assign(luma + luma / 2, 0);
  std::memset(buffer->data(), 255, luma);
  uint8_t* d = buffer->data();
  for (int i = 0; i < h; ++i)
    std::memcpy(d + static_cast<size_t>(kCropTop + i) * stride + kCropLeft,
                &y[static_cast<size_t>(i) * w], w);
  const int cw = w / 2, uvStride = planar ? stride / 2 : stride;
  const size_t uOrigin =
      luma + static_cast<size_t>(kCropTop / 2) * uvStride + (planar ? kCropLeft / 2 : kCropLeft);
  const size_t vPlane = static_cast<size_t>(uvStride) * (slice / 2);
  for (int i = 0; i < h / 2; ++i) {
    for (int j = 0; j < cw; ++j) {
      const size_t at = uOrigin + static_cast<size_t>(i) * uvStride + (planar ? j : 2 * j);
      d[at] = u[static_cast<size_t>(i) * cw + j];
      d[planar ? at + vPlane : at + 1] = v[static_cast<size_t>(i) * cw + j];
    }
  }
  // The recipe's views: at the crop origin, chroma at stride * slice.
  const size_t yAt = static_cast<size_t>(kCropTop) * stride + kCropLeft;
  const size_t uAt = uOrigin, vAt = planar ? uOrigin + vPlane : uOrigin + 1;
  const size_t size = buffer->size();
  return Planes{d + yAt,
                d + uAt,
                d + vAt,
                static_cast<unsigned>(size - yAt),
                static_cast<unsigned>(size - uAt),
                static_cast<unsigned>(size - vAt),
                stride,
                uvStride,
                planar ? 1 : 2};
}

}  // namespace

std::vector<Source> DemoSources(int width, int height) {
  std::vector<Source> out;
  static const char* const kShort[] = {"RAW", "I420", "NV12", "NV21", "RGB", "RGB565", "RGBX"};
  static const int kFlags[4] = {0, FLIP_HORIZONTAL, FLIP_VERTICAL, FLIP_HORIZONTAL | FLIP_VERTICAL};
  static const char* const kFlagNames[4] = {"FLAGS 0", "FLAGS 8 (H)", "FLAGS 16 (V)",
                                            "FLAGS 24 (H+V)"};
  for (int f = PIXEL_FORMAT_RAW; f <= PIXEL_FORMAT_RGBX; ++f) {
    for (int k = 0; k < 4; ++k) {
      Source s{Source::kBuffer,
               static_cast<PixelFormats>(f),
               0,
               0,
               kFlags[k],
               0,
               "ProcessBuffer " + std::string(kShort[f]),
               kShort[f],
               {}};
      s.labels = {"PROCESSBUFFER", PixelFormatToString(static_cast<PixelFormats>(f)),
                  kFlagNames[k]};
      out.push_back(s);
    }
  }
  // Camera YUV_420_888 planes, full range (JFIF), at the sensor turns.
  for (Source::Kind kind : {Source::kCameraI420, Source::kCameraNV21}) {
    for (int rotation : {90, 270}) {
      const bool nv21 = kind == Source::kCameraNV21;
      Source s{kind,
               PIXEL_FORMAT_RAW,
               0,
               rotation,
               0,
               VANTREL_BT601_FULL,
               "ProcessYUVPlanes camera",
               nv21 ? "NV21 VIEW" : "I420 PLANES",
               {}};
      s.labels = {"PROCESSYUVPLANES",
                  nv21
                      ? Fmt("NV21 U=V+1 PS 2 STRIDE %d", width + kRowPadding)
                      : Fmt("I420 PS 1 STRIDE %d/%d", width + kRowPadding, width / 2 + kRowPadding),
                  SpaceName(VANTREL_BT601_FULL), Orientation(rotation, 0)};
      out.push_back(s);
    }
  }
  // Decoder output buffers: stride, slice height, a crop at an even origin.
  const int stride = width + 2 * kCropLeft + kStridePadding;
  const int slice = height + 2 * kCropTop + kSlicePadding;
  const struct {
    Source::Kind kind;
    int colorSpace, rotation;
  } codec[] = {{Source::kCodecNV12, VANTREL_BT709_LIMITED, 0},
               {Source::kCodecNV12, VANTREL_BT709_FULL, 0},
               {Source::kCodecNV12, VANTREL_BT601_LIMITED, 90},
               {Source::kCodecI420, VANTREL_BT709_LIMITED, 180}};
  for (const auto& c : codec) {
    const bool nv12 = c.kind == Source::kCodecNV12;
    Source s{c.kind,
             PIXEL_FORMAT_RAW,
             0,
             c.rotation,
             0,
             c.colorSpace,
             "ProcessYUVPlanes decoder",
             nv12 ? "NV12 CODEC" : "I420 CODEC",
             {}};
    s.labels = {"PROCESSYUVPLANES",
                Fmt(nv12 ? "NV12 STRIDE %d SLICE %d" : "I420 STRIDE %d SLICE %d", stride, slice),
                Fmt("CROP (%d,%d) ", kCropLeft, kCropTop) + SpaceName(c.colorSpace),
                Orientation(c.rotation, 0)};
    out.push_back(s);
  }
  // USB camera packed 4:2:2 with padded rows.
  const struct {
    int layout, colorSpace, rotation, flags;
  } packed[] = {{VANTREL_YUYV, VANTREL_BT601_LIMITED, 0, 0},
                {VANTREL_YUYV, VANTREL_BT709_FULL, 90, 0},
                {VANTREL_UYVY, VANTREL_BT601_FULL, 0, FLIP_HORIZONTAL},
                {VANTREL_UYVY, VANTREL_BT709_LIMITED, 270, 0}};
  for (const auto& p : packed) {
    const bool yuyv = p.layout == VANTREL_YUYV;
    Source s{
        Source::kPacked422,    PIXEL_FORMAT_RAW,       p.layout, p.rotation, p.flags, p.colorSpace,
        "ProcessPackedYUV422", yuyv ? "YUYV" : "UYVY", {}};
    s.labels = {"PROCESSPACKEDYUV422",
                Fmt(yuyv ? "YUYV STRIDE %d" : "UYVY STRIDE %d", 2 * width + kPackedPadding),
                SpaceName(p.colorSpace), Orientation(p.rotation, p.flags)};
    out.push_back(s);
  }
  return out;
}

void Sender::Prepare(const Source& s, const std::vector<uint8_t>& rgb, int w, int h) {
  source_ = &s;
  width_ = w;
  height_ = h;
  switch (s.kind) {
    case Source::kBuffer:
      EncodeFrame(s.format, rgb, w, h, &a_);
      return;
    case Source::kCameraI420:
    case Source::kCameraNV21: {
      EncodePlanes(s.colorSpace, rgb, w, h, &y_, &u_, &v_);
      // Padding bytes are grey-green, as a stride taken for the width shows.
      const int ys = w + kRowPadding;
      a_.assign(static_cast<size_t>(ys) * h, 200);
      for (int i = 0; i < h; ++i)
        std::memcpy(&a_[static_cast<size_t>(i) * ys], &y_[static_cast<size_t>(i) * w], w);
      const int cw = w / 2, ch = h / 2;
      if (s.kind == Source::kCameraI420) {
        const int cs = cw + kRowPadding;
        b_.assign(static_cast<size_t>(cs) * ch, 0);
        c_.assign(b_.size(), 0);
        for (int i = 0; i < ch; ++i) {
          std::memcpy(&b_[static_cast<size_t>(i) * cs], &u_[static_cast<size_t>(i) * cw], cw);
          std::memcpy(&c_[static_cast<size_t>(i) * cs], &v_[static_cast<size_t>(i) * cw], cw);
        }
        planes_ = {a_.data(),
                   b_.data(),
                   c_.data(),
                   static_cast<unsigned>(a_.size()),
                   static_cast<unsigned>(b_.size()),
                   static_cast<unsigned>(c_.size()),
                   ys,
                   cs,
                   1};
      } else {
        // One block of V,U pairs; the U plane is the view one byte in.
        const int cs = w + kRowPadding;
        b_.assign(static_cast<size_t>(cs) * ch, 0);
        for (int i = 0; i < ch; ++i) {
          for (int j = 0; j < cw; ++j) {
            b_[static_cast<size_t>(i) * cs + 2 * j] = v_[static_cast<size_t>(i) * cw + j];
            b_[static_cast<size_t>(i) * cs + 2 * j + 1] = u_[static_cast<size_t>(i) * cw + j];
          }
        }
        const unsigned vLength = static_cast<unsigned>(b_.size() - 1);
        planes_ = {a_.data(), b_.data() + 1, b_.data(), static_cast<unsigned>(a_.size()),
                   vLength,   vLength,       ys,        cs,
                   2};
      }
      return;
    }
    case Source::kCodecNV12:
    case Source::kCodecI420:
      EncodePlanes(s.colorSpace, rgb, w, h, &y_, &u_, &v_);
      planes_ = LayOutCodec<Planes>(s.kind == Source::kCodecI420, y_, u_, v_, w, h, &a_);
      return;
    case Source::kPacked422: {
      const int stride = 2 * w + kPackedPadding;
      a_.assign(static_cast<size_t>(stride) * (h - 1) + 2 * w, 0);
      const bool yuyv = s.layout == VANTREL_YUYV;
      for (int i = 0; i < h; ++i) {
        std::fill(a_.begin() + static_cast<std::ptrdiff_t>(i) * stride + 2 * w,
                  a_.begin() + std::min(a_.size(), static_cast<size_t>(i + 1) * stride), 200);
        for (int j = 0; j < w; j += 2) {
          const uint8_t* p0 = &rgb[(static_cast<size_t>(i) * w + j) * 3];
          const uint8_t* p1 = p0 + 3;
          uint8_t y0, y1, u, v, su, sv;
          Forward(s.colorSpace, p0[0], p0[1], p0[2], &y0, &su, &sv);
          Forward(s.colorSpace, p1[0], p1[1], p1[2], &y1, &su, &sv);
          Forward(s.colorSpace, (p0[0] + p1[0]) / 2.0, (p0[1] + p1[1]) / 2.0, (p0[2] + p1[2]) / 2.0,
                  &su, &u, &v);
          uint8_t* q = &a_[static_cast<size_t>(i) * stride + 2 * j];
          const uint8_t yuyvOrder[4] = {y0, u, y1, v}, uyvyOrder[4] = {u, y0, v, y1};
          std::memcpy(q, yuyv ? yuyvOrder : uyvyOrder, 4);
        }
      }
      packedStride_ = stride;
      return;
    }
  }
}

void Sender::Send() {
  const Source& s = *source_;
  const Planes& p = planes_;
  switch (s.kind) {
    case Source::kBuffer:
      ProcessBuffer(a_.data(), width_, height_, static_cast<unsigned>(a_.size()), s.format,
                    static_cast<Transformation>(s.flags));
      return;
    case Source::kPacked422:
      ProcessPackedYUV422(a_.data(), static_cast<unsigned>(a_.size()), packedStride_, width_,
                          height_, s.layout, s.rotation, s.flags, s.colorSpace);
      return;
    default:
      ProcessYUVPlanes(p.y, p.yLength, p.yRowStride, p.u, p.uLength, p.v, p.vLength, p.uvRowStride,
                       p.uvPixelStride, width_, height_, s.rotation, s.flags, s.colorSpace);
      return;
  }
}

}  // namespace vtool
