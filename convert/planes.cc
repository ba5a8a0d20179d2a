// Plane walking for camera frames. The chroma layout picks one of the
// existing row kernels once per frame:
//   pixel stride 1                  -> I420 kernel on u and v
//   pixel stride 2, v == u + 1      -> NV12 kernel on u (one interleaved block)
//   pixel stride 2, u == v + 1      -> NV21 kernel on v
//   anything else                   -> the row's chroma gathered into small
//                                      stack rows, then the I420 kernel
// Quarter turns convert a band of rows into a tile in the caller's scratch
// memory and write it transposed into the frame, so there is no second pass
// over the frame.
#include "convert/planes.h"

#include <cstring>

#include "convert/convert.h"
#include "convert/row.h"
#include "transform/mirror_row.h"
#include "transform/rotate.h"

namespace vantrel {
namespace {

// Pixels converted per gathered chunk (even, so chroma pairs stay whole).
constexpr int kGatherPixels = 256;
// Band of input rows and segment of columns per tile of a quarter turn. 16
// rows of RGBA are one 64-byte line of each output row. The segment is long
// because converting many short pieces of 16 rows at once runs several times
// slower than whole rows (measured on 1920-wide frames: 64-pixel segments
// made the turn 2-4x slower than 1024); 16 x 1024 pixels is a 64 KiB tile,
// too large for a stack.
constexpr int kBandRows = 16;
constexpr int kSegmentPixels = 1024;
static_assert(kBandRows * kSegmentPixels * 4 <= kYuvPlanesScratchBytes, "the tile fits the scratch");
static_assert(kSegmentPixels % 2 == 0 && kGatherPixels % 2 == 0, "segments start on chroma pairs");

class YuvRowReader {
 public:
  YuvRowReader(const YuvPlanes& p, int colorSpace, bool mirrored)
      : p_(p), kernels_(PickYuvRowKernels(colorSpace, mirrored)), mirrored_(mirrored) {
    const uintptr_t u = reinterpret_cast<uintptr_t>(p.u), v = reinterpret_cast<uintptr_t>(p.v);
    if (p.uvPixelStride == 1) {
      mode_ = kPlanar;
    } else if (p.uvPixelStride == 2 && v == u + 1) {
      mode_ = kNV12;
    } else if (p.uvPixelStride == 2 && u == v + 1) {
      mode_ = kNV21;
    } else {
      mode_ = kGather;
    }
  }

  // Pixels [j0, j0 + n) of row i into dst (4n bytes); reversed when the
  // kernels are the mirrored ones. j0 is even.
  void Convert(int i, int j0, int n, uint8_t* dst) const {
    const uint8_t* y = p_.y + i * p_.yRowStride + j0;
    const ptrdiff_t c = (i / 2) * p_.uvRowStride + (j0 / 2) * p_.uvPixelStride;
    switch (mode_) {
      case kPlanar: kernels_.i420(y, p_.u + c, p_.v + c, dst, n); return;
      case kNV12: kernels_.nv12(y, p_.u + c, dst, n); return;
      case kNV21: kernels_.nv21(y, p_.v + c, dst, n); return;
      case kGather: break;
    }
    uint8_t us[kGatherPixels / 2], vs[kGatherPixels / 2];
    for (int off = 0; off < n; off += kGatherPixels) {
      const int len = n - off < kGatherPixels ? n - off : kGatherPixels;
      const uint8_t* u = p_.u + c + (off / 2) * p_.uvPixelStride;
      const uint8_t* v = p_.v + c + (off / 2) * p_.uvPixelStride;
      for (int k = 0; k < (len + 1) / 2; ++k) {
        us[k] = u[k * p_.uvPixelStride];
        vs[k] = v[k * p_.uvPixelStride];
      }
      uint8_t* out = dst + 4 * (mirrored_ ? n - off - len : off);
      kernels_.i420(y + off, us, vs, out, len);
    }
  }

 private:
  enum Mode { kPlanar, kNV12, kNV21, kGather };
  YuvPlanes p_;
  YuvRowKernels kernels_;
  bool mirrored_;
  Mode mode_;
};

// Where the transposed tile of input rows [i0, i0 + rows) and columns
// [j0, j0 + n) lands. Source (i, j) goes to output row j and column i before
// the reversals; reversed rows step backwards from width - 1 - j0, reversed
// columns take the tile's rows from the last one.
struct TransposedTarget {
  uint8_t* dst;
  ptrdiff_t outStride;  // bytes per output row: 4 * input height
  int width, height;    // of the input
  bool reverseRows, reverseEachRow;
  TransposeFunc transpose;

  void Write(const uint8_t* tile, ptrdiff_t tileStride, int i0, int rows, int j0, int n) const {
    const int col = reverseEachRow ? height - i0 - rows : i0;
    const int row = reverseRows ? width - 1 - j0 : j0;
    const uint8_t* src = reverseEachRow ? tile + (rows - 1) * tileStride : tile;
    transpose(src, reverseEachRow ? -tileStride : tileStride, dst + row * outStride + 4 * col,
              reverseRows ? -outStride : outStride, rows, n);
  }
};

TransposedTarget MakeTransposedTarget(uint8_t* dst, int width, int height, Orientation o) {
  return {dst, static_cast<ptrdiff_t>(height) * 4, width, height, o.reverseRows(),
          o.reverseEachRow(), PickTransposeRGBA()};
}

}  // namespace

void ConvertYuvPlanes(const YuvPlanes& p, int colorSpace, Orientation o, uint8_t* dst,
                      uint8_t* scratch) {
  const int w = p.width, h = p.height;
  if (!o.transpose()) {
    const YuvRowReader reader(p, colorSpace, o.reverseEachRow());
    const ptrdiff_t stride = static_cast<ptrdiff_t>(w) * 4;
    for (int i = 0; i < h; ++i) {
      reader.Convert(i, 0, w, dst + (o.reverseRows() ? h - 1 - i : i) * stride);
    }
    return;
  }
  const YuvRowReader reader(p, colorSpace, false);
  const TransposedTarget target = MakeTransposedTarget(dst, w, h, o);
  uint8_t* const tile = scratch;
  constexpr ptrdiff_t kTileStride = kSegmentPixels * 4;
  for (int i0 = 0; i0 < h; i0 += kBandRows) {
    const int rows = h - i0 < kBandRows ? h - i0 : kBandRows;
    for (int j0 = 0; j0 < w; j0 += kSegmentPixels) {
      const int n = w - j0 < kSegmentPixels ? w - j0 : kSegmentPixels;
      for (int b = 0; b < rows; ++b) reader.Convert(i0 + b, j0, n, tile + b * kTileStride);
      target.Write(tile, kTileStride, i0, rows, j0, n);
    }
  }
}

void CopyRgbaPlane(const RgbaPlane& p, Orientation o, uint8_t* dst) {
  const int w = p.width, h = p.height;
  if (!o.transpose()) {
    const RowTarget target(dst, w, h, o);
    const RgbaCopyRows rows = PickRgbaCopyRows(target.stride * static_cast<size_t>(h));
    const PackedRowFunc row = target.mirrored ? rows.mirror : rows.copy;
    target.ForEachRow([&](uint8_t* out, int s) { row(p.rgba + static_cast<size_t>(s) * p.rowStride, out, w); });
    return;
  }
  // The source rows are already RGBA: transpose bands straight from them.
  const TransposedTarget target = MakeTransposedTarget(dst, w, h, o);
  for (int i0 = 0; i0 < h; i0 += kBandRows) {
    const int rows = h - i0 < kBandRows ? h - i0 : kBandRows;
    for (int j0 = 0; j0 < w; j0 += kSegmentPixels) {
      const int n = w - j0 < kSegmentPixels ? w - j0 : kSegmentPixels;
      target.Write(p.rgba + i0 * p.rowStride + 4 * j0, p.rowStride, i0, rows, j0, n);
    }
  }
}

}  // namespace vantrel
