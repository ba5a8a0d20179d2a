// Row kernels for the converters. Each converts `width` pixels of one row
// (or one run of contiguous pixels) into RGBA, four bytes per pixel.
//
// Every ISA has one table of its kernels, RowKernels, filled from its
// templates (kRowKernels_C, _SSE2, _AVX2, _AVX512, _NEON); PickRowKernels()
// gives the table of the strongest ISA this build has and this CPU runs. A
// table may take rows from a weaker ISA's, and its kernels hand short rows to
// one.
//
// A mirrored kernel ([1]) reads exactly what its forward twin ([0]) reads and
// stores the same pixels in reverse order: source pixel j lands at
// dst[4 * (width - 1 - j)]. The reversal happens in registers before the
// store, so a mirrored row costs no second pass.
//
// The _C table is the reference; every ISA's kernel must be bit-exact with
// it, must read no input byte that the _C kernel would not read, and write no
// byte past dst[4 * width - 1].
//
// Chroma arguments point at the chroma row that serves this luma row:
//   I420: u[j / 2], v[j / 2]
//   NV12: uv[(j & ~1)] is U, uv[(j & ~1) + 1] is V
//   NV21: vu[(j & ~1)] is V, vu[(j & ~1) + 1] is U
// so for an odd width the last pixel reads one chroma byte (I420) or one
// chroma pair (NV12/NV21) beyond width / 2 pairs.
#ifndef VANTREL_CONVERT_ROW_H_
#define VANTREL_CONVERT_ROW_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/cpu.h"
#include "convert/yuv_formula.h"
#include "transform/orientation.h"

namespace vantrel {

typedef void (*PackedRowFunc)(const uint8_t* src, uint8_t* dst, int width);
typedef void (*I420RowFunc)(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst,
                            int width);
typedef void (*NVRowFunc)(const uint8_t* y, const uint8_t* uv, uint8_t* dst, int width);

struct YuvRowKernels {
  I420RowFunc i420;
  NVRowFunc nv12;
  NVRowFunc nv21;
  // Packed 4:2:2: two pixels in four bytes, Y0 U Y1 V (yuyv) or U Y0 V Y1
  // (uyvy). Pixel j comes from the pair at src + 4 * (j / 2), so an odd last
  // pixel reads its whole pair: width pixels read 4 * ((width + 1) / 2) bytes.
  PackedRowFunc yuyv;
  PackedRowFunc uyvy;
};

// Packed rows are indexed [mirrored], YUV rows [colour space][mirrored].
struct RowKernels {
  PackedRowFunc grey[2], rgb[2], rgb565[2];
  // RGBX to RGBA is a copy of 32-bit pixels, through the caches (rgbx) or,
  // for frames well beyond L2, with stores that bypass them (rgbxStream):
  // another thread reads the frame later, so filling the caches with it only
  // evicts what the caller needs. An ISA without streaming stores repeats
  // rgbx there. The streaming rows leave their stores unfenced: the frame's
  // walk calls FenceStreamedRows() once after its last row.
  PackedRowFunc rgbx[2], rgbxStream[2];
  // Streaming twins of grey, rgb, rgb565 and yuv, for flipped frames of
  // kStreamingBytes and more written into the store, and single flips of YUV
  // rows from kStreamingYuvFlipBytes (StreamsFlippedFrame).
  // They stream only rows whose dst and width * 4 are multiples of 32 (every
  // row of an aligned frame whose width is a multiple of 8) and hand other
  // rows to the cached kernel. All null where no ISA this CPU runs has them
  // (HasStreamingRows): the walks then keep ordinary stores.
  PackedRowFunc greyStream[2], rgbStream[2], rgb565Stream[2];
  std::array<std::array<YuvRowKernels, 2>, kYuvColorSpaceCount> yuv;
  std::array<std::array<YuvRowKernels, 2>, kYuvColorSpaceCount> yuvStream;
};

// A SIMD table leaves null the rows it takes from the next weaker ISA's table
// (at the end, the _C table's).
extern const RowKernels kRowKernels_C;
#if defined(VANTREL_HAVE_SSE2)
extern const RowKernels kRowKernels_SSE2;
#endif
#if defined(VANTREL_HAVE_AVX2)
extern const RowKernels kRowKernels_AVX2;
#endif
#if defined(VANTREL_HAVE_AVX512)
extern const RowKernels kRowKernels_AVX512;
#endif
#if defined(VANTREL_HAVE_NEON)
extern const RowKernels kRowKernels_NEON;
#endif

// The packed rows by name and source pixel size, for code that walks every
// row of a table: the pick, which fills the rows a table leaves null from the
// next weaker ISA's, and the tests.
struct PackedRowField {
  const char* name;
  int srcBytesPerPixel;
  PackedRowFunc (RowKernels::*rows)[2];
  // For the streaming twins that a CPU may lack: the cached rows, whose
  // results they give. Null for rows every table ends up with.
  PackedRowFunc (RowKernels::*twin)[2];
};
inline constexpr PackedRowField kPackedRowFields[] = {
    {"grey", 1, &RowKernels::grey, nullptr},
    {"rgb", 3, &RowKernels::rgb, nullptr},
    {"rgb565", 2, &RowKernels::rgb565, nullptr},
    {"rgbx", 4, &RowKernels::rgbx, nullptr},
    {"rgbxStream", 4, &RowKernels::rgbxStream, nullptr},
    {"greyStream", 1, &RowKernels::greyStream, &RowKernels::grey},
    {"rgbStream", 3, &RowKernels::rgbStream, &RowKernels::rgb},
    {"rgb565Stream", 2, &RowKernels::rgb565Stream, &RowKernels::rgb565},
};
static_assert(sizeof(RowKernels) == sizeof(kPackedRowFields) / sizeof(kPackedRowFields[0]) *
                                            sizeof(PackedRowFunc[2]) +
                                        2 * sizeof(RowKernels::yuv),
              "every packed row is listed in kPackedRowFields");
static_assert(sizeof(YuvRowKernels) == 5 * sizeof(PackedRowFunc),
              "a new YUV row is inherited in row_dispatch.cc and tested in kernel_test.cc");

// The table for this CPU (honours VANTREL_DISABLE_SIMD), chosen once.
const RowKernels& PickRowKernels();

// Orders the streaming rows' stores before any later store (the frame's
// publication): on x86 streaming stores are weakly ordered. Once per frame,
// not per row: fenced at every row end, a frame walked row by row (flags 8
// and 16, padded RGBA planes) stalled until each row had drained to memory.
void FenceStreamedRows();

// Frames the store receives stream their output from this size on: such
// frames leave the caches anyway, the reader is another thread later, and
// streaming measured faster at 1920x1080 but not at 640x480, which stays in
// the last-level cache.
constexpr size_t kStreamingBytes = size_t{4} << 20;

// The forward and mirrored RGBA copies for a frame of `frameBytes`.
inline const PackedRowFunc* RgbaCopyRows(const RowKernels& k, size_t frameBytes) {
  return frameBytes >= kStreamingBytes ? k.rgbxStream : k.rgbx;
}

// The YUV rows of a walk: the streaming twins when it streams.
inline const std::array<std::array<YuvRowKernels, 2>, kYuvColorSpaceCount>& YuvRowsOf(
    const RowKernels& k, bool streamed) {
  return streamed ? k.yuvStream : k.yuv;
}

// True when this CPU has the streaming twins (all of them or none).
inline bool HasStreamingRows(const RowKernels& k) { return k.yuvStream[0][0].nv21 != nullptr; }

// Single flips of frames whose rows do YUV arithmetic (the 4:2:0 layouts,
// the camera planes, packed 4:2:2) stream from this smaller size on. At
// 1280x720 (3.7 MB) on x86-64, NV12, NV21 and I420 flags 8 and 16 measured
// 0.92-1.17x flags 0 streamed against 1.10-1.67x with ordinary stores, fresh
// and hot, while flags 24 (one reversed run) measured 1.12-1.16x streamed
// against 1.04x and stays ordinary there. RAW's and RGB565's cheap
// rows, whose frames stay in the last-level cache of a hot loop, measured
// slower streamed at that size, so they keep kStreamingBytes.
constexpr size_t kStreamingYuvFlipBytes = size_t{2} << 20;

// True when a frame of `frameBytes` into the store, in orientation o, takes
// the streaming twins: flipped frames without a turn, single flips from
// `singleFlipFromBytes` (kStreamingBytes, or kStreamingYuvFlipBytes for YUV
// rows) and both flips from kStreamingBytes. A single flip's walk
// with ordinary stores reads the source or writes the frame against memory
// order (RowTarget), while streamed rows may land in any order. Flags 24
// streams too: with ordinary stores, right after streamed frames (whose
// lines left the caches) it measured 1.04-1.35x flags 0 on x86-64, streamed
// 0.82-1.06x. Unflipped frames keep ordinary stores: a store's two
// alternating frames and the source fit the last-level cache of a hot loop,
// and streaming them measured 1.2x there.
inline bool StreamsFlippedFrame(const RowKernels& k, size_t frameBytes, Orientation o,
                                size_t singleFlipFromBytes) {
  if (o.transpose() || !HasStreamingRows(k)) return false;
  if (o.reverseRows() && o.reverseEachRow()) return frameBytes >= kStreamingBytes;
  return (o.reverseRows() || o.reverseEachRow()) && frameBytes >= singleFlipFromBytes;
}

// The same for a frame whose rows do YUV arithmetic. With the AVX-512 rows
// the stores bound an unflipped frame, which then streams from
// kStreamingBytes as well: 1920x1080 YUYV rows written alternately into two
// frames from a hot source, interleaved, measured 0.78-1.01x ordinary stores
// streamed. With AVX2's rows it measured 0.93-1.21x, and they keep ordinary
// stores.
inline bool StreamsYuvFrame(const RowKernels& k, size_t frameBytes, Orientation o) {
  if (!o.transpose() && !o.reverseRows() && !o.reverseEachRow()) {
    return TestCpuFlag(kCpuHasAVX512) && HasStreamingRows(k) && frameBytes >= kStreamingBytes;
  }
  return StreamsFlippedFrame(k, frameBytes, o, kStreamingYuvFlipBytes);
}

// The _C table's YUV rows, for an ISA kernel's short rows and odd last
// pixel. A kernel calls these directly, which keeps its fast path free of the
// table load (measured on ARM: holding the loaded pointer cost registers and
// setup in every row). Internal to each ISA file.
namespace {
template <int kSpace, bool kMirror>
__attribute__((noinline)) void I420RowRef(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                          uint8_t* dst, int width) {
  kRowKernels_C.yuv[kSpace][kMirror].i420(y, u, v, dst, width);
}
// NV12, or NV21 when kVU.
template <int kSpace, bool kVU, bool kMirror>
__attribute__((noinline)) void NVRowRef(const uint8_t* y, const uint8_t* c, uint8_t* dst,
                                        int width) {
  const YuvRowKernels& k = kRowKernels_C.yuv[kSpace][kMirror];
  (kVU ? k.nv21 : k.nv12)(y, c, dst, width);
}
// YUYV, or UYVY when kUYVY.
template <int kSpace, bool kUYVY, bool kMirror>
__attribute__((noinline)) void Packed422RowRef(const uint8_t* src, uint8_t* dst, int width) {
  const YuvRowKernels& k = kRowKernels_C.yuv[kSpace][kMirror];
  (kUYVY ? k.uyvy : k.yuyv)(src, dst, width);
}
}  // namespace

// Fills RowKernels::yuv from an ISA's kernel templates: Rows::Get<kSpace,
// kMirror>() gives one colour space's kernels in one direction.
template <typename Rows, int... kSpaces>
constexpr std::array<std::array<YuvRowKernels, 2>, kYuvColorSpaceCount> YuvRowTable(
    std::integer_sequence<int, kSpaces...>) {
  return {{{{Rows::template Get<kSpaces, false>(), Rows::template Get<kSpaces, true>()}}...}};
}
template <typename Rows>
constexpr std::array<std::array<YuvRowKernels, 2>, kYuvColorSpaceCount> YuvRowTable() {
  return YuvRowTable<Rows>(std::make_integer_sequence<int, kYuvColorSpaceCount>());
}

}  // namespace vantrel

#endif  // VANTREL_CONVERT_ROW_H_
