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

#include <algorithm>
#include <cstddef>

#include "convert/convert.h"
#include "convert/row.h"
#include "transform/transform_kernels.h"

namespace vantrel {
namespace {

// Pixels converted per gathered chunk (even, so chroma pairs stay whole).
constexpr int kGatherPixels = 256;
// Band of input rows and segment of columns per tile of a quarter turn. 16
// rows of RGBA are one 64-byte line of each output row. A segment is a whole
// row up to kSegmentPixels, wider rows are cut into equal segments: the band
// is then read as one run of memory, as the frame lies, which the hardware
// prefetchers follow (on fresh 1920x1080 frames, 1024- and 496-pixel
// segments made the turn 2.5-3x rotation 0, whole rows 1.8x). Tile rows are
// a line longer than a multiple of 4 KiB: rows 4 KiB apart share one set of
// the L1 cache, and a band's 16 rows would evict each other while they are
// read across. Two tiles, so one is written out while the other converts.
constexpr int kBandRows = 16;
constexpr int kSegmentPixels = 2048;
constexpr ptrdiff_t kTileStride = kSegmentPixels * 4 + 64;
constexpr size_t kTileBytes = kBandRows * kTileStride;
// Frames up to this wide at the input take the whole-line walk: its carry
// holds 32 bytes for every other output row.
constexpr int kLinesMaxWidth = 4096;
constexpr size_t kCarryBytes = 32 * (kLinesMaxWidth / 2 + 1);
static_assert(2 * kTileBytes + kCarryBytes <= kFrameScratchBytes, "the tiles fit the scratch");
static_assert(kSegmentPixels % 2 == 0 && kGatherPixels % 2 == 0, "segments start on chroma pairs");

class YuvRowReader {
 public:
  YuvRowReader(const YuvPlanes& p, int colorSpace, bool mirrored, bool streamed)
      : p_(p),
        kernels_(YuvRowsOf(PickRowKernels(), streamed)[colorSpace][mirrored]),
        mirrored_(mirrored) {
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

  // Fetches what Convert(i, 0, width) reads into L2 (see PrefetchRow), for
  // a walk up the rows: luma, and the chroma row when row i is the second
  // of its two (the first the walk reaches).
  // Always inlined, as PrefetchRow.
  __attribute__((always_inline)) void Prefetch(int i) const {
    PrefetchRow(p_.y + i * p_.yRowStride, static_cast<size_t>(p_.width));
    if ((i & 1) == 0) return;
    const ptrdiff_t c = (i / 2) * p_.uvRowStride;
    const size_t span = static_cast<size_t>(((p_.width + 1) / 2 - 1) * p_.uvPixelStride + 1);
    if (mode_ == kNV21) {
      PrefetchRow(p_.v + c, span + 1);
    } else if (mode_ == kNV12) {
      PrefetchRow(p_.u + c, span + 1);
    } else {
      PrefetchRow(p_.u + c, span);
      PrefetchRow(p_.v + c, span);
    }
  }

  // Convert for rows [i0, i0 + rows) into dst, dstStride apart.
  __attribute__((always_inline)) void ConvertRows(int i0, int rows, int j0, int n, uint8_t* dst,
                                                  ptrdiff_t dstStride) const {
    for (int b = 0; b < rows; ++b) Convert(i0 + b, j0, n, dst + b * dstStride);
  }

  // Pixels [j0, j0 + n) of row i into dst (4n bytes); reversed when the
  // kernels are the mirrored ones. j0 is even. Inlined, but for the gathered
  // layout: out of line it cost 29 more instructions a row (arm64, clang),
  // 4% of a 320-pixel row.
  __attribute__((always_inline)) void Convert(int i, int j0, int n, uint8_t* dst) const {
    const uint8_t* y = p_.y + i * p_.yRowStride + j0;
    const ptrdiff_t c = (i / 2) * p_.uvRowStride + (j0 / 2) * p_.uvPixelStride;
    switch (mode_) {
      case kPlanar: kernels_.i420(y, p_.u + c, p_.v + c, dst, n); return;
      case kNV12: kernels_.nv12(y, p_.u + c, dst, n); return;
      case kNV21: kernels_.nv21(y, p_.v + c, dst, n); return;
      case kGather: Gather(y, c, n, dst); return;
    }
  }

 private:
  __attribute__((noinline)) void Gather(const uint8_t* y, ptrdiff_t c, int n, uint8_t* dst) const {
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
          o.reverseEachRow(), PickTransformKernels().transposeRGBA};
}

// How a quarter turn stores its bands. Output rows that all start on a
// 64-byte line or halfway into one (a 64-byte aligned frame whose output
// stride 4 * height is a multiple of 32) take whole lines with streaming
// stores (rotate.h): with ordinary stores every output line is read before
// it is written, and the write-combining buffers run out when more than a
// few lines are open at once. Other frames, and CPUs with no streaming
// kernel (armv7-a, SIMD off), take the block transposes.
class TurnWriter {
 public:
  TurnWriter(uint8_t* dst, int width, int height, Orientation o, uint8_t* scratch)
      : t_(MakeTransposedTarget(dst, width, height, o)),
        carry_(scratch + 2 * kTileBytes),
        lines_((reinterpret_cast<uintptr_t>(dst) & 63) == 0 && height % 8 == 0 &&
                       width <= kLinesMaxWidth
                   ? PickTransformKernels().transposeLinesRGBA
                   : nullptr) {}

  // Band of input rows [i0, i0 + rows), columns [j0, j0 + n): row b of the
  // band at src + b * srcStride. `mode` as ForEachBand gives it.
  void Write(const uint8_t* src, ptrdiff_t srcStride, int i0, int rows, int mode, int j0,
             int n) const {
    if (lines_ == nullptr) {
      if (n > 0) t_.Write(src, srcStride, i0, rows, j0, n);
      return;
    }
    const int col = t_.reverseEachRow ? t_.height - i0 - rows : i0;
    const int row = t_.reverseRows ? t_.width - 1 - j0 : j0;
    if (t_.reverseEachRow) {
      src += (rows - 1) * srcStride;
      srcStride = -srcStride;
    }
    lines_(src, srcStride, t_.dst + row * t_.outStride + 4 * col,
           t_.reverseRows ? -t_.outStride : t_.outStride, rows, n, carry_ + 32 * (j0 / 2), mode);
  }
  // True when the bands go out as whole lines with streaming stores.
  bool Streams() const { return lines_ != nullptr; }
  // After the frame's last band: the streamed stores are fenced.
  void Finish() const {
    if (lines_ != nullptr) lines_(nullptr, 0, t_.dst, t_.outStride, kBandRows, 0, carry_, kLinesFence);
  }

  // Calls band(i0, rows, mode) for the bands of input rows in read order,
  // down the source. The output columns rise with it, or fall when each
  // output row is reversed. The one narrow band (height % 16 rows) comes
  // where the output columns start, first when they fall, so that every
  // other band covers whole lines of the rows that start on one.
  template <typename Band>
  void ForEachBand(Band band) const {
    const int h = t_.height, narrow = h % kBandRows;
    const bool descending = t_.reverseEachRow;
    for (int i0 = 0; i0 < h;) {
      const int rows = narrow != 0 && (descending ? i0 == 0 : h - i0 < kBandRows) ? narrow : kBandRows;
      const int c0 = descending ? h - i0 - rows : i0;
      band(i0, rows, (descending ? kLinesDescending : 0) | (c0 == 0 ? kLinesLeftEdge : 0));
      i0 += rows;
    }
  }

 private:
  TransposedTarget t_;
  uint8_t* carry_;
  TransposeLinesFunc lines_;
};

// Converts a w x h frame into dst in orientation o from a row reader:
// makeReader(mirrored, streamed) returns one whose Convert(i, j0, n, out)
// writes pixels [j0, j0 + n) of row i (j0 even), reversed when mirrored,
// with streaming stores when streamed, and whose Prefetch(i) fetches row i
// ahead. Frames without a turn stream as StreamsYuvFrame says; a quarter
// turn converts bands into the tiles in `scratch`.
template <typename MakeReader>
void ConvertOriented(int w, int h, Orientation o, uint8_t* dst, uint8_t* scratch,
                     MakeReader makeReader) {
  if (!o.transpose()) {
    const bool streamed = StreamsYuvFrame(
        PickRowKernels(), 4 * static_cast<size_t>(w) * static_cast<size_t>(h), o);
    const RowTarget target(dst, w, h, o, streamed);
    const auto reader = makeReader(target.mirrored, streamed);
    // Two walks, so that the one without fetches stays a tight loop.
    if (target.SourceRowsDescend()) {
      target.ForEachRow([&](uint8_t* out, int s) {
        if (s > 0) reader.Prefetch(s - 1);
        reader.Convert(s, 0, w, out);
      });
    } else {
      target.ForEachRow([&](uint8_t* out, int s) { reader.Convert(s, 0, w, out); });
    }
    if (streamed) FenceStreamedRows();
    return;
  }
  const auto reader = makeReader(false, false);
  const TurnWriter writer(dst, w, h, o, scratch);
  const int segments = (w + kSegmentPixels - 1) / kSegmentPixels;
  const int segment = ((w + segments - 1) / segments + 1) & ~1;
  // The block transposes write each tile once it is converted (fewer
  // instructions, and nothing to overlap), in a walk of their own, without
  // a segment loop when a row is one segment: inside the streaming walk's
  // loop they cost armv7-a 60-70 more instructions a band (GCC; clang
  // 90-135).
  if (!writer.Streams()) {
    auto band = [&](int i0, int rows, int mode, int j0, int n) {
      reader.ConvertRows(i0, rows, j0, n, scratch, kTileStride);
      writer.Write(scratch, kTileStride, i0, rows, mode, j0, n);
    };
    if (segments == 1) {
      writer.ForEachBand([&](int i0, int rows, int mode) { band(i0, rows, mode, 0, w); });
    } else {
      writer.ForEachBand([&](int i0, int rows, int mode) {
        for (int j0 = 0; j0 < w; j0 += segment) band(i0, rows, mode, j0, std::min(segment, w - j0));
      });
    }
    return;
  }
  // With streaming stores, while one tile is converted row by row the other
  // is written out in slices, so that the stores drain while the conversion
  // computes rather than after it.
  struct Job {
    int i0, rows, mode, j0, n;
    uint8_t* tile;
  } prev{};
  int jobs = 0;
  auto write = [&](const Job& j, int k0, int k1) {
    writer.Write(j.tile + 4 * k0, kTileStride, j.i0, j.rows, j.mode, j.j0 + k0, k1 - k0);
  };
  // Slice b of r of n columns starts at a multiple of 4 (the kernels' step).
  // On x86-64, up to 8 slices of 64 columns or more: a 640-pixel row then
  // gives 8 where slices of 256 columns gave 2, and camera YUV quarter turns
  // at 640x480 went from 2.56-2.63x rotation 0 to 2.33-2.40x fresh and from
  // 1.99-2.11x to 1.80-1.85x hot, 1920x1080 staying at 2.2-2.3x fresh. On
  // ARM, slices of 256 columns or more: each costs a call, which short rows
  // (the 320-pixel cost frames) would feel.
#if defined(__x86_64__)
  constexpr int kMaxSlices = 8, kMinSliceColumns = 64;
#else
  constexpr int kMaxSlices = kBandRows, kMinSliceColumns = 256;
#endif
  auto cut = [](int n, int b, int r) { return b == r ? n : std::min(n, (b * n / r + 3) & ~3); };
  writer.ForEachBand([&](int i0, int rows, int mode) {
    for (int j0 = 0; j0 < w; j0 += segment) {
      const Job cur{i0, rows, mode, j0, std::min(segment, w - j0),
                    scratch + static_cast<size_t>(jobs & 1) * kTileBytes};
      const int slices = std::max(1, std::min({rows, kMaxSlices, prev.n / kMinSliceColumns}));
      for (int b = 0; b < rows; ++b) {
        reader.Convert(i0 + b, j0, cur.n, cur.tile + b * kTileStride);
        if (jobs > 0 && b < slices) write(prev, cut(prev.n, b, slices), cut(prev.n, b + 1, slices));
      }
      prev = cur;
      ++jobs;
    }
  });
  write(prev, 0, prev.n);
  writer.Finish();
}

// The 4:2:2 kernel of a layout (YUYV, else UYVY) and colour space.
PackedRowFunc Packed422Row(int layout, int colorSpace, bool mirrored, bool streamed) {
  const YuvRowKernels& k = YuvRowsOf(PickRowKernels(), streamed)[colorSpace][mirrored];
  return layout == kLayoutYuyv ? k.yuyv : k.uyvy;
}

// Packed 4:2:2 rows: one kernel call per row piece, no chroma gathering.
class Packed422RowReader {
 public:
  Packed422RowReader(const Packed422Plane& p, int colorSpace, bool mirrored, bool streamed)
      : p_(p), row_(Packed422Row(p.layout, colorSpace, mirrored, streamed)) {}
  void Convert(int i, int j0, int n, uint8_t* dst) const {
    row_(p_.data + i * p_.rowStride + 2 * static_cast<ptrdiff_t>(j0), dst, n);
  }
  // As YuvRowReader::ConvertRows; rows >= 1. The loop steps the two
  // pointers and ends on the destination's.
  __attribute__((always_inline)) void ConvertRows(int i0, int rows, int j0, int n, uint8_t* dst,
                                                  ptrdiff_t dstStride) const {
    const uint8_t* src = p_.data + i0 * p_.rowStride + 2 * static_cast<ptrdiff_t>(j0);
    const uint8_t* const end = dst + rows * dstStride;
    // armv7-a GCC: two rows a turn save a row's compare and branch; clang
    // spills its band setup for it, and AArch64 GCC gains nothing.
#if defined(__arm__) && !defined(__clang__)
#pragma GCC unroll 2
#endif
    do {
      row_(src, dst, n);
      src += p_.rowStride;
      dst += dstStride;
    } while (dst != end);
  }
  // As YuvRowReader::Prefetch.
  __attribute__((always_inline)) void Prefetch(int i) const {
    PrefetchRow(p_.data + i * p_.rowStride, 2 * static_cast<size_t>(p_.width));
  }

 private:
  Packed422Plane p_;
  PackedRowFunc row_;
};

}  // namespace

void ConvertYuvPlanes(const YuvPlanes& p, int colorSpace, Orientation o, uint8_t* dst,
                      uint8_t* scratch) {
  ConvertOriented(p.width, p.height, o, dst, scratch, [&](bool mirrored, bool streamed) {
    return YuvRowReader(p, colorSpace, mirrored, streamed);
  });
}

void ConvertPacked422(const Packed422Plane& p, int colorSpace, Orientation o, uint8_t* dst,
                      uint8_t* scratch) {
  // Rows without padding are one run of pixel pairs, as the frame is: kept
  // in order, or reversed whole for a half turn, it is one kernel call (the
  // per-row call and setup is a tenth of the work of a 320-pixel row).
  const bool halfTurn = o.reverseRows() && o.reverseEachRow();
  if (p.rowStride == 2 * static_cast<ptrdiff_t>(p.width) && !o.transpose() &&
      o.reverseRows() == o.reverseEachRow()) {
    const bool streamed = StreamsYuvFrame(
        PickRowKernels(), 4 * static_cast<size_t>(p.width) * static_cast<size_t>(p.height), o);
    Packed422Row(p.layout, colorSpace, halfTurn, streamed)(p.data, dst, p.width * p.height);
    if (streamed) FenceStreamedRows();
    return;
  }
  ConvertOriented(p.width, p.height, o, dst, scratch, [&](bool mirrored, bool streamed) {
    return Packed422RowReader(p, colorSpace, mirrored, streamed);
  });
}

void CopyRgbaPlane(const RgbaPlane& p, Orientation o, uint8_t* dst, uint8_t* scratch) {
  const int w = p.width, h = p.height;
  if (!o.transpose()) {
    const RowTarget target(dst, w, h, o, true);
    const PackedRowFunc row =
        RgbaCopyRows(PickRowKernels(), target.stride * static_cast<size_t>(h))[target.mirrored];
    target.ForEachRow([&](uint8_t* out, int s) { row(p.rgba + static_cast<size_t>(s) * p.rowStride, out, w); });
    FenceStreamedRows();
    return;
  }
  // The source rows are already RGBA: transpose bands straight from them.
  const TurnWriter writer(dst, w, h, o, scratch);
  writer.ForEachBand([&](int i0, int rows, int mode) {
    writer.Write(p.rgba + i0 * p.rowStride, p.rowStride, i0, rows, mode, 0, w);
  });
  writer.Finish();
}

}  // namespace vantrel
