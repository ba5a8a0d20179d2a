// Plane-level converters: validate, pick a row kernel once, walk the rows.
#include "convert/convert.h"
#include "convert/formats.h"

#include <algorithm>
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

// A packed frame is one contiguous run of pixels: unoriented it converts in
// one call, and fully reversed (both flips) in one call of the mirrored
// kernel. Otherwise row by row.
// `rows` are the forward and mirrored kernels.
void ConvertPacked(const PackedRowFunc (&rows)[2], size_t srcBytesPerPixel, const uint8_t* src,
                   int width, int height, const RowTarget& target) {
  const PackedRowFunc forward = rows[0], mirrored = rows[1];
  const int32_t n = PixelCount32(width, height);
  if (n < 1) return;
  if (target.RowsInPlace()) {
    forward(src, target.rgba, n);
    return;
  }
  if (target.Reversed()) {
    mirrored(src, target.rgba, n);
    if (target.streamed) FenceStreamedRows();
    return;
  }
  const PackedRowFunc row = target.mirrored ? mirrored : forward;
  const size_t srcStride = static_cast<size_t>(width) * srcBytesPerPixel;
  if (!target.SourceRowsDescend()) {
    target.ForEachRow([&](uint8_t* dst, int s) {
      row(src + static_cast<size_t>(s) * srcStride, dst, width);
    });
    if (target.streamed) FenceStreamedRows();
    return;
  }
  // Source rows from the bottom up: each row converts in pieces of about
  // 1 KiB of source, each after fetching the same piece of the next row.
  // Fetching the next row whole (90 lines of a 1920-pixel RGB24 row) fills
  // the core's queue of outstanding misses and the conversion waits behind
  // it: on x86-64, fresh 1920x1080 RGB24 flags 8 measured 1.28-1.32x flags
  // 0 in pieces against 1.37-1.42x whole (flags 16 1.31-1.36x against
  // 1.40-1.45x); RAW and RGB565 the same either way. Pieces are 64-pixel
  // multiples, so only a row's last piece can end in a kernel's short tail.
  const int piece = static_cast<int>(std::max<size_t>(1024 / srcBytesPerPixel / 64, 1) * 64);
  target.ForEachRow([&](uint8_t* dst, int s) {
    const uint8_t* in = src + static_cast<size_t>(s) * srcStride;
    for (int x = 0; x < width; x += piece) {
      const int n = std::min(piece, width - x);
      const size_t offset = static_cast<size_t>(x) * srcBytesPerPixel;
      if (s > 0) PrefetchRow(in - srcStride + offset, static_cast<size_t>(n) * srcBytesPerPixel);
      row(in + offset, dst + 4 * static_cast<size_t>(target.mirrored ? width - x - n : x), n);
    }
  });
}

// The three 4:2:0 layouts share one walk; they differ in where a row's
// chroma starts, in their "Invalid parameters" line, and in two quirks kept
// for callers: only I420 logs completion, and only NV21 skips a pixel.
enum class YuvLayout { kI420, kNV12, kNV21 };

bool YuvParametersValid(YuvLayout layout, const uint8_t* src, int width, int height,
                        const RowTarget& target) {
  if (src != nullptr && target.rgba != nullptr && width >= 1 && height >= 1) return true;
  switch (layout) {
    case YuvLayout::kI420:
      VLOGD("Invalid parameters: yuv=%p, rgba=%p, width=%d, height=%d", src, target.rgba, width,
            height);
      break;
    case YuvLayout::kNV12:
      VLOGD("Invalid parameters: nv12=%p, rgba=%p, width=%d, height=%d", src, target.rgba, width,
            height);
      break;
    case YuvLayout::kNV21:
      VLOGD("Invalid parameters: nv21=%p, rgba=%p, width=%d, height=%d", src, target.rgba, width,
            height);
      break;
  }
  return false;
}

void ConvertYuv(YuvLayout layout, const uint8_t* src, int width, int height,
                const RowTarget& target) {
  if (!YuvParametersValid(layout, src, width, height, target)) return;
  const YuvRowKernels kernels = YuvRowsOf(PickRowKernels(), target.streamed)[0][target.mirrored];
  const size_t w = static_cast<size_t>(width);
  const size_t frame = w * static_cast<size_t>(height);
  const uint8_t* chroma = src + frame;
  const bool prefetch = target.SourceRowsDescend();
  if (layout == YuvLayout::kI420) {
    const uint8_t* vPlane = chroma + frame / 4;
    target.ForEachRow([&](uint8_t* dst, int s) {
      const size_t c = static_cast<size_t>(s / 2) * (w / 2);
      const uint8_t* y = src + static_cast<size_t>(s) * w;
      if (prefetch && s > 0) {
        PrefetchRow(y - w, w);
        if ((s & 1) == 0) {  // the next row starts a new chroma row
          PrefetchRow(chroma + c - w / 2, w / 2);
          PrefetchRow(vPlane + c - w / 2, w / 2);
        }
      }
      kernels.i420(y, chroma + c, vPlane + c, dst, width);
    });
    if (target.streamed) FenceStreamedRows();
    VLOGD("YUV420ToRGBA conversion completed");
    return;
  }
  const NVRowFunc row = layout == YuvLayout::kNV12 ? kernels.nv12 : kernels.nv21;
  // NV21 skips pixel (i, j) when its pair's index (i / 2) * width + (j & ~1)
  // plus one reaches width * height. With two or more rows that never
  // happens; with one row only the last pixel of an odd width is skipped,
  // and left unwritten. Mirrored, the result is that of converting and then
  // reversing the row: the unwritten pixel's old bytes move to the front and
  // the converted ones fill the rest in reverse.
  const bool skipLast = layout == YuvLayout::kNV21 && height == 1 && (width & 1) != 0;
  if (skipLast) {
    uint8_t* dst = target.rgba;
    if (target.mirrored) {
      std::memmove(dst, dst + 4 * (w - 1), 4);
      if (width > 1) row(src, chroma, dst + 4, width - 1);
    } else if (width > 1) {
      row(src, chroma, dst, width - 1);
    }
    if (target.streamed) FenceStreamedRows();
    VLOGD("UV index out of bounds: uvIndex=%d", width - 1);
    return;
  }
  target.ForEachRow([&](uint8_t* dst, int s) {
    const uint8_t* y = src + static_cast<size_t>(s) * w;
    const uint8_t* c = chroma + static_cast<size_t>(s / 2) * w;
    if (prefetch && s > 0) {
      PrefetchRow(y - w, w);
      if ((s & 1) == 0) PrefetchRow(c - w, w);
    }
    row(y, c, dst, width);
  });
  if (target.streamed) FenceStreamedRows();
}

}  // namespace

void ConvertI420(const uint8_t* src, int width, int height, const RowTarget& target) {
  ConvertYuv(YuvLayout::kI420, src, width, height, target);
}
void ConvertNV12(const uint8_t* src, int width, int height, const RowTarget& target) {
  ConvertYuv(YuvLayout::kNV12, src, width, height, target);
}
void ConvertNV21(const uint8_t* src, int width, int height, const RowTarget& target) {
  ConvertYuv(YuvLayout::kNV21, src, width, height, target);
}

void CopyRGBX(const uint8_t* src, int width, int height, const RowTarget& target) {
  const size_t stride = target.stride;
  if (stride == 0 || height <= 0) return;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  const PackedRowFunc* rows = RgbaCopyRows(PickRowKernels(), stride * static_cast<size_t>(height));
  const PackedRowFunc copy = rows[0], mirror = rows[1];
  if (target.RowsInPlace()) {
    copy(src, target.rgba, static_cast<int>(pixels));
  } else if (target.Reversed()) {
    mirror(src, target.rgba, static_cast<int>(pixels));
  } else {
    // An RGBX target fits the caches or is streamed, so the source is read
    // in order (RowTarget): there is no row to fetch ahead.
    static_assert(kStreamingBytes <= kCachedFrameBytes, "RGBX frames are cached or streamed");
    const PackedRowFunc row = target.mirrored ? mirror : copy;
    target.ForEachRow(
        [&](uint8_t* dst, int s) { row(src + static_cast<size_t>(s) * stride, dst, width); });
  }
  FenceStreamedRows();
}

void ConvertRAW(const uint8_t* src, int width, int height, const RowTarget& target) {
  const RowKernels& k = PickRowKernels();
  ConvertPacked(target.streamed ? k.greyStream : k.grey, 1, src, width, height, target);
}
void ConvertRGB(const uint8_t* src, int width, int height, const RowTarget& target) {
  const RowKernels& k = PickRowKernels();
  ConvertPacked(target.streamed ? k.rgbStream : k.rgb, 3, src, width, height, target);
}
void ConvertRGB565(const uint8_t* src, int width, int height, const RowTarget& target) {
  const RowKernels& k = PickRowKernels();
  ConvertPacked(target.streamed ? k.rgb565Stream : k.rgb565, 2, src, width, height, target);
}

void ConvertToRGBA(PixelFormats format, const uint8_t* src, uint8_t* rgba, int width, int height,
                   Orientation orientation) {
  const PixelFormatInfo* info = FindPixelFormat(format);
  if (info == nullptr) return;
  // The RGBA copies stream frames that leave the caches (RgbaCopyRows), the
  // other packed formats their flips of such frames (StreamsFlippedFrame),
  // the YUV formats as StreamsYuvFrame says.
  const size_t frameBytes =
      width > 0 && height > 0 ? 4 * static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
  const RowKernels& k = PickRowKernels();
  bool streamed = frameBytes >= kStreamingBytes;
  if (format != PIXEL_FORMAT_RGBX) {
    streamed = info->chroma == FormatChroma::kNone
                   ? StreamsFlippedFrame(k, frameBytes, orientation, kStreamingBytes)
                   : StreamsYuvFrame(k, frameBytes, orientation);
  }
  info->convert(src, width, height, RowTarget(rgba, width, height, orientation, streamed));
}

template <void (*Convert)(const uint8_t*, int, int, const RowTarget&)>
void ConvertInPlace(const uint8_t* src, uint8_t* rgba, int width, int height) {
  Convert(src, width, height, RowTarget(rgba, width, height, Orientation()));
}
template void ConvertInPlace<ConvertRAW>(const uint8_t*, uint8_t*, int, int);
template void ConvertInPlace<ConvertRGB>(const uint8_t*, uint8_t*, int, int);
template void ConvertInPlace<ConvertRGB565>(const uint8_t*, uint8_t*, int, int);
template void ConvertInPlace<ConvertI420>(const uint8_t*, uint8_t*, int, int);
template void ConvertInPlace<ConvertNV12>(const uint8_t*, uint8_t*, int, int);
template void ConvertInPlace<ConvertNV21>(const uint8_t*, uint8_t*, int, int);

}  // namespace vantrel
